/*
 * Implements the commands' dialog interface with Qt, so code that needs an answer or a path can
 * ask through commands::Dialogs. The calls that show something return only after the user has
 * closed it.
 */
#pragma once

#include "commands/Dialogs.h"

// The boxes and file dialogs a user sees.
class QtDialogs : public commands::Dialogs {
public:
    void showMessage(const QString& text) override;
    bool askYesNo(const QString& text) override;
    QStringList openFiles(const QString& filter) override;
    QString chooseFolder(const QString& caption) override;
    QString openFile(const QString& title, const QString& filter, const QString& defaultSuffix) override;
    QString saveFile(const QString& title, const QString& filter, const QString& defaultSuffix,
                     const QString& folder) override;
    bool anyOpen() const override;
};
