// ui_demo: the sample window on the display, for the display test.
//   ui_demo FOLDER         draws the sample layout into FOLDER and shows it.
//   ui_demo FOLDER boxes   the same with a message box "Demo box 1" before
//                          the window and "Demo box 2" once it is shown.
// Once shown it prints "window <X11 id> <left> <top>" and waits; clicking
// its close button ends it with status 0. Each box answered prints
// "answered <button>".
#include <cstdio>

#include <cstring>

#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/SdlHost.h"
#include "ui/tests/SampleFiles.h"
#include "ui/tests/SampleForm.h"

int main(int argc, char** argv) {
    const bool boxes = argc == 3 && std::strcmp(argv[2], "boxes") == 0;
    if (argc != 2 && !boxes) {
        std::fprintf(stderr, "usage: ui_demo FOLDER [boxes]\n");
        return 2;
    }
    auto box = [](const wchar_t* text, const wchar_t* caption, u32 type) {
        std::printf("answered %d\n", MessageBox(0, text, caption, type));
        std::fflush(stdout);
    };
    ui::testing::WriteSampleFolder(argv[1]);
    ui::SetLayoutFolder(argv[1]);
    try {
        Application->Initialize();
        Application->Title = L"ui_demo";
        if (boxes) box(L"Before the window: a box alone, centred on the screen.", L"Demo box 1", MB_ICONERROR);
        TSampleForm* form = nullptr;
        Application->CreateForm(form);
        form->OnShow = [form, boxes, box](TObject*) {
            PostCall(form->Handle(), [form, boxes, box] {
                std::printf("window %lu %d %d\n", X11WindowOf(form->Host()), form->Left(), form->Top());
                std::fflush(stdout);
                if (boxes) box(L"Over the window.", L"Demo box 2", MB_ICONINFORMATION);
            });
        };
        Application->Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ui_demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
