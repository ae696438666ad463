#pragma once
// The lighting panels under test: Velarin's staged files, a board of a
// staged profile with its LED controller's registers set directly, the
// GDI+ session, a shown off-screen window to hold a panel, and the
// controller's transfers read back from the machine's trace.
#include <functional>
#include <memory>
#include <string>

#include "app/tests/AppFixture.h"
#include "sim/LedController.h"
#include "ui/Forms.h"
#include "ui/SmoothComboBox.h"

class TNorvikLedPanel;

namespace apptest {

class LightingPanelTest : public AppTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The board of a staged profile (edited), with the controller's
    // registers as `change` leaves them.
    void MakeLightingBoard(const std::string& profile = "bracken-velo", const Edits& edits = {},
                           const std::function<void(sim::LedControllerState&)>& change = nullptr);
    void Controller(const std::function<void(sim::LedControllerState&)>& change);
    sim::LedControllerState ControllerState() const;
    // A channel's mode and the first bytes of that mode's property block.
    static void SetChannel(sim::LedControllerState& s, u8 channel, u8 mode, std::initializer_list<u8> property);

    // A shown window of that size to put panels in.
    TForm& Window(int width = 1000, int height = 700);
    // A panel of type T in the window at (left, top), laid out.
    template <class T>
    T* Place(int left = 0, int top = 0) {
        T* panel = new T(&Window());
        panel->SetParent(&Window());
        panel->SetLeft(left);
        panel->SetTop(top);
        panel->UpdateLayout();
        return panel;
    }

    // The lighting panel with a worker that runs only when the test calls
    // RunWorker, on a clock that does not move (every lighting panel made
    // during the test has such a worker).
    TNorvikLedPanel* LightingPanel();
    // Passes of that worker; the pauses they asked for are counted.
    void RunWorker(int passes);
    int PausesOf(int ms) const;

    // A user's pick of a list's item: the list drops down (and reports its
    // selection), then the row of the item is clicked.
    void PickItem(TSmoothComboBox* box, int item);
    // The height of a list's dropped-down part (the list drops down and
    // closes again; it reports its selection as a user's drop-down does).
    int DroppedDownHeight(TSmoothComboBox* box);
    // A drag on the lighting panel's wheel from the ring's top to a point of
    // the wheel picture (the ring's left by default: cyan); the colour the
    // wheel ends on (0xRRGGBB).
    u32 DragOnRing(int endX = 32, int endY = 150);
    // The settings file of the test's installation.
    std::string Settings() { return ReadFile("Conf/Velarin.xml"); }

    // The controller's transfers since the last ClearTrace ("W31[01] R30 ...").
    std::string Transfers() const;
    void ClearTrace() { machine->ClearTrace(); }
    // The window's pixel at (x, y).
    u32 Pixel(int x, int y);

    std::unique_ptr<TForm> form;
    TNorvikLedPanel* lighting = nullptr;  // the one LightingPanel made
    std::vector<int> pauses;
};

}  // namespace apptest
