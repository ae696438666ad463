/*
 * Declares TSampleForm, the form built from the Sample layout. Its constructor binds each layout
 * name to a member pointer or a handler, then LoadLayout creates the components and wires the
 * handlers. Handlers append what they saw to Events for tests to read back; ApplicationEvents1
 * counts WM_APP messages in UserMessages and marks them handled so they go no further.
 */
#pragma once
// The form of the sample layout, with every handler it names; handlers
// note what they saw in Events.
#include <string>
#include <vector>

#include "ui/ApplicationEvents.h"
#include "ui/Forms.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/Panel.h"
#include "ui/SmoothComboBox.h"
#include "ui/SmoothLabel.h"
#include "ui/SmoothTrackBar.h"
#include "ui/Timer.h"

class TSampleForm : public TForm {
public:
    explicit TSampleForm(TComponent* owner) : TForm(owner) {
        // Each name is the one the Sample layout uses for that component or event.
        TLayoutBindings b;
        b.Component("imgBackground", imgBackground)
            .Component("imgTitle", imgTitle)
            .Component("lblTitle", lblTitle)
            .Component("imgClose", imgClose)
            .Component("pnlBody", pnlBody)
            .Component("lblStyle", lblStyle)
            .Component("cmbStyle", cmbStyle)
            .Component("trackSpeed", trackSpeed)
            .Component("Timer1", Timer1)
            .Component("ApplicationEvents1", ApplicationEvents1)
            .Handler("FormCreate", this, &TSampleForm::FormCreate)
            .Handler("FormShow", this, &TSampleForm::FormShow)
            .Handler("FormCloseQuery", this, &TSampleForm::FormCloseQuery)
            .Handler("TitleMouseDown", this, &TSampleForm::TitleMouseDown)
            .Handler("CloseClick", this, &TSampleForm::CloseClick)
            .Handler("StyleChanged", this, &TSampleForm::StyleChanged)
            .Handler("SpeedChange", this, &TSampleForm::SpeedChange)
            .Handler("Timer1Timer", this, &TSampleForm::Timer1Timer)
            .Handler("ApplicationEvents1Message", this, &TSampleForm::ApplicationEvents1Message);
        ui::LoadLayout(this, "Sample", b);
        // Pushed after LoadLayout returns, so it follows anything handlers logged while the layout
        // loaded.
        Events.push_back("constructed");
    }

    // Filled by LoadLayout through the bindings; null until it runs.
    TImage* imgBackground = nullptr;
    TImage* imgTitle = nullptr;
    TLabel* lblTitle = nullptr;
    TImage* imgClose = nullptr;
    TPanel* pnlBody = nullptr;
    TSmoothLabel* lblStyle = nullptr;
    TSmoothComboBox* cmbStyle = nullptr;
    TSmoothTrackBar* trackSpeed = nullptr;
    TTimer* Timer1 = nullptr;
    TApplicationEvents* ApplicationEvents1 = nullptr;

    std::vector<std::string> Events;
    int UserMessages = 0;  // WM_APP messages seen by ApplicationEvents1

    void FormCreate(TObject*) { Events.push_back("create"); }
    void FormShow(TObject*) { Events.push_back("show"); }
    void FormCloseQuery(TObject*, bool& canClose) { Events.push_back("closequery"); }
    void TitleMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
        if (button != mbLeft) return;
        // Only the left button drags: the capture the press took is released, then SC_DRAGMOVE
        // goes to the form's own window.
        ReleaseCapture();
        SendMessage(Handle(), WM_SYSCOMMAND, SC_DRAGMOVE, 0);
    }
    void CloseClick(TObject*) {
        Events.push_back("close");
        Close();
    }
    void StyleChanged(TObject*, int previous, int index) {
        // Logged as "style previous->index", e.g. "style 0->2".
        Events.push_back("style " + std::to_string(previous) + "->" + std::to_string(index));
    }
    // Reads the track bar's position after the change.
    void SpeedChange(TObject*) { Events.push_back("speed " + std::to_string(trackSpeed->Position())); }
    void Timer1Timer(TObject*) { Events.push_back("timer"); }
    void ApplicationEvents1Message(TMsg& msg, bool& handled) {
        if (msg.message == WM_APP) {
            ++UserMessages;
            handled = true;
        }
    }
};
