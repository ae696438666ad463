// ui_demo: the sample window on the display, for the display test.
//   ui_demo FOLDER   draws the sample layout into FOLDER and shows it.
// Once shown it prints "window <X11 id> <left> <top>" and waits; clicking
// its close button ends it with status 0.
#include <cstdio>

#include "ui/Application.h"
#include "ui/SdlHost.h"
#include "ui/tests/SampleFiles.h"
#include "ui/tests/SampleForm.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_demo FOLDER\n");
        return 2;
    }
    ui::testing::WriteSampleFolder(argv[1]);
    ui::SetLayoutFolder(argv[1]);
    try {
        Application->Initialize();
        Application->Title = L"ui_demo";
        TSampleForm* form = nullptr;
        Application->CreateForm(form);
        form->OnShow = [form](TObject*) {
            PostCall(form->Handle(), [form] {
                std::printf("window %lu %d %d\n", X11WindowOf(form->Host()), form->Left(), form->Top());
                std::fflush(stdout);
            });
        };
        Application->Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ui_demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
