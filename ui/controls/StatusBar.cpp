/*
 * Lays framed labels side by side and keeps their accessible names in step with their text. Three
 * lists, filled together in the constructor, share one panel index: labels, wanted widths and
 * meanings. A new width or bar size leads to layoutPanels, a new text or meaning to
 * nameForScreenReaders.
 */
#include "StatusBar.h"

#include <QEvent>
#include <QLabel>
#include <algorithm>

StatusBar::StatusBar(int panelCount, QWidget* parent) : QFrame(parent)
{
    for (int i = 0; i < panelCount; ++i) {
        auto* panel = new QLabel(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setLineWidth(1);
        panel->setIndent(2);
        m_panels.append(panel);
        m_widths.append(50);
        m_meanings.append(QString());
    }
    layoutPanels();
}

QString StatusBar::panelText(int index) const { return m_panels.at(index)->text(); }

void StatusBar::setPanelText(int index, const QString& text)
{
    m_panels.at(index)->setText(text);
    nameForScreenReaders(index);
}

void StatusBar::setPanelMeaning(int index, const QString& meaning)
{
    m_meanings[index] = meaning;
    nameForScreenReaders(index);
}

// A screen reader reads what a panel counts before its figures, which the panel abbreviates.
void StatusBar::nameForScreenReaders(int index)
{
    const QString& meaning = m_meanings.at(index);
    if (meaning.isEmpty())
        return;
    const QString text = m_panels.at(index)->text();
    m_panels.at(index)->setAccessibleName(text.isEmpty() ? meaning : meaning + QStringLiteral(": ") + text);
}

int StatusBar::shownPanelWidth(int index) const { return m_panels.at(index)->width(); }

void StatusBar::setPanelWidth(int index, int width)
{
    // A negative width would move the following panels left over this one, so it becomes 0.
    m_widths[index] = std::max(0, width);
    layoutPanels();
}

void StatusBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layoutPanels();
}

void StatusBar::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        for (QLabel* panel : m_panels)
            panel->setFont(font());
    }
}

void StatusBar::layoutPanels()
{
    const QRect area = contentsRect();
    int x = area.left();
    for (int i = 0; i < m_panels.size(); ++i) {
        const bool last = i == m_panels.size() - 1;
        // QRect::right() is left + width - 1, hence the + 1: with left 1, width 300 and two panels
        // of 50, x is 101 and the last panel gets 300 + 1 - 101 = 200. It gets 0 when the others
        // fill the bar.
        const int w = last ? std::max(0, area.right() + 1 - x) : m_widths[i];
        m_panels[i]->setGeometry(x, area.top(), w, area.height());
        x += w;
    }
}
