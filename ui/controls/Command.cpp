#include "Command.h"

#include "ImageButton.h"
#include "RunHandler.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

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
    action->setCheckable(m_checkable);
    action->setChecked(m_checked);
    QObject::connect(action, &QAction::triggered, action, [this, action] {
        action->setChecked(m_checked); // the mark follows the command's state, not the click
        runHandler(m_handler);
    });
    m_menuActions.push_back(action);
    return action;
}

CommandList::CommandList(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

CommandList::~CommandList() = default;

Command& CommandList::add(QString name, QString caption, QKeySequence shortcut, std::function<void()> handler)
{
    m_commands.push_back(
        std::make_unique<Command>(std::move(name), std::move(caption), std::move(shortcut), std::move(handler)));
    return *m_commands.back();
}

Command& CommandList::command(const QString& name)
{
    for (auto& c : m_commands) {
        if (c->name() == name)
            return *c;
    }
    throw std::invalid_argument("no command " + name.toStdString());
}

void CommandList::watchWindow(QWidget* window) { m_windows.push_back(window); }

bool CommandList::isWatched(QObject* receiver) const
{
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget)
        return false;
    QWidget* window = widget->window();
    return std::find(m_windows.begin(), m_windows.end(), window) != m_windows.end();
}

Command* CommandList::commandForKey(int key, Qt::KeyboardModifiers modifiers) const
{
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return; // both Enter keys are one shortcut
    const QKeyCombination pressed(modifiers & ~Qt::KeypadModifier, Qt::Key(key));
    for (const auto& c : m_commands) {
        if (!c->shortcut().isEmpty() && c->shortcut()[0] == pressed)
            return c.get();
    }
    return nullptr;
}

// A button reached with Tab is pressed with Space or Enter: the keys are the window's everywhere else.
bool CommandList::pressesFocusedButton(QObject* receiver, const QKeyEvent& key)
{
    auto* button = qobject_cast<QAbstractButton*>(receiver);
    return button && button->hasFocus() && ImageButton::isPressKey(key);
}

bool CommandList::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || !isWatched(watched))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (pressesFocusedButton(watched, *key))
        return false;
    Command* command = commandForKey(key->key(), key->modifiers());
    if (!command)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Claim the key so no registered shortcut of a control (a text box's Cut) takes it.
        event->accept();
        return true;
    }
    runHandler([command] { command->execute(); });
    emit shortcutExecuted(command->name());
    return true;
}
