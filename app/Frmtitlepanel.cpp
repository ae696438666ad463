/*
 * Builds the title bar from six theme pictures created at start-up and lays them out left to
 * right. Images keeps them in creation order: the left and right title-bar pictures, the two tabs,
 * then minimise and close. UpdateLayout reads them by that position, while TabButtons and
 * SystemButtons list the same images. Whether a tab is locked lives in the theme item's Lock flag,
 * which both the build and every tab click consult. MissingTitlePicture reports the first
 * kTitlePanelNeeds picture a theme lacks.
 */
#include "app/Frmtitlepanel.h"

#include <string>

#include "ui/Layout.h"

TTitlePanel::TTitlePanel(TComponent* owner) : TBasePanel(owner) {
    ui::LoadLayout(this, "Frmtitlepanel", TLayoutBindings());
    InitUI();
    PostInitUI();
}

TTitlePanel::~TTitlePanel() { ReleaseUI(); }

void TTitlePanel::SetEnabled(bool enabled) { Enabled = enabled; }

// Pictures are named Image1, Image2 and so on in order of creation, and carry their theme index in
// Tag. The click handlers read that Tag to tell tabs and buttons apart.
TImage* TTitlePanel::AddPicture(const wchar_t* component, int index, const wchar_t* state) {
    auto* image = new TImage(this);
    image->SetParent(this);
    image->SetAutoSize(true);
    image->Name = L"Image" + std::to_wstring(Images.size() + 1);
    image->Tag = index;
    ShowThemePicture(image, component, index, state);
    Images.push_back(image);
    return image;
}

bool TTitlePanel::InitUI() {
    using namespace std::placeholders;
    for (int i = 0; i < 2; ++i) {
        TImage* bar = AddPicture(L"TitleBar", i, L"Normal");
        bar->OnMouseDown = std::bind(&TTitlePanel::TitleBarMouseDown, this, _1, _2, _3, _4, _5);
    }
    for (int i = 0; i < 2; ++i) {
        TImage* tab = AddPicture(L"TabButton", i, i == 0 ? L"Selected" : L"Normal");
        tab->OnClick = std::bind(&TTitlePanel::TabButtonClick, this, _1);
        TabButtons.push_back(tab);
    }
    // Only tab 1 is checked for a theme lock here; tab 0 is built selected.
    if (TabLocked(1)) SetTabUnsupported(1);
    for (int i = 0; i < 2; ++i) {
        TImage* button = AddPicture(L"SystemButton", i, L"Normal");
        button->OnClick = std::bind(&TTitlePanel::SystemButtonClick, this, _1);
        button->OnMouseMove = std::bind(&TTitlePanel::SystemButtonMouseMove, this, _1, _2, _3, _4);
        button->OnMouseDown = std::bind(&TTitlePanel::SystemButtonMouseDown, this, _1, _2, _3, _4, _5);
        button->OnMouseUp = std::bind(&TTitlePanel::SystemButtonMouseUp, this, _1, _2, _3, _4, _5);
        SystemButtons.push_back(button);
    }
    Built = true;
    return true;
}

void TTitlePanel::ReleaseUI() {
    // Deletes the images the panel created and empties every list that points at them, the
    // drawn-state cache included.
    for (TImage* image : Images) delete image;
    Images.clear();
    TabButtons.clear();
    SystemButtons.clear();
    SystemButtonStates.clear();
}

bool TTitlePanel::PostInitUI() {
    Initialized = true;
    return true;
}

bool TTitlePanel::UpdateLayout() {
    // Fewer than six images means the pictures are not built or were released, so nothing is moved
    // and false is returned.
    if (Images.size() < 6) return false;
    TImage* leftBar = Images[0];
    TImage* rightBar = Images[1];
    leftBar->SetBounds(0, 0, leftBar->Width(), leftBar->Height());
    // Example: a 200-pixel left bar and two 100-pixel tabs put the right bar at x = 400. The panel
    // then becomes 400 plus the right bar's width wide, and as tall as the left bar.
    int x = leftBar->Width();
    for (TImage* tab : TabButtons) {
        tab->SetBounds(x, 0, tab->Width(), tab->Height());
        x += tab->Width();
    }
    rightBar->SetBounds(x, 0, rightBar->Width(), rightBar->Height());
    SetBounds(Left(), Top(), x + rightBar->Width(), leftBar->Height());
    // Placed relative to the right bar: with it at x = 400, the buttons land at x = 802 and 839,
    // 18 pixels down.
    int buttonLeft = rightBar->Left() + kSystemButtonLeft;
    for (TImage* button : SystemButtons) {
        button->SetBounds(buttonLeft, kSystemButtonTop, button->Width(), button->Height());
        buttonLeft += kSystemButtonStep;
    }
    return true;
}

bool TTitlePanel::TabLocked(int tab) {
    const TUIItem* item = ThemeConf->GetItem(L"TabButton", tab);
    // A tab the theme has no item for counts as unlocked.
    return item && item->Lock;
}

void TTitlePanel::SetTabUnsupported(int tab) {
    if (tab < 0 || tab >= static_cast<int>(TabButtons.size())) return;
    TUIItem* item = ThemeConf->GetItem(L"TabButton", tab);
    if (!item) return;
    auto picture = item->Pictures.find(L"Unsupport");
    if (picture == item->Pictures.end()) return;
    // The lock is written into the theme item itself, so every later TabLocked call sees it,
    // including those in TabButtonClick.
    item->Lock = true;
    // An empty picture shows nothing; the tab keeps its place (and drags).
    AssignArgbPicture(TabButtons[tab], picture->second.get());
    using namespace std::placeholders;
    // Only the mouse-down is rebound, to the title-bar drag; the click handler stays, but
    // TabButtonClick skips locked tabs.
    TabButtons[tab]->OnMouseDown = std::bind(&TTitlePanel::TitleBarMouseDown, this, _1, _2, _3, _4, _5);
}

void TTitlePanel::TitleBarMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
    if (Button != mbLeft || !Parent()) return;
    // Mouse capture is released first so Windows can run the drag that the system command starts
    // on the parent window.
    ReleaseCapture();
    SendMessage(Parent()->Handle(), WM_SYSCOMMAND, SC_DRAGMOVE, 0);
}

void TTitlePanel::TabButtonClick(TObject* Sender) {
    const int clicked = static_cast<TComponent*>(Sender)->Tag;
    for (int i = 0; i < static_cast<int>(TabButtons.size()); ++i) {
        // Locked tabs keep their Unsupport picture: this loop neither redraws nor selects them.
        if (TabLocked(i)) continue;
        if (i != clicked) {
            ShowThemePicture(TabButtons[i], L"TabButton", i, L"Normal");
            continue;
        }
        ShowThemePicture(TabButtons[i], L"TabButton", i, L"Selected");
        SelectedTab = clicked;
        if (OnTabChanged) OnTabChanged(clicked);
    }
}

void TTitlePanel::ShowSystemButtons(int button, const wchar_t* state) {
    // New entries start as Normal, matching the picture AddPicture gave each button.
    SystemButtonStates.resize(SystemButtons.size(), L"Normal");
    for (int i = 0; i < static_cast<int>(SystemButtons.size()); ++i) {
        const UnicodeString wanted = i == button ? state : L"Normal";
        if (SystemButtonStates[i] == wanted) continue;  // moves repeat the same state
        SystemButtonStates[i] = wanted;
        ShowThemePicture(SystemButtons[i], L"SystemButton", i, wanted);
    }
}

void TTitlePanel::SystemButtonClick(TObject* Sender) {
    const int button = static_cast<TComponent*>(Sender)->Tag;
    // Tag 0 asks the owner to minimise and Tag 1 to close, each only when the owner has set that
    // handler.
    if (button == 0 && OnMinimize) OnMinimize();
    if (button == 1 && OnClose) OnClose();
}

void TTitlePanel::SystemButtonMouseMove(TObject* Sender, TShiftState, int, int) {
    ShowSystemButtons(static_cast<TComponent*>(Sender)->Tag, L"Hot");
}

void TTitlePanel::SystemButtonMouseDown(TObject* Sender, TMouseButton, TShiftState, int, int) {
    ShowSystemButtons(static_cast<TComponent*>(Sender)->Tag, L"Selected");
}

// Any release returns both buttons to Normal, since -1 matches no index.
void TTitlePanel::SystemButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) { ShowSystemButtons(-1, L"Normal"); }

UnicodeString MissingTitlePicture(TThemeConf* theme) {
    for (const TThemePictureName& need : kTitlePanelNeeds) {
        const TArgbPicture* picture = theme->GetPicture(need.Component, need.Index, need.State);
        if (!picture || picture->Empty())
            return UnicodeString(need.Component) + L" " + std::to_wstring(need.Index) + L" " + need.State;
    }
    return {};
}
