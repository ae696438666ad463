#include "app/tests/LightingPanelFixture.h"

#include <algorithm>
#include <cstring>

#include "app/Frmmain.h"
#include "app/Frmnorvikledpanel.h"
#include "app/Gdihelper.h"
#include "app/Ledworker.h"
#include "lighting/Kvrledcontrol.h"
#include "lighting/tests/LedControlFixture.h"
#include "sim/Device.h"

namespace apptest {

namespace {
constexpr u16 kControllerKind = static_cast<u16>(sim::DeviceKind::LedController);
}

void LightingPanelTest::SetUp() {
    AppTest::SetUp();
    LastStyleIndex = -1;
    LastChannelIndex = -1;
    TGdiHelper::Instance();
}

void LightingPanelTest::TearDown() {
    form.reset();  // the panels, and with the lighting panel its worker
    lighting = nullptr;
    delete LedControl;
    LedControl = nullptr;
    AppTest::TearDown();
}

void LightingPanelTest::MakeLightingBoard(const std::string& profile, const Edits& edits,
                                          const std::function<void(sim::LedControllerState&)>& change) {
    MakeBoard(profile, edits);
    if (change) Controller(change);
}

void LightingPanelTest::Controller(const std::function<void(sim::LedControllerState&)>& change) {
    sim::Machine::Guard g(*machine);
    auto* s = machine->State<sim::LedControllerState>(kControllerKind);
    ASSERT_NE(s, nullptr);
    change(*s);
}

sim::LedControllerState LightingPanelTest::ControllerState() const {
    sim::Machine::Guard g(*machine);
    const auto* s = machine->State<sim::LedControllerState>(kControllerKind);
    return s ? *s : sim::LedControllerState{};
}

void LightingPanelTest::SetChannel(sim::LedControllerState& s, u8 channel, u8 mode, std::initializer_list<u8> property) {
    s.mode[channel] = mode;
    if (mode >= LED_MODE_STATIC)
        std::copy(property.begin(), property.end(), s.property[channel][mode - LED_MODE_STATIC]);
}

TForm& LightingPanelTest::Window(int width, int height) {
    if (!form) {
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, width, height);
        form->Show();
    }
    return *form;
}

TNorvikLedPanel* LightingPanelTest::LightingPanel() {
    auto* panel = Place<TNorvikLedPanel>(0, 0);
    panel->WorkerThread->Stop();
    panel->WorkerThread = std::make_unique<TLedWorker>(
        [panel](const TLedControlMethod& command) { return panel->ExecuteCommand(command); },
        [this](std::chrono::milliseconds ms) { pauses.push_back(static_cast<int>(ms.count())); });
    lighting = panel;
    return panel;
}

void LightingPanelTest::RunWorker(int passes) {
    ASSERT_NE(lighting, nullptr);
    for (int i = 0; i < passes; ++i) lighting->WorkerThread->RunPass();
}

int LightingPanelTest::PausesOf(int ms) const { return static_cast<int>(std::count(pauses.begin(), pauses.end(), ms)); }

std::string LightingPanelTest::Transfers() const { return lightingtest::LedTransfers(*machine); }

u32 LightingPanelTest::Pixel(int x, int y) { return ui::testing::PixelAt(*form, x, y); }

}  // namespace apptest
