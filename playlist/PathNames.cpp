#include "PathNames.h"

namespace paths {

QString fileName(const QString& path) { return path.mid(path.lastIndexOf('/') + 1).left(255); }

QString extension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf('.');
    if (dot < 0 || path.indexOf('/', dot) >= 0)
        return {};
    return path.mid(dot);
}

bool isTrack(const QString& path)
{
    const QString ext = extension(path).toLower();
    return ext == QLatin1String(".mp3") || ext == QLatin1String(".flac");
}

bool isPlaylist(const QString& path) { return extension(path).compare(QLatin1String(".m3u"), Qt::CaseInsensitive) == 0; }

} // namespace paths
