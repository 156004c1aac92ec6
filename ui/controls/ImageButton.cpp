#include "ImageButton.h"

#include "RunHandler.h"

#include <QIcon>
#include <QKeyEvent>

bool ImageButton::isPressKey(const QKeyEvent& key)
{
    const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier
           && (key.key() == Qt::Key_Space || key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter);
}

ImageButton::ImageButton(const QString& iconPath, QSize pictureSize, QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setIcon(QIcon(iconPath));
    setIconSize(pictureSize);
    setFocusPolicy(Qt::TabFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(this, &QToolButton::clicked, this, [this] { runHandler(onClick); });
}

bool ImageButton::event(QEvent* event)
{
    // Taken before the window's own Space and Enter, only while the button has the keyboard focus.
    if (event->type() == QEvent::ShortcutOverride && isPressKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QToolButton::event(event);
}

void ImageButton::keyPressEvent(QKeyEvent* event)
{
    if (isPressKey(*event) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void ImageButton::setPressed(bool pressed)
{
    // A checked, non-checkable-by-user state draws as sunk without turning the button into a toggle.
    setCheckable(pressed);
    setChecked(pressed);
}
