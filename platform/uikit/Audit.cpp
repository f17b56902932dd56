#include "platform/uikit/Audit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/SystemStrings.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Gesture.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Motion.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TextLayout.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace uikit::audit {

namespace {

struct Sink {
    std::mutex lock;
    std::FILE* file = nullptr;
    std::set<std::string> written;
};

Sink* sink() {
    static Sink* s = [] () -> Sink* {
        const char* path = std::getenv("LUMADOC_UI_AUDIT");
        if (!path || !*path) return nullptr;
        auto* made = new Sink;
        made->file = std::fopen(path, "a");
        if (!made->file) {
            delete made;
            return nullptr;
        }
        return made;
    }();
    return s;
}

// One line of text: no line breaks inside a line of the audit file.
std::string oneLine(std::string s) {
    for (auto& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

ViewController* front(ViewController* vc) {
    for (int depth = 0; vc && depth < 64; ++depth) {
        if (auto p = vc->presentedViewController()) {
            vc = p.get();
        } else if (auto* nav = dynamic_cast<NavigationController*>(vc); nav && nav->visibleViewController()) {
            if (nav->visibleViewController().get() == vc) break;
            vc = nav->visibleViewController().get();
        } else if (auto* tab = dynamic_cast<TabBarController*>(vc); tab && tab->selectedViewController()) {
            vc = tab->selectedViewController().get();
        } else {
            break;
        }
    }
    return vc;
}

// ---- texts of the tables ----

bool isLetterByte(unsigned char c) { return std::isalpha(c) || c >= 0x80; }

bool hasLatinLetter(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
}

// Letters only: every run of digits, punctuation and spaces becomes one
// space, so "Recents (4)" and "Recents" compare equal and a time or a count
// filled into a format matches any.
std::string normalized(const std::string& s) {
    std::string out;
    bool gap = false;
    for (unsigned char c : s) {
        if (isLetterByte(c)) {
            if (gap && !out.empty()) out += ' ';
            gap = false;
            out += char(c);
        } else {
            gap = true;
        }
    }
    return out;
}

std::string regexEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// A value's literal pieces around its placeholders ("%@", "%d", "%1$@",
// "%ld"... and the app's "?").
std::vector<std::string> formatPieces(const std::string& value, bool& hasPlaceholder) {
    static const std::regex placeholder(R"(%(\d+\$)?[-+ 0#]*\d*(\.\d+)?(hh|h|ll|l|z|q)?[@dDiuUxXfFeEgGcsSp]|\?)");
    std::vector<std::string> pieces;
    hasPlaceholder = false;
    auto begin = std::sregex_iterator(value.begin(), value.end(), placeholder);
    size_t at = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        hasPlaceholder = true;
        pieces.push_back(value.substr(at, size_t(it->position()) - at));
        at = size_t(it->position() + it->length());
    }
    pieces.push_back(value.substr(at));
    return pieces;
}

}  // namespace

namespace {
std::atomic<std::vector<std::string>*> captured{nullptr};
}

bool enabled() { return captured.load() || sink() != nullptr; }

bool judging() { return enabled() && !Motion::running(); }

void captureLines(std::vector<std::string>* lines) { captured = lines; }

void write(const std::string& kind, const std::string& screen, const std::string& what) {
    std::string line = kind + " " + (screen.empty() ? "UIWindow" : screen) + " " + oneLine(what);
    if (auto* lines = captured.load()) {
        if (std::find(lines->begin(), lines->end(), line) == lines->end()) lines->push_back(line);
        return;
    }
    Sink* s = sink();
    if (!s) return;
    std::lock_guard<std::mutex> hold(s->lock);
    if (!s->written.insert(line).second) return;
    std::fprintf(s->file, "%s\n", line.c_str());
    std::fflush(s->file);
}

std::string frontScreen() {
    Window* w = Application::shared().keyWindow();
    if (!w || !w->rootViewController()) return "UIWindow";
    ViewController* vc = front(w->rootViewController().get());
    return vc ? vc->className() : "UIWindow";
}

std::string screenOf(const View* view) {
    if (view)
        if (ViewController* vc = view->viewController()) return vc->className();
    return frontScreen();
}

// ---- TextTables ----

TextTables::Texts TextTables::collect(const std::vector<foundation::StringsTable>& tables, bool onlyLatin) {
    Texts t;
    std::set<std::string> whole;
    for (const auto& table : tables) {
        for (const auto& [key, value] : table) {
            if (onlyLatin && !hasLatinLetter(value)) continue;
            bool formatted = false;
            auto pieces = formatPieces(value, formatted);
            if (!formatted) {
                if (auto n = normalized(value); !n.empty()) whole.insert(n);
                continue;
            }
            // A format is matched by its words; one with hardly any (a bare
            // "%@ (%@)") would match anything.
            // A placeholder stands for a few words (a name, a date, a
            // count), not for a page of text around a short word.
            std::string pattern = "^";
            size_t letters = 0;
            for (size_t i = 0; i < pieces.size(); ++i) {
                std::string n = normalized(pieces[i]);
                letters += n.size();
                if (i > 0) pattern += " ?(?:[^ ]+ ?){0,4}";
                pattern += regexEscaped(n);
            }
            pattern += "$";
            if (letters < 3) continue;
            t.formats.emplace_back(pattern, std::regex::optimize);
        }
    }
    t.whole.assign(whole.begin(), whole.end());
    return t;
}

bool TextTables::Texts::matches(const std::string& n) const {
    if (n.empty()) return false;
    if (std::binary_search(whole.begin(), whole.end(), n)) return true;
    return std::any_of(formats.begin(), formats.end(), [&](const std::regex& r) { return std::regex_match(n, r); });
}

namespace {
// The runs of ASCII letters in `s`.
std::vector<std::string> latinWords(const std::string& s) {
    std::vector<std::string> out;
    std::string word;
    for (char c : s + " ") {
        if (std::isalpha(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) {
            word += c;
        } else if (!word.empty()) {
            out.push_back(word);
            word.clear();
        }
    }
    return out;
}
}  // namespace

TextTables::TextTables(const std::vector<foundation::StringsTable>& english,
                       const std::vector<foundation::StringsTable>& local, bool englishInterface)
    : englishTexts_(collect(english, true)), localTexts_(collect(local, false)), english_(englishInterface) {
    std::set<std::string> words;
    for (const auto& table : local)
        for (const auto& [key, value] : table)
            for (auto& w : latinWords(value)) words.insert(w);
    localLatinWords_.assign(words.begin(), words.end());
}

std::shared_ptr<TextTables> TextTables::fromBundle() {
    const auto root = foundation::Bundle::main().resourcePath();
    std::string code = "en";
    for (const auto& lang : foundation::Environment::preferredLanguages()) {
        std::error_code ec;
        if (std::filesystem::is_directory(root / (foundation::lprojCode(lang) + ".lproj"), ec)) {
            code = foundation::lprojCode(lang);
            break;
        }
    }
    std::vector<foundation::StringsTable> english, local;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root / "en.lproj", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".strings") continue;
        auto en = foundation::loadStringsFile(it->path());
        auto here = foundation::loadStringsFile(root / (code + ".lproj") / it->path().filename());
        if (en) english.push_back(*en);
        if (here) local.push_back(*here);
    }
    return std::make_shared<TextTables>(english, local, code == "en");
}

bool TextTables::untranslated(const std::string& text) const {
    if (english_ || !hasLatinLetter(text)) return false;
    const std::string n = normalized(text);
    if (localTexts_.matches(n)) return false;
    return englishTexts_.matches(n) || foreignWord(text);
}

bool TextTables::foreignWord(const std::string& text) const {
    static const std::regex address(R"(://|@|[A-Za-z0-9]\.[A-Za-z])");
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find_first_of(" \t\n", at), text.size());
        const std::string token = text.substr(at, end - at);
        at = end + 1;
        // An address, a file's or a host's name is no word of a language.
        if (token.empty() || std::regex_search(token, address)) continue;
        for (const auto& w : latinWords(token)) {
            const bool lower = std::any_of(w.begin(), w.end(), [](unsigned char c) { return std::islower(c); });
            // A short abbreviation in capitals (PDF, MB, HEIC) is no English
            // word; a longer word in capitals (SETTINGS) is.
            if (w.size() < 2 || (!lower && w.size() < 5)) continue;
            if (!std::binary_search(localLatinWords_.begin(), localLatinWords_.end(), w)) return true;
        }
    }
    return false;
}

namespace {
std::atomic<unsigned> tablesGeneration{1};
std::mutex& tablesLock() {
    static std::mutex m;
    return m;
}
std::shared_ptr<TextTables>& tablesSlot() {
    static auto* t = new std::shared_ptr<TextTables>();
    return *t;
}
}  // namespace

const TextTables& tables() {
    std::lock_guard hold(tablesLock());
    auto& t = tablesSlot();
    if (!t) t = TextTables::fromBundle();
    return *t;
}

void setTables(std::shared_ptr<TextTables> t) {
    std::lock_guard hold(tablesLock());
    tablesSlot() = std::move(t);
    ++tablesGeneration;
}

// ---- cut texts ----

namespace {

Size measureLabel(const Label& label, double maxWidth, int maxLines) {
    TextMeasureOptions o;
    o.maxWidth = maxWidth;
    o.maxLines = maxLines;
    TextMeasurer& m = TextMeasurer::current();
    if (label.textRuns().empty() && label.lineSpacing() == 0) return m.measure(label.text(), label.font(), o);
    return m.measureRuns(label.text(), label.textRuns(), label.lineSpacing(), label.font(), o);
}

// Where the label's text is drawn, in its own coordinates.
Rect drawnTextRect(const Label& label) {
    const Rect b = label.bounds();
    const Size drawn = label.numberOfLines == 1 ? measureLabel(label, 0, 1)
                                                : measureLabel(label, b.width(), label.numberOfLines);
    const double width = std::min(drawn.width, b.width());
    double x = b.x();
    if (label.textAlignment == TextAlignment::Center) x += (b.width() - width) / 2;
    if (label.textAlignment == TextAlignment::Right) x += b.width() - width;
    const double height = std::min(drawn.height, b.height());
    return {x, b.y() + (b.height() - height) / 2, width, height};
}

// Where a wrapping label's text may break a line at `width`: at the text's
// line-break opportunities (between words, between ideographs), except
// inside the Chinese words that wrapping keeps whole, as the drawing does.
class LineBreaks {
public:
    LineBreaks(const std::string& utf8, const icu::UnicodeString& text, const Font& font, double width) {
        UErrorCode st = U_ZERO_ERROR;
        breaks_.reset(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), st));
        if (U_FAILURE(st)) breaks_.reset();
        if (breaks_) breaks_->setText(text);
        if (width < font.size * 6) return;  // too narrow a line to keep words whole
        for (const auto& [from, to] : wordsKeptWhole(utf8))
            kept_.emplace_back(icu::UnicodeString::fromUTF8(utf8.substr(0, from)).length(),
                               icu::UnicodeString::fromUTF8(utf8.substr(0, to)).length());
    }
    bool valid() const { return breaks_ != nullptr; }
    // Whether a line may start at `at`.
    bool allowed(int32_t at) const {
        if (!breaks_ || !breaks_->isBoundary(at)) return false;
        return std::none_of(kept_.begin(), kept_.end(), [at](auto& w) { return at > w.first && at < w.second; });
    }
    // The next place after `at` a line may break (the text's end is one), or DONE.
    int32_t following(int32_t at) const {
        for (int32_t b = breaks_->following(at); b != icu::BreakIterator::DONE; b = breaks_->following(b))
            if (allowed(b)) return b;
        return icu::BreakIterator::DONE;
    }

private:
    std::unique_ptr<icu::BreakIterator> breaks_;
    std::vector<std::pair<int32_t, int32_t>> kept_;  // UTF-16 ranges
};

// The lines a wrapping label's text falls into at `width`: filled up to its
// line-break places, a piece too wide for a line of its own broken between
// characters, as the drawing wraps.
std::vector<icu::UnicodeString> wrappedLines(const icu::UnicodeString& text, const LineBreaks& breaks,
                                             const Font& font, double width) {
    std::vector<icu::UnicodeString> lines;
    if (!breaks.valid() || width <= 0) return {text};
    TextMeasureOptions one;
    one.maxLines = 1;
    auto fits = [&](int32_t from, int32_t to) {
        icu::UnicodeString piece(text, from, to - from);
        piece.trim();
        std::string measured;
        piece.toUTF8String(measured);
        return TextMeasurer::current().measure(measured, font, one).width <= width + 0.5;
    };
    int32_t start = 0;
    while (start < text.length()) {
        int32_t end = start, next = breaks.following(start);
        while (next != icu::BreakIterator::DONE && fits(start, next)) {
            end = next;
            if (text.charAt(next - 1) == u'\n') break;  // a hard break ends the line
            next = breaks.following(next);
        }
        if (end == start) {  // one piece wider than the line: as many characters as fit
            end = text.moveIndex32(start, 1);
            while (end < text.length() && fits(start, text.moveIndex32(end, 1))) end = text.moveIndex32(end, 1);
        }
        lines.emplace_back(text, start, end - start);
        start = end;
    }
    return lines;
}

// Whether a line of the wrapped text holds nothing but the tail of a word
// the wrapping had to break where no line may break ("ssion" of a long
// word): a piece the reader cannot read alone. A line that starts where
// lines may break (after a space, between two ideographs) starts whole,
// however short it is.
bool wordTailAlone(const std::string& text, const Font& font, double width) {
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    const LineBreaks breaks(text, u, font, width);
    const auto lines = wrappedLines(u, breaks, font, width);
    if (lines.size() < 2) return false;
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), st));
    if (U_FAILURE(st)) return false;
    words->setText(u);
    int32_t at = lines[0].length();
    for (size_t i = 1; i < lines.size(); at += lines[i].length(), ++i) {
        if (breaks.allowed(at) || words->isBoundary(at)) continue;  // the line starts whole
        const int32_t end = at + lines[i].length();
        // After the tail, a segment of letters, digits or ideographs (the
        // status of a segment is read at its end) is another word.
        bool anotherWord = false;
        for (int32_t b = words->following(at); b != icu::BreakIterator::DONE && b < end && !anotherWord;) {
            const int32_t n = words->next();
            if (n == icu::BreakIterator::DONE) break;
            anotherWord = words->getRuleStatus() != UBRK_WORD_NONE;
            b = n;
        }
        if (!anotherWord) return true;
    }
    return false;
}

}  // namespace

bool labelTextCut(const Label& label) {
    const std::string& text = label.text();
    const Rect b = label.bounds();
    if (text.empty() || b.width() <= 0 || b.height() <= 0) return false;
    const double slack = 0.5;
    Size drawn;
    if (label.numberOfLines == 1) {
        drawn = measureLabel(label, 0, 1);
        if (drawn.width > b.width() + slack) return true;
    } else {
        Size whole = measureLabel(label, b.width(), 0);
        drawn = label.numberOfLines > 0 ? measureLabel(label, b.width(), label.numberOfLines) : whole;
        if (whole.height > drawn.height + slack) return true;
        // Lines the frame cannot hold are not drawn (one line always is; the
        // drawing gives the text at least 1.2 times the font size).
        const double lineHeight = measureLabel(label, 0, 1).height;
        const double room = std::max(b.height(), label.font().size * 1.2);
        if (lineHeight > 0 && drawn.height > lineHeight + slack && drawn.height > room + slack) return true;
        // A short text given a few lines (a value, a subtitle) that leaves a
        // broken word's tail alone reads as a fragment; running text of any
        // length (no line limit) wraps as paragraphs do.
        if (label.numberOfLines > 1 && drawn.height > lineHeight + slack && wordTailAlone(text, label.font(), b.width()))
            return true;
    }
    // Where the text sits in the label, in the window.
    Rect visible = label.convertRect(drawnTextRect(label), nullptr);
    const Rect whole = visible;
    for (const View* up = label.superviewRaw(); up; up = up->superviewRaw()) {
        if (dynamic_cast<const ScrollView*>(up)) return false;
        if (up->clipsToBounds() || !up->superviewRaw()) {
            Rect clip = up->convertRect(up->bounds(), nullptr);
            double x0 = std::max(visible.x(), clip.x()), y0 = std::max(visible.y(), clip.y());
            double x1 = std::min(visible.maxX(), clip.maxX()), y1 = std::min(visible.maxY(), clip.maxY());
            if (x1 <= x0 || y1 <= y0) return false;  // not on screen at all
            visible = {x0, y0, x1 - x0, y1 - y0};
        }
    }
    return visible.width() < whole.width() - 1 || visible.height() < whole.height() / 2;
}

std::string cutKind(const Label& label) {
    const bool truncates = label.lineBreakMode == LineBreakMode::TruncateTail ||
                           label.lineBreakMode == LineBreakMode::TruncateMiddle ||
                           label.lineBreakMode == LineBreakMode::TruncateHead;
    return truncates && !label.userParts().empty() ? "shortened" : "cut";
}

std::string appPart(const std::string& text, const std::vector<std::string>& userParts) {
    std::vector<const std::string*> parts;
    for (const auto& p : userParts)
        if (!p.empty()) parts.push_back(&p);
    // The longest first: a name that holds another name goes whole.
    std::sort(parts.begin(), parts.end(), [](auto* a, auto* b) { return a->size() > b->size(); });
    std::string out = text;
    for (const std::string* p : parts)
        for (size_t at = out.find(*p); at != std::string::npos; at = out.find(*p, at + 1)) out.replace(at, p->size(), " ");
    return out;
}

namespace {
thread_local const std::vector<std::string>* drawnUserParts = nullptr;
}

UserTextScope::UserTextScope(const std::vector<std::string>& parts) : previous_(drawnUserParts) {
    drawnUserParts = &parts;
}
UserTextScope::~UserTextScope() { drawnUserParts = previous_; }

thread_local bool drawingPlatformText = false;

PlatformTextScope::PlatformTextScope() : previous_(drawingPlatformText) { drawingPlatformText = true; }
PlatformTextScope::~PlatformTextScope() { drawingPlatformText = previous_; }

// ---- overlap and outside ----

namespace {

enum class Part {
    Text,     // drawn text: nothing may touch it
    Ink,      // a picture or a drawn control: text may lie wholly on it, never across its edge
    Outline,  // a border line: text may not cross it
};

struct Item {
    const View* view;
    Part part;
    Rect rect;                 // in the root's coordinates, clipped to what shows
    std::string what;
    const View* scroll;        // the scroll view it moves with, if any
    const View* branch;        // the root's subview it is drawn in (a screen, a pop-over)
    double lineWidth = 0;      // outlines
    size_t order = 0;          // when its view is drawn: later views are drawn over it
    Rect whole;                // in the root's coordinates, before clipping (an outline's line runs along it)
};

// A view filled opaque: what it covers, drawn before it, is not seen.
struct Cover {
    const View* view;
    Rect rect;  // in the root's coordinates, clipped to what shows
    size_t order;
};

// The part of `drawn` where the image leaves ink (its pixels not
// transparent): an icon's transparent margin may lie under a text. Kept by
// pixel buffer; large pictures count whole.
Rect inkRect(const Image& image, const Rect& drawn) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    const std::uint8_t* px = image.rgba();
    if (!px || w <= 0 || h <= 0 || double(w) * h > 512.0 * 512.0) return drawn;
    struct Kept {
        std::weak_ptr<const std::vector<std::uint8_t>> buffer;
        Rect unit;  // in fractions of the image
    };
    static std::mutex lock;
    static auto* kept = new std::map<const void*, Kept>();
    Rect unit;
    {
        std::lock_guard hold(lock);
        auto it = kept->find(image.pixelBuffer().get());
        if (it != kept->end() && it->second.buffer.lock() == image.pixelBuffer()) {
            unit = it->second.unit;
        } else {
            int x0 = w, y0 = h, x1 = -1, y1 = -1;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (px[(size_t(y) * w + x) * 4 + 3] > 25) {
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
            unit = x1 < 0 ? Rect{} : Rect{double(x0) / w, double(y0) / h, double(x1 + 1 - x0) / w, double(y1 + 1 - y0) / h};
            if (kept->size() > 4096) kept->clear();
            (*kept)[image.pixelBuffer().get()] = {image.pixelBuffer(), unit};
        }
    }
    if (unit.isEmpty()) return {};
    return {drawn.x() + unit.x() * drawn.width(), drawn.y() + unit.y() * drawn.height(), unit.width() * drawn.width(),
            unit.height() * drawn.height()};
}

std::string idOf(const View& v) {
    if (!v.accessibilityIdentifier.empty()) return v.accessibilityIdentifier;
    if (auto* b = dynamic_cast<const Button*>(&v)) {
        if (auto t = b->currentTitle(); !t.empty()) return t;
    }
    return v.className();
}

bool isAncestor(const View* up, const View* v) {
    for (const View* p = v ? v->superviewRaw() : nullptr; p; p = p->superviewRaw())
        if (p == up) return true;
    return false;
}

// A handle: a leaf view dragged by a pan gesture.
bool isHandle(const View& v) {
    if (!v.subviews().empty() || dynamic_cast<const ScrollView*>(&v)) return false;
    for (auto& g : v.gestureRecognizers())
        if (dynamic_cast<const PanGestureRecognizer*>(g.get())) return true;
    return false;
}

struct Walker {
    const View& root;
    std::vector<Item> items;
    std::vector<Finding> found;
    std::vector<Cover> covers;
    size_t drawn = 0;  // views visited so far, in drawing order

    void add(const View& v, Part part, const Rect& local, const Rect& clip, std::string what, const View* scroll,
             const View* branch) {
        const Rect r = v.convertRect(local, &root).intersection(clip);
        if (r.width() <= 0.01 || r.height() <= 0.01) return;
        Item it{&v, part, r, std::move(what), scroll, branch, 0, drawn, r};
        if (part == Part::Outline) it.lineWidth = v.layer().borderWidth, it.whole = v.convertRect(local, &root);
        items.push_back(std::move(it));
    }

    // `clip`: what shows of the view's area now; `reach`: what any scrolling
    // of the scroll views around it can bring into view (the clip, widened
    // along each axis as far as each scroll view can move its content).
    void visit(const View& v, Rect clip, Rect reach, const View* scroll, const View* branch, double alpha = 1) {
        if (v.isHidden() || v.alpha() <= 0.01 || v.layer().hidden || v.layer().opacity <= 0.01) return;
        if (&v != &root && v.superviewRaw() == &root) branch = &v;
        ++drawn;
        alpha *= v.alpha() * v.layer().opacity;
        const Rect b = v.bounds();
        const Rect frame = v.convertRect(b, &root);
        if (&v != &root && v.backgroundColor().a * alpha >= 0.9)
            if (const Rect shown = frame.intersection(clip); shown.width() > 0 && shown.height() > 0)
                covers.push_back({&v, shown, drawn});
        // Controls and handles: partly cut by a clipping view around them
        // or by the window's edge where no scrolling brings the cut part
        // into view (a list's cell wider than the list; a cell scrolled
        // partly out of sight is meant).
        if ((dynamic_cast<const Control*>(&v) || isHandle(v)) && &v != &root && frame.width() > 0 &&
            frame.height() > 0) {
            const Rect shown = frame.intersection(reach);
            const double area = frame.width() * frame.height();
            const double seen = shown.width() * shown.height();
            if (seen > 0 && seen < area - std::max(1.0, area * 0.02))
                found.push_back({"outside", screenOf(&v), idOf(v)});
        }
        if (auto* label = dynamic_cast<const Label*>(&v); label && !label->text().empty() &&
                                                          !label->textColor().isClear()) {
            add(v, Part::Text, drawnTextRect(*label), clip, label->text(), scroll, branch);
        } else if (auto* field = dynamic_cast<const TextField*>(&v)) {
            const std::string& shown = field->text().empty() ? field->placeholder : field->text();
            if (!shown.empty()) {
                TextMeasureOptions o;
                o.maxLines = 1;
                const Size s = TextMeasurer::current().measure(shown, field->font, o);
                const Rect tr = field->textRect();
                const double w = std::min(s.width, tr.width());
                double x = tr.x();
                if (field->textAlignment == TextAlignment::Center) x += (tr.width() - w) / 2;
                if (field->textAlignment == TextAlignment::Right) x += tr.width() - w;
                const double h = std::min(s.height, tr.height());
                add(v, Part::Text, {x, tr.midY() - h / 2, w, h}, clip, shown, scroll, branch);
            }
        } else if (auto* image = dynamic_cast<const ImageView*>(&v)) {
            if (auto pic = image->currentFrame())
                add(v, Part::Ink, inkRect(*pic, image->imageRect(pic->size())).intersection(b), clip, idOf(v), scroll,
                    branch);
        } else if (dynamic_cast<const Switch*>(&v)) {
            add(v, Part::Ink, b, clip, idOf(v), scroll, branch);
        } else if (auto* button = dynamic_cast<const Button*>(&v); button && button->currentBackgroundImage()) {
            add(v, Part::Ink, b, clip, idOf(v), scroll, branch);
        } else if (v.subviews().empty() && !dynamic_cast<const Control*>(&v) && &v != &root &&
                   v.backgroundColor().a * v.alpha() > 0.1 && std::min(b.width(), b.height()) <= 2) {
            // A rule: a thin filled view (a row's separator, a divider).
            add(v, Part::Ink, b, clip, idOf(v), scroll, branch);
        }
        if (v.layer().borderWidth > 0 && !v.layer().borderColor.isClear())
            add(v, Part::Outline, b, clip, idOf(v), scroll, branch);

        Rect inner = clip, innerReach = reach;
        if (v.clipsToBounds()) inner = inner.intersection(frame), innerReach = innerReach.intersection(frame);
        const auto* scrollView = dynamic_cast<const ScrollView*>(&v);
        if (scrollView && scrollView->scrollEnabled && !innerReach.isEmpty()) {
            const Point at = scrollView->contentOffset(), low = scrollView->minContentOffset(),
                        high = scrollView->maxContentOffset();
            const double left = std::max(0.0, at.x - low.x), right = std::max(0.0, high.x - at.x);
            const double up = std::max(0.0, at.y - low.y), down = std::max(0.0, high.y - at.y);
            innerReach = {innerReach.x() - left, innerReach.y() - up, innerReach.width() + left + right,
                          innerReach.height() + up + down};
        }
        const View* innerScroll = scrollView ? &v : scroll;
        for (auto& s : v.subviews()) visit(*s, inner, innerReach, innerScroll, branch, alpha);
    }

    // Drops what an opaque view drawn later hides whole: a panel slid over a
    // screen hides the screen's texts, which then cross nothing the user sees.
    void dropHidden() {
        std::erase_if(items, [&](const Item& it) {
            for (const Cover& c : covers)
                if (c.order > it.order && c.view != it.view && !isAncestor(c.view, it.view) &&
                    c.rect.minX() <= it.rect.minX() + 0.5 && c.rect.maxX() >= it.rect.maxX() - 0.5 &&
                    c.rect.minY() <= it.rect.minY() + 0.5 && c.rect.maxY() >= it.rect.maxY() - 0.5)
                    return true;
            return false;
        });
    }

    // Whether text `t` and item `o` collide as drawn.
    static bool collide(const Item& t, const Item& o) {
        const Rect i = t.rect.intersection(o.rect);
        // Texts whose boxes only touch do not collide.
        if (o.part != Part::Ink && (i.width() < 1 || i.height() < 1)) return false;
        switch (o.part) {
            case Part::Text: return true;
            case Part::Ink: {
                // Wholly on a picture or a drawn control is meant (a caption
                // on a thumbnail); across its edge, or touching it from
                // beside, it is not.
                const Rect near = o.rect.insetBy(-1, -1);
                const Rect j = t.rect.intersection(near);
                if (j.width() < 1 || j.height() < 1) return false;
                const bool inside = o.rect.minX() <= t.rect.minX() + 0.5 && o.rect.maxX() >= t.rect.maxX() - 0.5 &&
                                    o.rect.minY() <= t.rect.minY() + 0.5 && o.rect.maxY() >= t.rect.maxY() - 0.5;
                return !inside;
            }
            case Part::Outline: {
                // The line runs along the box's edges, also where a scroll
                // view cuts the box (there the line is out of sight): the
                // text must lie wholly inside the line or wholly outside.
                const Rect in = o.whole.insetBy(o.lineWidth, o.lineWidth);
                const bool inside = in.minX() <= t.rect.minX() + 0.5 && in.maxX() >= t.rect.maxX() - 0.5 &&
                                    in.minY() <= t.rect.minY() + 0.5 && in.maxY() >= t.rect.maxY() - 0.5;
                return !inside;
            }
        }
        return false;
    }

    void overlaps() {
        for (size_t a = 0; a < items.size(); ++a) {
            const Item& t = items[a];
            if (t.part != Part::Text) continue;
            for (size_t b = 0; b < items.size(); ++b) {
                const Item& o = items[b];
                if (a == b || o.branch != t.branch || o.scroll != t.scroll) continue;
                if (o.part == Part::Text && b < a) continue;  // each pair of texts once
                // A control's own parts (its title on its background) and a
                // picture's caption inside it belong together; an outline
                // around the text's own views is still drawn over them.
                if (o.part != Part::Outline && (isAncestor(o.view, t.view) || isAncestor(t.view, o.view))) continue;
                if (!collide(t, o)) continue;
                found.push_back({"overlap", screenOf(t.view), t.what});
                if (o.part == Part::Text) found.push_back({"overlap", screenOf(o.view), o.what});
            }
        }
    }
};

}  // namespace

std::vector<Finding> inspect(const View& root, std::optional<Rect> keyboard, std::optional<Rect> statusBar) {
    Walker w{root, {}, {}, {}, 0};
    const Rect all = root.bounds().offsetBy(-root.bounds().x(), -root.bounds().y());
    w.visit(root, all, all, nullptr, nullptr);
    w.dropHidden();
    w.overlaps();
    // The status bar is drawn over the top of the window: fixed text there
    // (scrolled text passes under it) is covered.
    if (statusBar && !statusBar->isEmpty())
        for (const Item& it : w.items) {
            if (it.part != Part::Text || it.scroll) continue;
            const Rect i = it.rect.intersection(*statusBar);
            if (i.width() >= 1 && i.height() >= 1) w.found.push_back({"overlap", screenOf(it.view), it.what});
        }
    // What is being typed into stays in view: the keyboard, and whatever
    // floats above its screen (a message), leave it uncovered.
    if (auto* r = dynamic_cast<const View*>(Application::shared().firstResponder());
        r && (r == &root || isAncestor(&root, r))) {
        // Where typing goes: a text view's caret line (the rest of a long
        // text may pass under the keyboard), a field whole.
        const auto* textView = dynamic_cast<const TextView*>(r);
        const Rect f = r->convertRect(textView ? textView->caretRect().intersection(r->bounds()) : r->bounds(), &root);
        if (keyboard && f.intersection(*keyboard).height() >= 1)
            w.found.push_back({"overlap", screenOf(r), "keyboard " + idOf(*r)});
        auto position = [&](const View* v) {
            const View* b = v;
            while (b && b->superviewRaw() != &root) b = b->superviewRaw();
            const auto& subs = root.subviews();
            for (size_t i = 0; i < subs.size(); ++i)
                if (subs[i].get() == b) return long(i);
            return -1L;
        };
        const long mine = position(r);
        for (const Item& it : w.items) {
            if (!it.branch || position(it.view) <= mine || it.part == Part::Outline) continue;
            const Rect i = it.rect.intersection(f);
            if (i.width() >= 1 && i.height() >= 1) w.found.push_back({"overlap", screenOf(r), it.what});
        }
    }
    std::vector<Finding> out;
    for (auto& f : w.found)
        if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    return out;
}

void inspectWindow(const View& root, std::optional<Rect> keyboard) {
    if (!judging()) return;
    std::optional<Rect> statusBar;
    if (auto* window = dynamic_cast<const Window*>(&root); window && !Application::shared().statusBarHidden)
        statusBar = Rect{0, 0, root.bounds().width(), window->windowSafeAreaInsets().top};
    for (const auto& f : inspect(root, keyboard, statusBar)) write(f.kind, f.screen, f.what);
}

void textDrawn(const std::string& text) {
    if (text.empty() || drawingPlatformText || !judging()) return;
    const std::string app = drawnUserParts ? appPart(text, *drawnUserParts) : text;
    static std::mutex lock;
    static auto* seen = new std::map<std::string, bool>();
    static unsigned seenWith = 0;  // the answers hold for the tables of this generation
    const TextTables& now = tables();
    bool bad;
    {
        std::lock_guard hold(lock);
        if (seenWith != tablesGeneration) seen->clear(), seenWith = tablesGeneration;
        auto it = seen->find(app);
        if (it == seen->end()) it = seen->emplace(app, now.untranslated(app)).first;
        bad = it->second;
    }
    if (bad) write("untranslated", frontScreen(), text);
}

void fieldTextDrawn(const View& field, const std::string& text, const Rect& ink) {
    if (text.empty() || ink.isEmpty() || !judging()) return;
    const Rect b = field.bounds();
    constexpr double slack = 1;  // a glyph's overhang at the edge, rounding
    if (ink.minX() < b.minX() - slack || ink.maxX() > b.maxX() + slack || ink.minY() < b.minY() - slack ||
        ink.maxY() > b.maxY() + slack)
        write("outside", screenOf(&field), text);
}

void textEllipsized(const std::string& text) {
    if (text.empty() || drawingPlatformText || !judging()) return;
    const bool user = drawnUserParts && appPart(text, *drawnUserParts) != text;
    write(user ? "shortened" : "cut", frontScreen(), text);
}

void missingImage(const std::string& name) {
    if (enabled()) write("missing-image", frontScreen(), name);
}

void missingGlyph(const std::string& text) {
    if (enabled()) write("missing-glyph", frontScreen(), text);
}

}  // namespace uikit::audit
