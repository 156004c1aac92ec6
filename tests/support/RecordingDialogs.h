#pragma once

#include "commands/Dialogs.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <utility>

// A scripted user: records every message instead of showing it, answers Yes/No questions and file
// dialogs from a script, and runs what a box's event loop would have handled meanwhile.
class RecordingDialogs : public commands::Dialogs {
public:
    void showMessage(const QString& text) override
    {
        messages.append(text);
        if (whileMessage) {
            ++m_open;
            std::exchange(whileMessage, nullptr)(); // what a box's event loop would have handled, once
            --m_open;
        }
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
        if (whileOpen) {
            ++m_open;
            whileOpen(); // what the event loop of a real dialog would have handled meanwhile
            --m_open;
        }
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
    // One of the scripted boxes is open, or a real modal one a test with windows opened.
    bool anyOpen() const override { return m_open > 0 || (modalWidgetOpen && modalWidgetOpen()); }

    QStringList messages;
    std::deque<bool> answers;
    QStringList dialogsShown;
    std::deque<QStringList> fileChoices;
    std::deque<QString> folderChoices;
    std::deque<QString> fileNameChoices; // for openFile and saveFile
    std::function<void()> whileOpen;
    std::function<void()> whileMessage;
    std::function<bool()> modalWidgetOpen;

private:
    int m_open = 0;

    QString takeChoice()
    {
        if (fileNameChoices.empty())
            return {};
        QString file = fileNameChoices.front();
        fileNameChoices.pop_front();
        return file;
    }
};
