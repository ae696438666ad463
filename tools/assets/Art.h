#pragma once
// The pictures the program draws: each a file name, a size and a drawing.
// Themes, board models and window layouts each list theirs.
#include <functional>
#include <string>
#include <vector>

#include "tools/assets/Canvas.h"

namespace assets {

struct Picture {
    std::string file;
    int width;
    int height;
    std::function<void(Canvas&)> draw;
};

// The theme "Slate" (Themes/Slate).
std::vector<Picture> ThemePictures();

// The board models of the maker, each drawn into its own folder under Model/.
struct ModelFolder {
    std::string folder;
    std::vector<Picture> pictures;
};
std::vector<ModelFolder> BoardModels();

// The pictures of Velarin's window layouts (bin/Layouts), each file in the
// folder of its layout.
std::vector<Picture> LayoutPictures();
// Those of the lighting and LED strip panels' layouts.
std::vector<Picture> PanelLayoutPictures();

}  // namespace assets
