/*
 * Turns font names and styles into Pango fonts, and measures, wraps and lays out text with them.
 * boundingRect asks the current measurer, a Pango one made on first use unless another was set.
 * Its measuring, caret and hit-test methods build their layouts through newTextLayout with the
 * same alignment and wrapping, so that the places they report agree. Places in a text are byte
 * offsets into its UTF-8, and lengths are multiplied by PANGO_SCALE on the way into Pango and
 * divided by it on the way out. A second measurer computes sizes by plain arithmetic, without any
 * font.
 */
#include "platform/uikit/Font.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/uikit/TextLayout.h"

namespace uikit {

// The weight comes from the table, not from parsing the name: "PingFangSC-Semibold" gives 600. A
// name the table lacks is dropped altogether and the result is the system font of that size.
Font Font::named(const std::string& name, double size) {
    static const std::map<std::string, int> known = {
        {"SFProText-Regular", 400},        {"SFProText-Medium", 500},      {"SFProText-Semibold", 600},
        {"SFProText-Bold", 700},           {"SFProDisplay-Regular", 400},  {"SFProDisplay-Medium", 500},
        {"SFProDisplay-Semibold", 600},    {"SFProDisplay-Bold", 700},
        {"SanFranciscoText-Regular", 400}, {"SanFranciscoText-Medium", 500},
        {"SanFranciscoText-Bold", 700},    {"PingFangSC-Regular", 400},    {"PingFangSC-Medium", 500},
        {"PingFangSC-Semibold", 600},      {"HelveticaNeue", 400},         {"HelveticaNeue-Bold", 700},
        {"Helvetica", 400},                {"Helvetica-Bold", 700},
    };
    auto it = known.find(name);
    if (it == known.end()) return system(size);
    return {name, size, it->second};
}

Font Font::preferred(TextStyle style) {
    switch (style) {
        case TextStyle::Body: return system(17);
        case TextStyle::Subheadline: return system(15);
        case TextStyle::Headline: return systemWeight(17, 600);
        case TextStyle::Footnote: return system(13);
        case TextStyle::Caption1: return system(12);
        case TextStyle::Title3: return system(20);
    }
    return system(17);
}

// Inter is drawn to the proportions of the system UI font the layouts are
// sized for, with real medium and semibold faces; its Display cut, tighter,
// stands for the display face the system switches to from 20 points up.
// Chinese comes from Noto Sans CJK. Emoji come from fontconfig's fallback,
// Noto Color Emoji, the one installed font that has them. Named in the list
// it changes how Pango fits the lines of a text into a height: a wrapped
// label too long for its lines no longer ends in an ellipsis.
std::string Font::families() const {
    // rfind with position 0 is a starts-with test. SFProDisplay names take the display cut at any
    // size and SFProText names at none; other names switch by size, so Helvetica is a text face at
    // 19 and a display face at 20.
    const bool display = name.rfind("SFProDisplay", 0) == 0 || (name.rfind("SFProText", 0) != 0 && size >= 20);
    return display ? "Inter Display,Inter,Noto Sans CJK SC" : "Inter,Noto Sans CJK SC";
}

// Bad input never stops the decoding: each byte that starts no complete sequence becomes one
// U+FFFD. A good sequence gathers six bits per continuation byte, so E4 B8 AD gives 4, then 0x138,
// then U+4E2D.
std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        // The top bits of the first byte give the length: 110 for two bytes, 1110 for three, 11110
        // for four. A stray continuation byte matches none and gets 0.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < n; ++k) {
            unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Steps over one byte, not n, so that readable characters after a broken lead byte
            // survive: E4 41 42 gives U+FFFD, A, B.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

// Counts code points by skipping continuation bytes, and stops at the end of the text when it has
// fewer than asked for. Two characters into "a中b" is offset 1 + 3 = 4.
size_t utf8Offset(const std::string& s, size_t characters) {
    size_t i = 0;
    for (; i < s.size() && characters > 0; --characters) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

// The fallback for measurers that know nothing of runs: runs and line spacing are ignored and the
// text is measured in the base font.
Size TextMeasurer::measureRuns(const std::string& text, const std::vector<TextRun>&, double, const Font& font,
                               const TextMeasureOptions& options) {
    return measure(text, font, options);
}

// A measurer that only measures finds the caret by measuring: its line is
// the last line of the text before it with one more character, its place
// on that line the width of the paragraph's part before it, wrapped.
Rect TextMeasurer::caretRect(const std::string& text, const Font& font, const TextMeasureOptions& o, size_t index) {
    const std::string before = text.substr(0, characterStart(text, index));
    TextMeasureOptions lines = o;
    // A height limit would cut the measured height and hold the caret's y at the last line that
    // fits. The line limit stays in force.
    lines.maxHeight = 0;
    const double h = measure("X", font, lines).height;
    const double y = measure(before + "X", font, lines).height - h;
    const size_t nl = before.rfind('\n');
    const std::string last = nl == std::string::npos ? before : before.substr(nl + 1);
    TextMeasureOptions one;
    one.maxLines = 1;
    double x = last.empty() ? 0 : measure(last, font, one).width;
    // Takes full lines off the width: 130 in lines of 100 leaves x 30. A part that fills its line
    // exactly gives 0, the start of the next line.
    if (o.maxWidth > 0) x = std::fmod(x, o.maxWidth);
    return {x, y, 0, h};
}

size_t TextMeasurer::indexAt(const std::string& text, const Font& font, const TextMeasureOptions& o, Point p) {
    // At or below the bottom of the last line the answer is the end of the text, whatever the x;
    // the nearest place on that line is not looked for.
    if (p.y >= caretRect(text, font, o, text.size()).maxY()) return text.size();
    return nearestIndex(text, font, o, p);
}

// Tries the caret at each character and keeps the best: the nearer line wins first, and x decides
// only between places equally near by line. On a full tie the earlier index stays.
size_t TextMeasurer::nearestIndex(const std::string& text, const Font& font, const TextMeasureOptions& o, Point p) {
    size_t best = 0;
    double bestLine = INFINITY, bestX = INFINITY;
    for (size_t i = 0;; i = nextCharacter(text, i)) {
        const Rect c = caretRect(text, font, o, i);
        const double line = p.y < c.minY() ? c.minY() - p.y : p.y >= c.maxY() ? p.y - c.maxY() + 1e-9 : 0;
        const double x = std::fabs(p.x - c.minX());
        if (line < bestLine || (line == bestLine && x < bestX)) best = i, bestLine = line, bestX = x;
        // Tested after the comparison, so that the place behind the last character is a candidate
        // too and an empty text returns 0.
        if (i >= text.size()) break;
    }
    return best;
}

// Needs no installed fonts: a character is half the font size wide, or the full size from U+2E80
// up, and a line is 1.2 times the size high. At size 10 with maxWidth 12, "abc" wraps before c and
// measures 10 x 24. Lines break between any two characters, not at words.
Size FixedTextMeasurer::measure(const std::string& text, const Font& font, const TextMeasureOptions& o) {
    if (text.empty()) return {0, 0};
    double lineH = font.size * 1.2;
    double width = 0, line = 0;
    int lines = 1;
    for (char32_t cp : decodeUtf8(text)) {
        if (cp == '\n') {
            width = std::max(width, line);
            line = 0;
            ++lines;
            continue;
        }
        double adv = cp < 0x2E80 ? font.size * 0.5 : font.size;
        // A character wider than the whole line stays where it is when the line is empty; wrapping
        // it would only add a blank line. The 1e-9 absorbs rounding in the summed widths.
        if (o.maxWidth > 0 && line + adv > o.maxWidth + 1e-9 && line > 0) {
            width = std::max(width, line);
            line = 0;
            ++lines;
        }
        line += adv;
    }
    width = std::max(width, line);
    // Limits the height alone: the width still counts the lines left out.
    if (o.maxLines > 0) lines = std::min(lines, o.maxLines);
    double h = lines * lineH;
    if (o.maxHeight > 0) {
        int fit = std::max(1, int(std::floor(o.maxHeight / lineH + 1e-9)));
        h = std::min(lines, fit) * lineH;
    }
    return {width, h};
}

// The caller frees the result. The size is absolute, so Pango does not scale it by a screen
// resolution. Pango copies the family string, which matters because families() returns a
// temporary.
PangoFontDescription* newFontDescription(const Font& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font.families().c_str());
    pango_font_description_set_weight(d, PangoWeight(font.weight));
    pango_font_description_set_absolute_size(d, font.size * PANGO_SCALE);
    return d;
}

// Returns byte ranges, end exclusive and in text order, of the words of two to four ideographs.
// Invalid UTF-8 or a missing word breaker gives an empty list, and the text then wraps without
// kept words.
std::vector<std::pair<size_t, size_t>> wordsKeptWhole(const std::string& text) {
    std::vector<std::pair<size_t, size_t>> out;
    // Only text with ideographs (three-byte UTF-8 from U+2E80 up) has any.
    if (std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xE2; }) ||
        !g_utf8_validate(text.data(), gssize(text.size()), nullptr))
        return out;
    // The iterator carries the text it is set to, so each thread has its own, made once and used
    // again. A failed creation is remembered as null and not tried again on that thread.
    thread_local std::unique_ptr<icu::BreakIterator> words = [] {
        UErrorCode st = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createWordInstance(icu::Locale::getSimplifiedChinese(), st));
        return U_FAILURE(st) ? nullptr : std::move(made);
    }();
    if (!words) return out;
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    // The iterator refers to u rather than owning a copy, so u must stay alive and unchanged
    // through the loop.
    words->setText(u);
    // UTF-16 index to UTF-8 offset, walked forward once.
    int32_t at16 = 0;
    size_t at8 = 0;
    // Moves only forward, so the indices passed in must never decrease. In "a中文" index 1 gives 1
    // and index 3 gives 7.
    auto byteOffset = [&](int32_t index) {
        while (at16 < index) {
            const UChar32 c = u.char32At(at16);
            at8 += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
            at16 = u.moveIndex32(at16, 1);
        }
        return at8;
    };
    for (int32_t start = words->first(), end = words->next(); end != icu::BreakIterator::DONE;
         start = end, end = words->next()) {
        const int32_t status = words->getRuleStatus();
        if (status < UBRK_WORD_IDEO || status >= UBRK_WORD_IDEO_LIMIT) continue;
        const int32_t characters = u.countChar32(start, end - start);
        // A single character has no inside to protect, and longer words stay breakable so that
        // they cannot leave big gaps at line ends.
        if (characters < 2 || characters > 4) continue;
        bool ideographs = true;
        // The ideographic status also covers words with kana, so each code point is checked.
        for (int32_t i = start; i < end && ideographs; i = u.moveIndex32(i, 1))
            ideographs = u_hasBinaryProperty(u.char32At(i), UCHAR_IDEOGRAPHIC);
        if (!ideographs) continue;
        // Taken in a statement of its own because the order in which arguments are evaluated is
        // unspecified, and byteOffset has to see the start before the end.
        const size_t from = byteOffset(start);
        out.emplace_back(from, byteOffset(end));
    }
    return out;
}

namespace {

// Wrapping by words keeps Chinese words whole where a line holds several.
void keepWordsWhole(PangoLayout* layout, const std::string& text, const Font& font, double width) {
    // In lines under six characters wide a kept word could leave much of a line empty: at size 16
    // the limit is 96, and a four-character word takes about 64.
    if (width < font.size * 6) return;
    const auto kept = wordsKeptWhole(text);
    if (kept.empty()) return;
    PangoAttrList* list = pango_attr_list_new();
    for (const auto& [from, to] : kept) {
        PangoAttribute* a = pango_attr_allow_breaks_new(FALSE);
        a->start_index = guint(from);
        a->end_index = guint(to);
        pango_attr_list_insert(list, a);
    }
    pango_layout_set_attributes(layout, list);
    // The layout holds its own reference, so this gives up only the local one. The attributes
    // belong to the list.
    pango_attr_list_unref(list);
}

}  // namespace

// The caller owns the layout and releases it with g_object_unref. Without a positive width the
// text is not wrapped, and maxLines and the truncating modes have no effect.
PangoLayout* newTextLayout(PangoContext* context, const std::string& text, const Font& font, double width,
                           int maxLines, TextAlignment alignment, LineBreakMode mode) {
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* d = newFontDescription(font);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    if (width > 0) {
        pango_layout_set_width(layout, int(width * PANGO_SCALE));
        bool truncates = mode == LineBreakMode::TruncateTail || mode == LineBreakMode::TruncateHead ||
                         mode == LineBreakMode::TruncateMiddle;
        pango_layout_set_wrap(layout, mode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        if (mode != LineBreakMode::CharWrap) keepWordsWhole(layout, text, font, width);
        // A negative height is Pango's way to give a number of lines, counted per paragraph. Word
        // wrapping to several lines gets no limit here, so a caller that wants one must count the
        // lines itself, as layOut does.
        if (maxLines == 1 || (truncates && maxLines > 0)) {
            pango_layout_set_height(layout, -std::max(1, maxLines));
            pango_layout_set_ellipsize(layout, mode == LineBreakMode::TruncateHead     ? PANGO_ELLIPSIZE_START
                                               : mode == LineBreakMode::TruncateMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                               : mode == LineBreakMode::Clip           ? PANGO_ELLIPSIZE_NONE
                                                                                       : PANGO_ELLIPSIZE_END);
        }
    }
    switch (alignment) {
        case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
        case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
        case TextAlignment::Justified: pango_layout_set_justify(layout, TRUE); break;
        default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
    return layout;
}

// Call it after newTextLayout, whose attributes it extends. Run offsets are bytes; those past the
// end are cut to the text's size, and empty or reversed runs are skipped.
void applyTextRuns(PangoLayout* layout, const std::string& text, const std::vector<TextRun>& runs, double lineSpacing) {
    if (lineSpacing > 0) pango_layout_set_spacing(layout, int(lineSpacing * PANGO_SCALE));
    if (runs.empty()) return;
    // Added to what the layout has (the words wrapping keeps whole).
    PangoAttrList* had = pango_layout_get_attributes(layout);
    // The list from the layout still belongs to it, so a copy is changed and then set back.
    PangoAttrList* list = had ? pango_attr_list_copy(had) : pango_attr_list_new();
    auto add = [&](PangoAttribute* a, const TextRun& r) {
        a->start_index = guint(std::min(r.begin, text.size()));
        a->end_index = guint(std::min(r.end, text.size()));
        pango_attr_list_change(list, a);  // a later run replaces an earlier one where they overlap
    };
    auto channel = [](double v) { return guint16(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); };
    for (const auto& r : runs) {
        if (r.end <= r.begin) continue;
        PangoFontDescription* d = newFontDescription(r.font);
        add(pango_attr_font_desc_new(d), r);
        // The attribute made its own copy of the description.
        pango_font_description_free(d);
        add(pango_attr_foreground_new(channel(r.color.r), channel(r.color.g), channel(r.color.b)), r);
        // Pango takes an alpha of 0 as not set, which would draw a fully clear run in the ordinary
        // alpha; 1 of 65535 is as good as invisible.
        add(pango_attr_foreground_alpha_new(std::max<guint16>(1, channel(r.color.a))), r);
    }
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);
}

namespace {

// Measures with real fonts through one Pango context, which it owns and releases. The table of
// earlier answers has no lock, so an instance serves one thread at a time.
class PangoTextMeasurer : public TextMeasurer {
public:
    PangoTextMeasurer() {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        context_ = pango_font_map_create_context(map);
        cairo_font_options_t* opts = cairo_font_options_create();
        // Keeps character widths fractional instead of rounded to whole pixels.
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context_, opts);
        cairo_font_options_destroy(opts);
    }
    ~PangoTextMeasurer() override { g_object_unref(context_); }

    Size measure(const std::string& text, const Font& font, const TextMeasureOptions& o) override {
        if (text.empty()) return {0, 0};
        // Labels are measured again at every layout and draw with the same
        // text: the answers are kept (a bounded table, emptied when full).
        std::string key = text;
        // The zero byte parts the text from the font name. Seventeen digits tell any two different
        // doubles apart, and three of them with two ints and the bars take at most 99 characters
        // of the buffer.
        key += '\0';
        key += font.name;
        char numbers[128];
        std::snprintf(numbers, sizeof numbers, "|%.17g|%d|%.17g|%.17g|%d", font.size, font.weight, o.maxWidth,
                      o.maxHeight, o.maxLines);
        key += numbers;
        if (auto it = measured_.find(key); it != measured_.end()) return it->second;
        Size size = layOut(text, font, o);
        if (measured_.size() >= 4096) measured_.clear();
        measured_.emplace(std::move(key), size);
        return size;
    }

    Size layOut(const std::string& text, const Font& font, const TextMeasureOptions& o) {
        PangoLayout* layout =
            newTextLayout(context_, text, font, o.maxWidth, o.maxLines, TextAlignment::Left, LineBreakMode::WordWrap);
        int lines = pango_layout_get_line_count(layout);
        // The layout may have wrapped to more lines than allowed: of 5 lines with maxLines 3, the
        // first 3 are added up.
        if (o.maxLines > 0 && lines > o.maxLines) lines = o.maxLines;
        PangoRectangle logical;
        double w = 0, h = 0;
        for (int i = 0; i < lines; ++i) {
            PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
            pango_layout_line_get_extents(line, nullptr, &logical);
            w = std::max(w, double(logical.width) / PANGO_SCALE);
            double lh = double(logical.height) / PANGO_SCALE;
            // The first line counts even when it is taller than the limit. The width was updated
            // before this test, so it includes the line that no longer fits.
            if (o.maxHeight > 0 && h + lh > o.maxHeight + 1e-6 && i > 0) break;
            h += lh;
        }
        g_object_unref(layout);
        return {w, h};
    }

    Rect caretRect(const std::string& text, const Font& font, const TextMeasureOptions& o, size_t index) override {
        PangoLayout* layout =
            newTextLayout(context_, text, font, o.maxWidth, o.maxLines, TextAlignment::Left, LineBreakMode::WordWrap);
        PangoRectangle strong;
        // The strong cursor is where text of the paragraph's main direction would go in. Its
        // rectangle has no width of its own.
        pango_layout_get_cursor_pos(layout, int(characterStart(text, index)), &strong, nullptr);
        g_object_unref(layout);
        return {double(strong.x) / PANGO_SCALE, double(strong.y) / PANGO_SCALE, 0, double(strong.height) / PANGO_SCALE};
    }

    size_t nearestIndex(const std::string& text, const Font& font, const TextMeasureOptions& o, Point p) override {
        PangoLayout* layout =
            newTextLayout(context_, text, font, o.maxWidth, o.maxLines, TextAlignment::Left, LineBreakMode::WordWrap);
        int index = 0, trailing = 0;
        pango_layout_xy_to_index(layout, int(p.x * PANGO_SCALE), int(p.y * PANGO_SCALE), &index, &trailing);
        // Past the end of a line wrapped without a newline the text library
        // answers its last character without trailing: the place is after it.
        PangoRectangle last;
        pango_layout_index_to_pos(layout, index, &last);
        // Pango gives right-to-left characters a negative width, so the test on width leaves them
        // out.
        const bool pastIt = last.width > 0 && p.x * PANGO_SCALE >= double(last.x + last.width);
        g_object_unref(layout);
        // A place in the second half of a character is after it (trailing
        // counts the code points of that whole character); a line's end is
        // before its line break, where typing continues the line.
        size_t at = characterStart(text, size_t(std::max(0, index)));
        if ((trailing > 0 || pastIt) && at < text.size() && text[at] != '\n') at = nextCharacter(text, at);
        return at;
    }

    // Takes the extents of the whole layout, which include the spacing between lines and the runs'
    // fonts, so the runs have to be applied first. Unlike in layOut, a height limit cuts at the
    // exact value, not at a whole line, and the answer is not kept.
    Size measureRuns(const std::string& text, const std::vector<TextRun>& runs, double lineSpacing, const Font& font,
                     const TextMeasureOptions& o) override {
        if (text.empty()) return {0, 0};
        PangoLayout* layout =
            newTextLayout(context_, text, font, o.maxWidth, o.maxLines, TextAlignment::Left, LineBreakMode::WordWrap);
        applyTextRuns(layout, text, runs, lineSpacing);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        g_object_unref(layout);
        Size s{double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
        if (o.maxHeight > 0) s.height = std::min(s.height, o.maxHeight);
        return s;
    }

private:
    PangoContext* context_ = nullptr;
    std::unordered_map<std::string, Size> measured_;
};

std::shared_ptr<TextMeasurer>& currentMeasurer() {
    static std::shared_ptr<TextMeasurer> m;
    return m;
}

}  // namespace

TextMeasurer& TextMeasurer::current() {
    // A measurer set beforehand keeps the Pango one from being made, and setting null brings a
    // fresh one at the next call. The reference returned may dangle once setCurrent replaces the
    // measurer, so fetch it again rather than store it.
    auto& m = currentMeasurer();
    if (!m) m = makePango();
    return *m;
}
void TextMeasurer::setCurrent(std::shared_ptr<TextMeasurer> measurer) { currentMeasurer() = std::move(measurer); }
std::shared_ptr<TextMeasurer> TextMeasurer::makePango() { return std::make_shared<PangoTextMeasurer>(); }
std::shared_ptr<TextMeasurer> TextMeasurer::makeFixed() { return std::make_shared<FixedTextMeasurer>(); }

// A width, height or line count of 0 means no limit in that direction, for both measurers here.
Size boundingRect(const std::string& text, const Font& font, Size maxSize, int maxLines) {
    TextMeasureOptions o;
    o.maxWidth = maxSize.width;
    o.maxHeight = maxSize.height;
    o.maxLines = maxLines;
    return TextMeasurer::current().measure(text, font, o);
}

// Has Pango create its default font map ahead of the first measurement. Pango keeps one such map
// per thread, so this serves the calling thread.
void prepareFonts() { pango_cairo_font_map_get_default(); }

}  // namespace uikit
