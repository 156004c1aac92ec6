/*
 * Supplies Qt's accessibility layer with interfaces for the sliders, the seek bar and two kinds of
 * window. install() registers factory(); Qt then hands that a class name and an object and gets
 * back a ValueControl, a Window or null. ValueControl turns a control's position into text and a
 * signed value, while Window filters its child widgets. keepOut() only marks a widget with a
 * dynamic property, which Window reads afresh on each query, so a mark set late still counts.
 */
#include "Accessibility.h"

#include "controls/SeekBar.h"
#include "controls/Slider.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QMenu>

#include <algorithm>

namespace accessibility {

namespace {

const char* const kKeptOut = "tunselKeptOutOfAccessibility";

// A slider or the seek bar: a value with a range, read as its user reads it (a percentage, a gain in
// dB, a time) where the control says how.
template <typename Control>
class ValueControl : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ValueControl(Control* control) : QAccessibleWidget(control, QAccessible::Slider) {}

    QString text(QAccessible::Text t) const override
    {
        // describeValue gets the raw position, without spokenSign, so it has to do any negating
        // itself.
        if (t == QAccessible::Value)
            return control()->describeValue ? control()->describeValue(control()->position())
                                            : QString::number(control()->position());
        return QAccessibleWidget::text(t);
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast is needed: the value interface is the second base and lies at another address
        // than the first, and the caller takes the void* as that interface unchanged.
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }

    // In the units the value is read in: a gain shown top up is minus the position.
    QVariant currentValue() const override { return sign() * control()->position(); }
    void setCurrentValue(const QVariant& value) override { control()->setPosition(sign() * value.toInt()); }
    // A sign of -1 swaps the ends: positions from -12 to 3 are read as 12 to -3, so max and min
    // sort them again.
    QVariant maximumValue() const override { return std::max(sign() * control()->minimum(), sign() * control()->maximum()); }
    QVariant minimumValue() const override { return std::min(sign() * control()->minimum(), sign() * control()->maximum()); }
    QVariant minimumStepSize() const override { return 1; }

private:
    Control* control() const { return static_cast<Control*>(widget()); }
    int sign() const { return control()->spokenSign; }
};

// A window whose hidden children, and those kept out, are not offered.
class Window : public QAccessibleWidget {
public:
    explicit Window(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    // childCount(), child() and indexOfChild() all go through offered(), so their indexes agree as
    // long as no child is shown, hidden or marked in between.
    int childCount() const override { return int(offered().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> children = offered();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(offered().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
    }

private:
    QList<QWidget*> offered() const
    {
        QList<QWidget*> children;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            // isHidden() rather than !isVisible(): children of a window that is itself off screen
            // still count.
            if (child && !child->isWindow() && !child->isHidden() && !qobject_cast<QMenu*>(child)
                && !child->property(kKeptOut).toBool())
                children.append(child);
        }
        return children;
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    // The names are compared as text and the casts rely on them, so renaming one of these classes
    // means changing its string here.
    if (className == QLatin1String("Slider"))
        return new ValueControl<Slider>(static_cast<Slider*>(object));
    if (className == QLatin1String("SeekBar"))
        return new ValueControl<SeekBar>(static_cast<SeekBar*>(object));
    if (className == QLatin1String("MainWindow") || className == QLatin1String("EqualizerWindow"))
        return new Window(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
}

void keepOut(QWidget* widget) { widget->setProperty(kKeptOut, true); }

} // namespace accessibility
