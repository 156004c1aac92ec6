// Files, a folder or a playlist dropped on the window.
#include "MainWindow.h"
#include "commands/Commands.h"
#include "playlist/FileDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>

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

// Decided once as the drag comes in; the moves over the window keep that answer.
void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (file_drop::classify(event->mimeData()->urls()).kind == file_drop::Kind::Refused || !acceptAsCopy(event))
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    using file_drop::Kind;
    const file_drop::Drop drop = file_drop::classify(event->mimeData()->urls());
    if (drop.kind == Kind::Refused || !acceptAsCopy(event)) {
        event->ignore();
        return;
    }
    // Handled once the drop is over: a message box opened now would hold the file manager's drag
    // until it is closed.
    QTimer::singleShot(0, this, [this, drop] {
        switch (drop.kind) {
        case Kind::Files:
            m_commands.addFiles(drop.paths);
            break;
        case Kind::Folder:
            m_commands.addFolder(drop.paths.first());
            break;
        case Kind::Playlist:
            m_commands.loadPlaylist(drop.paths.first());
            break;
        case Kind::Refused:
            break;
        }
    });
}
