#pragma once

#include "ui/Dialogs.h"

#include <QStringList>
#include <deque>

// Records every message instead of showing it, and answers Yes/No questions from a script.
class RecordingDialogs : public Dialogs {
public:
    RecordingDialogs() { setDialogs(this); }
    ~RecordingDialogs() override { setDialogs(nullptr); }

    void showMessage(const QString& text) override { messages.append(text); }
    bool askYesNo(const QString& text) override
    {
        messages.append(text);
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    QStringList messages;
    std::deque<bool> answers;
};
