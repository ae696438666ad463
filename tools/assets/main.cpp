// Draws the pictures of the default files into a staged tree:
//   norvik_assets STAGE
// writes STAGE/Themes/Slate/*.png, STAGE/Model/<board>/*.png and the
// pictures of the window layouts under STAGE/bin/Layouts. The same
// program always draws the same pixels.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "tools/assets/Art.h"

namespace {

void DrawAll(const std::filesystem::path& folder, const std::vector<assets::Picture>& pictures) {
    for (const auto& picture : pictures) {
        const std::filesystem::path path = folder / picture.file;
        std::filesystem::create_directories(path.parent_path());
        assets::Canvas canvas(picture.width, picture.height);
        picture.draw(canvas);
        canvas.Save(path.string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: norvik_assets STAGE\n");
        return 2;
    }
    try {
        const std::filesystem::path stage = argv[1];
        DrawAll(stage / "Themes" / "Slate", assets::ThemePictures());
        for (const auto& model : assets::BoardModels()) DrawAll(stage / "Model" / model.folder, model.pictures);
        DrawAll(stage / "bin" / "Layouts", assets::LayoutPictures());
        DrawAll(stage / "bin" / "Layouts", assets::PanelLayoutPictures());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "norvik_assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
