#pragma once

#include <QToolButton>
#include <functional>

class QKeyEvent;

// A flat button that shows only its picture. A quick second click counts as a second click, and code
// can show it pressed (down).
class ImageButton : public QToolButton {
    Q_OBJECT
public:
    ImageButton(const QString& iconPath, QSize pictureSize, QWidget* parent = nullptr);

    bool pressed() const { return isChecked(); }
    void setPressed(bool pressed);

    std::function<void()> onClick;

    // Space or Enter, which press a button that has the keyboard focus.
    static bool isPressKey(const QKeyEvent& key);

protected:
    // Only code sets the pressed state; a click must not toggle it.
    void nextCheckState() override {}
    // Reached with Tab, the button is pressed with Space or Enter, which elsewhere are the window's.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
