#include "ListBox.h"

#include "ListError.h"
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

void ListBox::mousePressEvent(QMouseEvent* event)
{
    // A press below the last entry keeps the selection (Qt would clear it).
    if (!itemAt(event->position().toPoint())) {
        setFocus(Qt::MouseFocusReason);
        return;
    }
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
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
