#pragma once

#include <QFrame>
#include <QList>

class QLabel;

// A row of text panels. Each panel has a width of its own except the last, which always stretches to
// the bar's right edge.
class StatusBar : public QFrame {
    Q_OBJECT
public:
    StatusBar(int panelCount, QWidget* parent = nullptr);

    int panelCount() const { return int(m_panels.size()); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);
    // What the panel counts, for a screen reader.
    void setPanelMeaning(int index, const QString& meaning);
    // The width the panel occupies on screen.
    int shownPanelWidth(int index) const;
    void setPanelWidth(int index, int width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The panels take the bar's font even where a style sheet stops fonts from passing down.
    void changeEvent(QEvent* event) override;

private:
    void layoutPanels();
    void nameForScreenReaders(int index);

    QList<QLabel*> m_panels;
    QList<int> m_widths;
    QList<QString> m_meanings;
};
