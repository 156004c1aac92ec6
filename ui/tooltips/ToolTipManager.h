#pragma once

#include "rules/ConvertError.h"

#include <QIcon>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QWidget;
class TToolTipItem;
class TToolTipItems;
class TToolTipManager;
class ToolTipWindow;
struct ToolTipNotification;

// A colour in the window framework's format: RGB with red in the low byte, a system colour
// (0xFF000000 plus the system colour's index), or clDefault.
using TColor = std::uint32_t;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clInfoText = 0xFF000017; // COLOR_INFOTEXT
constexpr TColor clInfoBk = 0xFF000018; // COLOR_INFOBK

enum TToolTipIcon : std::uint8_t {
    ttiNone,
    ttiInformation,
    ttiWarning,
    ttiError,
    ttiInformationLarge,
    ttiWarningLarge,
    ttiErrorLarge,
    ttiCustom,
};

using TToolTipEvent = std::function<void(TToolTipManager* sender, TToolTipItem* toolTip)>;

enum TOperation { opInsert, opRemove };

// The little of the window framework's collection item that the tip items rest on.
class TCollectionItem {
public:
    virtual ~TCollectionItem() = default;
    // Copies the source's settings; refuses, with "Cannot assign a <source> to a <this>", a source of
    // a kind it does not know (nullptr reads "nil").
    virtual void Assign(const TCollectionItem* source);
    // The name under which the item is listed.
    virtual QString GetDisplayName() const { return ClassName(); }
    virtual QString ClassName() const { return QStringLiteral("TCollectionItem"); }
};

// One control with its tip. Its settings take effect the next time its tip is prepared.
class TToolTipItem : public TCollectionItem {
public:
    explicit TToolTipItem(TToolTipItems* collection);
    ~TToolTipItem() override;
    TToolTipItem(const TToolTipItem&) = delete;
    TToolTipItem& operator=(const TToolTipItem&) = delete;

    void Assign(const TCollectionItem* source) override;
    QString GetDisplayName() const override;
    QString ClassName() const override { return QStringLiteral("TToolTipItem"); }

    // Registers the control again, beside its earlier registration.
    void Refresh();

    TToolTipItems* Collection() const { return fCollection; }
    TToolTipManager* Manager() const;

    QWidget* Control() const { return fControl; }
    void SetControl(QWidget* value);
    TToolTipIcon IconType() const { return fIconType; }
    void SetIconType(TToolTipIcon value) { fIconType = value; }
    const QIcon& CustomIcon() const { return fCustomIcon; }
    void SetCustomIcon(const QIcon& value) { fCustomIcon = value; }
    QString Title() const { return fTitle; }
    void SetTitle(const QString& value) { fTitle = value; }
    QString Description() const { return fDescription; }
    void SetDescription(const QString& value) { fDescription = value; }
    TColor Color() const { return fColor; }
    void SetColor(TColor value) { fColor = value; }
    TColor TextColor() const { return fTextColor; }
    void SetTextColor(TColor value) { fTextColor = value; }

private:
    friend class TToolTipManager;
    // currentIsDying: the current control is being destroyed; it is neither told nor unregistered.
    void setControl(QWidget* value, bool currentIsDying);
    void controlDestroyed(QObject* control);

    TToolTipItems* const fCollection;
    QWidget* fControl = nullptr;
    TToolTipIcon fIconType = ttiNone;
    QIcon fCustomIcon;
    QString fTitle;
    QString fDescription;
    TColor fColor = clDefault;
    TColor fTextColor = clDefault;
    // This item's own watch on its control's destruction, so that two items on one control each
    // learn of it whatever the other does.
    QMetaObject::Connection fControlWatch;
};

// Creates an item of a class derived from TToolTipItem for a collection.
using TToolTipItemClass = std::function<std::unique_ptr<TToolTipItem>(TToolTipItems*)>;

template <typename Item>
TToolTipItemClass toolTipItemClass()
{
    return [](TToolTipItems* collection) { return std::make_unique<Item>(collection); };
}

// The items, in the order they were stored. An index outside the items raises EListError.
class TToolTipItems {
public:
    TToolTipItems(QObject* owner, TToolTipItemClass itemClass = toolTipItemClass<TToolTipItem>());
    virtual ~TToolTipItems();
    TToolTipItems(const TToolTipItems&) = delete;
    TToolTipItems& operator=(const TToolTipItems&) = delete;

    QObject* GetOwner() const { return fOwner; }
    TToolTipItem* Add();
    TToolTipItem* Insert(int index);
    TToolTipItem* Items(int index) const;
    // Copies the given item's settings into the item at the index.
    void SetItems(int index, const TToolTipItem* value);
    TToolTipItem* operator[](int index) const { return Items(index); }
    int Count() const { return int(fItems.size()); }
    int IndexOf(const TToolTipItem* item) const;
    void Delete(int index);
    void Clear();
    // Replaces the items by copies of the source's.
    void Assign(const TToolTipItems& source);

    // The item that answers for a window: walking from the last item to the first, one whose control
    // is the window wins at once; otherwise the last one whose control contains it, or none.
    TToolTipItem* GetByHandle(const QWidget* handle) const;

private:
    QObject* const fOwner;
    const TToolTipItemClass fItemClass;
    std::vector<std::unique_ptr<TToolTipItem>> fItems;
};

// Gives chosen controls balloon (or plain) tips, each with its own text and optionally a title, an
// icon and colours. One tip window serves every item; it asks for an item's text just before the tip
// shows, and the manager applies the item's colours, title and icon at that moment.
//
// A window that fills the items before it is shown brackets them with BeginLoading() and Loaded(), so
// the tip window is built once, with everything in place.
class TToolTipManager : public QObject {
    Q_OBJECT
public:
    explicit TToolTipManager(QObject* owner);
    ~TToolTipManager() override;

    bool BalloonTip() const { return fBalloonTip; }
    void SetBalloonTip(bool value);
    bool CenterTip() const { return fCenterTip; }
    void SetCenterTip(bool value);
    TColor DefaultColor() const { return fDefaultColor; }
    void SetDefaultColor(TColor value) { fDefaultColor = value; }
    TColor DefaultTextColor() const { return fDefaultTextColor; }
    void SetDefaultTextColor(TColor value) { fDefaultTextColor = value; }
    const QIcon& DefaultCustomIcon() const { return fDefaultCustomIcon; }
    void SetDefaultCustomIcon(const QIcon& value) { fDefaultCustomIcon = value; }
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool value);
    // Delays in milliseconds; the tip window takes only their low 16 bits.
    std::uint32_t ShowPause() const { return fShowPause; }
    void SetShowPause(std::uint32_t value);
    std::uint32_t HidePause() const { return fHidePause; }
    void SetHidePause(std::uint32_t value);
    std::uint32_t ReshowPause() const { return fReshowPause; }
    void SetReshowPause(std::uint32_t value);
    TToolTipItems* ToolTips() const { return fToolTips.get(); }
    void SetToolTips(const TToolTipItems* value);

    TToolTipEvent OnBeforeShow; // the tip's text is asked for; the item may still be changed
    TToolTipEvent OnShow; // the tip shows; VisibleToolTip is set after this returns
    TToolTipEvent OnHide; // the tip has gone; VisibleToolTip is already none

    // The item whose tip is up, or none.
    TToolTipItem* VisibleToolTip() const { return fVisibleToolTip; }

    // Builds the tip window anew and registers every item; does nothing while loading, while being
    // destroyed, or when disabled.
    virtual void RebuildToolTips();
    // Destroys the tip window, without any event.
    virtual void RemoveToolTips();

    void BeginLoading() { fLoading = true; }
    bool Loading() const { return fLoading; }
    // Loading is over: the tip window is built with every item.
    virtual void Loaded();

    // The tip window (none while there is none) and the window its notices go to. Their classes are
    // this folder's own: only its tests look through these, to see what the tip window was told.
    ToolTipWindow* toolTipWindow() const { return fToolTipWnd; }
    QObject* ownerWindow() const;

protected:
    // The item has a control to show tips for.
    virtual void AddToolTip(TToolTipItem* item);
    // Registers the item's control and, unless it hosts other controls, its direct child widgets.
    virtual void RegisterToolTip(TToolTipItem* item);
    // Unregisters the control's own registration; its children's stay.
    virtual void DeleteToolTip(TToolTipItem* item);
    // Applies the item's colours, title and icon just before its tip shows.
    virtual void PrepareToolTip(TToolTipItem* item);
    // A control of an item is being destroyed (opRemove): it is dropped from every item.
    virtual void Notification(QObject* component, TOperation operation);

private:
    void setPause(std::uint32_t& pause, std::uint32_t value, int which);
    friend class TToolTipItem;
    class OwnerWindow;

    unsigned toolFlags() const;
    void WMNotify(ToolTipNotification& notification);
    void raiseEvent(const TToolTipEvent& event, TToolTipItem* item);

    bool fEnabled = true;
    std::unique_ptr<TToolTipItems> fToolTips;
    TColor fDefaultColor = clInfoBk;
    TColor fDefaultTextColor = clInfoText;
    QIcon fDefaultCustomIcon;
    bool fCenterTip = false;
    bool fBalloonTip = true;
    std::uint32_t fShowPause = 500;
    std::uint32_t fHidePause = 5000;
    std::uint32_t fReshowPause = 100;
    OwnerWindow* fOwnerWnd = nullptr;
    ToolTipWindow* fToolTipWnd = nullptr;
    TToolTipItem* fVisibleToolTip = nullptr;
    // The tool the visible tip came from, to recognise its going once its control has left the item.
    const QWidget* fVisibleTool = nullptr;
    bool fLoading = false;
    bool fDestroying = false;
};
