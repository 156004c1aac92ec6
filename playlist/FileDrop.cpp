#include "FileDrop.h"

#include "rules/PathNames.h"
#include "ui/MainUnit.h"
#include "ui/controls/RunHandler.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>

namespace file_drop {

Drop classify(const QList<QUrl>& urls)
{
    Drop drop;
    bool anyTrack = false;
    bool anyFolder = false;
    bool anyPlaylist = false;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            return {};
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (!info.exists())
            return {};
        drop.paths.append(path);
        if (info.isDir())
            anyFolder = true;
        else if (paths::isPlaylist(path))
            anyPlaylist = true;
        else if (paths::isTrack(path))
            anyTrack = true;
    }
    if (drop.paths.size() == 1 && anyFolder)
        drop.kind = Kind::Folder;
    else if (drop.paths.size() == 1 && anyPlaylist)
        drop.kind = Kind::Playlist;
    else if (anyTrack && !anyFolder && !anyPlaylist)
        drop.kind = Kind::Files; // other files among the tracks get Add Files' message about them
    return drop;
}

namespace {

// Copied, never moved: a source offering a move would otherwise delete the user's files.
bool acceptAsCopy(QDropEvent* event)
{
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    event->accept();
    return true;
}

} // namespace

} // namespace file_drop

// Decided once as the drag comes in; the moves over the window keep that answer.
void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (file_drop::classify(event->mimeData()->urls()).kind == file_drop::Kind::Refused
        || !file_drop::acceptAsCopy(event))
        event->ignore();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    using file_drop::Kind;
    const file_drop::Drop drop = file_drop::classify(event->mimeData()->urls());
    if (drop.kind == Kind::Refused || !file_drop::acceptAsCopy(event)) {
        event->ignore();
        return;
    }
    // Handled once the drop is over: a message box opened now would hold the file manager's drag
    // until it is closed.
    QTimer::singleShot(0, this, [this, drop] {
        runHandler([&] {
            switch (drop.kind) {
            case Kind::Files:
                addFiles([&] { return drop.paths; });
                break;
            case Kind::Folder:
                addFolder(drop.paths.first());
                break;
            case Kind::Playlist:
                loadPlaylist(drop.paths.first());
                break;
            case Kind::Refused:
                break;
            }
        });
    });
}
