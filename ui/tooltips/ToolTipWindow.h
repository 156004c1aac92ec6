#pragma once

// Private to the tooltip manager, whose face is ToolTipManager.h: a window that shows tips never sees
// the tip window, so the tip window can change without touching any of them.

#include <QElapsedTimer>
#include <QIcon>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

// The values of the common-controls tooltip that the tooltip manager was designed around. The window
// below keeps them so that what the manager sends can be read back as the platform would have seen it.
constexpr unsigned TTS_ALWAYSTIP = 0x01;
constexpr unsigned TTS_NOPREFIX = 0x02;
constexpr unsigned TTS_BALLOON = 0x40;

constexpr unsigned TTF_IDISHWND = 0x0001;
constexpr unsigned TTF_CENTERTIP = 0x0002;
constexpr unsigned TTF_SUBCLASS = 0x0010;
constexpr unsigned TTF_TRANSPARENT = 0x0100;

constexpr int TTDT_RESHOW = 1;
constexpr int TTDT_AUTOPOP = 2;
constexpr int TTDT_INITIAL = 3;

constexpr int TTI_NONE = 0;
constexpr int TTI_INFO = 1;
constexpr int TTI_WARNING = 2;
constexpr int TTI_ERROR = 3;
constexpr int TTI_INFO_LARGE = 4;
constexpr int TTI_WARNING_LARGE = 5;
constexpr int TTI_ERROR_LARGE = 6;

constexpr int TTN_GETDISPINFOW = -530;
constexpr int TTN_SHOW = -521;
constexpr int TTN_POP = -522;

// The plain RGB value of a colour in the window framework's format (TColor); system colours come from
// the application's palette, whose tip colours stand for the platform's. An index the palette has no
// role for reads as black.
std::uint32_t ColorToRGB(std::uint32_t color);

class ToolTipWindow;

// What the tip window tells the owner of a tool.
struct ToolTipNotification {
    int code = 0;
    ToolTipWindow* from = nullptr;
    // The tool. It may be in the middle of its destruction (a tip that goes because its tool dies):
    // compare it, or walk its QObject::parent() chain, but use nothing else of it.
    QWidget* id = nullptr;
    // TTN_GETDISPINFOW: the receiver fills it in; an empty text shows no tip.
    QString text;
};

// The window that receives the notifications for the tools it registered. It may destroy the tip
// window, or itself, from inside a notification; the tip window is prepared for both.
class ToolTipNotifyReceiver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void toolTipNotify(ToolTipNotification& notification) = 0;
};

// A balloon (or plain) tip window that serves any number of tools, each a widget it watches through an
// event filter. It does what the platform's tooltip window did for the manager: it times the tip,
// asks the tool's owner for the text just before showing it, places it below the tool or the mouse,
// and reports when it shows and goes. Everything the owner sets is kept and readable.
//
// Destroy it with destroyWindow(), never with delete: its owner may do so from inside one of its own
// notifications, while its code is still running.
class ToolTipWindow : public QWidget {
    Q_OBJECT
public:
    struct Tool {
        unsigned flags = 0;
        QPointer<ToolTipNotifyReceiver> owner;
        QWidget* id = nullptr;
    };

    explicit ToolTipWindow(unsigned style, QObject* notificationOwner = nullptr);
    ~ToolTipWindow() override;

    // Hides at once without a notification and forgets every tool; the object itself goes now, or
    // once its own code has returned when one of its notifications is under way.
    void destroyWindow();

    unsigned windowStyle() const { return m_style; }
    bool balloon() const { return (m_style & TTS_BALLOON) != 0; }
    QObject* notificationOwner() const { return m_notificationOwner; }

    void setMaxTipWidth(int width) { m_maxTipWidth = width; }
    int maxTipWidth() const { return m_maxTipWidth; }
    void setDelayTime(int which, int milliseconds);
    int delayTime(int which) const;

    // Records are kept in the order added; a widget may have several. Deleting takes the first record
    // with that owner and widget, and hides the tip if it was up for that widget.
    void addTool(const Tool& tool);
    void delTool(const ToolTipNotifyReceiver* owner, const QWidget* id);
    const std::vector<Tool>& tools() const { return m_tools; }

    // Plain RGB, red in the low byte.
    void setTipBkColor(std::uint32_t rgb) { m_bkColor = rgb; }
    void setTipTextColor(std::uint32_t rgb) { m_textColor = rgb; }
    std::uint32_t tipBkColor() const { return m_bkColor; }
    std::uint32_t tipTextColor() const { return m_textColor; }
    // A TTI_ value, or a picture of the caller's own (titleIcon() then reads -1).
    void setTitle(int standardIcon, const QString& title);
    void setTitle(const QIcon& customIcon, const QString& title);
    QString title() const { return m_title; }
    int titleIcon() const { return m_titleIcon; }
    QIcon titleCustomIcon() const { return m_titleCustomIcon; }

    // The tip as it is up (or was last shown): for whom, with which text and colours, and the
    // global point its stem (or, for a plain tip, its anchor) points at.
    bool tipVisible() const { return m_tipUp; }
    QWidget* tipTool() const { return m_tipUp ? m_tool : nullptr; }
    QString tipText() const { return m_shown.text; }
    QString tipTitle() const { return m_shown.title; }
    std::uint32_t tipShownBkColor() const { return m_shown.bkColor; }
    std::uint32_t tipShownTextColor() const { return m_shown.textColor; }
    QPoint tipAnchor() const { return m_shown.anchor; }
    bool tipAboveAnchor() const { return m_shown.above; }
    bool tipCentred() const { return m_shown.centred; }

    static QColor toQColor(std::uint32_t rgb);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What a tip shows, fixed when it is shown so that later settings change only the next tip.
    struct Shown {
        QString text;
        QString title;
        int titleIcon = TTI_NONE;
        QIcon customIcon;
        std::uint32_t bkColor = 0;
        std::uint32_t textColor = 0;
        QPoint anchor;
        bool above = false;
        bool centred = false;
        // Layout in the window's own coordinates.
        QPainterPath outline;
        QRect iconRect;
        QRect titleRect;
        QRect textRect;
    };

    const Tool* firstTool(const QWidget* widget) const;
    void watch(QWidget* widget);
    void unwatch(QWidget* widget);
    void forgetTools();
    void toolDestroyed(QObject* object);
    void scheduleUpdate();
    void updateToolUnderMouse();
    QWidget* toolUnderMouse() const;
    void startShowTimer(bool reshow);
    void showTip();
    // Each returns false when this window was destroyed by the receiver meanwhile: stop at once.
    bool popTip();
    bool send(const QPointer<ToolTipNotifyReceiver>& owner, ToolTipNotification& notification);

    // Fills in the shape and places of the parts; returns the window's global geometry.
    QRect layOut(Shown& shown, const QWidget* tool, bool centred) const;
    QPixmap titlePixmap(const Shown& shown) const;
    int titleIconSize(const Shown& shown) const;

    const unsigned m_style;
    QObject* const m_notificationOwner;
    int m_maxTipWidth = -1;
    int m_initialDelay = 500;
    int m_autopopDelay = 5000;
    int m_reshowDelay = 100;
    std::vector<Tool> m_tools;
    std::vector<QWidget*> m_watched; // each widget once, for its filter and its destruction notice

    std::uint32_t m_bkColor = 0x00E1FFFF;
    std::uint32_t m_textColor = 0;
    QString m_title;
    int m_titleIcon = TTI_NONE;
    QIcon m_titleCustomIcon;

    QWidget* m_tool = nullptr; // the tool the mouse is over, whose tip is pending or up
    QWidget* m_suppressed = nullptr; // clicked or timed out: no tip again until the mouse leaves it
    bool m_tipUp = false;
    QPointer<ToolTipNotifyReceiver> m_tipOwner;
    Shown m_shown;
    QPoint m_mousePos; // global, from the last mouse event seen on a tool
    QTimer m_showTimer;
    QTimer m_popTimer;
    QElapsedTimer m_sincePop;
    bool m_updatePending = false;
    int m_sending = 0;
    bool m_destroyed = false;
};
