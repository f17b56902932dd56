#pragma once
// The app's fonts and text measurement. Named fonts map to installed fonts:
// a sans for Latin text, Noto Sans CJK for Chinese and Noto Color Emoji for
// emoji (fontconfig falls back per character). Measurement goes through one TextMeasurer: Pango in the app,
// a fixed measurer in tests that need exact numbers.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Utf8.h"
#include "platform/uikit/Geometry.h"

namespace uikit {

struct TextRun;

enum class TextStyle { Body, Subheadline, Headline, Footnote, Caption1, Title3 };

struct Font {
    std::string name = "System";  // the name the app asked for
    double size = 17;
    int weight = 400;             // 400 regular, 500 medium, 600 semibold, 700 bold

    static Font system(double size) { return {"System", size, 400}; }
    static Font boldSystem(double size) { return {"System-Bold", size, 700}; }
    static Font systemWeight(double size, int weight) { return {"System", size, weight}; }
    // "SFProText-Medium", "SanFranciscoText-Regular", ...; an unknown name gives the system font.
    static Font named(const std::string& name, double size);
    static Font preferred(TextStyle style);
    static Font labelDefault() { return system(17); }

    // The fontconfig family list and weight the renderer and Pango use.
    std::string families() const;
    bool operator==(const Font&) const = default;
};

struct TextMeasureOptions {
    double maxWidth = 0;   // 0 or less: one unbounded line per paragraph
    double maxHeight = 0;  // 0 or less: unbounded
    int maxLines = 0;      // 0: unlimited
};

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The size of the laid-out text (not rounded).
    virtual Size measure(const std::string& text, const Font& font, const TextMeasureOptions& options) = 0;
    // Text with runs in their own fonts and extra space between lines; a
    // measurer that knows only one font measures it in `font`.
    virtual Size measureRuns(const std::string& text, const std::vector<TextRun>& runs, double lineSpacing,
                             const Font& font, const TextMeasureOptions& options);
    // The caret before the character at byte `index` of the laid-out text:
    // a rectangle of no width, one line high, from the text's top left.
    virtual Rect caretRect(const std::string& text, const Font& font, const TextMeasureOptions& options,
                           size_t index);
    // The byte offset of the character boundary nearest to a point of the
    // laid-out text (the line nearest to it, then the nearest place on it);
    // a point below the last line is the end of the text.
    size_t indexAt(const std::string& text, const Font& font, const TextMeasureOptions& options, Point p);

    static TextMeasurer& current();
    static void setCurrent(std::shared_ptr<TextMeasurer> measurer);
    static std::shared_ptr<TextMeasurer> makePango();
    static std::shared_ptr<TextMeasurer> makeFixed();

protected:
    // indexAt() for a point beside the lines or on them.
    virtual size_t nearestIndex(const std::string& text, const Font& font, const TextMeasureOptions& options, Point p);
};

// A deterministic measurer: every character below U+2E80 advances half the
// font size, wider (CJK) characters the full size; lines are 1.2 x size high.
// Lines wrap at the character that would pass maxWidth.
class FixedTextMeasurer : public TextMeasurer {
public:
    Size measure(const std::string& text, const Font& font, const TextMeasureOptions& options) override;
};

// The bounding rectangle of text drawn within maxSize (the platform's
// boundingRectWithSize:options:attributes:), through the current measurer.
Size boundingRect(const std::string& text, const Font& font, Size maxSize, int maxLines = 0);

// UTF-8 to code points (invalid bytes become U+FFFD).
std::u32string decodeUtf8(const std::string& s);
// The byte offset where the first `characters` code points of s end (s.size() when it has fewer).
size_t utf8Offset(const std::string& s, size_t characters);
using foundation::characterStart;
using foundation::nextCharacter;
using foundation::previousCharacter;

// Starts setting up the font system now: fontconfig reads its configuration
// and font caches on a thread of its own, which the first text measured
// would otherwise wait for. Called early in main, on the main thread.
void prepareFonts();

}  // namespace uikit
