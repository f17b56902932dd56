#pragma once
// Small extensions of the platform's views that the screens share: a view's
// frame piece by piece, rounded corners, separators, borders, shadows and
// dashed outlines (the view extension); an image and its title placed beside,
// above or below each other (the button extension); where an aspect-fit image
// really lies inside its image view; a coloured sublayer; chunking and
// sorting arrays; a repairing UTF-8 decoder.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/uikit/Controls.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/View.h"

class VQView {
public:
    using View = uikit::View;
    using Rect = uikit::Rect;
    using Point = uikit::Point;
    using Size = uikit::Size;
    using Color = uikit::Color;

    // The tag of separator lines and side-border views.
    static constexpr int kSeparatorTag = 13579888;

    // Frame pieces.
    static Point origin(const View& v) { return v.frame().origin; }
    static Size size(const View& v) { return v.frame().size; }
    static double x(const View& v) { return v.frame().x(); }
    static double y(const View& v) { return v.frame().y(); }
    static double width(const View& v) { return v.frame().width(); }
    static double height(const View& v) { return v.frame().height(); }
    static double top(const View& v) { return y(v); }
    static double left(const View& v) { return x(v); }
    static double bottom(const View& v) { return y(v) + height(v); }
    static double right(const View& v) { return x(v) + width(v); }
    static double centerX(const View& v) { return v.center().x; }
    static double centerY(const View& v) { return v.center().y; }
    static double xx(const View& v) { return right(v); }
    static double yy(const View& v) { return bottom(v); }
    static Point topRight(const View& v) { return {right(v), y(v)}; }
    static Point bottomLeft(const View& v) { return {x(v), bottom(v)}; }
    static Point bottomRight(const View& v) { return {right(v), bottom(v)}; }

    static void setX(View& v, double value);
    static void setLeft(View& v, double value) { setX(v, value); }
    static void setY(View& v, double value);
    static void setTop(View& v, double value) { setY(v, value); }
    static void setWidth(View& v, double value);
    static void setHeight(View& v, double value);
    static void setOrigin(View& v, Point p);
    static void setSize(View& v, Size s);
    static void setBottom(View& v, double value);  // moves; size kept
    static void setRight(View& v, double value);   // moves; size kept
    static void setCenterX(View& v, double value);
    static void setCenterY(View& v, double value);
    static void setXx(View& v, double value);  // width = value - x
    static void setYy(View& v, double value);  // height = value - y
    static void moveBy(View& v, Point delta);  // moves the centre
    static void scaleBy(View& v, double factor);
    // Shrinks proportionally, never enlarges: to the height when taller, then
    // to the width when at least as wide.
    static void fitInSize(View& v, Size target);

    static uikit::ViewController* viewController(const View& v) { return v.viewController(); }
    static uikit::ViewPtr subViewOfClassName(View& v, const std::string& name) { return v.subviewOfClassName(name); }

    // Layer looks.
    static void cornerRadius(View& v, double radius);
    // A rounded mask on the chosen corners (RectCorner bits), built on the
    // next turn of the main loop over the bounds the view has then.
    static void cornerRadius(View& v, double radius, unsigned corners);
    // The same mask built at once over the view's present bounds.
    static void maskCorners(View& v, double radius, unsigned corners);
    static void cornerRadius(View& v, double radius, unsigned corners, double width, double height) {
        cornerRadius(v, radius, corners);
    }
    static void cornerRadius(View& v, double radius, double borderWidth, const Color& borderColor);
    static void borderWidth(View& v, double width, const Color& color) { cornerRadius(v, 0, width, color); }
    // Sides: 1 top, 2 bottom, 4 left, 8 right; none gives a shadow instead.
    static void borderWidth(View& v, double width, const Color& color, unsigned sides, double extraHeight);
    static void borderWidth2(View& v, double width, const Color& color, unsigned sides);
    static void shadow(View& v, const Color& color, float opacity, double radius, Size offset, double cornerRadius);
    static void gradient(View& v, Point start, Point end, std::vector<Color> colors);
    static void dashBorderWithCorner(View& v, double corner, const Color& stroke, const Color& fill, double lineWidth,
                                     double lineLength, double dashLength);

    // Separators (views tagged kSeparatorTag).
    static uikit::ViewPtr kAddSeparatorFrame(View& v, const Rect& frame, const Color& color);
    static uikit::ViewPtr kAddSeparatorY(View& v, double y, const Color& color, double lineWidth);
    static uikit::ViewPtr kAddSeparatorY(View& v, double y, const Color& color);  // one device pixel
    static uikit::ViewPtr kAddSeparatorX(View& v, double x, const Color& color, double lineWidth);
    static uikit::ViewPtr kAddSeparatorX(View& v, double x, const Color& color);
    static uikit::ViewPtr kAddSeparatorXY(View& v, double x, double y, const Color& color, double lineWidth);
    static uikit::ViewPtr kAddSeparatorfrmae(View& v, const Rect& rect, const Color& color);
    // Removes the direct subviews tagged kSeparatorTag.
    static void kRemoveSeparator(View& v);
};

class VQButton {
public:
    // Styles: 0 image left of the title, 1 right of it, 2 above, 3 below;
    // other numbers change nothing.
    static void imagePositionStyle(uikit::Button& b, unsigned style, double spacing);
    // The callback first (it sets images and titles), then the placement;
    // style 2 always takes the centred row.
    static void imagePositionStyle(uikit::Button& b, unsigned style, double spacing,
                                   const std::function<void(uikit::Button&)>& block);
    // The same four styles with half the spacing on each side; other numbers
    // zero both insets.
    static void layoutButtonWithEdgeInsetsStyle(uikit::Button& b, unsigned style, double spacing);
    // A width for a button that shows its whole title: `least`, or the
    // title's width and a little room when that is more.
    static double widthFittingTitle(const uikit::Button& b, double least);

private:
    static void place(uikit::Button& b, unsigned style, double spacing, bool fromBlock);
};

// Where an aspect-fit image lies inside its image view.
class VQImageView {
public:
    static uikit::Rect contentFrame(const uikit::ImageView& v);
    static uikit::Size contentSize(const uikit::ImageView& v) { return contentFrame(v).size; }
    static double contentScale(const uikit::ImageView& v);  // single precision
};

class VQLayer {
public:
    static std::shared_ptr<uikit::Layer> addSubLayerWithFrame(const uikit::Rect& frame, const uikit::Color& color,
                                                              uikit::View& view);
};

class VQArray {
public:
    // Consecutive chunks of n items, the last one shorter; n below 1 gives
    // the whole array as one chunk.
    template <class T>
    static std::vector<std::vector<T>> ArraySeparateByInterval(const std::vector<T>& items, std::int32_t n) {
        std::vector<std::vector<T>> out;
        if (items.empty()) return out;
        size_t step = n < 1 ? items.size() : static_cast<size_t>(n);
        for (size_t i = 0; i < items.size(); i += step)
            out.emplace_back(items.begin() + i, items.begin() + std::min(items.size(), i + step));
        return out;
    }
    // Ascending by integer value, in place; equal values keep their order.
    template <class T, class IntegerValue>
    static std::vector<T>& bubbleAscendingOrderSortWithArray(std::vector<T>& a, IntegerValue value) {
        const size_t n = a.size();
        for (size_t i = 0; i + 1 < n; ++i)
            for (size_t j = 0; j + 1 < n - i; ++j)
                if (value(a[j + 1]) < value(a[j])) std::swap(a[j], a[j + 1]);
        return a;
    }
    template <class T>
    static std::vector<T>& bubbleAscendingOrderSortWithArray(std::vector<T>& a) {
        static_assert(std::is_arithmetic_v<T>);
        return bubbleAscendingOrderSortWithArray(a, [](const T& v) { return static_cast<long long>(v); });
    }
};

class VQData {
public:
    // A copy with every invalid UTF-8 sequence (and control character other
    // than tab, line feed and carriage return) replaced by U+FFFD.
    static std::vector<std::uint8_t> UTF8Data(const std::vector<std::uint8_t>& data);
    // The data as text; repaired first when it is not valid UTF-8.
    static std::string utf8String(const std::vector<std::uint8_t>& data);
};
