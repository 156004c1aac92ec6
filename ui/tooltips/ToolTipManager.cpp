#include "ToolTipManager.h"

#include "ToolTipWindow.h"
#include "ui/controls/RunHandler.h"
#include "rules/ListError.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QMdiArea>
#include <QPalette>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBox>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace {

std::uint32_t rgbOf(const QColor& c)
{
    return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}

// Widgets that hold other controls, which may have tips of their own: their children are not
// registered on their behalf.
bool hostsControls(const QWidget* control)
{
    if (control->isWindow())
        return true;
    const QMetaObject* kind = control->metaObject();
    if (kind == &QWidget::staticMetaObject || kind == &QFrame::staticMetaObject)
        return true;
    return qobject_cast<const QGroupBox*>(control) || qobject_cast<const QTabWidget*>(control)
        || qobject_cast<const QStackedWidget*>(control) || qobject_cast<const QSplitter*>(control)
        || qobject_cast<const QScrollArea*>(control) || qobject_cast<const QToolBox*>(control)
        || qobject_cast<const QMdiArea*>(control);
}

// IsChild for a window that may be in the middle of its destruction: only QObject links are followed.
bool isDescendant(const QObject* window, const QObject* ancestor)
{
    for (const QObject* p = window ? window->parent() : nullptr; p; p = p->parent())
        if (p == ancestor)
            return true;
    return false;
}

} // namespace

std::uint32_t ColorToRGB(TColor color)
{
    if ((color & 0x80000000u) == 0)
        return color & 0x00FFFFFF;
    // The system colours a tip can ask for, as the palette's roles.
    static const std::pair<std::uint32_t, QPalette::ColorRole> kRoles[] = {
        {5, QPalette::Base},              // COLOR_WINDOW
        {8, QPalette::Text},              // COLOR_WINDOWTEXT
        {13, QPalette::Highlight},        // COLOR_HIGHLIGHT
        {14, QPalette::HighlightedText},  // COLOR_HIGHLIGHTTEXT
        {15, QPalette::Button},           // COLOR_BTNFACE
        {18, QPalette::ButtonText},       // COLOR_BTNTEXT
        {23, QPalette::ToolTipText},      // COLOR_INFOTEXT
        {24, QPalette::ToolTipBase},      // COLOR_INFOBK
    };
    const auto found = std::find_if(std::begin(kRoles), std::end(kRoles),
                                    [&](const auto& r) { return r.first == (color & 0xFF); });
    if (found == std::end(kRoles))
        return 0;
    const QPalette::ColorRole role = found->second;
    return rgbOf(QGuiApplication::palette().color(QPalette::Active, role));
}

// ---- TCollectionItem ----

void TCollectionItem::Assign(const TCollectionItem* source)
{
    const QString sourceName = source ? source->ClassName() : QStringLiteral("nil");
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(sourceName, ClassName()).toStdString());
}

// ---- TToolTipItem ----

TToolTipItem::TToolTipItem(TToolTipItems* collection) : fCollection(collection) {}

TToolTipItem::~TToolTipItem()
{
    // Whoever removes an item whose tip is up gets no event for it, and no pointer to it is kept.
    TToolTipManager* manager = Manager();
    if (manager && manager->fVisibleToolTip == this) {
        manager->fVisibleToolTip = nullptr;
        manager->fVisibleTool = nullptr;
    }
    setControl(nullptr, false);
}

TToolTipManager* TToolTipItem::Manager() const
{
    return fCollection ? qobject_cast<TToolTipManager*>(fCollection->GetOwner()) : nullptr;
}

void TToolTipItem::SetControl(QWidget* value) { setControl(value, false); }

void TToolTipItem::setControl(QWidget* value, bool currentIsDying)
{
    if (value == fControl)
        return;
    TToolTipManager* manager = Manager();
    if (fControl && !currentIsDying) {
        QObject::disconnect(fControlWatch);
        if (manager)
            manager->DeleteToolTip(this);
    }
    fControlWatch = {};
    fControl = value;
    if (!fControl)
        return;
    fControlWatch = QObject::connect(fControl, &QObject::destroyed, [this](QObject* control) { controlDestroyed(control); });
    const QString hint = fControl->toolTip();
    const qsizetype bar = hint.indexOf(u'|');
    if (fTitle.isEmpty())
        fTitle = bar < 0 ? hint : hint.left(bar);
    if (fDescription.isEmpty())
        fDescription = bar < 0 ? hint : hint.mid(bar + 1);
    if (manager)
        manager->AddToolTip(this);
}

void TToolTipItem::controlDestroyed(QObject* control)
{
    if (TToolTipManager* manager = Manager())
        manager->Notification(control, opRemove);
    else if (static_cast<QObject*>(fControl) == control)
        setControl(nullptr, true);
}

void TToolTipItem::Refresh()
{
    if (!fControl)
        return;
    if (TToolTipManager* manager = Manager())
        manager->RegisterToolTip(this);
}

void TToolTipItem::Assign(const TCollectionItem* source)
{
    const auto* item = dynamic_cast<const TToolTipItem*>(source);
    if (!item) {
        TCollectionItem::Assign(source);
        return;
    }
    // In this order: the control's hint fills an empty title and description first, and the source's
    // own title and description then replace them.
    SetControl(item->Control());
    SetIconType(item->IconType());
    SetCustomIcon(item->CustomIcon());
    SetTitle(item->Title());
    SetDescription(item->Description());
    SetColor(item->Color());
    SetTextColor(item->TextColor());
}

QString TToolTipItem::GetDisplayName() const
{
    if (!fTitle.isEmpty())
        return fDescription.isEmpty() ? u'<' + fTitle + u'>' : u'<' + fTitle + QStringLiteral("> ") + fDescription;
    if (!fDescription.isEmpty())
        return fDescription;
    return TCollectionItem::GetDisplayName();
}

// ---- TToolTipItems ----

TToolTipItems::TToolTipItems(QObject* owner, TToolTipItemClass itemClass)
    : fOwner(owner), fItemClass(std::move(itemClass))
{
}

TToolTipItems::~TToolTipItems() { Clear(); }

TToolTipItem* TToolTipItems::Add() { return Insert(Count()); }

TToolTipItem* TToolTipItems::Insert(int index)
{
    if (index < 0 || index > Count())
        throw EListError(index);
    std::unique_ptr<TToolTipItem> item = fItemClass(this);
    TToolTipItem* added = item.get();
    fItems.insert(fItems.begin() + index, std::move(item));
    return added;
}

TToolTipItem* TToolTipItems::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(index);
    return fItems[std::size_t(index)].get();
}

void TToolTipItems::SetItems(int index, const TToolTipItem* value) { Items(index)->Assign(value); }

int TToolTipItems::IndexOf(const TToolTipItem* item) const
{
    for (std::size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i].get() == item)
            return int(i);
    return -1;
}

// An item is taken out of the list before it is destroyed: a handler run meanwhile (the tip window
// reporting its tip gone) finds a consistent list without it.
void TToolTipItems::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EListError(index);
    std::unique_ptr<TToolTipItem> item = std::move(fItems[std::size_t(index)]);
    fItems.erase(fItems.begin() + index);
    item.reset();
}

void TToolTipItems::Clear()
{
    while (!fItems.empty()) {
        std::unique_ptr<TToolTipItem> item = std::move(fItems.back());
        fItems.pop_back();
        item.reset();
    }
}

void TToolTipItems::Assign(const TToolTipItems& source)
{
    if (&source == this)
        return;
    Clear();
    for (int i = 0; i < source.Count(); ++i)
        Add()->Assign(source.Items(i));
}

TToolTipItem* TToolTipItems::GetByHandle(const QWidget* handle) const
{
    TToolTipItem* container = nullptr;
    for (auto it = fItems.rbegin(); it != fItems.rend(); ++it) {
        TToolTipItem* item = it->get();
        const QWidget* control = item->Control();
        if (!control)
            continue;
        if (control == handle)
            return item;
        if (!container && isDescendant(handle, control))
            container = item;
    }
    return container;
}

// ---- TToolTipManager ----

// Receives the tip window's notifications, as the hidden window of the platform did.
class TToolTipManager::OwnerWindow : public ToolTipNotifyReceiver {
public:
    explicit OwnerWindow(TToolTipManager* manager) : m_manager(manager) {}

    void toolTipNotify(ToolTipNotification& notification) override
    {
        TToolTipManager* manager = m_manager;
        // The manager's events run user code: an exception ends this notification and is shown in
        // the error box, as for any other handler.
        runHandler([manager, &notification] { manager->WMNotify(notification); });
    }

private:
    TToolTipManager* const m_manager;
};

TToolTipManager::TToolTipManager(QObject* owner)
    : QObject(owner), fToolTips(std::make_unique<TToolTipItems>(this)), fOwnerWnd(new OwnerWindow(this))
{
    fOwnerWnd->setObjectName(QStringLiteral("ToolTipOwnerWnd"));
}

TToolTipManager::~TToolTipManager()
{
    fDestroying = true;
    fToolTips->Clear(); // each item leaves its control as it goes, while the collection still stands
    fToolTips.reset();
    fDefaultCustomIcon = QIcon();
    RemoveToolTips();
    delete std::exchange(fOwnerWnd, nullptr);
}

QObject* TToolTipManager::ownerWindow() const { return fOwnerWnd; }

void TToolTipManager::SetEnabled(bool value)
{
    if (value == fEnabled)
        return;
    fEnabled = value;
    if (fEnabled)
        RebuildToolTips();
    else
        RemoveToolTips();
}

void TToolTipManager::SetBalloonTip(bool value)
{
    if (value == fBalloonTip)
        return;
    fBalloonTip = value;
    RebuildToolTips();
}

void TToolTipManager::SetCenterTip(bool value)
{
    if (value == fCenterTip)
        return;
    fCenterTip = value;
    RebuildToolTips();
}

// The tip window takes a delay's low 16 bits only.
void TToolTipManager::setPause(std::uint32_t& pause, std::uint32_t value, int which)
{
    if (value == pause)
        return;
    pause = value;
    if (fToolTipWnd)
        fToolTipWnd->setDelayTime(which, int(pause & 0xFFFF));
}

void TToolTipManager::SetShowPause(std::uint32_t value) { setPause(fShowPause, value, TTDT_INITIAL); }

void TToolTipManager::SetHidePause(std::uint32_t value) { setPause(fHidePause, value, TTDT_AUTOPOP); }

void TToolTipManager::SetReshowPause(std::uint32_t value) { setPause(fReshowPause, value, TTDT_RESHOW); }

void TToolTipManager::SetToolTips(const TToolTipItems* value)
{
    if (value)
        fToolTips->Assign(*value);
}

void TToolTipManager::Loaded()
{
    fLoading = false;
    RebuildToolTips();
}

unsigned TToolTipManager::toolFlags() const
{
    return TTF_IDISHWND | TTF_SUBCLASS | TTF_TRANSPARENT | (fCenterTip ? TTF_CENTERTIP : 0u);
}

void TToolTipManager::RebuildToolTips()
{
    if (fLoading || fDestroying || !fEnabled)
        return;
    RemoveToolTips();
    fToolTipWnd = new ToolTipWindow(TTS_ALWAYSTIP | TTS_NOPREFIX | (fBalloonTip ? TTS_BALLOON : 0u), fOwnerWnd);
    const QScreen* screen = QGuiApplication::primaryScreen();
    fToolTipWnd->setMaxTipWidth(screen ? screen->geometry().width() / 3 : 0);
    fToolTipWnd->setDelayTime(TTDT_INITIAL, int(fShowPause & 0xFFFF));
    fToolTipWnd->setDelayTime(TTDT_AUTOPOP, int(fHidePause & 0xFFFF));
    fToolTipWnd->setDelayTime(TTDT_RESHOW, int(fReshowPause & 0xFFFF));
    for (int i = 0; i < fToolTips->Count(); ++i)
        AddToolTip(fToolTips->Items(i));
}

void TToolTipManager::RemoveToolTips()
{
    if (fToolTipWnd)
        std::exchange(fToolTipWnd, nullptr)->destroyWindow();
    fVisibleToolTip = nullptr;
    fVisibleTool = nullptr;
}

void TToolTipManager::AddToolTip(TToolTipItem* item) { RegisterToolTip(item); }

void TToolTipManager::RegisterToolTip(TToolTipItem* item)
{
    QWidget* control = item->Control();
    if (!fToolTipWnd || !control)
        return;
    ToolTipWindow::Tool tool {toolFlags(), fOwnerWnd, control};
    fToolTipWnd->addTool(tool);
    if (hostsControls(control))
        return;
    // A control built from several widgets (a combo box and its line edit) shows its tip over all.
    for (QObject* child : control->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow())
            continue;
        tool.id = widget;
        fToolTipWnd->addTool(tool);
    }
}

void TToolTipManager::DeleteToolTip(TToolTipItem* item)
{
    if (fToolTipWnd && item->Control())
        fToolTipWnd->delTool(fOwnerWnd, item->Control());
}

void TToolTipManager::PrepareToolTip(TToolTipItem* item)
{
    if (!fToolTipWnd)
        return;
    fToolTipWnd->setTipBkColor(ColorToRGB(item->Color() == clDefault ? fDefaultColor : item->Color()));
    fToolTipWnd->setTipTextColor(ColorToRGB(item->TextColor() == clDefault ? fDefaultTextColor : item->TextColor()));
    if (item->IconType() != ttiCustom) {
        fToolTipWnd->setTitle(int(item->IconType()), item->Title());
        return;
    }
    QIcon icon = item->CustomIcon();
    if (icon.isNull())
        icon = fDefaultCustomIcon;
    if (icon.isNull())
        icon = QApplication::windowIcon();
    fToolTipWnd->setTitle(icon, item->Title());
}

void TToolTipManager::Notification(QObject* component, TOperation operation)
{
    if (operation != opRemove)
        return;
    const int count = fToolTips->Count();
    for (int i = 0; i < count && i < fToolTips->Count(); ++i) {
        TToolTipItem* item = fToolTips->Items(i);
        if (static_cast<QObject*>(item->Control()) == component)
            item->setControl(nullptr, true);
    }
}

void TToolTipManager::raiseEvent(const TToolTipEvent& event, TToolTipItem* item)
{
    if (event)
        event(this, item);
}

void TToolTipManager::WMNotify(ToolTipNotification& notification)
{
    if (fDestroying)
        return;
    TToolTipItem* item = fToolTips->GetByHandle(notification.id);
    // A tip whose control was destroyed while it was up: its control has already left the item, but
    // the item whose tip it was must still learn that it has gone.
    if (!item && notification.code == TTN_POP && notification.id && notification.id == fVisibleTool)
        item = fVisibleToolTip;
    if (!item)
        return;

    // A handler may free this manager or the item; after each one, go on only with both alive.
    const QPointer<TToolTipManager> alive(this);
    const auto stillThere = [&] { return alive && fToolTips->IndexOf(item) >= 0; };
    switch (notification.code) {
    case TTN_GETDISPINFOW:
        raiseEvent(OnBeforeShow, item);
        if (!stillThere())
            return;
        notification.text = item->Description();
        PrepareToolTip(item);
        break;
    case TTN_SHOW:
        raiseEvent(OnShow, item);
        // A handler that removed or rebuilt the tip window took this tip with it.
        if (!stillThere() || notification.from != fToolTipWnd)
            return;
        fVisibleToolTip = item;
        fVisibleTool = notification.id;
        break;
    case TTN_POP:
        fVisibleToolTip = nullptr;
        fVisibleTool = nullptr;
        raiseEvent(OnHide, item);
        break;
    default:
        break;
    }
}
