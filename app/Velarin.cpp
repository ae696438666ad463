// Velarin: sets the RGB lighting of the board's LED controller from a
// skinned window.
//   Velarin [/DEBUG] [/UNINSTALL]
// Exit code 1 when another instance runs (or for "/UNINSTALL") or when
// there is no display to show the window on, else 0.
#include <memory>
#include <string>
#include <vector>

#include "app/Frmfirmwareupdate.h"
#include "app/Frmmain.h"
#include "app/Programstart.h"
#include "os/Console.h"
#include "ui/Application.h"

int main(int argc, char** argv) {
    // Closed standard streams would hand their numbers to the machine's files.
    os::OpenStandardStreams();
    const std::vector<std::string> args(argv, argv + argc);
    std::unique_ptr<os::SingleInstance> instance;
    if (!CheckSingleInstance(args, instance)) return 1;
    if (!OpenDisplay()) return 1;
    try {
        ListenForLaterStarts(instance.get());
        Application->Title = kApplicationTitle;
        Application->CreateForm(MainForm);
        Application->CreateForm(FirmwareUpdateForm);
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    } catch (...) {
        Application->ShowException(Exception(L""));
    }
    return 0;
}
