#pragma once
// TMotherboardPanel: the picture of the board with its lighting zones (up
// to four heat sinks and three LED strips), all from the board model.
// Pointing at a zone spotlights it; clicking it locks the highlight and
// reports the zone's channel (OnLockChannel), clicking again (or on the
// board) unlocks it (OnUnlockChannel). The owner recolours a channel's
// zone with SetZoneColor.
//
// A zone is a heat sink, an LED strip on a channel of its own, or the
// group of LED strips on channel 0, which light together. Each image
// belongs to the zone of its own model item.
#include <functional>
#include <map>

#include "app/Frmbasepanel.h"

class TMotherboardPanel : public TBasePanel {
public:
    static constexpr int kHeatSinks = 4;
    static constexpr int kStrips = 3;

    struct THeatSinkImages {
        TImage* Base = nullptr;
        TImage* Light = nullptr;
        TImage* LightSelected = nullptr;
    };
    struct TStripImages {
        TImage* Connector = nullptr;
        TImage* Background = nullptr;
        TImage* Light = nullptr;
        TImage* LightSelected = nullptr;
        TImage* Off = nullptr;
    };
    enum class TZoneKind { None, HeatSink, Strip, Group };
    struct TZone {
        TZoneKind Kind = TZoneKind::None;
        int Index = -1;  // of the heat sink or the strip in the model
        bool operator==(const TZone&) const = default;
    };

    explicit TMotherboardPanel(TComponent* owner);
    ~TMotherboardPanel() override;

    // Stores the value; the panel works the same either way.
    void SetEnabled(bool enabled) override;
    bool InitUI() override;
    void ReleaseUI() override;
    bool PostInitUI() override;
    // Builds the panel from the model: places, pictures and handlers.
    bool UpdateLayout() override;

    // Recolours the lights of the channel's zone, keeping their shapes'
    // transparency. A channel no zone carries recolours nothing.
    void SetZoneColor(u8 red, u8 green, u8 blue, int channel);
    // Every zone and the board back to their normal look; nothing while locked.
    void ResetZones();
    // Unlocks without a report, then ResetZones.
    void ClearLock();
    // While set, zone clicks do nothing.
    void SetApplyAll(bool applyAll);

    // The zone that shows a channel: the strip group for channel 0 when a
    // strip is on it, else the first heat sink on the channel, else the
    // first strip; None for a negative channel or one no zone carries.
    TZone ZoneOfChannel(int channel);
    // The zone an image of the panel belongs to (None for others).
    TZone ZoneOfImage(const TObject* image) const;

    // ---- handlers ----
    void BoardMouseEnter(TObject* Sender);
    void BoardMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void BoardClick(TObject* Sender);
    void ZoneMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void ZoneClick(TObject* Sender);

    TImage* imgBackgroung = nullptr;
    TImage* imgMotherboard = nullptr;
    THeatSinkImages HeatSinks[kHeatSinks];
    TStripImages Strips[kStrips];

    bool Locked = false;
    int LockedChannel = 0;  // the clicked zone's channel
    bool ApplyAll = false;
    std::function<void(int channel, const UnicodeString& name)> OnLockChannel;
    std::function<void(int channel)> OnUnlockChannel;

private:
    TModelItem* HeatSinkItem(int n) const;
    TModelItem* StripItem(int n) const;
    bool InGroup(int n) const;
    // Shows the model item's picture of that state (once per change of state).
    void ShowModelPicture(TImage* image, const wchar_t* component, int index, const wchar_t* state);
    void Place(TImage* image, int left, int top);
    void SetZoneHandlers(TImage* image, TZone zone);
    void ShowStripNormal(int n, bool showBackground);
    void Unlock();
    // The board picture's look while the pointer is on the board.
    void ShowAllZones(bool showStripBackgrounds);
    void Recolour(TImage* image, u8 red, u8 green, u8 blue);

    std::map<const TObject*, TZone> ImageZones;
    std::map<const TImage*, UnicodeString> ShownStates;
};
