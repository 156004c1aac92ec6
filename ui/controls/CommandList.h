#pragma once

#include "Command.h"

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QWidget;

// The window's commands and their keyboard shortcuts. A key pressed anywhere in one of the watched
// windows is matched against the shortcuts before the focused control sees it, so Space never types a
// blank and Enter always plays. While a modal dialog or a popup menu is open the shortcuts rest.
class CommandList : public QObject {
    Q_OBJECT
public:
    explicit CommandList(QObject* parent = nullptr);
    ~CommandList() override;

    Command& add(QString name, QString caption, QKeySequence shortcut, std::function<void()> handler);
    Command& command(const QString& name);
    const std::vector<std::unique_ptr<Command>>& commands() const { return m_commands; }

    void watchWindow(QWidget* window);

signals:
    // After a shortcut ran its command's handler.
    void shortcutExecuted(const QString& commandName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Command* commandForKey(int key, Qt::KeyboardModifiers modifiers) const;
    static bool pressesFocusedButton(QObject* receiver, const QKeyEvent& key);
    bool isWatched(QObject* receiver) const;

    std::vector<std::unique_ptr<Command>> m_commands;
    std::vector<QWidget*> m_windows;
};
