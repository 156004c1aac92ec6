#include "rules/OrderEntry.h"
#include "rules/PathNames.h"
#include "rules/TextLines.h"
#include "WorkingDirectory.h"
#include "rules/Logging.h"
#include "rules/StateFiles.h"
#include "ui/Dialogs.h"
#include "ui/MainUnit.h"
#include "ui/controls/CheckBox.h"
#include "ui/controls/ListBox.h"
#include "ui/controls/Memo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

const QString kPlaylistFilter = QStringLiteral("Playlist Files (*.m3u)|*.m3u");
// No file has a longer path (PATH_MAX): a longer line is passed over unread, however long it is.
constexpr qsizetype kLongestPath = 4096;
// A message quotes at most this much of a line.
constexpr qsizetype kLongestQuote = 300;
const QString kPlaylistSuffix = QStringLiteral("m3u");

// How the system words a file that cannot be opened or written.
QString fileError(const QString& what, const QString& path, const QString& reason)
{
    return what + QStringLiteral(" \"") + path + QStringLiteral("\". ") + reason;
}

// The file a playlist line names, normalised; empty when it names none. Playlists made on Windows
// separate with backslashes (..\Album\01.mp3): a line that names nothing as written is read that way.
QString existingFile(const QString& line, const QString& base)
{
    for (const QString& written : {line, QString(line).replace('\\', '/')}) {
        const QString path = paths::normalised(written, base);
        const QFileInfo found(path);
        if (found.exists() && !found.isDir() && !paths::hasLineBreak(path))
            return path;
        if (!line.contains('\\'))
            break;
    }
    return {};
}

} // namespace

// Load Playlist: the playlist's existing files that are not yet listed replace the playlist, in order.
void TMainForm::LoadPlaylist1Click()
{
    KeepWorkingDirectory keep;
    const QString playlist = dialogs().openFile(QStringLiteral("Open Playlist"), kPlaylistFilter, kPlaylistSuffix);
    if (!playlist.isEmpty())
        loadPlaylist(playlist);
}

// Load Playlist's rules, for the playlist chosen in its dialog or dropped on the window.
void TMainForm::loadPlaylist(const QString& playlist)
{
    QFile file(playlist);
    if (!file.open(QIODevice::ReadOnly)) {
        dialogs().showMessage(fileError(QStringLiteral("Cannot open file"), playlist, file.errorString()));
        return;
    }
    const QList<QByteArray> lines = text_lines::split(file.readAll(), kLongestPath);
    file.close();

    ListBox1->clearEntries();
    ListBox2->clearEntries();
    ListBox3->clearEntries();
    // A relative line names a file beside the playlist, wherever the player was started from; the
    // path stored is the one at which the file was found, without "." or ".." in it, so a file named
    // once relative and once absolute is one entry.
    const QString base = QFileInfo(playlist).absolutePath();
    QStringList paths, titles, order;
    QSet<QString> listed; // letter case folded, as find-exact compares
    QString lastLine;
    for (const QByteArray& bytes : lines) {
        if (bytes.size() > kLongestPath) {
            lastLine = text_lines::decode(bytes.left(kLongestQuote)) + QStringLiteral("...");
            continue;
        }
        lastLine = text_lines::decode(bytes);
        const QString path = existingFile(lastLine, base);
        if (path.isEmpty() || listed.contains(path.toCaseFolded()))
            continue;
        listed.insert(path.toCaseFolded());
        order.append(order::text(int(paths.size())));
        paths.append(path);
        titles.append(FileNameFromPath(path));
    }
    // Added at once: a long playlist is one change of each list, not one per line.
    ListBox1->addEntries(paths);
    ListBox3->addEntries(titles);
    ListBox2->addEntries(order);

    if (ListBox1->entryCount() == 0) {
        clearAfterFailedLoad();
        qCWarning(lcPlaylist, "%s: no line names an existing file not yet listed", qUtf8Printable(playlist));
        dialogs().showMessage(QStringLiteral("Failed To Load The Playlist\r\n") + playlist + QStringLiteral("\r\n\r\n")
                              + lastLine + QStringLiteral(" Not Found"));
        return;
    }
    startReplacedPlaylist();
}

// Save Playlist As: every path, in list order, one a line. Written beside the old file and renamed
// over it, so a crash or a full disk never leaves a torn playlist.
void TMainForm::SavePlayListAs()
{
    if (!ShowEmpty())
        return;
    KeepWorkingDirectory keep;
    const QString target = dialogs().saveFile(QStringLiteral("Save Playlist"), kPlaylistFilter, kPlaylistSuffix,
                                              QDir::currentPath());
    if (target.isEmpty())
        return;
    QStringList paths;
    paths.reserve(ListBox1->entryCount());
    for (int i = 0; i < ListBox1->entryCount(); ++i)
        paths.append(ListBox1->entry(i));
    if (const auto error = state::writeWhole(target, text_lines::join(paths)))
        dialogs().showMessage(*error);
}

// Clear List: empties the playlist; refused while a track is loaded.
void TMainForm::Button2Click()
{
    if (CurrentStream != 0) {
        dialogs().showMessage(QStringLiteral("Can Not Proceed Because Player Is Active"));
        return;
    }
    ListBox1->clearEntries();
    ListBox2->clearEntries();
    ListBox3->clearEntries();
    Memo1->clear();
    clearCounters();
}

// Delete: removes the selected track after asking; the play order is then built anew.
void TMainForm::DeleteSelectedSong1Click()
{
    if (!ShowEmpty())
        return;
    const int i = ListBox1->selectedIndex();
    const int j = ListBox2->selectedIndex();
    if (!dialogs().askYesNo(QStringLiteral("Remove \"") + ListBox1->entry(i) + QStringLiteral("\"\r\nFrom The Play List ?")))
        return;
    ListBox1->deleteEntry(i);
    ListBox3->deleteEntry(i);
    ListBox2->deleteEntry(j);
    if (!ShowEmpty())
        return;
    CheckBox1Click();
    ListBox2Click();
    refreshCounters();
}
