#pragma once

#include <QKeySequence>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QObject;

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
