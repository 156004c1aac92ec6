#include "M3uPlaylist.h"

#include "rules/PathNames.h"
#include "rules/TextLines.h"
#include "state/StateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace m3u {

namespace {

// No file has a longer path (PATH_MAX): a longer line is passed over unread, however long it is.
constexpr qsizetype kLongestPath = 4096;
// A message quotes at most this much of a line.
constexpr qsizetype kLongestQuote = 300;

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

Read read(const QString& playlist)
{
    Read result;
    QFile file(playlist);
    if (!file.open(QIODevice::ReadOnly)) {
        result.openError = state::cannotOpen(playlist, file.errorString());
        return result;
    }
    const QList<QByteArray> lines = text_lines::split(file.readAll(), kLongestPath);
    file.close();

    const QString base = QFileInfo(playlist).absolutePath();
    QSet<QString> listed; // letter case folded, as the playlist compares paths
    for (const QByteArray& bytes : lines) {
        if (bytes.size() > kLongestPath) {
            result.lastLine = text_lines::decode(bytes.left(kLongestQuote)) + QStringLiteral("...");
            continue;
        }
        result.lastLine = text_lines::decode(bytes);
        const QString path = existingFile(result.lastLine, base);
        if (path.isEmpty() || listed.contains(path.toCaseFolded()))
            continue;
        listed.insert(path.toCaseFolded());
        result.paths.append(path);
    }
    return result;
}

std::optional<QString> write(const QString& playlist, const QStringList& paths)
{
    return state::writeWhole(playlist, text_lines::join(paths));
}

} // namespace m3u
