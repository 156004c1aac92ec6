#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class PlaylistColumn;
class QAbstractItemModel;

// The playlist: the paths with their titles, the play order (path positions, in the order they play),
// one selected position in each of the three, the figures the counters show and the shuffle and loop
// flags. Reading a position that does not exist raises the list error, and a play-order entry that is
// not a number the conversion error, with the texts the user is shown.
//
// The three columns are offered as item models, so a list on screen is a view of them; every change
// is signalled. Nothing here runs a command: the window's handlers decide when each change happens.
class Playlist : public QObject {
    Q_OBJECT
public:
    enum class Column { Paths, Order, Titles };

    // What the counters show; nothing where a counter is blank.
    struct Counters {
        std::optional<int> files;                   // "Files = n"
        std::optional<std::pair<int, int>> position; // "Pos=i/n": the selected path, counted from 1
        std::optional<std::pair<int, int>> order;    // "Num=i/n": a play-order position, counted from 1
        bool operator==(const Counters&) const = default;
    };

    explicit Playlist(QObject* parent = nullptr);
    ~Playlist() override;

    // Paths and titles.
    int count() const { return int(m_paths.size()); }
    QString path(int index) const;  // throws EListError
    QString title(int index) const; // throws EListError
    // Whole path, letter case ignored (Unicode folding), first match; -1 when there is none.
    int find(const QString& path) const;
    const QStringList& paths() const { return m_paths; }

    // The play order.
    int orderCount() const { return int(m_order.size()); }
    // The entry as written (a line of the saved order may be anything).
    QString orderText(int index) const; // throws EListError
    // The path position the entry names: throws EListError, then EConvertError for an entry that is
    // not a number.
    int orderPosition(int index) const;
    QStringList orderTexts() const;

    // Any column, as the lists show it.
    int entryCount(Column column) const;
    QString entry(Column column, int index) const; // throws EListError
    int findExact(Column column, const QString& text) const;

    // Selection: -1 for none; a position that does not exist selects nothing.
    int selected(Column column) const { return m_selected[size_t(column)]; }
    void select(Column column, int index);

    // Changes of the contents. Each keeps the other columns as they are.
    // Everything replaced, as the saved lists are read back: nothing selected.
    void restore(const QStringList& paths, const QStringList& orderLines);
    void restoreOrder(const QStringList& orderLines);
    // Tracks replacing the playlist, each its own play-order entry in list order; nothing selected.
    void replace(const QStringList& paths);
    void append(const QString& path);        // a path and its title
    void appendOrder(int position);          // a play-order entry
    void setOrder(const std::vector<int>& positions); // the play order anew; its selection gone
    void removePath(int index);              // path and title; a position that does not exist, nothing
    void removeOrder(int index);
    void clear();

    // The rules of the selection that moves with the title list and the play order.
    // The path list's selection made the title list's; returns it.
    int selectPathOfTitle();
    // The play order's entry naming path p, walked from the top: it becomes the selected entry (the
    // last one when none names p) and the counters follow. An entry that is not a number ends the
    // walk with the conversion error.
    void selectOrderOfPath(int p);

    // The counters, set at the moments the handlers give.
    const Counters& counters() const { return m_counters; }
    void showFilesCount();
    void showSelectedPosition();
    void showOrderPosition(int orderIndex);
    void refreshCounters(); // all three from the selection
    void clearCounters();

    bool shuffle() const { return m_shuffle; }
    bool loop() const { return m_loop; }
    void setShuffle(bool on); // the flag only; the window decides when the order is built anew
    void setLoop(bool on);

    // The column's item model, owned by the playlist.
    QAbstractItemModel* model(Column column) const;

signals:
    void selectionChanged(Playlist::Column column, int index);
    void countersChanged();
    void modesChanged();
    // Paths or play-order entries came or went.
    void contentsChanged();

private:
    struct OrderEntry {
        int position = 0;
        std::optional<QString> written; // the line as read, when it is no number or not written as the player would
    };
    static OrderEntry orderEntryFrom(const QString& line);
    void resetColumn(Column column, const std::function<void()>& change);
    void afterRemoval(Column column, int index);

    QStringList m_paths;
    QStringList m_titles;
    std::vector<OrderEntry> m_order;
    std::array<int, 3> m_selected {-1, -1, -1};
    Counters m_counters;
    bool m_shuffle = false;
    bool m_loop = false;
    std::array<PlaylistColumn*, 3> m_columns {};
    // Folded text -> its first position, per column; appends keep it current, other changes drop it.
    mutable std::array<QHash<QString, int>, 3> m_index;
    mutable std::array<bool, 3> m_indexValid {true, true, true};
};
