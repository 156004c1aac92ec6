#include "ToolTipWindow.h"

#include <QBitmap>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <algorithm>

namespace {

constexpr int kBalloonPadding = 8;
constexpr int kPlainPadding = 4;
constexpr int kStemHeight = 12;
constexpr int kStemHalfWidth = 8;
constexpr int kCornerRadius = 6;
// Where the stem sits on a balloon that hangs from the mouse rather than from the middle of its tool.
constexpr int kMouseStemOffset = 18;
// A tip below the mouse clears the arrow cursor.
constexpr int kCursorHeight = 20;
constexpr int kTitleGap = 4;
constexpr int kIconGap = 6;

int nestingLevel(const QWidget* widget)
{
    int n = 0;
    for (const QWidget* w = widget; w; w = w->parentWidget())
        ++n;
    return n;
}

QStyle::StandardPixmap standardPixmap(int icon)
{
    switch (icon) {
    case TTI_WARNING:
    case TTI_WARNING_LARGE:
        return QStyle::SP_MessageBoxWarning;
    case TTI_ERROR:
    case TTI_ERROR_LARGE:
        return QStyle::SP_MessageBoxCritical;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

} // namespace

ToolTipWindow::ToolTipWindow(unsigned style, QObject* notificationOwner)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput
                           | Qt::WindowDoesNotAcceptFocus),
      m_style(style), m_notificationOwner(notificationOwner)
{
    setObjectName(QStringLiteral("ToolTipWindow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, &ToolTipWindow::showTip);
    m_popTimer.setSingleShot(true);
    connect(&m_popTimer, &QTimer::timeout, this, [this] {
        QWidget* tool = m_tool;
        if (popTip())
            m_suppressed = tool; // a tip that timed out comes back only after the mouse has left its tool
    });
}

ToolTipWindow::~ToolTipWindow() { forgetTools(); }

void ToolTipWindow::destroyWindow()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_showTimer.stop();
    m_popTimer.stop();
    m_tipUp = false;
    hide();
    forgetTools();
    m_tool = nullptr;
    m_suppressed = nullptr;
    // The receiver of one of our notifications may be the one destroying us; our code is then still
    // on the stack, and every notification checks m_destroyed on its way back.
    if (m_sending > 0)
        deleteLater();
    else
        delete this;
}

void ToolTipWindow::setDelayTime(int which, int milliseconds)
{
    switch (which) {
    case TTDT_INITIAL:
        m_initialDelay = milliseconds;
        break;
    case TTDT_AUTOPOP:
        m_autopopDelay = milliseconds;
        break;
    case TTDT_RESHOW:
        m_reshowDelay = milliseconds;
        break;
    default:
        break;
    }
}

int ToolTipWindow::delayTime(int which) const
{
    switch (which) {
    case TTDT_INITIAL:
        return m_initialDelay;
    case TTDT_AUTOPOP:
        return m_autopopDelay;
    case TTDT_RESHOW:
        return m_reshowDelay;
    default:
        return -1;
    }
}

void ToolTipWindow::addTool(const Tool& tool)
{
    if (m_destroyed || !tool.id)
        return;
    m_tools.push_back(tool);
    if (tool.flags & TTF_SUBCLASS)
        watch(tool.id);
}

void ToolTipWindow::delTool(const ToolTipNotifyReceiver* owner, const QWidget* id)
{
    const auto it = std::find_if(m_tools.begin(), m_tools.end(),
                                 [&](const Tool& t) { return t.owner.data() == owner && t.id == id; });
    if (it == m_tools.end())
        return;
    QWidget* const widget = it->id;
    m_tools.erase(it);
    if (!firstTool(widget))
        unwatch(widget);
    if (widget != m_tool)
        return;
    m_showTimer.stop();
    if (m_tipUp && !popTip())
        return;
    m_tool = nullptr;
    scheduleUpdate();
}

void ToolTipWindow::setTitle(int standardIcon, const QString& title)
{
    m_titleIcon = standardIcon;
    m_titleCustomIcon = QIcon();
    m_title = title;
}

void ToolTipWindow::setTitle(const QIcon& customIcon, const QString& title)
{
    m_titleIcon = -1;
    m_titleCustomIcon = customIcon;
    m_title = title;
}

QColor ToolTipWindow::toQColor(std::uint32_t rgb)
{
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

const ToolTipWindow::Tool* ToolTipWindow::firstTool(const QWidget* widget) const
{
    for (const Tool& t : m_tools)
        if (t.id == widget)
            return &t;
    return nullptr;
}

void ToolTipWindow::watch(QWidget* widget)
{
    if (std::find(m_watched.begin(), m_watched.end(), widget) != m_watched.end())
        return;
    m_watched.push_back(widget);
    widget->installEventFilter(this);
    connect(widget, &QObject::destroyed, this, &ToolTipWindow::toolDestroyed);
}

void ToolTipWindow::unwatch(QWidget* widget)
{
    const auto it = std::find(m_watched.begin(), m_watched.end(), widget);
    if (it == m_watched.end())
        return;
    m_watched.erase(it);
    widget->removeEventFilter(this);
    disconnect(widget, &QObject::destroyed, this, &ToolTipWindow::toolDestroyed);
}

void ToolTipWindow::forgetTools()
{
    // Every watched widget is alive: a dying one has already been dropped by toolDestroyed.
    for (QWidget* widget : m_watched) {
        widget->removeEventFilter(this);
        disconnect(widget, &QObject::destroyed, this, &ToolTipWindow::toolDestroyed);
    }
    m_watched.clear();
    m_tools.clear();
}

// The object is being destroyed: its QWidget part may already be gone, so it is only compared.
void ToolTipWindow::toolDestroyed(QObject* object)
{
    std::erase_if(m_tools, [object](const Tool& t) { return static_cast<QObject*>(t.id) == object; });
    std::erase_if(m_watched, [object](QWidget* w) { return static_cast<QObject*>(w) == object; });
    if (static_cast<QObject*>(m_suppressed) == object)
        m_suppressed = nullptr;
    if (static_cast<QObject*>(m_tool) != object)
        return;
    m_showTimer.stop();
    if (m_tipUp && !popTip())
        return;
    m_tool = nullptr;
    scheduleUpdate(); // the mouse may now rest on the tool's parent
}

void ToolTipWindow::scheduleUpdate()
{
    if (m_updatePending || m_destroyed)
        return;
    m_updatePending = true;
    QMetaObject::invokeMethod(this, &ToolTipWindow::updateToolUnderMouse, Qt::QueuedConnection);
}

// Run after the enter and leave events of a move have all arrived: Qt sends no enter to a parent when
// the mouse moves from its child back onto it, so the widgets' under-mouse state is what counts.
void ToolTipWindow::updateToolUnderMouse()
{
    m_updatePending = false;
    if (m_destroyed || toolUnderMouse() == m_tool)
        return;
    // Once a tip has been up, the next tool's tip follows quickly while the user moves along them.
    const bool browsing = m_tipUp || (m_sincePop.isValid() && m_sincePop.elapsed() < m_initialDelay);
    m_showTimer.stop();
    if (m_tipUp && !popTip())
        return;
    m_suppressed = nullptr;
    m_tool = toolUnderMouse(); // again: the receiver of the pop may have changed the tools
    if (m_tool)
        m_showTimer.start(browsing ? m_reshowDelay : m_initialDelay);
}

// Qt can leave a widget marked as under the mouse when its window was shown beneath the cursor and
// the mouse then left without passing through it; the cursor's position settles it.
QWidget* ToolTipWindow::toolUnderMouse() const
{
    const QPoint cursor = QCursor::pos();
    QWidget* deepest = nullptr;
    int deepestLevel = 0;
    for (QWidget* w : m_watched) {
        if (!w->isVisible() || !w->underMouse() || !w->rect().contains(w->mapFromGlobal(cursor)))
            continue;
        const int level = nestingLevel(w);
        if (level > deepestLevel) {
            deepest = w;
            deepestLevel = level;
        }
    }
    return deepest;
}

bool ToolTipWindow::send(const QPointer<ToolTipNotifyReceiver>& owner, ToolTipNotification& notification)
{
    if (!owner)
        return true;
    const QPointer<ToolTipWindow> self(this);
    ++m_sending;
    try {
        owner->toolTipNotify(notification);
    } catch (...) {
        if (self)
            --m_sending;
        throw;
    }
    if (!self)
        return false;
    --m_sending;
    return !m_destroyed;
}

void ToolTipWindow::showTip()
{
    QWidget* const tool = m_tool;
    if (m_destroyed || !tool || tool == m_suppressed || m_tipUp)
        return;
    const Tool* record = firstTool(tool);
    if (!record)
        return;
    const QPointer<ToolTipNotifyReceiver> owner = record->owner;
    const bool centred = (record->flags & TTF_CENTERTIP) != 0;

    // The text is asked for each time; the receiver sets colours, title and icon meanwhile.
    ToolTipNotification request {TTN_GETDISPINFOW, this, tool, {}};
    if (!send(owner, request) || m_tool != tool || request.text.isEmpty())
        return;
    ToolTipNotification showing {TTN_SHOW, this, tool, {}};
    if (!send(owner, showing))
        return;
    if (m_tool != tool) {
        // The show notice moved the mouse's tool away (its control deleted or given to another
        // item): the tip is not shown, and the owner learns that it went.
        ToolTipNotification gone {TTN_POP, this, tool, {}};
        send(owner, gone);
        return;
    }

    Shown shown;
    shown.text = request.text;
    shown.title = m_title;
    shown.titleIcon = m_titleIcon;
    shown.customIcon = m_titleCustomIcon;
    shown.bkColor = m_bkColor;
    shown.textColor = m_textColor;
    shown.centred = centred;
    const QRect geometry = layOut(shown, tool, centred);
    m_shown = std::move(shown);
    setGeometry(geometry);

    // An X server without a compositor shows the translucent corners black; a mask cuts them off.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QBitmap mask(size());
        mask.fill(Qt::color0);
        QPainter p(&mask);
        p.setPen(QPen(Qt::color1, 1));
        p.setBrush(Qt::color1);
        p.drawPath(m_shown.outline);
        p.end();
        setMask(mask);
    }
    // Where tips are popups of a window (Wayland), they need to know which.
    create();
    if (QWindow* handle = windowHandle())
        handle->setTransientParent(tool->window()->windowHandle());
    m_tipUp = true;
    m_tipOwner = owner;
    show();
    update();
    m_popTimer.start(m_autopopDelay);
}

bool ToolTipWindow::popTip()
{
    m_popTimer.stop();
    if (!m_tipUp)
        return true;
    m_tipUp = false;
    hide();
    m_sincePop.start();
    ToolTipNotification popped {TTN_POP, this, m_tool, {}};
    return send(m_tipOwner, popped);
}

bool ToolTipWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        return true; // Qt's own tip for the widget's tool-tip text would show beside ours
    case QEvent::Enter:
        m_mousePos = static_cast<QEnterEvent*>(event)->globalPosition().toPoint();
        scheduleUpdate();
        break;
    case QEvent::Leave:
        scheduleUpdate();
        break;
    case QEvent::MouseMove:
        m_mousePos = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        break;
    case QEvent::HoverMove:
        m_mousePos = static_cast<QHoverEvent*>(event)->globalPosition().toPoint();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (m_tool) {
            m_showTimer.stop();
            m_suppressed = m_tool;
            if (m_tipUp && !popTip())
                return false;
        }
        break;
    case QEvent::Hide:
        if (watched == m_tool) {
            m_showTimer.stop();
            if (m_tipUp && !popTip())
                return false;
            m_tool = nullptr;
            scheduleUpdate();
        }
        break;
    default:
        break;
    }
    return false;
}

int ToolTipWindow::titleIconSize(const Shown& shown) const
{
    if (shown.title.isEmpty())
        return 0; // the platform shows the icon only beside a title
    if (shown.titleIcon == -1)
        return shown.customIcon.isNull() ? 0 : 16;
    if (shown.titleIcon >= TTI_INFO && shown.titleIcon <= TTI_ERROR)
        return 16;
    if (shown.titleIcon >= TTI_INFO_LARGE && shown.titleIcon <= TTI_ERROR_LARGE)
        return 32;
    return 0;
}

QPixmap ToolTipWindow::titlePixmap(const Shown& shown) const
{
    const int size = titleIconSize(shown);
    if (size == 0)
        return {};
    const QIcon icon =
        shown.titleIcon == -1 ? shown.customIcon : style()->standardIcon(standardPixmap(shown.titleIcon), nullptr, this);
    return icon.pixmap(size, size);
}

QRect ToolTipWindow::layOut(Shown& shown, const QWidget* tool, bool centred) const
{
    const bool isBalloon = balloon();
    const int padding = isBalloon ? kBalloonPadding : kPlainPadding;
    const int stemHeight = isBalloon ? kStemHeight : 0;

    QFont boldFont = font();
    boldFont.setBold(true);
    const QFontMetrics textMetrics(font());
    const QFontMetrics titleMetrics(boldFont);

    const int iconSize = titleIconSize(shown);
    QSize header;
    if (!shown.title.isEmpty())
        header = QSize(iconSize + (iconSize ? kIconGap : 0) + titleMetrics.horizontalAdvance(shown.title),
                       std::max(iconSize, titleMetrics.height()));
    const int wrapWidth = m_maxTipWidth > 0 ? m_maxTipWidth : QWIDGETSIZE_MAX / 4;
    const QRect textBounds =
        textMetrics.boundingRect(QRect(0, 0, wrapWidth, QWIDGETSIZE_MAX / 4), Qt::TextWordWrap, shown.text);
    const int gap = shown.title.isEmpty() ? 0 : kTitleGap;
    const int contentWidth = std::max(header.width(), textBounds.width());
    const int bodyWidth = contentWidth + 2 * padding;
    const int bodyHeight = header.height() + gap + textBounds.height() + 2 * padding;
    const int totalHeight = bodyHeight + stemHeight;

    // The points the tip hangs from (below) or stands on (above).
    QPoint below;
    QPoint above;
    if (centred) {
        below = tool->mapToGlobal(QPoint(tool->width() / 2, tool->height()));
        above = tool->mapToGlobal(QPoint(tool->width() / 2, -1));
    } else {
        // Clear of the cursor: a tip under the mouse point would take the mouse from its tool.
        const QPoint mouse = m_mousePos.isNull() ? QCursor::pos() : m_mousePos;
        below = mouse + QPoint(0, kCursorHeight);
        above = mouse - QPoint(0, 1);
    }
    const QScreen* screen = QGuiApplication::screenAt(below);
    if (!screen)
        screen = tool->screen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(below - QPoint(5000, 5000), QSize(10000, 10000));

    shown.above = below.y() + totalHeight - 1 > avail.bottom() && above.y() - totalHeight + 1 >= avail.top();
    int top = shown.above ? above.y() - totalHeight + 1 : below.y();
    top = std::clamp(top, avail.top(), std::max(avail.top(), avail.bottom() - totalHeight + 1));
    int left = centred ? below.x() - bodyWidth / 2 : below.x() - (isBalloon ? kMouseStemOffset : 0);
    left = std::clamp(left, avail.left(), std::max(avail.left(), avail.right() - bodyWidth + 1));

    const int bodyTop = shown.above ? 0 : stemHeight;
    shown.outline = QPainterPath();
    if (isBalloon) {
        const int minStem = kCornerRadius + kStemHalfWidth;
        const int stemX = bodyWidth > 2 * minStem ? std::clamp(below.x() - left, minStem, bodyWidth - minStem) : bodyWidth / 2;
        QPainterPath body;
        body.addRoundedRect(QRectF(0.5, bodyTop + 0.5, bodyWidth - 1, bodyHeight - 1), kCornerRadius, kCornerRadius);
        QPainterPath stem;
        if (shown.above) {
            const qreal base = bodyHeight - 1.5;
            stem.moveTo(stemX - kStemHalfWidth, base);
            stem.lineTo(stemX + 0.5, totalHeight - 0.5);
            stem.lineTo(stemX + kStemHalfWidth, base);
        } else {
            const qreal base = stemHeight + 1.5;
            stem.moveTo(stemX - kStemHalfWidth, base);
            stem.lineTo(stemX + 0.5, 0.5);
            stem.lineTo(stemX + kStemHalfWidth, base);
        }
        stem.closeSubpath();
        shown.outline = body.united(stem);
        shown.anchor = QPoint(left + stemX, shown.above ? top + totalHeight - 1 : top);
    } else {
        shown.outline.addRect(QRectF(0.5, 0.5, bodyWidth - 1, bodyHeight - 1));
        shown.anchor = QPoint(below.x(), shown.above ? top + totalHeight - 1 : top);
    }

    const QPoint origin(padding, bodyTop + padding);
    shown.iconRect = QRect(origin.x(), origin.y() + (header.height() - iconSize) / 2, iconSize, iconSize);
    const int titleLeft = origin.x() + iconSize + (iconSize ? kIconGap : 0);
    shown.titleRect = QRect(titleLeft, origin.y(), header.width() - (titleLeft - origin.x()), header.height());
    shown.textRect = QRect(origin.x(), origin.y() + header.height() + gap, contentWidth, textBounds.height());

    return QRect(left, top, bodyWidth, totalHeight);
}

void ToolTipWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor textColor = toQColor(m_shown.textColor);
    p.setPen(QPen(textColor, 1));
    p.setBrush(toQColor(m_shown.bkColor));
    p.drawPath(m_shown.outline);

    if (!m_shown.title.isEmpty()) {
        const QPixmap icon = titlePixmap(m_shown);
        if (!icon.isNull())
            p.drawPixmap(m_shown.iconRect, icon);
        QFont boldFont = font();
        boldFont.setBold(true);
        p.setFont(boldFont);
        p.drawText(m_shown.titleRect, Qt::AlignLeft | Qt::AlignVCenter, m_shown.title);
    }
    p.setFont(font());
    // No mnemonic handling: an "&" in a text is shown as it stands.
    p.drawText(m_shown.textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_shown.text);
}
