/*
 * Moves and resizes views, styles their layers, adds separator lines, arranges a button's image
 * and title, and turns raw bytes into valid UTF-8. The frame helpers rebuild the frame or the
 * centre from the current one, so each changes only its own part. Helpers that write to a layer
 * directly finish with markDisplayDirty. Separators are ordinary subviews that carry a shared tag,
 * by which they are later found and removed. The button code lays the button out first, reads the
 * resulting sizes and expresses the arrangement as edge insets.
 */
#include "shell/ui/VQView.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Device.h"

using namespace uikit;

namespace {

Rect withOrigin(const View& v, Point p) { return {p, v.frame().size}; }
Rect withSize(const View& v, Size s) { return {v.frame().origin, s}; }
// One physical pixel in points: a third of a point at scale 3.
double devicePixel() { return 1 / DeviceProfile::current().scale; }

}  // namespace

// ---- Frame pieces ----

void VQView::setX(View& v, double value) { v.setFrame(withOrigin(v, {value, y(v)})); }
void VQView::setY(View& v, double value) { v.setFrame(withOrigin(v, {x(v), value})); }
void VQView::setWidth(View& v, double value) { v.setFrame(withSize(v, {value, height(v)})); }
void VQView::setHeight(View& v, double value) { v.setFrame(withSize(v, {width(v), value})); }
void VQView::setOrigin(View& v, Point p) { v.setFrame(withOrigin(v, p)); }
void VQView::setSize(View& v, Size s) { v.setFrame(withSize(v, s)); }
// Moves the view and keeps its height, as setRight keeps the width; setXx and setYy instead hold
// the origin and stretch. With x 10 and width 30, setRight to 50 gives x 20, while setXx to 50
// gives width 40.
void VQView::setBottom(View& v, double value) { setY(v, value - height(v)); }
void VQView::setRight(View& v, double value) { setX(v, value - width(v)); }
void VQView::setCenterX(View& v, double value) { v.setCenter({value, v.center().y}); }
void VQView::setCenterY(View& v, double value) { v.setCenter({v.center().x, value}); }
void VQView::setXx(View& v, double value) { setWidth(v, value - x(v)); }
void VQView::setYy(View& v, double value) { setHeight(v, value - y(v)); }
void VQView::moveBy(View& v, Point d) { v.setCenter({v.center().x + d.x, v.center().y + d.y}); }
// The origin stays, so the view grows to the right and downwards, not around its centre.
void VQView::scaleBy(View& v, double f) { setSize(v, {width(v) * f, height(v) * f}); }

// Shrinks in two steps that both keep the proportions, height first, then whatever width is still
// too large. For a target of 100 by 100, a 400 by 200 view becomes 200 by 100 and then 100 by 50.
// A view that already fits keeps its size, and the checks against 0 guard the divisions.
void VQView::fitInSize(View& v, Size target) {
    Size s = size(v);
    if (s.height > target.height && s.height > 0) s = {s.width * target.height / s.height, target.height};
    if (s.width >= target.width && s.width > 0) s = {target.width, s.height * target.width / s.width};
    setSize(v, s);
}

// ---- Layer looks ----

void VQView::cornerRadius(View& v, double radius) {
    v.layer().cornerRadius = radius;
    v.setClipsToBounds(true);
    markDisplayDirty();
}

// The mask is built in a later turn of the main run loop, from the bounds the view has by then, so
// a frame set right after this call still counts. The weak reference lets the view go away in the
// meantime.
void VQView::cornerRadius(View& v, double radius, unsigned corners) {
    std::weak_ptr<View> weak = v.self();
    foundation::RunLoop::main().post([weak, radius, corners] {
        if (auto view = weak.lock()) maskCorners(*view, radius, corners);
    });
}

void VQView::maskCorners(View& v, double radius, unsigned corners) {
    auto mask = std::make_shared<ShapeLayer>();
    // The mask lies in the view's own coordinates, wherever the view sits.
    mask->frame = {0, 0, v.bounds().width(), v.bounds().height()};
    // The path is fixed to the bounds of this moment; after a resize the mask has to be made
    // again.
    mask->path = Path::roundedRect(v.bounds(), corners, {radius, radius});
    v.layer().mask = mask;
    v.layer().contentsScale = DeviceProfile::current().scale;
    markDisplayDirty();
}

void VQView::cornerRadius(View& v, double radius, double borderWidth, const Color& borderColor) {
    v.layer().borderWidth = borderWidth;
    v.layer().borderColor = borderColor;
    // A radius of 0 sets the border alone and leaves earlier rounding and clipping as they are.
    if (radius != 0) {
        v.layer().cornerRadius = radius;
        v.setClipsToBounds(true);
    }
    markDisplayDirty();
}

// The low four bits of sides pick the edges: 1 top, 2 bottom, 4 left, 8 right, so 3 draws top and
// bottom. With none of them set the view gets a soft shadow all round instead, and width is not
// used.
void VQView::borderWidth(View& v, double width, const Color& color, unsigned sides, double extraHeight) {
    Rect f = v.frame();
    if ((sides & 15) == 0) {
        v.setClipsToBounds(false);
        v.layer().shadowColor = color;
        v.layer().shadowOpacity = 0.3;
        v.layer().shadowOffset = {0, 0};
        v.layer().shadowRadius = 3;
        // The shadow reaches 3 points past the view, and extraHeight further at the bottom. For a
        // view of 100 by 40 and extraHeight 10 the rectangle is 106 by 56, ending 13 below the
        // view.
        v.layer().shadowPath = Path::rect({-3, -3, f.width() + 6, f.height() + 6 + extraHeight});
        markDisplayDirty();
        return;
    }
    auto lines = std::make_shared<ShapeLayer>();
    lines->frame = {0, 0, f.width(), f.height()};
    lines->lineWidth = width;
    lines->strokeColor = color;
    lines->fillColor = Color::clear();
    Path p;
    auto line = [&](Point a, Point b) {
        p.moveTo(a);
        p.lineTo(b);
    };
    double w = f.width(), h = f.height();
    if (sides & 1) line({0, 0}, {w, 0});
    if (sides & 2) line({0, h}, {w, h});
    if (sides & 4) line({0, 0}, {0, h});
    if (sides & 8) line({w, 0}, {w, h});
    lines->path = p;
    v.layer().addSublayer(lines);
    markDisplayDirty();
}

// Takes the same side bits as borderWidth, but draws strips that lie wholly inside the view: at
// width 100 and w 2 the right one starts at 98. The strips are separators, so kRemoveSeparator
// removes them too; the border drawn for no sides belongs to the layer and stays.
void VQView::borderWidth2(View& v, double w, const Color& color, unsigned sides) {
    if ((sides & 15) == 0) {
        v.layer().borderWidth = w;
        v.layer().borderColor = color;
        markDisplayDirty();
        return;
    }
    double W = width(v), H = height(v);
    if (sides & 4) kAddSeparatorFrame(v, {0, 0, w, H}, color);
    if (sides & 8) kAddSeparatorFrame(v, {W - w, 0, w, H}, color);
    if (sides & 1) kAddSeparatorFrame(v, {0, 0, W, w}, color);
    if (sides & 2) kAddSeparatorFrame(v, {0, H - w, W, w}, color);
}

void VQView::shadow(View& v, const Color& color, float opacity, double radius, Size offset, double cornerRadius) {
    // A shadow falls outside the bounds and clipping would cut it off. This undoes the clipping
    // that cornerRadius turns on, so of the two calls the later one decides.
    v.setClipsToBounds(false);
    v.layer().shadowColor = color;
    v.layer().shadowOpacity = opacity;
    v.layer().shadowRadius = radius;
    v.layer().shadowOffset = offset;
    v.layer().cornerRadius = cornerRadius;
    markDisplayDirty();
}

void VQView::gradient(View& v, Point start, Point end, std::vector<Color> colors) {
    auto g = std::make_shared<GradientLayer>();
    g->frame = v.bounds();
    g->startPoint = start;
    g->endPoint = end;
    g->colors = std::move(colors);
    // Index 0 puts the gradient beneath the sublayers already there, so it does not cover them.
    v.layer().insertSublayer(g, 0);
    markDisplayDirty();
}

void VQView::dashBorderWithCorner(View& v, double corner, const Color& stroke, const Color& fill, double lineWidth,
                                  double lineLength, double dashLength) {
    v.layer().cornerRadius = corner;
    auto border = std::make_shared<ShapeLayer>();
    Rect b = v.bounds();
    border->frame = b;
    // The path is in the border layer's own coordinates, hence the origin of 0, 0 even when the
    // bounds start elsewhere.
    border->path = Path::roundedRect({0, 0, b.width(), b.height()}, corner);
    border->strokeColor = stroke;
    border->fillColor = fill;
    border->lineWidth = lineWidth;
    // Painted length first, then the gap: 4 and 2 draw 4 points and skip 2.
    border->lineDashPattern = {lineLength, dashLength};
    v.layer().addSublayer(border);
    markDisplayDirty();
}

// ---- Separators ----

ViewPtr VQView::kAddSeparatorFrame(View& v, const Rect& frame, const Color& color) {
    auto line = std::make_shared<View>(frame);
    line->setBackgroundColor(color);
    // The tag is all that kRemoveSeparator goes by, so other direct subviews must not use it.
    line->tag = kSeparatorTag;
    v.addSubview(line);
    return line;
}

// The given y is the lower edge of the line: y 44 with w 1 covers 43 to 44, so passing the view's
// height keeps the line inside. kAddSeparatorX treats x as the right edge in the same way.
ViewPtr VQView::kAddSeparatorY(View& v, double y, const Color& color, double w) {
    return kAddSeparatorFrame(v, {0, y - w, width(v), w}, color);
}

ViewPtr VQView::kAddSeparatorY(View& v, double y, const Color& color) { return kAddSeparatorY(v, y, color, devicePixel()); }

ViewPtr VQView::kAddSeparatorX(View& v, double x, const Color& color, double w) {
    return kAddSeparatorFrame(v, {x - w, 0, w, height(v)}, color);
}

ViewPtr VQView::kAddSeparatorX(View& v, double x, const Color& color) { return kAddSeparatorX(v, x, color, devicePixel()); }

ViewPtr VQView::kAddSeparatorXY(View& v, double x, double y, const Color& color, double w) {
    return kAddSeparatorFrame(v, {x, y - w, width(v) - x, w}, color);
}

// Here r's y is the upper edge of the line, and r's height is ignored in favour of one pixel.
ViewPtr VQView::kAddSeparatorfrmae(View& v, const Rect& r, const Color& color) {
    return kAddSeparatorFrame(v, {r.x(), r.y(), r.width(), devicePixel()}, color);
}

void VQView::kRemoveSeparator(View& v) {
    auto subviews = v.subviews();  // a copy: removing changes the list
    for (auto& s : subviews)
        if (s->tag == kSeparatorTag) s->removeFromSuperview();
}

// ---- Buttons ----

void VQButton::imagePositionStyle(Button& b, unsigned style, double spacing) { place(b, style, spacing, false); }

void VQButton::imagePositionStyle(Button& b, unsigned style, double spacing,
                                  const std::function<void(Button&)>& block) {
    // The block must run before place, which measures the title and image it sets. Passing true
    // also makes style 2 keep the label text the block left and skip the alignment check.
    if (block) block(b);
    place(b, style, spacing, true);
}

// Style 0 puts the image left of the title, 1 right, 2 above and 3 below; a larger value changes
// nothing. The insets shift both parts from their default places, image first and title after it,
// so the formulas are built from the parts' own sizes.
void VQButton::place(Button& b, unsigned style, double s, bool fromBlock) {
    if (style > 3) return;
    b.layoutIfNeeded();
    const auto h = b.contentHorizontalAlignment;
    const double W = b.frame().width(), H = b.frame().height();
    switch (style) {
        case 0:
            if (h == ContentHorizontalAlignment::Left) {
                b.titleEdgeInsets = {0, s, 0, 0};
            } else if (h == ContentHorizontalAlignment::Right) {
                b.imageEdgeInsets = {0, 0, 0, s};
            } else {
                // Each part moves by half the spacing, and the opposite inset has the opposite
                // sign so that the room for the part stays the same. A spacing of 8 moves the
                // image 4 left and the title 4 right.
                b.imageEdgeInsets = {0, -s / 2, 0, s / 2};
                b.titleEdgeInsets = {0, s / 2, 0, -s / 2};
            }
            break;
        case 1: {
            double iw = b.currentImage() ? b.currentImage()->size().width : 0;
            // The title's own width, as far as the button holds it: a button
            // placed before it has its frame (a cell filled before its
            // layout) must not swap its parts by a width of nothing.
            double tw = b.titleLabel()->intrinsicContentSize().width;
            // With W 100 and an image 20 wide, a title of 120 counts as 80. While W is still 0 the
            // full title width is used.
            if (W > 0) tw = std::min(tw, std::max(0.0, W - iw));
            if (h == ContentHorizontalAlignment::Left) {
                b.imageEdgeInsets = {0, tw + s, 0, 0};
                b.titleEdgeInsets = {0, -iw, 0, 0};
            } else if (h == ContentHorizontalAlignment::Right) {
                b.imageEdgeInsets = {0, 0, 0, -tw};
                b.titleEdgeInsets = {0, 0, 0, iw + s};
            } else {
                // The two parts swap places around the same centre. With iw 20, tw 50 and s 6 the
                // image moves 53 right and the title 23 left, which leaves a gap of 6.
                b.imageEdgeInsets = {0, s / 2 + tw, 0, -(s / 2 + tw)};
                b.titleEdgeInsets = {0, -(s / 2 + iw), 0, s / 2 + iw};
            }
            break;
        }
        case 2: {
            if (!fromBlock) {
                auto title = b.isSelected() ? b.titleForState(ControlStateSelected) : b.titleForState(ControlStateNormal);
                // The label gets the current state's title before it is measured below; a missing
                // title counts as empty text.
                b.titleLabel()->setText(title.value_or(""));
            }
            Size is = b.imageView()->frame().size;
            Size ts = b.titleLabel()->intrinsicContentSize();
            bool centred = h == ContentHorizontalAlignment::Center &&
                           b.contentVerticalAlignment == ContentVerticalAlignment::Center;
            if (centred || fromBlock) {
                // In a centred button an inset on one side moves the part by half its amount. With
                // a 30 by 30 image, a 40 by 20 title and s 6, the image rises 13 and the title
                // drops 18, leaving 6 between them.
                b.imageEdgeInsets = {-(ts.height + s), 0, 0, -ts.width};
                b.titleEdgeInsets = {0, -is.width, -(is.height + s), 0};
            } else {
                // Other alignments need positions worked out from the button's size, so its frame
                // must be set by now. With H 100, image height 40, title height 20 and s 10, the
                // top inset is 15.
                b.imageEdgeInsets = {(H - is.height - ts.height - s) / 2, (W - is.width) / 2, 0, -(W - is.width) / 2};
                b.titleEdgeInsets = {0, W / 2 - is.width - ts.width / 2, -(is.height + s), 0};
            }
            break;
        }
        case 3: {
            Size is = b.imageView()->frame().size;
            Size ts = b.titleLabel()->intrinsicContentSize();
            // The mirror of the centred case of style 2: the image goes down and the title up,
            // whatever the alignment.
            b.imageEdgeInsets = {ts.height + s, 0, 0, -ts.width};
            b.titleEdgeInsets = {0, -is.width, is.height + s, 0};
            break;
        }
    }
    b.setNeedsLayout();
}

double VQButton::widthFittingTitle(const Button& b, double least) {
    // Rounds up before adding 4 spare points, so a fraction cannot cut the title: 61.2 becomes 66,
    // unless least is larger.
    return std::max(least, std::ceil(b.intrinsicContentSize().width) + 4);
}

// Numbers the styles as place does, but ignores the content alignment and does not limit the title
// to the button's width. An unknown style clears both insets rather than leaving them.
void VQButton::layoutButtonWithEdgeInsetsStyle(Button& b, unsigned style, double s) {
    b.layoutIfNeeded();
    const double h = s / 2;
    Size is = b.imageView()->frame().size;
    Size ts = b.titleLabel()->intrinsicContentSize();
    switch (style) {
        case 0:
            b.titleEdgeInsets = {0, h, 0, -h};
            b.imageEdgeInsets = {0, -h, 0, h};
            break;
        case 1:
            b.titleEdgeInsets = {0, -(is.width + h), 0, is.width + h};
            b.imageEdgeInsets = {0, ts.width + h, 0, -(ts.width + h)};
            break;
        case 2:
            b.titleEdgeInsets = {0, -is.width, -(is.height + h), 0};
            b.imageEdgeInsets = {-(ts.height + h), 0, 0, -ts.width};
            break;
        case 3:
            b.titleEdgeInsets = {-(is.height + h), -is.width, 0, 0};
            b.imageEdgeInsets = {0, 0, -(ts.height + h), -ts.width};
            break;
        default:
            b.titleEdgeInsets = {};
            b.imageEdgeInsets = {};
            break;
    }
    b.setNeedsLayout();
}

// ---- Image views and layers ----

Rect VQImageView::contentFrame(const ImageView& v) {
    Rect b = v.bounds();
    Size is = v.image() ? v.image()->size() : Size{0, 0};
    return aspectFitRect(is, {0, 0, b.width(), b.height()});
}

// The smaller ratio is the one at which the whole image fits: 200 by 100 in a 100 by 100 view
// gives 0.5. The result is 0 without an image or with an empty one, so check it before dividing by
// it.
double VQImageView::contentScale(const ImageView& v) {
    if (!v.image()) return 0;
    Size is = v.image()->size();
    if (is.width <= 0 || is.height <= 0) return 0;
    float sx = float(v.bounds().width()) / float(is.width);
    float sy = float(v.bounds().height()) / float(is.height);
    return std::min(sx, sy);
}

std::shared_ptr<Layer> VQLayer::addSubLayerWithFrame(const Rect& frame, const Color& color, View& view) {
    auto layer = std::make_shared<Layer>();
    layer->frame = frame;
    layer->backgroundColor = color;
    view.layer().addSublayer(layer);
    markDisplayDirty();
    return layer;
}

// ---- UTF-8 ----

namespace {

bool inRange(std::uint8_t b, std::uint8_t lo, std::uint8_t hi) { return b >= lo && b <= hi; }

// The length of a valid sequence at i (0 when invalid); `strictControls`
// also rejects control characters other than tab, line feed and return.
size_t sequenceAt(const std::vector<std::uint8_t>& d, size_t i, bool strictControls) {
    const size_t n = d.size();
    // Needs i to be below the size; the bytes after it are checked against the end, so a sequence
    // cut off there is invalid.
    std::uint8_t c = d[i];
    if (c < 0x80) {
        if (!strictControls) return 1;
        return (c == 9 || c == 10 || c == 13 || inRange(c, 0x20, 0x7E)) ? 1 : 0;
    }
    auto cont = [&](size_t k) { return k < n && inRange(d[k], 0x80, 0xBF); };
    // Lead bytes 0xC0 and 0xC1 are left out because they could only encode ASCII in two bytes. The
    // narrower second-byte ranges after 0xE0 and 0xF0 likewise bar overlong forms, the one after
    // 0xED bars surrogates, and the one after 0xF4 stops at U+10FFFF.
    if (inRange(c, 0xC2, 0xDF)) return cont(i + 1) ? 2 : 0;
    if (c == 0xE0) return (i + 1 < n && inRange(d[i + 1], 0xA0, 0xBF) && cont(i + 2)) ? 3 : 0;
    if (inRange(c, 0xE1, 0xEC) || inRange(c, 0xEE, 0xEF)) return (cont(i + 1) && cont(i + 2)) ? 3 : 0;
    if (c == 0xED) return (i + 1 < n && inRange(d[i + 1], 0x80, 0x9F) && cont(i + 2)) ? 3 : 0;
    if (c == 0xF0) return (i + 1 < n && inRange(d[i + 1], 0x90, 0xBF) && cont(i + 2) && cont(i + 3)) ? 4 : 0;
    if (inRange(c, 0xF1, 0xF3)) return (cont(i + 1) && cont(i + 2) && cont(i + 3)) ? 4 : 0;
    if (c == 0xF4) return (i + 1 < n && inRange(d[i + 1], 0x80, 0x8F) && cont(i + 2) && cont(i + 3)) ? 4 : 0;
    return 0;
}

}  // namespace

std::vector<std::uint8_t> VQData::UTF8Data(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    out.reserve(data.size());
    for (size_t i = 0; i < data.size();) {
        size_t len = sequenceAt(data, i, true);
        if (len == 0) {
            // Writes U+FFFD and steps on by a single byte, so reading resumes at the next possible
            // start: 41 FF 42 becomes 41 EF BF BD 42. The output can therefore outgrow the
            // reserved size.
            out.insert(out.end(), {0xEF, 0xBF, 0xBD});
            ++i;
        } else {
            out.insert(out.end(), data.begin() + i, data.begin() + i + len);
            i += len;
        }
    }
    return out;
}

std::string VQData::utf8String(const std::vector<std::uint8_t>& data) {
    bool valid = true;
    for (size_t i = 0; i < data.size() && valid;) {
        // The loose check lets control characters pass, so valid input is returned byte for byte.
        // One invalid sequence sends the whole input through UTF8Data, which replaces control
        // characters as well: 01 41 stays as it is, but in 01 41 FF both 01 and FF become U+FFFD.
        size_t len = sequenceAt(data, i, false);
        if (len == 0) valid = false;
        i += len;
    }
    if (valid) return std::string(data.begin(), data.end());
    auto repaired = UTF8Data(data);
    return std::string(repaired.begin(), repaired.end());
}
