// The settings, theme and model readers under hostile files. The first byte
// names the file the rest of the input becomes; the other files are fixed
// and valid, beside one valid picture ("a.png") in every picture folder:
//   S  Conf/Velarin.xml, read and then written back
//   T  Themes/Slate/Theme_v1.xml (the board is a v1 platform)
//   L  Model/ModelConf.xml
//   M  Model/BrackenVelo/Model.xml
// Anything else is read as the settings file.
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Debugconsole.h"
#include "lighting/Config.h"
#include "lighting/Modelconf.h"
#include "lighting/Themeconf.h"
#include "os/Module.h"

namespace {

// The application base folder the readers see is folder/app, and its bin/Velarin is set as the
// module file name so that the readers look for their files under it.
std::filesystem::path base;
std::filesystem::path folder;  // everything of the run, removed at its end

// Parent folders are made first, so any path under base can be written on the first input.
void Write(const std::filesystem::path& path, const void* data, size_t size) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(static_cast<const char*>(data), size);
}

void Write(const std::filesystem::path& path, const std::string& text) { Write(path, text.data(), text.size()); }

void WritePicture(const std::filesystem::path& path) {
    // A 2 by 2 RGBA picture, four bytes per pixel, written as PNG through the simplified libpng
    // API; a row stride of 0 lets libpng take the rows as packed.
    const unsigned char rgba[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    std::filesystem::create_directories(path.parent_path());
    png_image_write_to_file(&image, path.c_str(), 0, rgba, 0, nullptr);
}

// Runs before every input, so a broken file from one input never carries into the next; only the
// file that the first byte names is then overwritten.
void WriteValidFiles() {
    Write(base / "Conf/Velarin.xml", "<Root><VEXA><Channel Index=\"0\" Mode=\"0x11\"/></VEXA></Root>");
    Write(base / "Themes/ThemeConf.xml", "<Themes Name=\"Slate\"/>");
    // The v1 variant is used because the board is a v1 platform; it has one component A with one
    // item whose Normal picture is the a.png written at start.
    Write(base / "Themes/Slate/Theme_v1.xml", "<Theme><Component Name=\"A\"><Item Normal=\"a.png\"/></Component></Theme>");
    Write(base / "Model/ModelConf.xml", "<Model><Item Name=\"BRACKEN VELO\" Folder=\"BrackenVelo\"/></Model>");
    Write(base / "Model/BrackenVelo/Model.xml", "<Root><Component Name=\"A\"><Item Normal=\"a.png\"/></Component></Root>");
}

void ExerciseSettings() {
    TConfig::ResetForTesting();
    TConfig* config = TConfig::Instance();
    // Channel 255 is the record of a Channel element without Index; a record with mode 0 is given
    // the static mode so that the save writes it.
    for (const u8 channel : {0, 1, 2, 3, 255}) {
        _KVR_LED_PROPERTY* p = config->GetLedProperty(channel);
        if (p->Mode == 0) p->Mode = LED_MODE_STATIC;
        config->SaveLedProperty(channel);
    }
    // Strip settings exist only when the file has their element, but the save runs either way.
    if (_ZENTRAFIX_CONF* strip = config->GetZentrafixConf()) strip->Modes[1].Speed = 3;
    config->SaveZentrafixConf();
}

void ExerciseTheme() {
    TThemeConf::ResetForTesting();
    TThemeConf* theme = TThemeConf::Instance();
    // Asks for every item's Normal picture, which checks its file against the theme folder.
    for (const auto& [name, items] : theme->Components)
        for (size_t i = 0; i < items.size(); ++i) theme->GetPicture(name, static_cast<int>(i), L"Normal");
}

void ExerciseModel() {
    TModelConf::ResetForTesting();
    TModelConf* model = TModelConf::Instance();
    // The range starts at -1 so that a negative channel is tried too.
    for (int channel = -1; channel < 5; ++channel) {
        model->FindItemByChannel(channel);
        model->GetChannelName(channel);
    }
    for (const auto& [name, items] : model->Components)
        for (size_t i = 0; i < items.size(); ++i) model->GetPicture(name, static_cast<int>(i), L"LightNormal");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The run's files go in a fresh folder under NORVIK_TEST_TMP, or under /tmp when that is unset
    // or empty; the run aborts if mkdtemp cannot make the folder.
    const char* tmp = std::getenv("NORVIK_TEST_TMP");
    std::filesystem::create_directories(tmp && *tmp ? tmp : "/tmp");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/norvik-xml-fuzz-XXXXXX";
    if (!::mkdtemp(dir.data())) std::abort();
    folder = dir;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    ::setenv("NORVIK_SYSROOT", (folder / "sysroot").c_str(), 1);
    base = folder / "app";
    os::SetModuleFileNameForTesting((base / "bin/Velarin").string());
    TDebugConsole::Instance(false);
    // Every folder a file name may be resolved against gets the same picture, written once for the
    // whole run.
    for (const char* folder : {"Themes/Slate", "Themes", "Model/BrackenVelo", "Model", "Conf"})
        WritePicture(base / folder / "a.png");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteValidFiles();
    // An empty input is taken as an empty settings file.
    const char kind = size > 0 ? static_cast<char>(data[0]) : 'S';
    const uint8_t* text = size > 0 ? data + 1 : data;
    const size_t length = size > 0 ? size - 1 : 0;
    switch (kind) {
        case 'T':
            Write(base / "Themes/Slate/Theme_v1.xml", text, length);
            ExerciseTheme();
            break;
        case 'L':
            Write(base / "Model/ModelConf.xml", text, length);
            ExerciseModel();
            break;
        case 'M':
            Write(base / "Model/BrackenVelo/Model.xml", text, length);
            ExerciseModel();
            break;
        default:
            Write(base / "Conf/Velarin.xml", text, length);
            ExerciseSettings();
            break;
    }
    return 0;
}
