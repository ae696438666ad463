/*
 * Implements a combo box that paints its own face and, on a left press, attaches a
 * TSmoothComboList to the parent form as that form's popup. The list shows only the visible items
 * but maps each row back to the item's own index. The list is made once and kept: dropping down
 * refills its rows and gives it the form as parent, and closing takes that parent away, either
 * through the form's popup close callback or directly. A click or Enter in the list calls the
 * friend method Pick, which closes the list, stores the index and raises OnItemSelectionChanged.
 */
#include "ui/SmoothComboBox.h"

#include <algorithm>

#include "ui/Forms.h"
#include "ui/Text.h"

namespace {

constexpr TColor ListBackground = RGB(0x20, 0x20, 0x20);
constexpr TColor ListBorder = RGB(0x50, 0x50, 0x50);
constexpr TColor ListHot = RGB(0x40, 0x40, 0x40);
constexpr TColor BoxFace = RGB(0x3C, 0x3C, 0x3C);
constexpr int TextIndent = 8;

// Draws a picture stretched over the whole rectangle.
void DrawStretched(cairo_t* cr, const TPicture& picture, int width, int height) {
    const TGraphic* g = picture.Graphic();
    if (!g || g->Empty()) return;
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    // The picture is scaled on each axis to fill the box; a 100 by 20 picture on a 210 by 30 box
    // is scaled by 2.1 and 1.5.
    cairo_scale(cr, double(width) / g->Width(), double(height) / g->Height());
    g->Draw(cr, 0, 0);
    cairo_restore(cr);
}

}  // namespace

// The list that drops down: a child of the form while it is open.
class TSmoothComboList : public TWinControl {
public:
    // The box is passed as the owner, and the list keeps it to reach its items, font and Pick.
    explicit TSmoothComboList(TSmoothComboBox* box) : TWinControl(box), box_(box) {}
    ~TSmoothComboList() override {
        // Clears the box's pointer only if it still names this list, so the box never keeps a
        // pointer to a destroyed list.
        if (box_->list_ == this) box_->list_ = nullptr;
    }

    // Hidden items get no row, so row 2 may stand for item 5.
    std::vector<int> Rows;  // item index of each shown row
    int Hot = -1;
    int Scroll = 0;

    int RowAt(int y) const {
        // y is checked separately because integer division turns y = -5 into row 0. With Scroll 2,
        // y = 70 gives 70 / 32 = 2, so row 4.
        int row = y / TSmoothComboBox::ItemHeight + Scroll;
        return y >= 0 && row < static_cast<int>(Rows.size()) ? row : -1;
    }
    // At least 1, so a list shorter than one row still scrolls by whole rows.
    int VisibleRows() const { return std::max(1, Height() / TSmoothComboBox::ItemHeight); }

    // Leaving the list's width clears the highlight even while y still falls on a row.
    void MouseMove(TShiftState, int x, int y) override { SetHot(x >= 0 && x < Width() ? RowAt(y) : -1); }
    void MouseLeave() override { SetHot(-1); }
    void MouseUp(TMouseButton button, TShiftState, int x, int y) override {
        int row = RowAt(y);
        if (button == mbLeft && x >= 0 && x < Width() && row >= 0) box_->Pick(Rows[static_cast<size_t>(row)]);
    }
    void MouseWheel(TShiftState, int steps) override {
        // With 10 rows and 4 visible, Scroll stays within 0..6; Scroll 5 with steps -3 gives 8,
        // clamped to 6.
        int most = std::max(0, static_cast<int>(Rows.size()) - VisibleRows());
        Scroll = std::clamp(Scroll - steps, 0, most);
        Invalidate();
    }
    void KeyDown(u16& key, TShiftState) override {
        int count = static_cast<int>(Rows.size());
        if (count == 0) return;
        // From Hot = -1 both Down and Up land on row 0.
        if (key == VK_DOWN) SetHot(std::min(Hot + 1, count - 1));
        if (key == VK_UP) SetHot(std::max(Hot - 1, 0));
        if (key == VK_RETURN && Hot >= 0) box_->Pick(Rows[static_cast<size_t>(Hot)]);
    }

    void Paint(TCanvas& canvas) override {
        canvas.BrushColor = ListBorder;
        // Fills everything with the border colour, then the inner rectangle inset by one pixel,
        // which leaves a 1-pixel frame.
        canvas.FillRect({0, 0, Width(), Height()});
        canvas.BrushColor = ListBackground;
        canvas.FillRect({1, 1, Width() - 1, Height() - 1});
        int h = TSmoothComboBox::ItemHeight;
        for (int row = Scroll; row < static_cast<int>(Rows.size()); ++row) {
            int top = (row - Scroll) * h;
            // Stops at the first row whose top is below the list.
            if (top >= Height()) break;
            if (row == Hot) {
                canvas.BrushColor = ListHot;
                canvas.FillRect({1, top, Width() - 1, top + h});
            }
            const TSmoothComboItem& item = box_->items_[static_cast<size_t>(Rows[static_cast<size_t>(row)])];
            DrawText(canvas.Context(), box_->itemFont_, item.Caption, {TextIndent, top, Width() - TextIndent, top + h},
                     false, taLeftJustify, tlCenter);
        }
    }

private:
    void SetHot(int row) {
        if (row == Hot) return;
        Hot = row;
        Invalidate();
    }

    TSmoothComboBox* box_;
};

TSmoothComboBox::TSmoothComboBox(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 210, 30);
    itemFont_.SetColor(clWhite);
    itemFont_.SetHeight(-13);
    itemFont_.OnChange = [this] { Invalidate(); };
    for (TPicture* p : {&buttonNormal_, &buttonDown_, &buttonHover_}) p->OnChange = [this] { Invalidate(); };
}

TSmoothComboBox::~TSmoothComboBox() {
    CloseUp();
    delete list_;  // now, while the list may still tell this box it goes
}

TSmoothComboItem& TSmoothComboBox::AddItem(const UnicodeString& caption, int tag) {
    items_.push_back({caption, tag, true});
    return items_.back();
}

void TSmoothComboBox::SetItemIndex(int index) {
    if (Loading()) {
        // Not checked yet. Once the layout is read, Loaded checks it.
        itemIndex_ = index;  // the items follow; checked once the layout is read
        return;
    }
    // Out-of-range indices become -1. No event is raised here.
    if (index < 0 || index >= ItemCount()) index = -1;
    if (index == itemIndex_) return;
    itemIndex_ = index;
    Invalidate();
}

// The list object outlives each drop-down, so being open means having a parent.
bool TSmoothComboBox::DroppedDown() const { return list_ && list_->Parent(); }

void TSmoothComboBox::DropDown() {
    TForm* form = ParentForm();
    if (!form || DroppedDown() || !Enabled() || Loading()) return;
    if (!list_) list_ = new TSmoothComboList(this);
    list_->Rows.clear();
    for (int i = 0; i < ItemCount(); ++i)
        if (items_[static_cast<size_t>(i)].Visible) list_->Rows.push_back(i);
    list_->Hot = -1;
    list_->Scroll = 0;
    int width = DropDownWidth > 0 ? DropDownWidth : Width();
    // With 5 visible items and no DropDownHeight, the list is 5 * 32 = 160 high.
    int height = DropDownHeight > 0 ? DropDownHeight : static_cast<int>(list_->Rows.size()) * ItemHeight;
    TPoint o = OriginInTop();
    int top = o.Y + Height();
    // Opens above only if it overflows the form below and fits above. A box at y 400, 30 high, in
    // a 500 high form: 430 + 160 > 500 and 400 - 160 >= 0, so top is 240.
    if (top + height > form->Height() && o.Y - height >= 0) top = o.Y - height;
    // At least 2 high, so the 1-pixel frame still shows when no item is visible.
    list_->SetBounds(o.X, top, width, std::max(height, 2));
    list_->SetParent(form);
    TSmoothComboList* list = list_;
    form->SetPopup(list_, [this, list] {
        // The callback may run after list_ has been cleared by the list's destructor, so it
        // detaches only the list it opened.
        if (list_ == list) list_->SetParent(nullptr);
        Invalidate();
    });
    Invalidate();
    if (itemIndex_ >= 0 && OnItemSelectionChanged) OnItemSelectionChanged(this, itemIndex_, itemIndex_);
}

void TSmoothComboBox::CloseUp() {
    if (!DroppedDown()) return;
    // If the form holds this list as its popup, closing goes through the form so its close
    // callback runs. Otherwise the list is detached directly.
    if (TForm* form = ParentForm(); form && form->Popup() == list_) {
        form->ClosePopup();
        return;
    }
    list_->SetParent(nullptr);
}

void TSmoothComboBox::Pick(int index) {
    // Raises the event even when index equals the current one.
    CloseUp();
    int previous = itemIndex_;
    itemIndex_ = index;
    Invalidate();
    if (OnItemSelectionChanged) OnItemSelectionChanged(this, previous, index);
}

void TSmoothComboBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TWinControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) return;
    pressed_ = true;
    Invalidate();
    // DropDown returns early if the list is already open, disabled or loading.
    DropDown();
}

void TSmoothComboBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TWinControl::MouseUp(button, shift, x, y);
    if (button != mbLeft) return;
    pressed_ = false;
    Invalidate();
}

void TSmoothComboBox::MouseEnter() {
    TWinControl::MouseEnter();
    hover_ = true;
    Invalidate();
}

void TSmoothComboBox::MouseLeave() {
    TWinControl::MouseLeave();
    hover_ = false;
    Invalidate();
}

void TSmoothComboBox::Loaded() {
    TWinControl::Loaded();
    // Checks the index stored while loading against the items that are now loaded.
    if (itemIndex_ < 0 || itemIndex_ >= ItemCount()) itemIndex_ = -1;
}

void TSmoothComboBox::SetEnabled(bool enabled) {
    // The open list is closed before the box is disabled.
    if (!enabled) CloseUp();
    TWinControl::SetEnabled(enabled);
}

void TSmoothComboBox::Paint(TCanvas& canvas) {
    cairo_t* cr = canvas.Context();
    // Painted into a group so the whole face can be laid down at half alpha when disabled.
    cairo_push_group(cr);
    const TPicture& face = pressed_ || DroppedDown() ? buttonDown_ : hover_ ? buttonHover_ : buttonNormal_;
    // Any missing state picture falls back to the normal one. With no normal picture, a plain face
    // with an arrow is drawn.
    const TPicture& shown = face.Empty() ? buttonNormal_ : face;
    if (shown.Empty()) {
        canvas.BrushColor = BoxFace;
        canvas.FillRect({0, 0, Width(), Height()});
        SetSourceColor(cr, itemFont_.Color());
        // On a 210 wide box, the arrow's corners are (191, cy-3), (201, cy-3) and (196, cy+3).
        double cx = Width() - 14, cy = Height() / 2.0;
        cairo_move_to(cr, cx - 5, cy - 3);
        cairo_line_to(cr, cx + 5, cy - 3);
        cairo_line_to(cr, cx, cy + 3);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else {
        DrawStretched(cr, shown, Width(), Height());
    }
    if (itemIndex_ >= 0)
        DrawText(cr, itemFont_, items_[static_cast<size_t>(itemIndex_)].Caption,
                 {TextIndent, 0, Width() - TextIndent, Height()}, false, taLeftJustify, tlCenter);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, Enabled() ? 1.0 : 0.5);
}
