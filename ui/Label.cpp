/*
 * Implements a plain text label and a link label whose caption holds anchor tags. Both recompute
 * their size and repaint through Changed, which does nothing while loading; Loaded then calls it
 * once. TLinkLabel parses its caption into parts with x positions each time it paints, measures or
 * handles a click. A click picks the link from the x of the last mouse-up.
 */
#include "ui/Label.h"

#include <cmath>

#include "os/Utf8.h"

// ---- TLabel ----

TLabel::TLabel(TComponent* owner) : TControl(owner) {
    SetBounds(0, 0, 65, 17);
    // Font changes go through Changed, so AutoSize follows them.
    font_.OnChange = [this] { Changed(); };
}

// With word wrap, the width is kept and only the height is measured at that width. Without it,
// both come from the unwrapped text.
void TLabel::Changed() {
    if (Loading()) return;
    if (autoSize_) {
        TPoint size = MeasureText(font_, caption_, wordWrap_ ? Width() : 0);
        SetBounds(Left(), Top(), wordWrap_ ? Width() : size.X, size.Y);
    }
    Invalidate();
}

void TLabel::SetCaption(const UnicodeString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    Changed();
}

void TLabel::SetWordWrap(bool on) {
    wordWrap_ = on;
    Changed();
}

void TLabel::SetAutoSize(bool on) {
    autoSize_ = on;
    Changed();
}

// These properties do not affect the size, so they only repaint.
void TLabel::SetTransparent(bool on) {
    transparent_ = on;
    Invalidate();
}

void TLabel::SetColor(TColor color) {
    color_ = color;
    Invalidate();
}

void TLabel::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    Invalidate();
}

void TLabel::SetLayout(TTextLayout layout) {
    layout_ = layout;
    Invalidate();
}

void TLabel::Loaded() {
    TControl::Loaded();
    Changed();
}

void TLabel::Paint(TCanvas& canvas) {
    if (!transparent_) {
        canvas.BrushColor = color_;
        canvas.FillRect({0, 0, Width(), Height()});
    }
    // A copy is used so that dimming to gray neither changes the label's font nor runs its
    // OnChange.
    TFont font;
    font.Assign(font_);
    if (!Enabled()) font.SetColor(clGray);
    DrawText(canvas.Context(), font, caption_, {0, 0, Width(), Height()}, wordWrap_, alignment_, layout_);
}

// ---- TLinkLabel ----

TLinkLabel::TLinkLabel(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 53, 17);
    font_.OnChange = [this] { Changed(); };
}

namespace {

// The value of `name="..."` inside an opening tag, or empty.
UnicodeString Attribute(const UnicodeString& tag, const UnicodeString& name) {
    // For the tag <a href="u" and the name href, start is just past the opening quote and end is
    // the next quote, giving u. A missing closing quote gives empty.
    size_t at = tag.find(name + L"=\"");
    if (at == UnicodeString::npos) return {};
    size_t start = at + name.size() + 2;
    size_t end = tag.find(L'"', start);
    return end == UnicodeString::npos ? UnicodeString() : tag.substr(start, end - start);
}

}  // namespace

// For "Go <a href="u">here</a>!" the parts are "Go ", the link "here" to u, and "!". An opening
// tag with no '>' or no closing tag stops parsing, and the rest becomes plain text.
std::vector<TLinkLabel::Part> TLinkLabel::Parts() const {
    std::vector<Part> parts;
    size_t pos = 0;
    while (pos < caption_.size()) {
        size_t open = caption_.find(L"<a", pos);
        if (open == UnicodeString::npos) break;
        size_t tagEnd = caption_.find(L'>', open);
        size_t close = tagEnd == UnicodeString::npos ? tagEnd : caption_.find(L"</a>", tagEnd);
        if (close == UnicodeString::npos) break;
        if (open > pos) parts.push_back(Part{caption_.substr(pos, open - pos), {}});
        UnicodeString tag = caption_.substr(open, tagEnd - open);
        Part link{caption_.substr(tagEnd + 1, close - tagEnd - 1), {}};
        link.IsLink = true;
        link.Link = Attribute(tag, L"href");
        if (link.Link.empty()) {
            link.Link = Attribute(tag, L"id");
            link.IsId = !link.Link.empty();
        }
        // With neither attribute, the link's own text is its target.
        if (link.Link.empty()) link.Link = link.Text;
        parts.push_back(link);
        // Adding 4 skips the "</a>" tag.
        pos = close + 4;
    }
    if (pos < caption_.size()) parts.push_back(Part{caption_.substr(pos), {}});
    // Parts are laid out on one unwrapped line from x = 0.
    int x = 0;
    for (Part& p : parts) {
        p.X = x;
        p.Width = MeasureText(font_, p.Text, 0).X;
        x += p.Width;
    }
    return parts;
}

UnicodeString TLinkLabel::Text() const {
    UnicodeString text;
    for (const Part& p : Parts()) text += p.Text;
    return text;
}

// The size comes from Text(), which leaves the tags out.
void TLinkLabel::Changed() {
    if (Loading()) return;
    if (autoSize_) {
        TPoint size = MeasureText(font_, Text(), 0);
        SetBounds(Left(), Top(), size.X, size.Y);
    }
    Invalidate();
}

void TLinkLabel::SetCaption(const UnicodeString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    Changed();
}

void TLinkLabel::SetAutoSize(bool on) {
    autoSize_ = on;
    Changed();
}

void TLinkLabel::Loaded() {
    TWinControl::Loaded();
    Changed();
}

void TLinkLabel::Paint(TCanvas& canvas) {
    for (const Part& p : Parts()) {
        TFont font;
        font.Assign(font_);
        if (p.IsLink) font.SetStyle(font.Style() | fsUnderline);
        // Each part is drawn from its x to the right edge of the control. Link parts are
        // underlined.
        DrawText(canvas.Context(), font, p.Text, {p.X, 0, Width(), Height()}, false, taLeftJustify, tlTop);
    }
}

void TLinkLabel::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // Click receives no coordinates, so it hit-tests against this stored x.
    lastUpX_ = x;
    TWinControl::MouseUp(button, shift, x, y);
}

// Only the first link under the stored x runs OnLinkClick, and the plain Click is then skipped.
void TLinkLabel::Click() {
    for (const Part& p : Parts()) {
        if (p.IsLink && lastUpX_ >= p.X && lastUpX_ < p.X + p.Width) {
            if (OnLinkClick) OnLinkClick(this, p.Link, p.IsId ? sltID : sltURL);
            return;
        }
    }
    TWinControl::Click();
}
