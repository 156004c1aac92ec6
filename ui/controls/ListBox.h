#pragma once

#include "playlist/Playlist.h"

#include <QListView>
#include <functional>

class QMenu;

// One column of the playlist on screen, with one selected position, keeping the event rules the
// player's handlers rely on: a selection set from code runs no handler, a user's selection with mouse
// or keys runs onClick. What it shows and selects is the playlist's; a user's selection goes there.
class ListBox : public QListView {
    Q_OBJECT
public:
    ListBox(Playlist* playlist, Playlist::Column column, QWidget* parent = nullptr);

    int entryCount() const { return m_playlist->entryCount(m_column); }
    // Throws EListError for a position that does not exist, -1 included.
    QString entry(int index) const { return m_playlist->entry(m_column, index); }
    // Whole entry, letter case ignored (Unicode folding), first match; -1 when there is none.
    int findExact(const QString& text) const { return m_playlist->findExact(m_column, text); }
    int selectedIndex() const { return m_playlist->selected(m_column); }
    // As code selects: -1 or a position that does not exist removes the selection; runs no handler.
    void setSelectedIndex(int index) { m_playlist->select(m_column, index); }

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
    void showSelection(Playlist::Column column, int index);
    // The user's input moved the view's selection: the playlist takes it.
    void takeUsersSelection();
    void runClick();

    Playlist* m_playlist;
    Playlist::Column m_column;
    QMenu* m_popupMenu = nullptr;
    bool m_leftPressed = false; // a left press on a row, not yet released
    bool m_userInput = false;   // inside a mouse or key event: selection changes are the user's
};
