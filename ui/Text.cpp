/*
 * Lays out and draws text with cairo's toy font API. A TFont becomes a family, slant, weight and
 * pixel size; text is split into paragraphs at newlines and, when wrapping, into lines at spaces
 * and then between UTF-8 characters, each line carrying its advance width. MeasureText and
 * DrawText both build lines through BreakLines, so a measurement matches what is drawn in the same
 * font.
 */
#include "ui/Text.h"

#include <cmath>
#include <cwctype>

#include "os/Utf8.h"

namespace {

// The cell height of a positive font height is about this many em sizes
// (ascent plus descent of the stand-in face).
constexpr double CellPerEm = 1.164;

// Case-insensitive match against a null-terminated wide string; true only when both end together,
// so "Tahoma Bold" does not match "Tahoma".
bool SameFamily(const UnicodeString& a, const wchar_t* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return i == a.size() && !b[i];
}

// A scratch context for measuring when no target is at hand.
struct Scratch {
    // A 1×1 image surface is enough, since only font metrics are read from its context.
    Scratch() : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)), cr(cairo_create(surface)) {}
    ~Scratch() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

double TextWidth(cairo_t* cr, const std::string& utf8) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, utf8.c_str(), &e);
    // The advance rather than the ink extents is used, so trailing spaces count toward the width.
    return e.x_advance;
}

// Where the UTF-8 character that starts at `at` ends.
size_t NextCharacter(const std::string& utf8, size_t at) {
    // Steps over the lead byte, then over continuation bytes (10xxxxxx); at the end it returns the
    // string's size.
    do ++at;
    while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80);
    return at;
}

// Breaks a word wider than the line between characters: each full line goes
// to `lines` (at least one character, however narrow the line), and the
// rest, which fits (or is one character), stays in `word`.
void BreakWord(cairo_t* cr, std::string& word, int wrapWidth, std::vector<TTextLine>& lines) {
    // Runs while the word has more than one character and is too wide.
    while (NextCharacter(word, 0) < word.size() && TextWidth(cr, word) > wrapWidth) {
        std::vector<size_t> ends;
        for (size_t at = 0; at < word.size();) ends.push_back(at = NextCharacter(word, at));
        // The longest start that fits (widths grow with the length).
        size_t low = 0, high = ends.size() - 1;
        // ends[i] is the byte length of the first i+1 characters, and low starts at 0, so at least
        // one character is taken. Example: "abcd" at 10 pixels a character with wrapWidth 25 tests
        // 3 characters (30, too wide), then 2 (20), so "ab" becomes a line and "cd" remains.
        while (low < high) {
            const size_t middle = (low + high + 1) / 2;
            if (TextWidth(cr, word.substr(0, ends[middle])) <= wrapWidth) low = middle;
            else high = middle - 1;
        }
        const std::string part = word.substr(0, ends[low]);
        lines.push_back({part, TextWidth(cr, part)});
        word.erase(0, ends[low]);
    }
}

void BreakParagraph(cairo_t* cr, const std::string& paragraph, int wrapWidth, std::vector<TTextLine>& lines) {
    // A width of 0 or less turns wrapping off: the paragraph becomes one line.
    if (wrapWidth <= 0) {
        lines.push_back({paragraph, TextWidth(cr, paragraph)});
        return;
    }
    std::string line;
    size_t pos = 0;
    while (pos <= paragraph.size()) {
        size_t space = paragraph.find(' ', pos);
        std::string word = paragraph.substr(pos, space == std::string::npos ? std::string::npos : space - pos);
        std::string candidate = line.empty() ? word : line + " " + word;
        // A word that overflows starts the next line; the first word of a line is always taken,
        // however wide.
        if (!line.empty() && TextWidth(cr, candidate) > wrapWidth) {
            lines.push_back({line, TextWidth(cr, line)});
            line = word;
        } else {
            line = candidate;
        }
        // Only a line of one word can be too wide.
        if (line.size() == word.size()) BreakWord(cr, line, wrapWidth, lines);
        if (space == std::string::npos) break;
        pos = space + 1;
    }
    // The last line is always pushed, so an empty paragraph still yields one empty line.
    lines.push_back({line, TextWidth(cr, line)});
}

}  // namespace

std::string FontFamily(const UnicodeString& name) {
    if (name.empty() || SameFamily(name, L"Tahoma")) return "DejaVu Sans";
    return os::Utf8FromWide(name);
}

double FontPixelSize(const TFont& font) {
    int h = font.Height();
    // Negative heights give the em size directly; positive ones are cell heights, e.g. 14 / 1.164
    // ≈ 12.0 pixels.
    if (h < 0) return -h;
    if (h == 0) return 11;
    return h / CellPerEm;
}

void SelectFont(cairo_t* cr, const TFont& font) {
    cairo_select_font_face(cr, FontFamily(font.Name()).c_str(),
                           (font.Style() & fsItalic) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           (font.Style() & fsBold) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, FontPixelSize(font));
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

int LineHeight(const TFont& font) {
    Scratch s;
    SelectFont(s.cr, font);
    cairo_font_extents_t fe;
    cairo_font_extents(s.cr, &fe);
    return static_cast<int>(std::ceil(fe.ascent + fe.descent));
}

std::vector<TTextLine> BreakLines(cairo_t* cr, const TFont& font, const UnicodeString& text, int wrapWidth) {
    SelectFont(cr, font);
    std::string utf8 = os::Utf8FromWide(text);
    std::vector<TTextLine> lines;
    size_t pos = 0;
    for (;;) {
        // Empty text, or text ending in a newline, gives an empty last paragraph and so an empty
        // last line.
        size_t end = utf8.find('\n', pos);
        std::string paragraph = utf8.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // Dropping a trailing carriage return makes CRLF line ends split like LF ones.
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        BreakParagraph(cr, paragraph, wrapWidth, lines);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return lines;
}

TPoint MeasureText(const TFont& font, const UnicodeString& text, int wrapWidth) {
    Scratch s;
    std::vector<TTextLine> lines = BreakLines(s.cr, font, text, wrapWidth);
    double width = 0;
    for (const TTextLine& l : lines) width = std::max(width, l.Width);
    // Height counts every line, empty ones included, at LineHeight each.
    return {static_cast<int>(std::ceil(width)), LineHeight(font) * static_cast<int>(lines.size())};
}

void DrawText(cairo_t* cr, const TFont& font, const UnicodeString& text, const TRect& box, bool wordWrap,
              TAlignment alignment, TTextLayout layout) {
    if (text.empty() || box.Width() <= 0 || box.Height() <= 0) return;
    // Save and restore bracket the clip and source colour, so the caller's context is unchanged
    // afterwards.
    cairo_save(cr);
    cairo_rectangle(cr, box.Left, box.Top, box.Width(), box.Height());
    cairo_clip(cr);
    // Without word wrap a width of 0 is passed, so only line ends break the text.
    std::vector<TTextLine> lines = BreakLines(cr, font, text, wordWrap ? box.Width() : 0);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    double lineHeight = std::ceil(fe.ascent + fe.descent);
    double total = lineHeight * lines.size();
    double y = box.Top;
    // Text taller than the box gets a y above its top when centred or bottom-aligned; the clip
    // cuts what overflows.
    if (layout == tlCenter) y += (box.Height() - total) / 2;
    if (layout == tlBottom) y += box.Height() - total;
    SetSourceColor(cr, font.Color());
    for (const TTextLine& line : lines) {
        double x = box.Left;
        if (alignment == taCenter) x += (box.Width() - line.Width) / 2;
        if (alignment == taRightJustify) x += box.Width() - line.Width;
        x = std::round(x);
        double baseline = std::round(y + fe.ascent);
        cairo_move_to(cr, x, baseline);
        cairo_show_text(cr, line.Utf8.c_str());
        if (font.Style() & fsUnderline) {
            // Thickness is about a fourteenth of the em size, at least 1: 28 pixels gives 2, 12
            // gives 1; the bar sits half the descent below the baseline.
            double thickness = std::max(1.0, std::round(FontPixelSize(font) / 14));
            cairo_rectangle(cr, x, baseline + std::round(fe.descent / 2), line.Width, thickness);
            cairo_fill(cr);
        }
        y += lineHeight;
    }
    cairo_restore(cr);
}

