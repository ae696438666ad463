/*
 * Sets up each lighting-panel test. SetUp swaps the LED worker factory for one whose pause calls
 * only record their length, so a panel's worker moves only when RunWorker calls it. TearDown drops
 * the window and its panels before deleting the LED control and restoring StartLedWorker.
 * Controller and ControllerState reach the simulated controller's registers while holding the
 * machine's guard. Window creates the shown form on first use, and Place and LightingPanel build
 * on it. PickItem, DroppedDownHeight and DragOnRing drive the panels through simulated clicks and
 * drags.
 */
#include "app/tests/LightingPanelFixture.h"

#include <algorithm>
#include <cstring>

#include "app/Frmcolorwheelpanel.h"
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
    // Lighting panels get a worker that runs only when the test says so.
    LedWorkerFactory = [this](TLedWorker::TExecute execute) {
        // The second callable is the worker's pause: each requested length in milliseconds is
        // appended to pauses, which PausesOf counts.
        return std::make_unique<TLedWorker>(std::move(execute), [this](std::chrono::milliseconds ms) {
            pauses.push_back(static_cast<int>(ms.count()));
        });
    };
}

void LightingPanelTest::TearDown() {
    form.reset();  // the panels, and with the lighting panel its worker
    // lighting is not owned here; it only pointed at a panel of the window just destroyed.
    lighting = nullptr;
    delete LedControl;
    LedControl = nullptr;
    LedWorkerFactory = StartLedWorker;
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
    // ASSERT_NE returns from this function when the board has no LED controller, so change is
    // never called with null.
    ASSERT_NE(s, nullptr);
    change(*s);
}

sim::LedControllerState LightingPanelTest::ControllerState() const {
    sim::Machine::Guard g(*machine);
    const auto* s = machine->State<sim::LedControllerState>(kControllerKind);
    // With no controller state, a default-constructed state is returned instead of failing.
    return s ? *s : sim::LedControllerState{};
}

void LightingPanelTest::SetChannel(sim::LedControllerState& s, u8 channel, u8 mode, std::initializer_list<u8> property) {
    s.mode[channel] = mode;
    // Modes below LED_MODE_STATIC have no property block. For example, mode LED_MODE_STATIC + 2
    // writes block 2. Bytes past the list's length keep their old values.
    if (mode >= LED_MODE_STATIC)
        std::copy(property.begin(), property.end(), s.property[channel][mode - LED_MODE_STATIC]);
}

TForm& LightingPanelTest::Window(int width, int height) {
    // The size counts only on the first call; later calls return the existing window whatever size
    // they ask for.
    if (!form) {
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, width, height);
        form->Show();
    }
    return *form;
}

TNorvikLedPanel* LightingPanelTest::LightingPanel() {
    lighting = Place<TNorvikLedPanel>(0, 0);
    return lighting;
}

void LightingPanelTest::RunWorker(int passes) {
    ASSERT_NE(lighting, nullptr);
    for (int i = 0; i < passes; ++i) lighting->WorkerThread->RunPass();
}

void LightingPanelTest::PickItem(TSmoothComboBox* box, int item) {
    int row = 0;
    // Only visible items take a row. For example, if item 1 is hidden, item 2 lands on row 1.
    for (int i = 0; i < item; ++i) row += box->Items()[static_cast<size_t>(i)].Visible;
    ui::testing::ClickControl(*box, 10, 10);
    ASSERT_TRUE(box->DroppedDown());
    // The click goes 16 px past the row's top, measured below the closed box's own height.
    ui::testing::ClickControl(*box, 20, box->Height() + row * TSmoothComboBox::ItemHeight + 16);
}

int LightingPanelTest::DroppedDownHeight(TSmoothComboBox* box) {
    box->DropDown();
    // -1 means no popup appeared.
    const int height = form->Popup() ? form->Popup()->Height() : -1;
    box->CloseUp();
    return height;
}

u32 LightingPanelTest::DragOnRing(int endX, int endY) {
    TImage* wheelImage = lighting->ColorWheel->imgColorWheel;
    // Both points are given in the wheel picture's coordinates; At turns them into window points
    // for the drag.
    const TPoint top = ui::testing::At(*wheelImage, 150, 32), end = ui::testing::At(*wheelImage, endX, endY);
    ui::testing::MoveTo(*form, top.X, top.Y);
    ui::testing::Press(*form, top.X, top.Y);
    ui::testing::MoveTo(*form, end.X, end.Y);
    ui::testing::Release(*form, end.X, end.Y);
    // The mask drops the top byte, leaving 0xRRGGBB.
    return ColorValue(lighting->ColorWheel->Color) & 0xFFFFFF;
}

int LightingPanelTest::PausesOf(int ms) const { return static_cast<int>(std::count(pauses.begin(), pauses.end(), ms)); }

std::string LightingPanelTest::Transfers() const { return lightingtest::LedTransfers(*machine); }

u32 LightingPanelTest::Pixel(int x, int y) { return ui::testing::PixelAt(*form, x, y); }

}  // namespace apptest
