#include "ImageButton.h"

#include "RunHandler.h"

#include <QIcon>

ImageButton::ImageButton(const QString& iconPath, QSize pictureSize, QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setIcon(QIcon(iconPath));
    setIconSize(pictureSize);
    setFocusPolicy(Qt::TabFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(this, &QToolButton::clicked, this, [this] { runHandler(onClick); });
}

void ImageButton::setPressed(bool pressed)
{
    // A checked, non-checkable-by-user state draws as sunk without turning the button into a toggle.
    setCheckable(pressed);
    setChecked(pressed);
}
