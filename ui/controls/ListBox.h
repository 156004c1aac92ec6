#pragma once

#include <QHash>
#include <QListWidget>
#include <functional>

class QMenu;

// A list of texts with one selected position, keeping the event rules the player's handlers rely on:
// a selection set from code runs no handler, a user's selection with mouse or keys runs onClick.
class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);

    int entryCount() const { return count(); }
    // Throws EListError for a position that does not exist, -1 included.
    QString entry(int index) const;
    void addEntry(const QString& text);
    void addEntries(const QStringList& texts);
    // A position that does not exist deletes nothing.
    void deleteEntry(int index);
    void clearEntries();
    // Whole entry, letter case ignored (Unicode folding), first match; -1 when there is none.
    // Answered from an index kept beside the entries, so it stays fast for long playlists.
    int findExact(const QString& text) const;

    int selectedIndex() const;
    // -1 removes the selection; the position already selected changes nothing; runs no handler.
    void setSelectedIndex(int index);

    void setRowHeight(int pixels);
    void setPopupMenu(QMenu* menu) { m_popupMenu = menu; }

    std::function<void()> onClick;
    std::function<void()> onDblClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void runClick();
    void indexAppended(int first);

    QMenu* m_popupMenu = nullptr;
    bool m_leftPressed = false; // a left press on a row, not yet released
    // Folded entry -> its first position. Appends keep it current; a delete or a clear drops it,
    // and the next search builds it again.
    mutable QHash<QString, int> m_index;
    mutable bool m_indexValid = true;
};
