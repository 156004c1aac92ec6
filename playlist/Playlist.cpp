/*
 * Keeps a playlist as three columns, each with its own item model, search index and selection.
 * Paths and titles grow and shrink together; the play order is separate and holds positions into
 * the paths, so a caller that adds or removes a path also has to see to the order. Each change of
 * entries runs inside the model's begin and end calls, and contentsChanged goes out last, when
 * index and selection agree with the entries again. The counters are stored values that these
 * changes do not update.
 */
#include "Playlist.h"

#include "rules/ListError.h"
#include "rules/OrderEntry.h"
#include "rules/PathNames.h"

#include <QAbstractListModel>

// One column of the playlist as an item model: the changes are announced around the playlist's own.
class PlaylistColumn : public QAbstractListModel {
public:
    // Keeps a reference, not a copy, so the playlist has to outlive it; the Playlist constructor
    // sees to that by making itself the parent.
    PlaylistColumn(const Playlist& playlist, Playlist::Column column, QObject* parent)
        : QAbstractListModel(parent), m_playlist(playlist), m_column(column)
    {
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_playlist.entryCount(m_column);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= rowCount())
            return {};
        return m_playlist.entry(m_column, index.row());
    }

    // The change has to add just the rows first to last, to this column and no other, or attached
    // views go out of step with the data.
    void appending(int first, int last, const std::function<void()>& change)
    {
        beginInsertRows({}, first, last);
        change();
        endInsertRows();
    }
    void removing(int row, const std::function<void()>& change)
    {
        beginRemoveRows({}, row, row);
        change();
        endRemoveRows();
    }
    void resetting(const std::function<void()>& change)
    {
        beginResetModel();
        change();
        endResetModel();
    }

private:
    const Playlist& m_playlist;
    Playlist::Column m_column;
};

namespace {

// The enumerator doubles as the index into the model, search index and selection arrays, so its
// values have to stay within their size.
size_t at(Playlist::Column column) { return size_t(column); }

constexpr Playlist::Column kColumns[] = {Playlist::Column::Paths, Playlist::Column::Order, Playlist::Column::Titles};

} // namespace

Playlist::Playlist(QObject* parent) : QObject(parent)
{
    for (Column column : kColumns)
        m_columns[at(column)] = new PlaylistColumn(*this, column, this);
}

Playlist::~Playlist() = default;

QAbstractItemModel* Playlist::model(Column column) const { return m_columns[at(column)]; }

QString Playlist::path(int index) const
{
    // Reading outside the list throws, while removals ignore such an index and select treats it as
    // no selection.
    if (index < 0 || index >= count())
        throw EListError(index);
    return m_paths[index];
}

QString Playlist::title(int index) const
{
    if (index < 0 || index >= int(m_titles.size()))
        throw EListError(index);
    return m_titles[index];
}

int Playlist::find(const QString& path) const { return findExact(Column::Paths, path); }

QString Playlist::orderText(int index) const
{
    if (index < 0 || index >= orderCount())
        throw EListError(index);
    const OrderEntry& e = m_order[size_t(index)];
    return e.written ? *e.written : order::text(e.position);
}

// Throws on a written entry that is not a number: such a line is accepted on loading and fails
// only here, when its position is needed.
int Playlist::orderPosition(int index) const
{
    if (index < 0 || index >= orderCount())
        throw EListError(index);
    const OrderEntry& e = m_order[size_t(index)];
    return e.written ? order::parse(*e.written) : e.position;
}

QStringList Playlist::orderTexts() const
{
    QStringList texts;
    texts.reserve(orderCount());
    for (int i = 0; i < orderCount(); ++i)
        texts.append(orderText(i));
    return texts;
}

// Each column counts its own entries, so a column's model never sees another's change before its own.
int Playlist::entryCount(Column column) const
{
    switch (column) {
    case Column::Paths:
        return count();
    case Column::Order:
        return orderCount();
    case Column::Titles:
        return int(m_titles.size());
    }
    return 0;
}

QString Playlist::entry(Column column, int index) const
{
    switch (column) {
    case Column::Paths:
        return path(index);
    case Column::Order:
        return orderText(index);
    case Column::Titles:
        return title(index);
    }
    return {};
}

// Although const, it may rebuild the column's index, which resets and removals mark as stale.
// Letter case is folded on both sides: in A, B, a the text "a" gives 0, and an unknown text gives
// -1.
int Playlist::findExact(Column column, const QString& text) const
{
    QHash<QString, int>& index = m_index[at(column)];
    if (!m_indexValid[at(column)]) {
        index.clear();
        for (int i = entryCount(column) - 1; i >= 0; --i)
            index.insert(entry(column, i).toCaseFolded(), i); // backwards: the first position wins
        m_indexValid[at(column)] = true;
    }
    return index.value(text.toCaseFolded(), -1);
}

void Playlist::select(Column column, int index)
{
    if (index < 0 || index >= entryCount(column))
        index = -1;
    int& selected = m_selected[at(column)];
    // Silence on an unchanged selection keeps a view that selects in answer to the signal from
    // going round in circles.
    if (selected == index)
        return;
    selected = index;
    emit selectionChanged(column, index);
}

Playlist::OrderEntry Playlist::orderEntryFrom(const QString& line)
{
    try {
        const int position = order::parse(line);
        // Only a line that order::text would write letter for letter becomes a bare number; any
        // other is kept as read, so orderTexts gives it back unchanged.
        if (line == order::text(position))
            return {position, std::nullopt};
    } catch (const std::exception&) {
    }
    return {0, line};
}

void Playlist::resetColumn(Column column, const std::function<void()>& change)
{
    // Index and selection are cleared before the model's reset ends, so a view that reads them in
    // answer to it finds nothing left from the old entries.
    m_columns[at(column)]->resetting([&] {
        change();
        m_index[at(column)].clear();
        m_indexValid[at(column)] = false;
        m_selected[at(column)] = -1;
    });
    emit selectionChanged(column, -1);
}

void Playlist::restore(const QStringList& paths, const QStringList& orderLines)
{
    QStringList titles;
    titles.reserve(paths.size());
    for (const QString& path : paths)
        titles.append(paths::fileName(path));
    // Between these resets the columns can differ in length, so rows match across them only once
    // contentsChanged goes out.
    resetColumn(Column::Paths, [&] { m_paths = paths; });
    resetColumn(Column::Titles, [&] { m_titles = std::move(titles); });
    restoreOrder(orderLines);
}

void Playlist::restoreOrder(const QStringList& orderLines)
{
    resetColumn(Column::Order, [&] {
        m_order.clear();
        m_order.reserve(size_t(orderLines.size()));
        for (const QString& line : orderLines)
            m_order.push_back(orderEntryFrom(line));
    });
    emit contentsChanged();
}

void Playlist::replace(const QStringList& paths)
{
    std::vector<int> positions(size_t(paths.size()));
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = int(i);
    restore(paths, {});
    setOrder(positions);
}

void Playlist::append(const QString& path)
{
    const int row = count();
    // A valid index is extended rather than dropped, so a run of appends with searches between
    // them does not rebuild it each time; an earlier equal entry stays the first match.
    const auto indexNew = [&](Column column, const QString& text) {
        if (m_indexValid[at(column)] && !m_index[at(column)].contains(text.toCaseFolded()))
            m_index[at(column)].insert(text.toCaseFolded(), row);
    };
    m_columns[at(Column::Paths)]->appending(row, row, [&] { m_paths.append(path); });
    indexNew(Column::Paths, path);
    const QString title = paths::fileName(path);
    m_columns[at(Column::Titles)]->appending(row, row, [&] { m_titles.append(title); });
    indexNew(Column::Titles, title);
    emit contentsChanged();
}

void Playlist::appendOrder(int position)
{
    const int row = orderCount();
    m_columns[at(Column::Order)]->appending(row, row, [&] { m_order.push_back({position, {}}); });
    if (m_indexValid[at(Column::Order)] && !m_index[at(Column::Order)].contains(order::text(position)))
        m_index[at(Column::Order)].insert(order::text(position), row);
    emit contentsChanged();
}

void Playlist::setOrder(const std::vector<int>& positions)
{
    resetColumn(Column::Order, [&] {
        m_order.clear();
        m_order.reserve(positions.size());
        for (int position : positions)
            m_order.push_back({position, {}});
    });
    emit contentsChanged();
}

// A removed row's selection goes; a selection below it moves up with its entry.
void Playlist::afterRemoval(Column column, int index)
{
    m_index[at(column)].clear();
    m_indexValid[at(column)] = false;
    int& selected = m_selected[at(column)];
    if (selected == index) {
        selected = -1;
        emit selectionChanged(column, -1);
    } else if (selected > index) {
        // With row 4 selected, removing row 2 leaves 3.
        --selected;
        emit selectionChanged(column, selected);
    }
}

// The order keeps its old numbers: with the order 2, 0, 1, removing path 1 leaves a 2 that names
// no path until the order is set anew.
void Playlist::removePath(int index)
{
    if (index < 0 || index >= count())
        return;
    m_columns[at(Column::Paths)]->removing(index, [&] { m_paths.removeAt(index); });
    afterRemoval(Column::Paths, index);
    m_columns[at(Column::Titles)]->removing(index, [&] { m_titles.removeAt(index); });
    afterRemoval(Column::Titles, index);
    emit contentsChanged();
}

void Playlist::removeOrder(int index)
{
    if (index < 0 || index >= orderCount())
        return;
    m_columns[at(Column::Order)]->removing(index, [&] { m_order.erase(m_order.begin() + index); });
    afterRemoval(Column::Order, index);
    emit contentsChanged();
}

void Playlist::clear() { restore({}, {}); }

int Playlist::selectPathOfTitle()
{
    const int p = selected(Column::Titles);
    select(Column::Paths, p);
    return p;
}

// Looks for the play-order row that holds path p. In the order 2, 0, 1 with p = 0 it passes row 0,
// finds row 1 and selects it, so the order counter reads 2 of 3. The position counter comes from
// the Paths selection, which has to be on p beforehand.
void Playlist::selectOrderOfPath(int p)
{
    // Every entry passed over would rewrite the files counter: it is written once when any was passed.
    const int n = orderCount();
    int found = -1;
    for (int j = 0; j < n && found < 0; ++j) {
        int v = 0;
        try {
            v = orderPosition(j);
        } catch (...) {
            // An entry that is not a number ends the walk here, after what the walk reached was
            // selected and counted.
            if (j > 0) {
                showFilesCount();
                select(Column::Order, j - 1);
            }
            throw;
        }
        if (v == p)
            found = j;
    }
    if (found != 0 && n > 0)
        showFilesCount();
    // A path missing from the order selects the last row, or none when the order is empty, and
    // leaves the order and position counters alone.
    select(Column::Order, found < 0 ? n - 1 : found);
    if (found >= 0) {
        showOrderPosition(found);
        showSelectedPosition();
    }
}

void Playlist::showFilesCount()
{
    m_counters.files = count();
    emit countersChanged();
}

void Playlist::showSelectedPosition()
{
    // Counted from 1 for display; no selection, -1, gives 0.
    m_counters.position = std::pair {selected(Column::Paths) + 1, count()};
    emit countersChanged();
}

void Playlist::showOrderPosition(int orderIndex)
{
    m_counters.order = std::pair {orderIndex + 1, count()};
    emit countersChanged();
}

void Playlist::refreshCounters()
{
    showFilesCount();
    showOrderPosition(selected(Column::Paths));
    showSelectedPosition();
}

void Playlist::clearCounters()
{
    m_counters = {};
    emit countersChanged();
}

void Playlist::setShuffle(bool on)
{
    if (m_shuffle == on)
        return;
    // Only the flag changes here; the Order column is not rebuilt.
    m_shuffle = on;
    emit modesChanged();
}

void Playlist::setLoop(bool on)
{
    if (m_loop == on)
        return;
    m_loop = on;
    emit modesChanged();
}
