#pragma once
// Paths and the drawing interface views draw into. The logic never draws:
// views keep their state, and `View::draw` overrides describe their content
// as paths, images and text on a GraphicsContext that the renderer provides
// (Cairo) or that a test records.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/Color.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Geometry.h"

namespace uikit {

class Image;

// A part of a text drawn in its own font and colour: bytes [begin, end) of
// the UTF-8 text. Later runs win where runs overlap.
struct TextRun {
    size_t begin = 0, end = 0;
    Font font;
    Color color;
    bool operator==(const TextRun&) const = default;
};

enum class TextAlignment { Left, Center, Right, Justified, Natural };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

class Path {
public:
    enum class Op { Move, Line, Curve, Arc, Close };
    struct Element {
        Op op = Op::Move;
        Point p[3] = {};       // Move/Line: p[0]; Curve: control 1, control 2, end; Arc: p[0] = centre
        double radius = 0, startAngle = 0, endAngle = 0;
        bool clockwise = true;  // on screen (y down)
    };

    static Path rect(const Rect& r);
    static Path roundedRect(const Rect& r, double radius);
    // Rounds only the chosen corners (RectCorner bits) with the given radii.
    static Path roundedRect(const Rect& r, unsigned corners, Size radii);
    static Path oval(const Rect& r);
    static Path arc(Point center, double radius, double startAngle, double endAngle, bool clockwise);

    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point c1, Point c2, Point end);
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void close();
    void append(const Path& other);

    const std::vector<Element>& elements() const { return elements_; }
    bool isEmpty() const { return elements_.empty(); }
    // The bounding box of every point on the path (arcs by their extreme points).
    Rect bounds() const;
    // Even-odd / non-zero are not needed by the screens: a point is inside when
    // inside the flattened outline (non-zero winding).
    bool contains(Point p) const;
    Path transformed(const AffineTransform& t) const;

private:
    std::vector<Element> elements_;
};

class GraphicsContext {
public:
    virtual ~GraphicsContext() = default;
    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void concat(const AffineTransform& t) = 0;
    virtual void clip(const Path& path) = 0;
    virtual void fillPath(const Path& path, const Color& color) = 0;
    virtual void strokePath(const Path& path, const Color& color, double lineWidth,
                            const std::vector<double>& dash = {}, double dashPhase = 0) = 0;
    // tint: draw the image's alpha in that colour (template rendering).
    virtual void drawImage(const Image& image, const Rect& dst, const std::optional<Color>& tint = std::nullopt) = 0;
    virtual void drawText(const std::string& text, const Font& font, const Color& color, const Rect& rect,
                          TextAlignment alignment, int numberOfLines, LineBreakMode mode) = 0;
    // Text whose runs carry their own fonts and colours, with extra space
    // between lines; `font` and `color` hold where no run does. A context
    // that cannot mix fonts draws it in the one font.
    virtual void drawAttributedText(const std::string& text, const std::vector<TextRun>& runs, double lineSpacing,
                                    const Font& font, const Color& color, const Rect& rect, TextAlignment alignment,
                                    int numberOfLines, LineBreakMode mode) {
        (void)runs;
        (void)lineSpacing;
        drawText(text, font, color, rect, alignment, numberOfLines, mode);
    }

    void fillRect(const Rect& r, const Color& c) { fillPath(Path::rect(r), c); }
};

// Records what was drawn; tests read it back.
class RecordingContext : public GraphicsContext {
public:
    struct Op {
        std::string kind;  // "fill", "stroke", "image", "text", "clip", "save", "restore", "concat"
        Rect bounds;
        Color color;
        double lineWidth = 0;
        std::vector<double> dash;
        std::string text;
        std::vector<TextRun> runs;
    };
    std::vector<Op> ops;

    static Op op(std::string kind, Rect bounds = {}, Color color = {}) {
        Op o;
        o.kind = std::move(kind);
        o.bounds = bounds;
        o.color = color;
        return o;
    }
    void save() override { ops.push_back(op("save")); }
    void restore() override { ops.push_back(op("restore")); }
    void concat(const AffineTransform&) override { ops.push_back(op("concat")); }
    void clip(const Path& p) override { ops.push_back(op("clip", p.bounds())); }
    void fillPath(const Path& p, const Color& c) override { ops.push_back(op("fill", p.bounds(), c)); }
    void strokePath(const Path& p, const Color& c, double w, const std::vector<double>& dash, double) override {
        Op o = op("stroke", p.bounds(), c);
        o.lineWidth = w;
        o.dash = dash;
        ops.push_back(o);
    }
    void drawImage(const Image&, const Rect& dst, const std::optional<Color>& tint) override {
        ops.push_back(op("image", dst, tint.value_or(Color::clear())));
    }
    void drawText(const std::string& text, const Font&, const Color& c, const Rect& r, TextAlignment, int,
                  LineBreakMode) override {
        Op o = op("text", r, c);
        o.text = text;
        ops.push_back(o);
    }
    void drawAttributedText(const std::string& text, const std::vector<TextRun>& runs, double, const Font&,
                            const Color& c, const Rect& r, TextAlignment, int, LineBreakMode) override {
        Op o = op("text", r, c);
        o.text = text;
        o.runs = runs;
        ops.push_back(o);
    }
};

}  // namespace uikit
