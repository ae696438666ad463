#pragma once
// TLabel: text in a font; with WordWrap it breaks at blanks to fit its
// width. AutoSize (on by default) fits the label to its text (with WordWrap
// only its height); a fixed-size label cuts its text at its edges.
//
// TLinkLabel: one line of text in which <a href="...">parts</a> are links;
// clicking a link raises OnLinkClick with its target, clicking elsewhere
// OnClick.
#include <functional>
#include <vector>

#include "ui/Controls.h"
#include "ui/Text.h"

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner);

    const UnicodeString& Caption() const { return caption_; }
    void SetCaption(const UnicodeString& caption);
    TFont* Font() { return &font_; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool on);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    // Without Transparent the label fills itself with Color first.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout layout);

    void Loaded() override;
    void Paint(TCanvas& canvas) override;

private:
    void Changed();

    UnicodeString caption_;
    TFont font_;
    bool wordWrap_ = false;
    bool autoSize_ = true;
    bool transparent_ = true;
    TColor color_ = clBtnFace;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
};

enum TSysLinkType { sltURL, sltID };
using TSysLinkEvent = std::function<void(TObject* Sender, const UnicodeString& Link, TSysLinkType LinkType)>;

class TLinkLabel : public TWinControl {
public:
    explicit TLinkLabel(TComponent* owner);

    const UnicodeString& Caption() const { return caption_; }
    void SetCaption(const UnicodeString& caption);
    TFont* Font() { return &font_; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);

    TSysLinkEvent OnLinkClick;

    // The text as shown, without the markup.
    UnicodeString Text() const;

    void Loaded() override;
    void Paint(TCanvas& canvas) override;
    void Click() override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    struct Part {
        UnicodeString Text;
        UnicodeString Link;  // empty for plain text
        bool IsLink = false;
        bool IsId = false;
        int X = 0;
        int Width = 0;
    };
    void Changed();
    std::vector<Part> Parts() const;

    UnicodeString caption_;
    TFont font_;
    bool autoSize_ = true;
    int lastUpX_ = -1;
};
