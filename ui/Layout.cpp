/*
 * Builds a component tree from XML layout text. The text is first checked for depth, then padded
 * and parsed with TinyXML, and its root element must match the root component; any Inherits base
 * is read into the same root before anything else. Each element either creates a component through
 * Create or reuses one found by Name, and SetProperty routes each attribute to a per-class setter
 * that parses the value through Prop. A Context carries the bindings, the folder, the message
 * source, the inheritance depth and the list of created components through the recursion. Load
 * then calls Loaded, binds the named fields and invalidates the root, and any failure throws
 * EReadError prefixed with the source.
 */
#include "ui/Layout.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <mutex>
#include <typeinfo>

#include "common/Apppath.h"
#include "common/Debugconsole.h"
#include "os/Files.h"
#include "os/Utf8.h"
#include "ui/ApplicationEvents.h"
#include "ui/Forms.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/Panel.h"
#include "ui/SmoothComboBox.h"
#include "ui/SmoothLabel.h"
#include "ui/SmoothTrackBar.h"
#include "ui/Timer.h"

namespace ui {
namespace {

// Deeper nesting than this is refused before the XML parser (which
// recurses) sees it; base layouts are followed this far.
constexpr int MaxNesting = 64;
// Counts Inherits steps in the current chain. ReadText fails when a ninth nested base would be
// read, because the counter starts at 0 and fails above 8.
constexpr int MaxInheritance = 8;
// This is 4 MiB, passed as the size limit to os::ReadWholeFile. When that read fails, ReadFile
// throws "Cannot read the layout".
constexpr size_t MaxLayoutBytes = 4u << 20;
// TinyXML steps over a UTF-8 sequence by the length its lead byte announces,
// also over the closing NUL of a text that ends inside one; so the text goes
// to it with more NULs behind it than a sequence is long.
constexpr size_t TinyXmlPadding = 8;

// Guards folderSetting for LayoutFolder and SetLayoutFolder. An empty setting means the default
// folder.
std::mutex folderLock;
std::string folderSetting;

// State shared through one load. Bindings and Created are references, so every nested ReadText and
// ReadFile adds to the same list. ReadFile swaps Source while a base file is read so that messages
// name that file. Inheritance counts the bases currently being followed.
struct Context {
    const TLayoutBindings& Bindings;
    std::string Folder;
    std::string Source;  // the file (or "layout text") for messages
    std::vector<TComponent*>& Created;
    int Inheritance;
};

// Every error message is prefixed by the source being read, for example "<folder>/Main.xml: no
// root element".
[[noreturn]] void Fail(const Context& ctx, const std::string& what) {
    throw EReadError(os::WideFromUtf8(ctx.Source + ": " + what));
}

// Compares ASCII letters without regard to case, and the lengths must match first. So "TRUE"
// equals "true" but "truex" does not.
bool SameText(const std::string& a, const char* b) {
    size_t n = std::char_traits<char>::length(b);
    return a.size() == n && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A number: decimal with an optional sign, or hexadecimal after "$" or "0x".
bool ParseNumber(const std::string& text, long long& value) {
    // Worked example: for "-$1F" the sign is removed and remembered, "$" selects base 16, and "1F"
    // gives 31, so value becomes -31. A bare "0x" is read as decimal and fails on 'x'. More than
    // 16 digits, or a running value above 0xFFFFFFFF, returns false, and value is written only on
    // success.
    std::string s = text;
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.erase(0, 1);
    }
    int base = 10;
    if (!s.empty() && s[0] == '$') {
        base = 16;
        s.erase(0, 1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.erase(0, 2);
    }
    if (s.empty() || s.size() > 16) return false;
    long long v = 0;
    for (char ch : s) {
        // A hexadecimal letter is accepted only in base 16. Any other character gives -1, which
        // ends the parse with false.
        int digit = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
                    : base == 16 && std::isxdigit(static_cast<unsigned char>(ch))
                        ? std::tolower(static_cast<unsigned char>(ch)) - 'a' + 10
                        : -1;
        if (digit < 0) return false;
        v = v * base + digit;
        // The value is checked after each digit, so it never grows past 0xFFFFFFFF*16+15 and
        // cannot overflow long long.
        if (v > 0xFFFFFFFFLL) return false;
    }
    value = negative ? -v : v;
    return true;
}

// One attribute being set, with the parsers of its value.
struct Prop {
    // Name and Value refer to strings owned by the caller's loop, so a Prop must not outlive that
    // iteration.
    const std::string& Name;
    const std::string& Value;
    const Context& Ctx;
    std::string Where;  // "TImage \"imgApply\""

    [[noreturn]] void Bad(const std::string& why) const {
        Fail(Ctx, Where + ": " + Name + "=\"" + Value + "\": " + why);
    }
    // Numbers out of range are clamped, not refused: Extent gives 32767 for "40000" and 0 for
    // "-5". Only text that ParseNumber rejects is an error.
    int Int(long long lo = INT_MIN, long long hi = INT_MAX) const {
        long long v = 0;
        if (!ParseNumber(Value, v)) Bad("not a number");
        return static_cast<int>(std::clamp(v, lo, hi));
    }
    int Coordinate() const { return Int(-32768, 32767); }
    int Extent() const { return Int(0, 32767); }
    // Accepts true or false in any case, and also 1 or 0. Bad throws, so nothing is returned after
    // it.
    bool Bool() const {
        if (SameText(Value, "true") || Value == "1") return true;
        if (SameText(Value, "false") || Value == "0") return false;
        Bad("not true or false");
    }
    UnicodeString Text() const { return os::WideFromUtf8(Value); }
    // Colour names are matched first, without regard to case. Otherwise the value must be a number
    // from 0 to 0xFFFFFF: "$0000FF" gives 255, while "$01000000" or "-1" is refused.
    TColor Color() const {
        static const std::pair<const char*, TColor> names[] = {
            {"clBlack", clBlack},   {"clMaroon", clMaroon}, {"clGreen", clGreen},     {"clOlive", clOlive},
            {"clNavy", clNavy},     {"clPurple", clPurple}, {"clTeal", clTeal},       {"clGray", clGray},
            {"clSilver", clSilver}, {"clRed", clRed},       {"clLime", clLime},       {"clYellow", clYellow},
            {"clBlue", clBlue},     {"clFuchsia", clFuchsia}, {"clAqua", clAqua},     {"clWhite", clWhite},
            {"clBtnFace", clBtnFace}};
        for (const auto& [name, color] : names)
            if (SameText(Value, name)) return color;
        long long v = 0;
        if (!ParseNumber(Value, v) || v < 0 || v > 0xFFFFFF) Bad("not a colour");
        return static_cast<TColor>(v);
    }
    // Names are compared without regard to case, in list order, and the first match wins.
    template <class E>
    E Enum(std::initializer_list<std::pair<const char*, E>> values) const {
        for (const auto& [name, value] : values)
            if (SameText(Value, name)) return value;
        Bad("not a known value");
    }
    // The bound handler must be stored as exactly Event, because std::any_cast does no conversion.
    // A handler whose arguments differ fails with the second message even though its name is
    // bound.
    template <class Event>
    Event Handler() const {
        const std::any* handler = Ctx.Bindings.FindHandler(Value);
        if (!handler) Bad("no handler of that name");
        const Event* event = std::any_cast<Event>(handler);
        if (!event) Bad("the handler does not take this event's arguments");
        return *event;
    }
    // Words are separated by blanks, commas and brackets, so "[fsBold, fsItalic]" and "fsBold
    // fsItalic" both give bold plus italic. Empty words are skipped, and an empty value gives no
    // style.
    TFontStyles Styles() const {
        TFontStyles styles = 0;
        std::string word;
        auto take = [&] {
            if (word.empty()) return;
            if (SameText(word, "fsBold")) styles |= fsBold;
            else if (SameText(word, "fsItalic")) styles |= fsItalic;
            else if (SameText(word, "fsUnderline")) styles |= fsUnderline;
            else if (SameText(word, "fsStrikeOut")) styles |= fsStrikeOut;
            else Bad("not a font style");
            word.clear();
        };
        for (char ch : Value) {
            if (ch == ' ' || ch == ',' || ch == '[' || ch == ']') take();
            else word += ch;
        }
        take();
        return styles;
    }
    // Loads the picture file named by the value; a file that cannot be
    // used is logged and leaves the picture empty.
    void Picture(TPicture* picture) const {
        // The picture is cleared first, so a refused or unreadable file leaves it empty rather
        // than keeping an earlier image.
        picture->Clear();
        if (Value.empty()) return;
        // A path is refused if it has a leading slash, any backslash, or any character below 0x20.
        bool unsafe = Value[0] == '/' || Value.find('\\') != std::string::npos ||
                      std::any_of(Value.begin(), Value.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; });
        // Walks the slash-separated segments. "a/../b.png" is refused at its second segment, while
        // "a..b.png" passes, since only a whole ".." segment counts. A trailing slash yields an
        // empty last segment, and the loop ends when no further slash is found.
        for (size_t start = 0; !unsafe && start <= Value.size();) {
            size_t end = Value.find('/', start);
            if (Value.substr(start, end == std::string::npos ? std::string::npos : end - start) == "..") unsafe = true;
            if (end == std::string::npos) break;
            start = end + 1;
        }
        if (unsafe) {
            Log("refused picture path");
            return;
        }
        try {
            // The path is relative to Ctx.Folder. Load errors are logged rather than thrown, so
            // one bad picture does not stop the layout.
            picture->LoadFromFile(os::WideFromUtf8(Ctx.Folder + "/" + Value));
        } catch (const Exception& e) {
            Log(e.what());
        }
    }
    void Log(const std::string& why) const {
        std::string line = Ctx.Source + ": " + Where + ": " + Name + "=\"" + Value + "\": " + why;
        TDebugConsole::Instance(false)->WriteStatusA("Layout", line.c_str(), 12);
    }
};

// ---- properties, by class (each returns false for a name it does not know) ----

bool SetFont(TFont& font, const std::string& name, const Prop& p) {
    // The name comes separately from p.Name, so a prefixed attribute such as "Font.Height" arrives
    // here as "Height". Error messages still show the full attribute.
    if (name == "Name") font.SetName(p.Text());
    else if (name == "Height") font.SetHeight(p.Int(-1000, 1000));
    else if (name == "Size") font.SetSize(p.Int(-1000, 1000));
    else if (name == "Color") font.SetColor(p.Color());
    else if (name == "Style") font.SetStyle(p.Styles());
    else return false;
    return true;
}

// Only names beginning with the prefix are tried: "Font.Size" becomes "Size", while "FontSize"
// returns false and the caller falls through to its base setter.
bool SetPrefixedFont(TFont& font, const char* prefix, const Prop& p) {
    std::string pre = prefix;
    return p.Name.compare(0, pre.size(), pre) == 0 && SetFont(font, p.Name.substr(pre.size()), p);
}

// The base of all control setters. Positions are clamped to -32768..32767 and sizes to 0..32767,
// and a false result lets SetProperty report the unknown name.
bool SetControl(TControl& c, const Prop& p) {
    const std::string& n = p.Name;
    if (n == "Left") c.SetLeft(p.Coordinate());
    else if (n == "Top") c.SetTop(p.Coordinate());
    else if (n == "Width") c.SetWidth(p.Extent());
    else if (n == "Height") c.SetHeight(p.Extent());
    else if (n == "ClientWidth") c.SetClientWidth(p.Extent());
    else if (n == "ClientHeight") c.SetClientHeight(p.Extent());
    else if (n == "Visible") c.SetVisible(p.Bool());
    else if (n == "Enabled") c.SetEnabled(p.Bool());
    else if (n == "OnClick") c.OnClick = p.Handler<TNotifyEvent>();
    else if (n == "OnMouseDown") c.OnMouseDown = p.Handler<TMouseEvent>();
    else if (n == "OnMouseMove") c.OnMouseMove = p.Handler<TMouseMoveEvent>();
    else if (n == "OnMouseUp") c.OnMouseUp = p.Handler<TMouseEvent>();
    else if (n == "OnMouseEnter") c.OnMouseEnter = p.Handler<TNotifyEvent>();
    else if (n == "OnMouseLeave") c.OnMouseLeave = p.Handler<TNotifyEvent>();
    else return false;
    return true;
}

// Names not handled here go on to SetControl, so a TWinControl accepts both sets.
bool SetWinControl(TWinControl& c, const Prop& p) {
    const std::string& n = p.Name;
    if (n == "Color") c.SetColor(p.Color());
    else if (n == "ParentColor") c.SetParentColor(p.Bool());
    else if (n == "ParentBackground") c.SetParentBackground(p.Bool());
    else if (n == "DoubleBuffered") c.DoubleBuffered = p.Bool();
    else if (n == "ParentDoubleBuffered") c.ParentDoubleBuffered = p.Bool();
    else if (n == "TabOrder") c.TabOrder = p.Int(0, 100000);
    else return SetControl(c, p);
    return true;
}

// Form properties come first; all other names reach the TWinControl setter and then the TControl
// setter through the fallbacks.
bool SetForm(TForm& f, const Prop& p) {
    const std::string& n = p.Name;
    if (n == "Caption") f.SetCaption(p.Text());
    else if (n == "BorderStyle")
        f.SetBorderStyle(p.Enum<TFormBorderStyle>({{"bsNone", bsNone}, {"bsSingle", bsSingle}, {"bsSizeable", bsSizeable},
                                                   {"bsDialog", bsDialog}, {"bsToolWindow", bsToolWindow},
                                                   {"bsSizeToolWin", bsSizeToolWin}}));
    else if (n == "Position")
        f.SetPosition(p.Enum<TPosition>({{"poDesigned", poDesigned}, {"poDefault", poDefault},
                                         {"poScreenCenter", poScreenCenter}, {"poDesktopCenter", poDesktopCenter},
                                         {"poMainFormCenter", poMainFormCenter},
                                         {"poOwnerFormCenter", poOwnerFormCenter}}));
    else if (n == "TransparentColor") f.SetTransparentColor(p.Bool());
    else if (n == "TransparentColorValue") f.SetTransparentColorValue(p.Color());
    else if (n == "OnCreate") f.OnCreate = p.Handler<TNotifyEvent>();
    else if (n == "OnShow") f.OnShow = p.Handler<TNotifyEvent>();
    else if (n == "OnHide") f.OnHide = p.Handler<TNotifyEvent>();
    else if (n == "OnCloseQuery") f.OnCloseQuery = p.Handler<TCloseQueryEvent>();
    else if (n == "OnClose") f.OnClose = p.Handler<TCloseEvent>();
    else return SetWinControl(f, p);
    return true;
}

bool SetPanel(TPanel& panel, const Prop& p) {
    if (p.Name == "BevelOuter")
        panel.SetBevelOuter(
            p.Enum<TBevelCut>({{"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}, {"bvSpace", bvSpace}}));
    else return SetWinControl(panel, p);
    return true;
}

bool SetImage(TImage& image, const Prop& p) {
    if (p.Name == "Picture") p.Picture(image.Picture());
    else if (p.Name == "AutoSize") image.SetAutoSize(p.Bool());
    else if (p.Name == "Transparent") image.SetTransparent(p.Bool());
    else return SetControl(image, p);
    return true;
}

TAlignment Alignment(const Prop& p) {
    return p.Enum<TAlignment>({{"taLeftJustify", taLeftJustify}, {"taRightJustify", taRightJustify}, {"taCenter", taCenter}});
}

// The label's own names are tried before the "Font." prefix, so "Color" sets the label's fill
// while "Font.Color" sets the text colour.
bool SetLabel(TLabel& label, const Prop& p) {
    const std::string& n = p.Name;
    if (n == "Caption") label.SetCaption(p.Text());
    else if (n == "WordWrap") label.SetWordWrap(p.Bool());
    else if (n == "AutoSize") label.SetAutoSize(p.Bool());
    else if (n == "Transparent") label.SetTransparent(p.Bool());
    else if (n == "Color") label.SetColor(p.Color());
    else if (n == "Alignment") label.SetAlignment(Alignment(p));
    else if (n == "Layout") label.SetLayout(p.Enum<TTextLayout>({{"tlTop", tlTop}, {"tlCenter", tlCenter}, {"tlBottom", tlBottom}}));
    else if (SetPrefixedFont(*label.Font(), "Font.", p)) return true;
    else return SetControl(label, p);
    return true;
}

bool SetLinkLabel(TLinkLabel& label, const Prop& p) {
    if (p.Name == "Caption") label.SetCaption(p.Text());
    else if (p.Name == "AutoSize") label.SetAutoSize(p.Bool());
    else if (p.Name == "OnLinkClick") label.OnLinkClick = p.Handler<TSysLinkEvent>();
    else if (SetPrefixedFont(*label.Font(), "Font.", p)) return true;
    else return SetWinControl(label, p);
    return true;
}

// ReadChildren sets all attributes before ReadItems adds this element's <Item> children. So
// ItemIndex is applied before any of those items exist.
bool SetComboBox(TSmoothComboBox& box, const Prop& p) {
    const std::string& n = p.Name;
    if (n == "DropDownWidth") box.DropDownWidth = p.Extent();
    else if (n == "DropDownHeight") box.DropDownHeight = p.Extent();
    else if (n == "ItemIndex") box.SetItemIndex(p.Int(-1, INT_MAX));
    else if (n == "ButtonNormal") p.Picture(box.ButtonNormal());
    else if (n == "ButtonDown") p.Picture(box.ButtonDown());
    else if (n == "ButtonHover") p.Picture(box.ButtonHover());
    else if (n == "OnItemSelectionChanged") box.OnItemSelectionChanged = p.Handler<TItemSelectionChangedEvent>();
    else if (SetPrefixedFont(*box.ItemFont(), "ItemFont.", p)) return true;
    else return SetWinControl(box, p);
    return true;
}

// Min, Max and Position take the full int range and are applied in attribute order. For example, a
// Position written before Max is set against the earlier Max.
bool SetTrackBar(TSmoothTrackBar& bar, const Prop& p) {
    const std::string& n = p.Name;
    if (n == "Min") bar.SetMin(p.Int());
    else if (n == "Max") bar.SetMax(p.Int());
    else if (n == "Position") bar.SetPosition(p.Int());
    else if (n == "PageSize") bar.PageSize = p.Int(0, INT_MAX);
    else if (n == "Orientation") bar.SetOrientation(p.Enum<TTrackBarOrientation>({{"trHorizontal", trHorizontal}, {"trVertical", trVertical}}));
    else if (n == "ThumbNormal") p.Picture(bar.ThumbNormal());
    else if (n == "ThumbDown") p.Picture(bar.ThumbDown());
    else if (n == "ThumbHot") p.Picture(bar.ThumbHot());
    else if (n == "Slider") p.Picture(bar.Slider());
    else if (n == "SliderDisabled") p.Picture(bar.SliderDisabled());
    else if (n == "SliderCompleted") p.Picture(bar.SliderCompleted());
    else if (n == "OnChange") bar.OnChange = p.Handler<TNotifyEvent>();
    else return SetWinControl(bar, p);
    return true;
}

// A timer is no control, so an unknown name returns false instead of falling back.
bool SetTimer(TTimer& timer, const Prop& p) {
    if (p.Name == "Enabled") timer.SetEnabled(p.Bool());
    else if (p.Name == "Interval") timer.SetInterval(static_cast<u32>(p.Int(0, INT_MAX)));
    else if (p.Name == "OnTimer") timer.OnTimer = p.Handler<TNotifyEvent>();
    else return false;
    return true;
}

// Tag is handled for every component. Classes are tested from derived to base, because a
// dynamic_cast to a base also succeeds for derived objects. Only the first matching branch runs,
// so a TForm never reaches the plain TWinControl branch.
void SetProperty(TComponent* c, const Prop& p) {
    bool done = false;
    if (p.Name == "Tag") {
        c->Tag = p.Int();
        done = true;
    } else if (auto* x = dynamic_cast<TSmoothTrackBar*>(c)) {
        done = SetTrackBar(*x, p);
    } else if (auto* x = dynamic_cast<TSmoothComboBox*>(c)) {
        done = SetComboBox(*x, p);
    } else if (auto* x = dynamic_cast<TLinkLabel*>(c)) {
        done = SetLinkLabel(*x, p);
    } else if (auto* x = dynamic_cast<TLabel*>(c)) {
        done = SetLabel(*x, p);
    } else if (auto* x = dynamic_cast<TImage*>(c)) {
        done = SetImage(*x, p);
    } else if (auto* x = dynamic_cast<TPanel*>(c)) {
        done = SetPanel(*x, p);
    } else if (auto* x = dynamic_cast<TForm*>(c)) {
        done = SetForm(*x, p);
    } else if (auto* x = dynamic_cast<TWinControl*>(c)) {
        done = SetWinControl(*x, p);
    } else if (auto* x = dynamic_cast<TTimer*>(c)) {
        done = SetTimer(*x, p);
    } else if (auto* x = dynamic_cast<TApplicationEvents*>(c)) {
        if (p.Name == "OnMessage") {
            x->OnMessage = p.Handler<TMessageEvent>();
            done = true;
        }
    }
    // Every attribute must be taken by some setter; a false from the chosen branch ends the load.
    if (!done) Fail(p.Ctx, p.Where + ": unknown property \"" + p.Name + "\"");
}

// ---- components ----

TComponent* Create(const std::string& kind, TComponent* owner) {
    // The new component is owned by owner. An unknown class name gives nullptr, which ReadChildren
    // turns into an error.
    if (kind == "TImage") return new TImage(owner);
    if (kind == "TLabel") return new TLabel(owner);
    if (kind == "TLinkLabel") return new TLinkLabel(owner);
    if (kind == "TPanel") return new TPanel(owner);
    if (kind == "TTimer") return new TTimer(owner);
    if (kind == "TApplicationEvents") return new TApplicationEvents(owner);
    if (kind == "TSmoothComboBox") return new TSmoothComboBox(owner);
    if (kind == "TSmoothLabel") return new TSmoothLabel(owner);
    if (kind == "TSmoothTrackBar") return new TSmoothTrackBar(owner);
    return nullptr;
}

// Requires the exact class via typeid, so a subclass of TLabel does not match "TLabel". A class
// that Create cannot build never matches.
bool SameClass(TComponent* c, const std::string& kind) {
    const std::type_info& t = typeid(*c);
    return (kind == "TImage" && t == typeid(TImage)) || (kind == "TLabel" && t == typeid(TLabel)) ||
           (kind == "TLinkLabel" && t == typeid(TLinkLabel)) || (kind == "TPanel" && t == typeid(TPanel)) ||
           (kind == "TTimer" && t == typeid(TTimer)) || (kind == "TApplicationEvents" && t == typeid(TApplicationEvents)) ||
           (kind == "TSmoothComboBox" && t == typeid(TSmoothComboBox)) ||
           (kind == "TSmoothLabel" && t == typeid(TSmoothLabel)) ||
           (kind == "TSmoothTrackBar" && t == typeid(TSmoothTrackBar));
}

std::string Describe(const std::string& kind, const std::string& name) { return kind + " \"" + name + "\""; }

// Attributes are applied in document order. Names in skip are passed over, such as Name, which
// ReadChildren has already used.
void SetAttributes(TComponent* c, const TiXmlElement& e, const Context& ctx, const std::string& where,
                   std::initializer_list<const char*> skip) {
    for (const TiXmlAttribute* a = e.FirstAttribute(); a; a = a->Next()) {
        std::string name = a->Name(), value = a->Value();
        if (std::any_of(skip.begin(), skip.end(), [&](const char* s) { return name == s; })) continue;
        SetProperty(c, Prop{name, value, ctx, where});
    }
}

// Each <Item> adds a new item with an empty caption, even when the box was reused by name, and
// then sets that item's attributes. Any other child element or item attribute is an error.
void ReadItems(TSmoothComboBox& box, const TiXmlElement& e, const Context& ctx, const std::string& where) {
    for (const TiXmlElement* item = e.FirstChildElement(); item; item = item->NextSiblingElement()) {
        if (std::string(item->Value()) != "Item") Fail(ctx, where + ": a combo box holds only Item elements");
        TSmoothComboItem& added = box.AddItem(L"");
        for (const TiXmlAttribute* a = item->FirstAttribute(); a; a = a->Next()) {
            std::string name = a->Name(), value = a->Value();
            Prop p{name, value, ctx, where + " item"};
            if (name == "Caption") added.Caption = p.Text();
            else if (name == "Tag") added.Tag = p.Int();
            else if (name == "Visible") added.Visible = p.Bool();
            else Fail(ctx, where + ": unknown item property \"" + name + "\"");
        }
    }
}

// root owns every component and is searched for names. container is where controls are placed; it
// is null when the enclosing element is no TWinControl. So a control nested in, for example, a
// TImage element fails, while a TTimer there is accepted.
void ReadChildren(TComponent* root, TComponent* container, const TiXmlElement& parent, const Context& ctx) {
    for (const TiXmlElement* e = parent.FirstChildElement(); e; e = e->NextSiblingElement()) {
        std::string kind = e->Value();
        const char* nameText = e->Attribute("Name");
        std::string name = nameText ? nameText : "";
        std::string where = Describe(kind, name);
        // An empty Name never reuses a component, so each unnamed element creates a new one.
        TComponent* c = name.empty() ? nullptr : root->FindComponent(os::WideFromUtf8(name));
        if (c) {
            if (!SameClass(c, kind)) Fail(ctx, where + ": the name is taken by another component");
        } else {
            c = Create(kind, root);
            if (!c) Fail(ctx, "unknown component class \"" + kind + "\"");
            c->Name = os::WideFromUtf8(name);
            // Recorded so that Load calls Loaded once per created component. A component reused
            // later by name is not added again.
            ctx.Created.push_back(c);
        }
        // BeginLoading comes before any property is set. The matching Loaded comes from Load only
        // after the whole chain has been read.
        c->BeginLoading();
        if (auto* control = dynamic_cast<TControl*>(c)) {
            auto* holder = dynamic_cast<TWinControl*>(container);
            if (!holder) Fail(ctx, where + ": lies in something that holds no controls");
            // A name taken up again may not put a control into itself: its
            // parents would run in a ring.
            for (const TControl* up = holder; up; up = up->Parent())
                if (up == control) Fail(ctx, where + ": would lie inside itself");
            control->SetParent(holder);
        }
        SetAttributes(c, *e, ctx, where, {"Name"});
        if (auto* box = dynamic_cast<TSmoothComboBox*>(c)) {
            ReadItems(*box, *e, ctx, where);
        } else if (e->FirstChildElement()) {
            // A component that holds no controls passes nullptr as the container for its children.
            ReadChildren(root, dynamic_cast<TWinControl*>(c) ? c : nullptr, *e, ctx);
        }
    }
}

// A rough nesting depth of the text, taken before the parser runs.
int Nesting(const std::string& xml) {
    // Worked example: "<a><b/></a>" gives depth 1 at "<a", 2 at "<b", back to 1 at "/>" and 0 at
    // "</", and returns 2. Tags starting with "<!" or "<?" are not counted.
    int depth = 0, most = 0;
    for (size_t i = 0; i + 1 < xml.size(); ++i) {
        if (xml[i] == '<' && xml[i + 1] != '/' && xml[i + 1] != '!' && xml[i + 1] != '?') most = std::max(most, ++depth);
        else if (xml[i] == '<' && xml[i + 1] == '/') --depth;
        else if (xml[i] == '/' && xml[i + 1] == '>') --depth;
    }
    return most;
}

// ReadFile and ReadText call each other when following Inherits.
void ReadText(TComponent* root, const std::string& xml, Context& ctx);

void ReadFile(TComponent* root, const std::string& name, Context& ctx) {
    // For example, name "Main" with folder "/app/Layouts" reads "/app/Layouts/Main.xml". Names
    // with a slash or ".." are refused, so a base layout must lie directly in the folder.
    std::string path = ctx.Folder + "/" + name + ".xml";
    std::vector<u8> bytes;
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos ||
        !os::ReadWholeFile(path, bytes, MaxLayoutBytes))
        throw EReadError(os::WideFromUtf8("Cannot read the layout \"" + path + "\""));
    // Source is swapped so that errors inside the base name the base file. It is then restored for
    // this file's remaining messages.
    std::string source = ctx.Source;
    ctx.Source = path;
    ReadText(root, std::string(bytes.begin(), bytes.end()), ctx);
    ctx.Source = source;
}

void ReadText(TComponent* root, const std::string& xml, Context& ctx) {
    // Checked on the raw text before the recursive parser can run out of stack.
    if (Nesting(xml) > MaxNesting) Fail(ctx, "nested too deeply");
    TiXmlDocument doc;
    // The padded temporary string lives until Parse returns. c_str ends at the first added NUL,
    // but the rest stay in memory behind it for TinyXML to step over.
    doc.Parse((xml + std::string(TinyXmlPadding, '\0')).c_str());
    if (doc.Error())
        Fail(ctx, "line " + std::to_string(doc.ErrorRow()) + ", column " + std::to_string(doc.ErrorCol()) + ": " +
                      doc.ErrorDesc());
    const TiXmlElement* top = doc.RootElement();
    if (!top) Fail(ctx, "no root element");
    std::string kind = top->Value();
    // The root element must be TForm for a TForm root, or TFrame for a TFrame root.
    bool fits = (kind == "TForm" && dynamic_cast<TForm*>(root)) || (kind == "TFrame" && dynamic_cast<TFrame*>(root));
    if (!fits) Fail(ctx, "the root element \"" + kind + "\" does not fit the component it is read into");
    // The base is read first into the same root. This layout's attributes, set afterwards,
    // override the base's, and elements naming base components change those components.
    if (const char* base = top->Attribute("Inherits")) {
        if (++ctx.Inheritance > MaxInheritance) Fail(ctx, "inherits too deeply");
        ReadFile(root, base, ctx);
        --ctx.Inheritance;
    }
    root->BeginLoading();
    SetAttributes(root, *top, ctx, kind, {"Inherits", "Name"});
    ReadChildren(root, root, *top, ctx);
}

// Builds a fresh Context whose Created refers to the local list, so start's Created is never read.
// Everything is read first, then Loaded runs on each created component in creation order and then
// on the root, and only then are fields bound. An exception thrown by read skips all of this.
void Load(TComponent* root, const Context& start, const std::function<void(Context&)>& read) {
    std::vector<TComponent*> created;
    Context ctx{start.Bindings, start.Folder, start.Source, created, 0};
    read(ctx);
    for (TComponent* c : created) c->Loaded();
    root->Loaded();
    // Each bound field must name a component found in root and of the field's class, or the load
    // fails.
    for (const TLayoutBindings::Field& field : ctx.Bindings.Fields()) {
        TComponent* c = root->FindComponent(os::WideFromUtf8(field.Name));
        if (!c) Fail(ctx, "no component \"" + field.Name + "\"");
        if (!field.Bind(c)) Fail(ctx, "component \"" + field.Name + "\" is not of the field's class");
    }
    if (auto* control = dynamic_cast<TControl*>(root)) control->Invalidate();
}

}  // namespace

// An empty setting, whether the initial one or SetLayoutFolder(""), gives the program folder plus
// "/Layouts".
std::string LayoutFolder() {
    std::lock_guard<std::mutex> guard(folderLock);
    if (!folderSetting.empty()) return folderSetting;
    return os::Utf8FromWide(GetAppDir()) + "/Layouts";
}

void SetLayoutFolder(const std::string& folder) {
    std::lock_guard<std::mutex> guard(folderLock);
    folderSetting = folder;
}

void LoadLayout(TComponent* root, const std::string& name, const TLayoutBindings& bindings) {
    std::vector<TComponent*> none;
    // Source starts as the bare name; ReadFile replaces it with the full path while the file is
    // read.
    Context start{bindings, LayoutFolder(), name, none, 0};
    Load(root, start, [&](Context& ctx) { ReadFile(root, name, ctx); });
}

void LoadLayoutText(TComponent* root, const std::string& xml, const std::string& folder,
                    const TLayoutBindings& bindings) {
    std::vector<TComponent*> none;
    // "layout text" names this text in messages, except while an inherited file is being read.
    Context start{bindings, folder, "layout text", none, 0};
    Load(root, start, [&](Context& ctx) { ReadText(root, xml, ctx); });
}

}  // namespace ui
