#pragma once
// TTitlePanel: the title bar of Velarin's borderless window. Two title-bar
// pictures with the two tab pictures between them, and the minimise and
// close buttons over the right-hand picture. Pressing the title bar drags
// the window; a tab click selects the tab and tells the owner; the buttons
// show hover and press pictures and ask the owner to minimise or close.
// A tab marked unsupported shows its "Unsupport" picture, is never selected
// again and drags the window like the title bar.
//
// The owner must not destroy the panel from inside OnClose while the click
// is still being handled: the main window's close runs after the handler
// has returned.
#include <functional>
#include <vector>

#include "app/Frmbasepanel.h"

class TTitlePanel : public TBasePanel {
public:
    explicit TTitlePanel(TComponent* owner);
    ~TTitlePanel() override;

    void SetEnabled(bool enabled) override;
    bool InitUI() override;
    void ReleaseUI() override;
    bool PostInitUI() override;
    bool UpdateLayout() override;

    // Locks the tab (0 or 1) for good and shows its "Unsupport" picture;
    // pressing it then drags the window. Nothing when the theme has no item
    // for the tab or the item no picture object of that state.
    void SetTabUnsupported(int tab);

    // ---- handlers; the Sender's Tag says which tab or button ----
    void TitleBarMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void TabButtonClick(TObject* Sender);
    void SystemButtonClick(TObject* Sender);
    void SystemButtonMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void SystemButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void SystemButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    std::vector<TImage*> TabButtons;     // by tab number
    std::vector<TImage*> SystemButtons;  // 0 minimise, 1 close
    int SelectedTab = 0;

    std::function<void(int tab)> OnTabChanged;
    TPanelEvent OnMinimize;
    TPanelEvent OnClose;

    // The system buttons sit this far into the right-hand title bar, and
    // this far apart.
    static constexpr int kSystemButtonTop = 18;
    static constexpr int kSystemButtonLeft = 402;
    static constexpr int kSystemButtonStep = 37;

private:
    TImage* AddPicture(const wchar_t* component, int index, const wchar_t* state);
    bool TabLocked(int tab);
    // Gives system button `button` the picture of `state`, the other "Normal".
    void ShowSystemButtons(int button, const wchar_t* state);

    std::vector<UnicodeString> SystemButtonStates;  // the state each button shows
};

// The theme pictures without which the borderless window could be neither
// moved nor closed: the left title-bar picture gives the title bar its
// height, the right one is where the window is dragged and holds the system
// buttons (without it they lie outside the title bar), and the close
// button's own picture.
struct TThemePictureName {
    const wchar_t* Component;
    int Index;
    const wchar_t* State;
};
inline constexpr TThemePictureName kTitlePanelNeeds[] = {
    {L"TitleBar", 0, L"Normal"}, {L"TitleBar", 1, L"Normal"}, {L"SystemButton", 1, L"Normal"}};

// The first of those pictures that the theme lacks (no file named, the
// file missing or not a picture), as "TitleBar 1 Normal"; empty when it
// has them all.
UnicodeString MissingTitlePicture(TThemeConf* theme);
