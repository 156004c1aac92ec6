#include "ListBox.h"

#include "RunHandler.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>

namespace {

class FixedRowDelegate : public QStyledItemDelegate {
public:
    FixedRowDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
    }

private:
    int m_height;
};

// Qt's item views toggle a row with Ctrl (on press or on release); the design's list box never does.
QMouseEvent withoutModifiers(const QMouseEvent& event)
{
    return QMouseEvent(event.type(), event.position(), event.scenePosition(), event.globalPosition(), event.button(),
                       event.buttons(), Qt::NoModifier, event.pointingDevice());
}

} // namespace

ListBox::ListBox(Playlist* playlist, Playlist::Column column, QWidget* parent)
    : QListView(parent), m_playlist(playlist), m_column(column)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setModel(playlist->model(column));
    connect(playlist, &Playlist::selectionChanged, this, &ListBox::showSelection);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ListBox::takeUsersSelection);
}

void ListBox::showSelection(Playlist::Column column, int index)
{
    if (column != m_column)
        return;
    const QModelIndexList shown = selectionModel()->selectedIndexes();
    if (index < 0) {
        if (!shown.isEmpty() || currentIndex().isValid()) {
            clearSelection();
            setCurrentIndex(QModelIndex());
        }
        return;
    }
    if (shown.size() == 1 && shown.first().row() == index)
        return;
    const QModelIndex row = model()->index(index, 0);
    selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    scrollTo(row);
}

void ListBox::takeUsersSelection()
{
    if (!m_userInput)
        return;
    const QModelIndexList shown = selectionModel()->selectedIndexes();
    m_playlist->select(m_column, shown.isEmpty() ? -1 : shown.first().row());
}

void ListBox::setRowHeight(int pixels) { setItemDelegate(new FixedRowDelegate(pixels, this)); }

void ListBox::runClick() { runHandler(onClick); }

// The design's single-selection list box: the left button selects the row it is pressed on and,
// dragged, the row under it; the user's selection is made, and the click handler runs once, when
// the button is released. Other buttons select nothing (the right one opens the popup), and a
// modifier key never deselects the selected row.
void ListBox::mousePressEvent(QMouseEvent* event)
{
    // A press below the last entry keeps the selection (Qt would clear it).
    if (event->button() != Qt::LeftButton || !indexAt(event->position().toPoint()).isValid()) {
        setFocus(Qt::MouseFocusReason);
        return;
    }
    QMouseEvent plain = withoutModifiers(*event);
    const QScopedValueRollback user(m_userInput, true);
    QListView::mousePressEvent(&plain);
    m_leftPressed = true;
}

void ListBox::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_leftPressed)
        return;
    QMouseEvent plain = withoutModifiers(*event);
    const QScopedValueRollback user(m_userInput, true);
    QListView::mouseMoveEvent(&plain);
}

void ListBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_leftPressed)
        return;
    m_leftPressed = false;
    QMouseEvent plain = withoutModifiers(*event);
    {
        const QScopedValueRollback user(m_userInput, true);
        QListView::mouseReleaseEvent(&plain);
    }
    runClick();
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    {
        const QScopedValueRollback user(m_userInput, true);
        QListView::mouseDoubleClickEvent(event);
    }
    if (event->button() == Qt::LeftButton)
        runHandler(onDblClick);
}

void ListBox::keyPressEvent(QKeyEvent* event)
{
    const int before = selectedIndex();
    // Qt parks the current row on the first entry when the list gains focus; with nothing selected,
    // the first arrow key must select the first entry, not the second.
    if (before < 0)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    {
        const QScopedValueRollback user(m_userInput, true);
        QListView::keyPressEvent(event);
    }
    if (selectedIndex() != before)
        runClick();
}

void ListBox::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_popupMenu)
        m_popupMenu->popup(event->globalPos());
}
