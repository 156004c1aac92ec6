/*
 * Loads and saves the player's two list files and its preferences, with no knowledge of the window
 * that shows them. The lists go through the line splitter and joiner, the preferences through an
 * INI file that is read, changed and written back. Reading tells a missing file from an empty one,
 * so a playlist saved as empty comes back as an empty list, not as none.
 */
#include "PlayerState.h"

#include "StateFiles.h"
#include "StateFolder.h"
#include "rules/Logging.h"
#include "rules/TextLines.h"

#include <QFile>
#include <stdexcept>

namespace state {

namespace {

const QString kPathsFile = QStringLiteral("playlist.txt");
const QString kOrderFile = QStringLiteral("playlist2.txt");
const QString kPrefsFile = QStringLiteral("MyPref.Ini");
const QString kCheck = QStringLiteral("Check");
const QString kItems = QStringLiteral("Items");

// No path or order entry is longer (PATH_MAX): a longer line was not written by the player.
constexpr qsizetype kLongestEntry = 4096;

// A line longer than any entry becomes an empty entry, so the lines after it keep their positions
// (the play order names paths by position) and a damaged file costs only that line.
std::optional<QStringList> readListFile(const QString& path)
{
    if (!QFile::exists(path))
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(cannotOpen(path, f.errorString()).toStdString());
    QStringList lines;
    for (const QByteArray& line : text_lines::split(f.readAll(), kLongestEntry)) {
        // The splitter cuts an overlong line to 4097 bytes: one of 5000 bytes without a CR arrives
        // as 4097 and is caught here, while one of exactly 4096 is kept.
        if (line.size() > kLongestEntry) {
            qCWarning(lcPlaylist, "%s: line %lld is longer than any path, taken as empty", qUtf8Printable(path),
                      qlonglong(lines.size() + 1));
            lines.append(QString());
            continue;
        }
        // Empty lines are kept as entries too, since dropping one would shift the positions after
        // it.
        lines.append(QString::fromUtf8(line));
    }
    return lines;
}

} // namespace

std::optional<QStringList> readPathList(const Folder& folder) { return readListFile(folder.file(kPathsFile)); }
std::optional<QStringList> readPlayOrder(const Folder& folder) { return readListFile(folder.file(kOrderFile)); }

std::optional<Preferences> readPreferences(const Folder& folder)
{
    const QString path = folder.file(kPrefsFile);
    if (!QFile::exists(path))
        return std::nullopt;
    const IniFile ini = readIni(path);
    // The struct's own defaults serve as the fallbacks below, so they are set in one place.
    Preferences p;
    p.shuffle = ini.readBool(kCheck, QStringLiteral("List2"), p.shuffle);
    p.loop = ini.readBool(kCheck, QStringLiteral("Repeat"), p.loop);
    p.selectedOrder = ini.readInteger(kItems, QStringLiteral("Box2"), p.selectedOrder);
    p.selectedPath = ini.readInteger(kItems, QStringLiteral("Box1"), p.selectedPath);
    p.volume = ini.readInteger(kItems, QStringLiteral("Volume"), p.volume);
    return p;
}

std::optional<QString> writePlayerState(const Folder& folder, const Preferences& preferences, const QStringList& paths,
                                        const QStringList& playOrder)
{
    const QString prefs = folder.file(kPrefsFile);
    // Starting from the file's present content is what keeps keys not set below.
    IniFile ini = readIni(prefs);
    ini.writeBool(kCheck, QStringLiteral("List2"), preferences.shuffle);
    ini.writeBool(kCheck, QStringLiteral("Repeat"), preferences.loop);
    ini.writeInteger(kItems, QStringLiteral("Box2"), preferences.selectedOrder);
    ini.writeInteger(kItems, QStringLiteral("Box1"), preferences.selectedPath);
    ini.writeInteger(kItems, QStringLiteral("Volume"), preferences.volume);
    // A returned value means failure; its text is replaced here by the preferences' own message,
    // while the lists below pass theirs on.
    if (writeWhole(prefs, ini.toBytes()))
        return QStringLiteral("Unable to write to %1").arg(prefs);
    // The pairs hold pointers, so neither list is copied. The paths go before the order that
    // refers to them, and a failure leaves the files already written in their new state.
    for (const auto& [name, lines] : {std::pair {kPathsFile, &paths}, std::pair {kOrderFile, &playOrder}}) {
        if (auto error = writeWhole(folder.file(name), text_lines::join(*lines)))
            return error;
    }
    return std::nullopt;
}

} // namespace state
