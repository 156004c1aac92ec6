#pragma once

#include <QString>
#include <QStringList>

// Every message box of the program goes through this interface, so tests can record the messages
// and answer the questions instead of blocking on a modal box.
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
};

// The boxes a user sees.
class QtDialogs : public Dialogs {
public:
    void showMessage(const QString& text) override;
    bool askYesNo(const QString& text) override;
    QStringList openFiles(const QString& filter) override;
    QString chooseFolder(const QString& caption) override;
    QString openFile(const QString& title, const QString& filter, const QString& defaultSuffix) override;
    QString saveFile(const QString& title, const QString& filter, const QString& defaultSuffix,
                     const QString& folder) override;
};

// The dialogs in use: QtDialogs unless a test installed its own.
Dialogs& dialogs();
// Installs a replacement (nullptr restores the real boxes); the caller keeps ownership.
void setDialogs(Dialogs* replacement);
