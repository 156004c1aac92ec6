#pragma once

#include "ui/Dialogs.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <utility>

// Records every message instead of showing it, and answers Yes/No questions from a script.
class RecordingDialogs : public Dialogs {
public:
    RecordingDialogs() { setDialogs(this); }
    ~RecordingDialogs() override { setDialogs(nullptr); }

    void showMessage(const QString& text) override
    {
        messages.append(text);
        if (whileMessage)
            std::exchange(whileMessage, nullptr)(); // what a box's event loop would have handled, once
    }
    bool askYesNo(const QString& text) override
    {
        messages.append(text);
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    QStringList openFiles(const QString& filter) override
    {
        dialogsShown.append("open: " + filter);
        if (whileOpen)
            whileOpen(); // what the event loop of a real dialog would have handled meanwhile
        if (fileChoices.empty())
            return {};
        QStringList files = fileChoices.front();
        fileChoices.pop_front();
        return files;
    }
    QString chooseFolder(const QString& caption) override
    {
        dialogsShown.append("folder: " + caption);
        if (folderChoices.empty())
            return {};
        QString folder = folderChoices.front();
        folderChoices.pop_front();
        return folder;
    }

    QString openFile(const QString& title, const QString& filter, const QString& defaultSuffix) override
    {
        dialogsShown.append("open: " + title + " " + filter + " ." + defaultSuffix);
        return takeChoice();
    }
    QString saveFile(const QString& title, const QString& filter, const QString& defaultSuffix,
                     const QString& folder) override
    {
        dialogsShown.append("save: " + title + " " + filter + " ." + defaultSuffix + " in " + folder);
        return takeChoice();
    }

    QStringList messages;
    std::deque<bool> answers;
    QStringList dialogsShown;
    std::deque<QStringList> fileChoices;
    std::deque<QString> folderChoices;
    std::deque<QString> fileNameChoices; // for openFile and saveFile
    std::function<void()> whileOpen;
    std::function<void()> whileMessage;

private:
    QString takeChoice()
    {
        if (fileNameChoices.empty())
            return {};
        QString file = fileNameChoices.front();
        fileNameChoices.pop_front();
        return file;
    }
};
