#pragma once

#include <QCheckBox>
#include <functional>

#include "RunHandler.h"

// A check box whose onClick runs on every change of state, whether a user or code made it, and never
// when it is set to the state it already has. The play-order rebuild depends on exactly this.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(const QString& caption, QWidget* parent = nullptr) : QCheckBox(caption, parent)
    {
        connect(this, &QCheckBox::toggled, this, [this] { runHandler(onClick); });
    }

    // Hides QAbstractButton's setter so that an error of the click handler it runs ends the caller.
    void setChecked(bool checked)
    {
        QCheckBox::setChecked(checked);
        rethrowNestedHandlerError();
    }

    std::function<void()> onClick;
};
