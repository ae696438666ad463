#pragma once
// TSmoothComboBox: a list of items (caption, tag, visibility) that drops
// down under the box.
//
// Items keep their index whether shown or hidden: a hidden item only
// leaves the dropped-down list. OnItemSelectionChanged(previous, index)
// is raised when the user picks an item (also the one already selected),
// and once with the current index (previous = index) each time the list
// drops down, when an item is selected. Setting ItemIndex from code raises
// nothing. The box shows its button picture for the state: pressed while
// pressed or dropped down, hover under the mouse, normal otherwise.
#include <functional>
#include <vector>

#include "ui/Controls.h"

struct TSmoothComboItem {
    UnicodeString Caption;
    int Tag = 0;
    bool Visible = true;
};

using TItemSelectionChangedEvent = std::function<void(TObject* Sender, int PreviousIndex, int Index)>;

class TSmoothComboList;

class TSmoothComboBox : public TWinControl {
public:
    static constexpr int ItemHeight = 32;

    explicit TSmoothComboBox(TComponent* owner);
    ~TSmoothComboBox() override;

    // Change items freely; call Invalidate after changing the selected one.
    std::vector<TSmoothComboItem>& Items() { return items_; }
    const std::vector<TSmoothComboItem>& Items() const { return items_; }
    TSmoothComboItem& AddItem(const UnicodeString& caption, int tag = 0);
    int ItemCount() const { return static_cast<int>(items_.size()); }

    // -1: none. An index outside the items selects none.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);

    // The dropped-down list's size; 0 takes the box's width, or the height
    // of the shown items.
    int DropDownWidth = 0;
    int DropDownHeight = 0;

    TFont* ItemFont() { return &itemFont_; }
    TPicture* ButtonNormal() { return &buttonNormal_; }
    TPicture* ButtonDown() { return &buttonDown_; }
    TPicture* ButtonHover() { return &buttonHover_; }

    TItemSelectionChangedEvent OnItemSelectionChanged;

    bool DroppedDown() const;
    void DropDown();
    void CloseUp();

    bool CanFocus() const override { return true; }
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void Loaded() override;
    void SetEnabled(bool enabled) override;
    void Paint(TCanvas& canvas) override;

private:
    friend class TSmoothComboList;
    void Pick(int index);

    std::vector<TSmoothComboItem> items_;
    int itemIndex_ = -1;
    TFont itemFont_;
    TPicture buttonNormal_;
    TPicture buttonDown_;
    TPicture buttonHover_;
    TSmoothComboList* list_ = nullptr;
    bool pressed_ = false;
    bool hover_ = false;
};
