#include "app/Frmmain.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <vector>

#include "app/Frmfirmwareupdate.h"
#include "app/Frmmessagebox.h"
#include "app/Frmnorvikledpanel.h"
#include "app/Frmtitlepanel.h"
#include "app/Frmzentledpanel.h"
#include "app/Gdihelper.h"
#include "app/Panelskin.h"
#include "app/Usermsg.h"
#include "common/Debugconsole.h"
#include "driver/Readwrite.h"
#include "lighting/Kvrledcontrol.h"
#include "lighting/Modelconf.h"
#include "lighting/Nv51.h"
#include "lighting/Realtek.h"
#include "lighting/Themeconf.h"
#include "lighting/Zentledcontrol.h"
#include "platform/Acpibase.h"
#include "platform/Cpubase.h"
#include "platform/Kvr.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/Layout.h"

TMainForm* MainForm = nullptr;
TTitlePanel* TitlePanel = nullptr;
TNorvikLedPanel* NorvikLedPanel = nullptr;
TZentLedPanel* ZentLedPanel = nullptr;
TMessageBoxPanel* MessageBoxPanel = nullptr;
TKvrLedControl* LedControl = nullptr;

namespace {

TDebugConsole* Console() { return TDebugConsole::Instance(false); }

// Destroys what `reference` refers to, when anything, clears it and says so.
template <class T>
void ReleaseObject(T*& reference, const wchar_t* name) {
    if (!reference) return;
    delete reference;
    reference = nullptr;
    Console()->WriteStatus(L"Release", name, 7);
}

// The numbers of a dotted version, each from the leading digits of its part.
std::vector<u64> VersionNumbers(const UnicodeString& version) {
    std::vector<u64> numbers;
    size_t start = 0;
    for (;;) {
        const size_t end = version.find(L'.', start);
        const UnicodeString part = version.substr(start, end == UnicodeString::npos ? UnicodeString::npos : end - start);
        u64 n = 0;
        for (size_t i = 0; i < part.size() && std::iswdigit(part[i]); ++i) n = std::min<u64>(n * 10 + (part[i] - L'0'), 0xFFFFFFFFu);
        numbers.push_back(n);
        if (end == UnicodeString::npos) break;
        start = end + 1;
    }
    return numbers;
}

}  // namespace

// ---- start-up decisions ----

bool FirmwareUpdateDue(bool controllerAnswered, u16 version, bool flashIncomplete, const _FIRMWARE_CHK& check) {
    if (check.Check == 0xFFFF || check.File.empty()) return false;
    return flashIncomplete || (controllerAnswered && (version < check.Check || nv51::NoFirmware(version)));
}

bool AudioDriverOlder(const UnicodeString& version, const UnicodeString& minimum) {
    if (version.empty()) return true;
    std::vector<u64> have = VersionNumbers(version), want = VersionNumbers(minimum);
    const size_t count = std::max(have.size(), want.size());
    have.resize(count, 0);
    want.resize(count, 0);
    return have < want;
}

UnicodeString AudioDriverNoticeText(const UnicodeString& name, const UnicodeString& version) {
    return L"An older version has been detected\n'" + name + (version.empty() ? L"" : L" " + version) + L"'";
}

// ---- the window ----

TMainForm::TMainForm(TComponent* owner) : TForm(owner) {
    TLayoutBindings b;
    b.Component("Timer1", Timer1)
        .Component("ApplicationEvents1", ApplicationEvents1)
        .Handler("FormCreate", this, &TMainForm::FormCreate)
        .Handler("FormShow", this, &TMainForm::FormShow)
        .Handler("FormCloseQuery", this, &TMainForm::FormCloseQuery)
        .Handler("Timer1Timer", this, &TMainForm::Timer1Timer)
        .Handler("ApplicationEvents1Message", this, &TMainForm::ApplicationEvents1Message);
    ui::LoadLayout(this, "Frmmain", b);
    // Numbers are read and written with "." as the decimal separator,
    // whatever the user's locale says.
    std::setlocale(LC_NUMERIC, "C");
    TitlePanel = nullptr;
    NorvikLedPanel = nullptr;
    ZentLedPanel = nullptr;
    ConfigFailed = false;
    TReadWrite::Instance();  // installs and opens the I/O driver
    TAcpiBase::Instance();   // locates and parses the ACPI tables
}

TMainForm::~TMainForm() {
    ReleaseAll();
    if (MessageBoxPanel && MessageBoxPanel->Owner() == this) MessageBoxPanel = nullptr;
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::FormCreate(TObject*) {
    // Each catalogue is asked for only when the one before loaded.
    ConfigFailed = !(TModelConf::Instance()->Supported && ThemeUsable() && TConfig::Instance()->Loaded);
    // From here on message boxes wear the theme.
    if (!ConfigFailed) ui::SetMessageBoxLook(SkinMessageBox(TThemeConf::Instance(), kWindowKeyColor));
}

bool TMainForm::ThemeUsable() {
    TThemeConf* theme = TThemeConf::Instance();
    if (!theme->Loaded) return false;
    const UnicodeString missing = MissingTitlePicture(theme);
    if (missing.empty()) return true;
    Console()->WriteStatus(L"Theme", L"no picture for " + missing + L": the window could not be moved or closed", 12);
    return false;
}

void TMainForm::FormShow(TObject*) {
    if (FirstShowDone) return;  // the start-up runs once, whatever shows the window again
    FirstShowDone = true;
    FirstShowRunning = true;
    try {
        RunFirstShow();
    } catch (...) {
        // A start that cannot finish ends the program rather than leaving
        // an invisible window behind.
        FirstShowRunning = false;
        Application->HandleException();
        Close();
        return;
    }
    FirstShowRunning = false;
    if (CloseDeferred) Close();
}

void TMainForm::FailStart(const wchar_t* caption) {
    MessageBox(0, kNotForThisPlatform, caption, MB_SYSTEMMODAL | MB_ICONERROR);
    Close();
}

void TMainForm::RunFirstShow() {
    ShowWindow(Application->Handle(), SW_HIDE);
    if (ConfigFailed) {
        FailStart(kErrorConfig);
        return;
    }
    if (!CheckMakersBoard()) {
        FailStart(kErrorNotMakersBoard);
        return;
    }
    TReadWrite::Instance()->SetNOCHKMB();  // a failure is logged by the driver request object
    FixUpAmdChipset();
    LedControl = new TKvrLedControl();
    OfferFirmwareUpdate();
    CreatePanels();
    ShowAudioDriverNotice();
    SendMessage(Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
}

bool TMainForm::CheckMakersBoard() {
    TKvr kvr(0);
    return kvr.IsNorvikBoard(0);
}

void TMainForm::FixUpAmdChipset() {
    TCpuBase cpu;
    if (!cpu.IsAmd()) return;
    TReadWrite* rw = TReadWrite::Instance();
    u32 value = 0;
    if (!rw->ReadMemoryBlock(&value, sizeof value, kAmdFixupAddress, 2)) {
        // Nothing is written back from a read that failed.
        Console()->WriteStatusA("AMD chipset fix-up", "read failed, nothing written", 14);
        return;
    }
    rw->WriteMemoryDword(value | kAmdFixupBit, kAmdFixupAddress);
}

void TMainForm::OfferFirmwareUpdate() {
    const _FIRMWARE_CHK& check = *TConfig::Instance()->GetFirmwareCheck();
    if (!ControllerUpdateDue(*LedControl, check)) {
        if (!LedControl->IsSupported() && !FlashLeftIncomplete())
            Console()->WriteStatus(L"Firmware update",
                                   L"not offered: the LED controller does not answer on the SMBus, and no flash "
                                   L"was left incomplete",
                                   14);
        return;
    }
    if (!FirmwareImageMeetsCheck(check)) return;
    FirmwareUpdateForm = ui::NewForm<TFirmwareUpdateForm>(this);
    FirmwareUpdateForm->ShowModal();
    delete FirmwareUpdateForm;
    FirmwareUpdateForm = nullptr;
}

void TMainForm::ShowAudioDriverNotice() {
    if (!TModelConf::Instance()->GetModelControl()->AudioDriverCheck) return;
    TRealtek realtek;
    const UnicodeString version = realtek.GetDisplayVersion();
    UnicodeString name = realtek.GetDisplayName();
    Console()->WriteStatus(L"Realtek Package Version", version, 14);
    if (name.empty()) name = kAudioDriverDefaultName;
    if (!AudioDriverOlder(version, kAudioDriverMinimum)) return;
    if (!MessageBoxPanel) {
        auto* notice = new TMessageBoxPanel(this);
        notice->SetParent(this);
        notice->SetTop((Height() - notice->Height()) / 2);
        notice->SetLeft((Width() - notice->Width()) / 2);
        notice->UpdateLayout();
        notice->OnClose = [this] { MessageBoxClosed(); };
        MessageBoxPanel = notice;
    }
    MessageBoxPanel->SetMessage(AudioDriverNoticeText(name, version));
    Timer1->SetInterval(3000);
    Timer1->SetEnabled(true);
}

void TMainForm::CreatePanels() {
    SetPosition(poScreenCenter);
    SetBorderStyle(bsNone);
    DoubleBuffered = true;
    SetTransparentColor(true);
    SetTransparentColorValue(kWindowKeyColor);
    SetColor(kWindowKeyColor);

    TGdiHelper::Instance();  // GDI+ runs before any panel exists

    TitlePanel = new TTitlePanel(this);
    TitlePanel->SetParent(this);
    TitlePanel->SetTop(0);
    TitlePanel->SetLeft(0);
    TitlePanel->UpdateLayout();
    TitlePanel->OnTabChanged = [this](int tab) { TitleTabChanged(tab); };
    TitlePanel->OnMinimize = [this] { TitleMinimize(); };
    TitlePanel->OnClose = [this] { TitleClose(); };

    NorvikLedPanel = new TNorvikLedPanel(this);
    NorvikLedPanel->SetParent(this);
    NorvikLedPanel->SetTop(TitlePanel->Height());
    NorvikLedPanel->SetLeft(0);
    NorvikLedPanel->UpdateLayout();

    SetClientWidth(TitlePanel->Width());
    SetClientHeight(TitlePanel->Height() + NorvikLedPanel->Height());

    // The system builder's LED strip: its tab works only when the strip
    // answers on a serial port.
    if (TZentLEDControl::Instance()->FindPort() == 0) {
        Console()->WriteStatusA("ZENTRAFIX", "Support", 10);
        ZentLedPanel = new TZentLedPanel(this);
        ZentLedPanel->SetParent(this);
        ZentLedPanel->SetTop(TitlePanel->Height());
        ZentLedPanel->SetLeft(0);
        ZentLedPanel->Show();
        ZentLedPanel->SendToBack();
    } else {
        Console()->WriteStatusA("ZENTRAFIX", "Not Support", 12);
        TitlePanel->SetTabUnsupported(1);
    }
}

void TMainForm::ReleaseAll() {
    ReleaseObject(TitlePanel, L"TitlePanel");
    ReleaseObject(NorvikLedPanel, L"NorvikLedPanel");  // stops the lighting worker, stores the lit channels
    ReleaseObject(LedControl, L"LedControl");
    ReleaseObject(ZentLedPanel, L"ZentLedPanel");  // sends the strip its last state; draws with GDI+
    if (TGdiHelper::Release()) Console()->WriteStatus(L"Release", L"GDI+", 7);
    TAcpiBase::Release();
    TReadWrite::Release();  // closes the driver; its service stays running
}

// ---- callbacks and handlers ----

void TMainForm::FormCloseQuery(TObject*, bool& CanClose) {
    if (FirstShowRunning) {
        // Carried out once first show has finished. A box waiting for its
        // answer (a failed check's, a failed update's) is answered as
        // Escape does, so that first show goes on to its end.
        CloseDeferred = true;
        CanClose = false;
        ui::AnswerMessageBoxes();
        return;
    }
    ReleaseAll();
}

void TMainForm::TitleTabChanged(int tab) {
    // The hidden panel stays a child of the window, moved out of it to the left.
    if (tab == 0) {
        if (NorvikLedPanel) NorvikLedPanel->SetLeft(0);
        if (ZentLedPanel) ZentLedPanel->SetLeft(-ZentLedPanel->Width());
    } else if (tab == 1) {
        if (ZentLedPanel) ZentLedPanel->SetLeft(0);
        if (NorvikLedPanel) NorvikLedPanel->SetLeft(-NorvikLedPanel->Width());
    }
}

void TMainForm::TitleMinimize() { Minimize(); }

void TMainForm::Minimize() { SendMessage(Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0); }

void TMainForm::TitleClose() { Close(); }

void TMainForm::MessageBoxClosed() {
    if (MessageBoxPanel) MessageBoxPanel->Hide();
}

void TMainForm::Timer1Timer(TObject*) {
    if (MessageBoxPanel) MessageBoxPanel->Hide();
    Timer1->SetEnabled(false);
}

void TMainForm::ApplicationEvents1Message(TMsg& Msg, bool& Handled) {
    if (Msg.message != UM_APP_CLOSE && Msg.message != UM_UNINSTALL) return;
    Close();
    Handled = true;
}
