#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;

class QAction;
class QWidget;

// One command of the window: a caption, an optional shortcut, a checked mark shown on its menu item,
// and the handler that every way of reaching it runs.
class Command {
public:
    Command(QString name, QString caption, QKeySequence shortcut, std::function<void()> handler);

    const QString& name() const { return m_name; }
    const QString& caption() const { return m_caption; }
    const QKeySequence& shortcut() const { return m_shortcut; }

    // Commands that are toggles show a check mark on their menu items; the others show none.
    Command& makeCheckable()
    {
        m_checkable = true;
        return *this;
    }
    bool checked() const { return m_checked; }
    void setChecked(bool checked);

    void execute() const { m_handler(); }

    // The menu item showing this command; its text carries the shortcut for display only, since
    // the shortcuts are dispatched by CommandList and must not fire twice.
    QAction* makeMenuAction(const QString& menuCaption, QObject* parent);

private:
    QString m_name;
    QString m_caption;
    QKeySequence m_shortcut;
    std::function<void()> m_handler;
    bool m_checkable = false;
    bool m_checked = false;
    std::vector<QAction*> m_menuActions;
};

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
