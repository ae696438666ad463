#pragma once
// TBasePanel: the frame every region of Velarin's skinned window derives
// from (title bar, lighting panel, notice, ...). It links the three
// catalogues and fixes the panel family's five operations.
//
// An owner handles a panel in this order: construct it with itself as
// owner (the constructor loads the panel's layout, which inherits
// "Frmbasepanel", and runs InitUI, and PostInitUI where the panel says so);
// give it its parent; set Top and Left and run UpdateLayout; then set its
// callbacks. Callbacks are null until set and called only when set. To get
// rid of a panel the owner destroys it (the destructor runs ReleaseUI) and
// clears its reference. Panels live on the UI thread only.
#include <functional>
#include <vector>

#include "base/Strings.h"
#include "lighting/Config.h"
#include "lighting/Modelconf.h"
#include "lighting/Themeconf.h"
#include "ui/Forms.h"
#include "ui/Image.h"

class TBasePanel : public TFrame {
public:
    // Takes the catalogues in the order theme, model, settings (each read
    // on its first request). The layout is the derived panel's to load.
    explicit TBasePanel(TComponent* owner);
    // Frees the storage of Images only; the pictures are ReleaseUI's.
    ~TBasePanel() override;

    // ---- the family's operations, in slot order ----
    // Stores the value in Enabled (the class library's own setter, taken
    // over: the control itself stays enabled); panels that react to it say so.
    void SetEnabled(bool enabled) override = 0;
    // Builds what the panel makes at run time from the catalogues.
    virtual bool InitUI() = 0;
    // Undoes InitUI and stores what must outlive the panel.
    virtual void ReleaseUI() = 0;
    // Completes construction after InitUI (only some panels run it).
    virtual bool PostInitUI() = 0;
    // Places the children and sizes the panel; never moves the panel.
    virtual bool UpdateLayout() = 0;

    TThemeConf* ThemeConf = nullptr;
    TModelConf* ModelConf = nullptr;
    TConfig* Config = nullptr;
    bool Built = false;
    bool Initialized = false;
    // The value last given to SetEnabled. (It hides the control's own
    // Enabled(), which the class library still reads through TControl.)
    bool Enabled = true;
    // Pictures the panel makes at run time, in creation order.
    std::vector<TImage*> Images;

protected:
    // Shows the theme's picture of the item's state in `image`. A picture
    // the theme lacks leaves the image empty and is logged.
    void ShowThemePicture(TImage* image, const UnicodeString& component, int index, const UnicodeString& state);
};

// The pixels of a catalogue picture, shown without a copy (the pixmap
// keeps them while it needs them). Null or empty: none.
TPixmap PixmapOfPicture(const TArgbPicture* picture);
// Copies a catalogue picture into the image; null or empty empties it.
void AssignArgbPicture(TImage* image, const TArgbPicture* picture);
// The same into a control's picture (a button face, a thumb, ...).
void AssignArgbPicture(TPicture* target, const TArgbPicture* picture);

// Panels report to their owner through these; null until set.
using TPanelEvent = std::function<void()>;
