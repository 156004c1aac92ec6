/*
 * Turns key presses in the watched windows into commands through an event filter on the
 * application. A matching key passes the filter twice: its ShortcutOverride is accepted so that
 * Qt's own shortcuts leave it alone, then its KeyPress runs the handler and stops there. Keys that
 * press a focused button, and keys with no command, go on to the control.
 */
#include "CommandList.h"

#include "ImageButton.h"
#include "RunHandler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

CommandList::CommandList(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

CommandList::~CommandList() = default;

Command& CommandList::add(QString name, QString caption, QKeySequence shortcut, std::function<void()> handler)
{
    // Commands are held by pointer, so the returned reference stays valid while the vector grows.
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
    // An application filter also sees events sent to objects that are not widgets, such as the
    // QWindow; turning them away keeps one press from running its command twice.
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
    // Keypad Enter arrives as Key_Enter with KeypadModifier; with both normalised it matches a
    // plain Return shortcut.
    const QKeyCombination pressed(modifiers & ~Qt::KeypadModifier, Qt::Key(key));
    for (const auto& c : m_commands) {
        // Only the first combination of a shortcut is compared, and the command added first wins a
        // tie.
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
    // Asked before the shortcuts, or a Space or Enter shortcut would run instead of the focused
    // button.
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
