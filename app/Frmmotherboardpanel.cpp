/*
 * Draws the model's board with its heat sinks and LED strips as stacked pictures, highlights the
 * zone under the mouse and locks a zone's channel on click. UpdateLayout must run first: it places
 * every picture from the model catalogue and registers each image's zone, which the hover and
 * click handlers look up by sender. A click locks one zone and reports its channel through
 * OnLockChannel; the next click anywhere unlocks it and reports through OnUnlockChannel. Locked,
 * LockedChannel and ApplyAll are shared by all handlers, and ShownStates keeps pictures from being
 * reassigned when their state has not changed.
 */
#include "app/Frmmotherboardpanel.h"

#include <string>

#include "ui/Layout.h"

namespace {

constexpr const wchar_t* kHeatSink = L"HeatSink";
constexpr const wchar_t* kLedStrip = L"LedStrip";

}  // namespace

TMotherboardPanel::TMotherboardPanel(TComponent* owner) : TBasePanel(owner) {
    TLayoutBindings b;
    b.Component("imgBackgroung", imgBackgroung).Component("imgMotherboard", imgMotherboard);
    // Layout names count from one: heat sink 0 binds "imgHeatSink1", "imgHeatSinkLight1" and
    // "imgHeatSinkLight1_s".
    for (int n = 0; n < kHeatSinks; ++n) {
        const std::string i = std::to_string(n + 1);
        b.Component("imgHeatSink" + i, HeatSinks[n].Base)
            .Component("imgHeatSinkLight" + i, HeatSinks[n].Light)
            .Component("imgHeatSinkLight" + i + "_s", HeatSinks[n].LightSelected);
    }
    // Each row's five names go, in order, to Connector, Background, Light, LightSelected and Off
    // of that strip.
    const char* strips[kStrips][5] = {
        {"imgLedStrip1", "imgLedStrip2", "imgLedStrip3", "imgLedStrip3_s", "imgLedStripOff"},
        {"imgLedStripEx1_1", "imgLedStripEx1_2", "imgLedStripEx1_3", "imgLedStripEx1_3_s", "imgLedStripOffEx1"},
        {"imgLedStripEx2_1", "imgLedStripEx2_2", "imgLedStripEx2_3", "imgLedStripEx2_3_s", "imgLedStripOffEx2"}};
    for (int n = 0; n < kStrips; ++n)
        b.Component(strips[n][0], Strips[n].Connector)
            .Component(strips[n][1], Strips[n].Background)
            .Component(strips[n][2], Strips[n].Light)
            .Component(strips[n][3], Strips[n].LightSelected)
            .Component(strips[n][4], Strips[n].Off);
    ui::LoadLayout(this, "Frmmotherboardpanel", b);
    // With lock and apply-all cleared, the first click on a zone locks it.
    Locked = false;
    LockedChannel = 0;
    ApplyAll = false;
    InitUI();
}

TMotherboardPanel::~TMotherboardPanel() { ReleaseUI(); }

void TMotherboardPanel::SetEnabled(bool enabled) { Enabled = enabled; }

bool TMotherboardPanel::InitUI() { return true; }

void TMotherboardPanel::ReleaseUI() {}

bool TMotherboardPanel::PostInitUI() { return true; }

// ---- the model ----

TModelItem* TMotherboardPanel::HeatSinkItem(int n) const { return ModelConf->GetItem(kHeatSink, n); }

TModelItem* TMotherboardPanel::StripItem(int n) const { return ModelConf->GetItem(kLedStrip, n); }

// A strip whose model item has channel 0 belongs to the shared group; a strip the model lacks is
// not in it.
bool TMotherboardPanel::InGroup(int n) const {
    const TModelItem* item = StripItem(n);
    return item && item->ChannelId == 0;
}

// The key joins component, index and state, e.g. kLedStrip, 1, "LightBackground" gives
// "LedStrip/1/LightBackground". When the image already shows that key nothing is loaded.
void TMotherboardPanel::ShowModelPicture(TImage* image, const wchar_t* component, int index, const wchar_t* state) {
    UnicodeString key = UnicodeString(component) + L"/" + std::to_wstring(index) + L"/" + state;
    auto shown = ShownStates.find(image);
    if (shown != ShownStates.end() && shown->second == key) return;
    AssignArgbPicture(image, ModelConf->GetPicture(component, index, state));
    ShownStates[image] = std::move(key);
}

// Moves the image only; its width and height stay as they are.
void TMotherboardPanel::Place(TImage* image, int left, int top) { image->SetBounds(left, top, image->Width(), image->Height()); }

// Each image's zone is keyed by its pointer; OnMouseDown is cleared so only move and click reach
// the panel.
void TMotherboardPanel::SetZoneHandlers(TImage* image, TZone zone) {
    using namespace std::placeholders;
    ImageZones[image] = zone;
    image->OnMouseMove = std::bind(&TMotherboardPanel::ZoneMouseMove, this, _1, _2, _3, _4);
    image->OnClick = std::bind(&TMotherboardPanel::ZoneClick, this, _1);
    image->OnMouseDown = nullptr;
}

// An image that SetZoneHandlers never registered yields a default TZone{}.
TMotherboardPanel::TZone TMotherboardPanel::ZoneOfImage(const TObject* image) const {
    const auto zone = ImageZones.find(image);
    return zone == ImageZones.end() ? TZone{} : zone->second;
}

// Channel 0 means the group when any strip is in it. Heat sinks are searched before strips, so a
// channel that both carry resolves to the heat sink; a negative or unmatched channel yields a
// default zone.
TMotherboardPanel::TZone TMotherboardPanel::ZoneOfChannel(int channel) {
    if (channel < 0) return {};
    if (channel == 0)
        for (int n = 0; n < kStrips; ++n)
            if (InGroup(n)) return {TZoneKind::Group, -1};
    for (int n = 0; n < kHeatSinks; ++n)
        if (const TModelItem* item = HeatSinkItem(n); item && item->ChannelId == channel) return {TZoneKind::HeatSink, n};
    for (int n = 0; n < kStrips; ++n)
        if (const TModelItem* item = StripItem(n); item && item->ChannelId == channel) return {TZoneKind::Strip, n};
    return {};
}

// ---- layout ----

bool TMotherboardPanel::UpdateLayout() {
    using namespace std::placeholders;
    // Both maps are emptied so no image keeps a zone from an earlier layout and every picture
    // below is assigned afresh.
    ImageZones.clear();
    ShownStates.clear();
    Place(imgMotherboard, 0, 0);
    imgMotherboard->OnMouseEnter = std::bind(&TMotherboardPanel::BoardMouseEnter, this, _1);
    imgMotherboard->OnMouseMove = std::bind(&TMotherboardPanel::BoardMouseMove, this, _1, _2, _3, _4);
    imgMotherboard->OnClick = std::bind(&TMotherboardPanel::BoardClick, this, _1);
    // Sized by the layout's own board, before the model's is put in.
    SetBounds(Left(), Top(), imgMotherboard->Width() + 60, imgMotherboard->Height() + 100);

    // The background is set only when the theme has MainPanel item 0; a missing "Normal" picture
    // passes null.
    if (const TUIItem* main = ThemeConf->GetItem(L"MainPanel", 0)) {
        const auto picture = main->Pictures.find(L"Normal");
        AssignArgbPicture(imgBackgroung, picture == main->Pictures.end() ? nullptr : picture->second.get());
        Place(imgBackgroung, main->OffsetX, main->OffsetY);
    }

    int dx = 0, dy = 0;
    for (int n = 0; n < kHeatSinks; ++n) {
        const TModelItem* item = HeatSinkItem(n);
        if (!item) continue;
        const THeatSinkImages& hs = HeatSinks[n];
        ShowModelPicture(hs.Base, kHeatSink, n, L"Normal");
        Place(hs.Base, item->Left, item->Top);
        ShowModelPicture(hs.Light, kHeatSink, n, L"LightNormal");
        Place(hs.Light, item->LightLeft, item->LightTop);
        // The selected light is shifted by half the model's offset, at least one pixel: an offset
        // of 5 gives 2, an offset of 1 gives 1.
        if (item->LightSelectedOffset > 0) dx = std::max(item->LightSelectedOffset / 2, 1);
        if (item->LightSelectedOffsetY > 0) dy = std::max(item->LightSelectedOffsetY / 2, 1);
        ShowModelPicture(hs.LightSelected, kHeatSink, n, L"LightSelected");
        Place(hs.LightSelected, item->LightLeft + dx, item->LightTop + dy);
        // The selected light stays hidden until a click locks this heat sink.
        hs.LightSelected->Hide();
        // All three pictures of a heat sink share its zone, so hovering or clicking any of them
        // acts on the whole heat sink.
        for (TImage* image : {hs.Base, hs.Light, hs.LightSelected}) SetZoneHandlers(image, {TZoneKind::HeatSink, n});
    }
    for (int n = 0; n < kStrips; ++n) {
        const TModelItem* item = StripItem(n);
        if (!item) continue;
        const TStripImages& s = Strips[n];
        ShowModelPicture(s.Connector, kLedStrip, n, L"Normal");
        Place(s.Connector, item->Left, item->Top);
        // The four light pictures of a strip lie on the same spot, so showing and hiding them
        // switches its look.
        const std::pair<TImage*, const wchar_t*> lights[] = {{s.Background, L"LightBackground"},
                                                             {s.Light, L"LightNormal"},
                                                             {s.LightSelected, L"LightSelected"},
                                                             {s.Off, L"LightOff"}};
        for (const auto& [image, state] : lights) {
            ShowModelPicture(image, kLedStrip, n, state);
            Place(image, item->LightLeft, item->LightTop);
        }
        s.Background->Show();
        s.Light->Show();
        s.LightSelected->Hide();
        s.Off->Hide();  // no operation of the panel shows it
        // Strips on channel 0 form one group zone: hovering or clicking any of them acts on every
        // grouped strip.
        const TZone zone = item->ChannelId == 0 ? TZone{TZoneKind::Group, -1} : TZone{TZoneKind::Strip, n};
        for (TImage* image : {s.Connector, s.Background, s.Light, s.LightSelected, s.Off}) {
            // Only strips with a channel of their own carry their index in Tag.
            if (item->ChannelId != 0) image->Tag = n;
            SetZoneHandlers(image, zone);
        }
    }
    // The board's own picture is put in after the zones, once the panel's size was taken from the
    // layout's board.
    ShowModelPicture(imgMotherboard, L"Motherboard", 0, L"Normal");
    return true;
}

// ---- colour ----

void TMotherboardPanel::Recolour(TImage* image, u8 red, u8 green, u8 blue) {
    // A picture with no graphic, or an empty one, is left alone; Changed makes the image repaint.
    TGraphic* graphic = image->Picture()->Graphic();
    if (!graphic || graphic->Empty()) return;
    RecolourKeepingAlpha(graphic->Pixels(), red, green, blue);
    image->Picture()->Changed();
}

// Only the light and selected light pictures are recoloured, never bases, backgrounds or the off
// picture. A group recolours every grouped strip; an unresolved channel changes nothing.
void TMotherboardPanel::SetZoneColor(u8 red, u8 green, u8 blue, int channel) {
    const TZone zone = ZoneOfChannel(channel);
    switch (zone.Kind) {
    case TZoneKind::HeatSink:
        Recolour(HeatSinks[zone.Index].Light, red, green, blue);
        Recolour(HeatSinks[zone.Index].LightSelected, red, green, blue);
        break;
    case TZoneKind::Strip:
        Recolour(Strips[zone.Index].Light, red, green, blue);
        Recolour(Strips[zone.Index].LightSelected, red, green, blue);
        break;
    case TZoneKind::Group:
        for (int n = 0; n < kStrips; ++n) {
            if (!InGroup(n)) continue;
            Recolour(Strips[n].Light, red, green, blue);
            Recolour(Strips[n].LightSelected, red, green, blue);
        }
        break;
    case TZoneKind::None:
        break;
    }
}

// ---- highlight ----

void TMotherboardPanel::ShowStripNormal(int n, bool showBackground) {
    // Puts back the plain background picture that a lock replaced; it is shown only when asked.
    const TStripImages& s = Strips[n];
    ShowModelPicture(s.Background, kLedStrip, n, L"LightBackground");
    if (showBackground) s.Background->Show();
    s.Light->Show();
    s.LightSelected->Hide();
}

// Base pictures are reset only for heat sinks the model has, while the show and hide loop covers
// every heat sink slot.
void TMotherboardPanel::ShowAllZones(bool showStripBackgrounds) {
    for (int n = 0; n < kHeatSinks; ++n)
        if (HeatSinkItem(n)) ShowModelPicture(HeatSinks[n].Base, kHeatSink, n, L"Normal");
    for (int n = 0; n < kStrips; ++n)
        if (StripItem(n)) ShowStripNormal(n, showStripBackgrounds);
    for (const THeatSinkImages& hs : HeatSinks) {
        hs.Base->Show();
        hs.Light->Show();
        hs.LightSelected->Hide();
    }
}

void TMotherboardPanel::ResetZones() {
    // While a zone is locked its highlight stays; ClearLock and Unlock clear the lock first so the
    // reset runs.
    if (Locked) return;
    ShowModelPicture(imgMotherboard, L"Motherboard", 0, L"Normal");
    ShowAllZones(false);
}

void TMotherboardPanel::ClearLock() {
    Locked = false;
    ResetZones();
}

// While apply-all is set, clicks on zones are ignored.
void TMotherboardPanel::SetApplyAll(bool applyAll) { ApplyAll = applyAll; }

void TMotherboardPanel::BoardMouseEnter(TObject*) { ShowModelPicture(imgMotherboard, L"Motherboard", 0, L"Selected"); }

// Moving over bare board, outside every zone image, brings back all zones with their strip
// backgrounds shown.
void TMotherboardPanel::BoardMouseMove(TObject*, TShiftState, int, int) {
    if (!Locked) ShowAllZones(true);
}

// Hides every heat sink and strip light but the hovered zone's; strip backgrounds of other strips
// are left as they are.
void TMotherboardPanel::ZoneMouseMove(TObject* Sender, TShiftState, int, int) {
    if (Locked) return;
    const TZone zone = ZoneOfImage(Sender);
    if (zone.Kind == TZoneKind::None) return;
    ShowModelPicture(imgMotherboard, L"Motherboard", 0, L"Selected");
    const bool heatSink = zone.Kind == TZoneKind::HeatSink;
    for (int n = 0; n < kHeatSinks; ++n) {
        const THeatSinkImages& hs = HeatSinks[n];
        if (heatSink && n == zone.Index) {
            ShowModelPicture(hs.Base, kHeatSink, n, L"Normal");
            hs.Base->Show();
            hs.Light->Show();
            continue;
        }
        for (TImage* image : {hs.Base, hs.Light, hs.LightSelected}) image->Hide();
    }
    for (int n = 0; n < kStrips; ++n) {
        const TStripImages& s = Strips[n];
        // Hovering strip 1 marks only n == 1; hovering the group marks each strip for which
        // InGroup is true.
        const bool hovered = zone.Kind == TZoneKind::Strip ? n == zone.Index : zone.Kind == TZoneKind::Group && InGroup(n);
        if (hovered) {
            ShowModelPicture(s.Background, kLedStrip, n, L"LightBackground");
            if (zone.Kind == TZoneKind::Group) s.Background->Show();
            s.Light->Show();
        } else {
            s.Light->Hide();
            s.LightSelected->Hide();
        }
    }
}

// The channel reported is the one locked before, since LockedChannel is not cleared here.
void TMotherboardPanel::Unlock() {
    Locked = false;
    ResetZones();
    if (OnUnlockChannel) OnUnlockChannel(LockedChannel);
}

// A click while locked only unlocks, whichever zone was clicked; locking another zone takes a
// second click.
void TMotherboardPanel::ZoneClick(TObject* Sender) {
    if (ApplyAll) return;
    if (Locked) {
        Unlock();
        return;
    }
    const TZone zone = ZoneOfImage(Sender);
    if (zone.Kind == TZoneKind::None) return;
    Locked = true;
    ShowModelPicture(imgMotherboard, L"Motherboard", 0, L"Selected");
    UnicodeString name;
    const auto lockStrip = [this](int n) {
        const TStripImages& s = Strips[n];
        ShowModelPicture(s.Background, kLedStrip, n, L"LightBackgroundSelected");
        s.Light->Hide();
        s.LightSelected->Show();
    };
    if (zone.Kind == TZoneKind::HeatSink) {
        const TModelItem* item = HeatSinkItem(zone.Index);
        LockedChannel = item->ChannelId;
        name = item->Name;
        ShowModelPicture(HeatSinks[zone.Index].Base, kHeatSink, zone.Index, L"Selected");
        HeatSinks[zone.Index].Light->Hide();
        HeatSinks[zone.Index].LightSelected->Show();
    } else if (zone.Kind == TZoneKind::Strip) {
        const TModelItem* item = StripItem(zone.Index);
        LockedChannel = item->ChannelId;
        name = item->Name;
        lockStrip(zone.Index);
    } else {
        LockedChannel = 0;
        // Every grouped strip is locked, and the name reported is strip 0's whenever the model has
        // strip 0.
        for (int n : {1, 2, 0})
            if (InGroup(n)) lockStrip(n);
        if (const TModelItem* first = StripItem(0)) name = first->Name;
    }
    // A group lock reports channel 0.
    if (OnLockChannel) OnLockChannel(LockedChannel, name);
}

// A click on the board outside the zones never locks; it only ends a lock.
void TMotherboardPanel::BoardClick(TObject*) {
    if (Locked) Unlock();
}
