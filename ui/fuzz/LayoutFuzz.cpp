// libFuzzer target: any text as a window layout, read into a form that is
// then composed off-screen. Nothing may crash, hang or overrun; a refusal
// is an EReadError. Text that does not start with '<' is taken as the
// inside of a form's element, so that components are reached sooner.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/Application.h"
#include "ui/Forms.h"
#include "ui/Layout.h"

namespace {

struct Handlers {
    void Notify(TObject*) {}
    void Mouse(TObject*, TMouseButton, TShiftState, int, int) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Handlers handlers;
    TLayoutBindings bindings;
    bindings.Handler("Notify", &handlers, &Handlers::Notify).Handler("Mouse", &handlers, &Handlers::Mouse);
    auto* form = new TForm(nullptr);
    try {
        std::string text(reinterpret_cast<const char*>(data), size);
        if (text.empty() || text[0] != '<') text = "<TForm>" + text + "</TForm>";
        ui::LoadLayoutText(form, text, "/nonexistent", bindings);
        form->Frame();
    } catch (const EReadError&) {
    }
    delete form;
    Application->ProcessMessages();
    return 0;
}
