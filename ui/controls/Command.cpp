/*
 * Keeps a command and its menu items in step: each item is remembered when made, and a change of
 * the checked state is passed on to it.
 */
#include "Command.h"

#include "RunHandler.h"

#include <QAction>

Command::Command(QString name, QString caption, QKeySequence shortcut, std::function<void()> handler)
    : m_name(std::move(name)), m_caption(std::move(caption)), m_shortcut(std::move(shortcut)),
      m_handler(std::move(handler))
{
}

void Command::setChecked(bool checked)
{
    m_checked = checked;
    for (QAction* action : m_menuActions)
        action->setChecked(checked);
}

QAction* Command::makeMenuAction(const QString& menuCaption, QObject* parent)
{
    QString text = menuCaption;
    if (!m_shortcut.isEmpty())
        text += '\t' + m_shortcut.toString(QKeySequence::NativeText);
    auto* action = new QAction(text, parent);
    // Read once here, so makeCheckable() has to be called before the menu item is made.
    action->setCheckable(m_checkable);
    action->setChecked(m_checked);
    // The lambda keeps this, so the command must outlive its actions. The mark is put back before
    // the handler runs, so a setChecked() made by the handler stands.
    QObject::connect(action, &QAction::triggered, action, [this, action] {
        action->setChecked(m_checked); // the mark follows the command's state, not the click
        runHandler(m_handler);
    });
    m_menuActions.push_back(action);
    return action;
}
