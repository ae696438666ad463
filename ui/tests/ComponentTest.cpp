// Ownership and parenthood: who destroys whom, and in which order.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "os/Utf8.h"
#include "ui/Image.h"
#include "ui/Panel.h"
#include "ui/testing/UiTesting.h"

namespace {

// Noted destructors append to this log, and SetUp clears it before each test.
std::vector<std::string> destroyed;

template <class Base>
class Noted : public Base {
public:
    Noted(TComponent* owner, const char* name) : Base(owner) { this->Name = os::WideFromUtf8(name); }
    // This body runs before the base destructor frees what the component owns. That is why "owner"
    // is logged before c, b and a, and "b" before "b1".
    ~Noted() override { destroyed.push_back(os::Utf8FromWide(this->Name)); }
};

class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override { destroyed.clear(); }
    ui::testing::OffscreenSession session;
};

TEST_F(ComponentTest, OwnerDestroysWhatItOwnsLastCreatedFirst) {
    auto* owner = new Noted<TComponent>(nullptr, "owner");
    new Noted<TComponent>(owner, "a");
    auto* b = new Noted<TComponent>(owner, "b");
    new Noted<TComponent>(b, "b1");
    new Noted<TComponent>(owner, "c");
    EXPECT_EQ(owner->FindComponent(L"B"), b) << "names match without regard to case";
    EXPECT_EQ(owner->FindComponent(L"b1"), nullptr) << "only directly owned components";
    delete owner;
    // Owned components go in reverse order of creation: c, then b with its own b1, then a.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"owner", "c", "b", "b1", "a"}));
}

TEST_F(ComponentTest, AComponentLeavesItsOwnerAndParentWhenDestroyed) {
    TForm form(nullptr);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    auto* image = new TImage(&form);
    image->SetParent(panel);
    // Both controls are owned by the form, even though the image's parent is the panel.
    EXPECT_EQ(form.ComponentCount(), 2);
    delete image;
    EXPECT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(panel->ControlCount(), 0);
}

TEST_F(ComponentTest, AParentDestroysItsChildrenWhoeverOwnsThem) {
    TForm form(nullptr);
    auto* panel = new Noted<TPanel>(&form, "panel");
    panel->SetParent(&form);
    auto* foreign = new Noted<TImage>(nullptr, "image");  // owned by nobody
    foreign->SetParent(panel);
    auto* owned = new Noted<TImage>(&form, "owned");
    owned->SetParent(panel);
    delete panel;
    // The panel's children go in reverse order of parenting, whatever their owner. Once "owned" is
    // gone it is no longer in the form's list, so the count drops to 0.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"panel", "owned", "image"}));
    EXPECT_EQ(form.ComponentCount(), 0);
}

}  // namespace
