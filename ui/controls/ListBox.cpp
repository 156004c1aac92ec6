#include "ListBox.h"

#include "rules/ListError.h"
#include "RunHandler.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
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

ListBox::ListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

QString ListBox::entry(int index) const
{
    if (index < 0 || index >= count())
        throw EListError(index);
    return item(index)->text();
}

void ListBox::addEntry(const QString& text)
{
    addItem(text);
    indexAppended(count() - 1);
}

void ListBox::addEntries(const QStringList& texts)
{
    const int first = count();
    addItems(texts);
    indexAppended(first);
}

void ListBox::indexAppended(int first)
{
    if (!m_indexValid)
        return;
    for (int i = first; i < count(); ++i)
    {
        const QString key = item(i)->text().toCaseFolded();
        if (!m_index.contains(key)) // an earlier equal entry stays the first match
            m_index.insert(key, i);
    }
}

void ListBox::deleteEntry(int index)
{
    if (index >= 0 && index < count()) {
        delete takeItem(index);
        m_indexValid = false;
    }
}

void ListBox::clearEntries()
{
    clear();
    m_index.clear();
    m_indexValid = true;
}

int ListBox::findExact(const QString& text) const
{
    if (!m_indexValid) {
        m_index.clear();
        for (int i = count() - 1; i >= 0; --i)
            m_index.insert(item(i)->text().toCaseFolded(), i); // backwards: the first position wins
        m_indexValid = true;
    }
    return m_index.value(text.toCaseFolded(), -1);
}

int ListBox::selectedIndex() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void ListBox::setSelectedIndex(int index)
{
    if (index == selectedIndex())
        return;
    if (index < 0 || index >= count()) {
        clearSelection();
        setCurrentRow(-1);
        return;
    }
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(index));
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
    if (event->button() != Qt::LeftButton || !itemAt(event->position().toPoint())) {
        setFocus(Qt::MouseFocusReason);
        return;
    }
    QMouseEvent plain = withoutModifiers(*event);
    QListWidget::mousePressEvent(&plain);
    m_leftPressed = true;
}

void ListBox::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_leftPressed)
        return;
    QMouseEvent plain = withoutModifiers(*event);
    QListWidget::mouseMoveEvent(&plain);
}

void ListBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_leftPressed)
        return;
    m_leftPressed = false;
    QMouseEvent plain = withoutModifiers(*event);
    QListWidget::mouseReleaseEvent(&plain);
    runClick();
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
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
    QListWidget::keyPressEvent(event);
    if (selectedIndex() != before)
        runClick();
}

void ListBox::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_popupMenu)
        m_popupMenu->popup(event->globalPos());
}
