#pragma once

#include <QString>
#include <QStringList>

namespace commands {

// How a command speaks to the user: every message, question and file dialog goes through this, so a
// test can script the user instead of blocking on a modal box. The window implements it with real
// boxes.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A box with the text and OK, no icon, centred on the screen. Line breaks in text are CR LF.
    virtual void showMessage(const QString& text) = 0;
    // The same box with Yes and No; true for Yes.
    virtual bool askYesNo(const QString& text) = 0;
    // The file-open dialog, several files allowed, files and folder must exist. The filter is written
    // "Description|*.a;*.b". Full paths in the dialog's order; empty when cancelled.
    virtual QStringList openFiles(const QString& filter) = 0;
    // The folder picker; empty when cancelled.
    virtual QString chooseFolder(const QString& caption) = 0;
    // One existing file, with a title; defaultSuffix is added to a typed name without one. Empty when
    // cancelled.
    virtual QString openFile(const QString& title, const QString& filter, const QString& defaultSuffix) = 0;
    // A file name to save to, starting in folder; an existing file is replaced without asking. Empty
    // when cancelled.
    virtual QString saveFile(const QString& title, const QString& filter, const QString& defaultSuffix,
                             const QString& folder) = 0;
    // A modal box or dialog is open, this program's or not: its event loop runs, and a command asked
    // for from outside (the bus) must wait its turn instead of running in the middle of whatever
    // opened it, as the window's own buttons do.
    virtual bool anyOpen() const = 0;
};

} // namespace commands
