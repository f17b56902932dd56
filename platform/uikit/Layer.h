#pragma once
// Layer properties of a view, kept as plain state and drawn by the renderer:
// corners, border, shadow, a shape mask and sublayers (colour, shape, gradient).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/Color.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Geometry.h"
#include "platform/uikit/Graphics.h"

namespace uikit {

class ShapeLayer;

class Layer : public std::enable_shared_from_this<Layer> {
public:
    virtual ~Layer() = default;
    virtual std::string className() const { return "CALayer"; }

    Rect frame;                     // in the parent layer (sublayers); a view's own layer follows its bounds
    Color backgroundColor = Color::clear();
    double opacity = 1;
    bool hidden = false;
    double cornerRadius = 0;
    bool masksToBounds = false;
    double borderWidth = 0;
    Color borderColor = Color::black();
    Color shadowColor = Color::black();
    double shadowOpacity = 0;
    double shadowRadius = 3;
    Size shadowOffset{0, -3};
    std::optional<Path> shadowPath;
    std::shared_ptr<ShapeLayer> mask;  // drawn content is kept only inside the mask's path
    double contentsScale = 1;

    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, size_t index);
    void removeFromSuperlayer();
    void removeAllSublayers();
    Layer* superlayer() const { return superlayer_; }

    // Animations are recorded by key only (transitions on a layer).
    void addAnimation(const std::string& key) { animationKeys.push_back(key); }
    void removeAllAnimations() { animationKeys.clear(); }
    std::vector<std::string> animationKeys;

private:
    std::vector<std::shared_ptr<Layer>> sublayers_;
    Layer* superlayer_ = nullptr;  // back link kept by the parent layer
};

class ShapeLayer : public Layer {
public:
    std::string className() const override { return "CAShapeLayer"; }
    Path path;
    std::optional<Color> fillColor = Color::black();
    std::optional<Color> strokeColor;
    double lineWidth = 1;
    std::vector<double> lineDashPattern;
    double lineDashPhase = 0;
};

// A layer that draws one string (Pango in the renderer) in its frame: the
// font, the colour and the alignment; the text is centred vertically.
class TextLayer : public Layer {
public:
    std::string className() const override { return "CATextLayer"; }
    std::string string;
    Font font = Font::system(12);
    Color foregroundColor = Color::white();
    TextAlignment alignmentMode = TextAlignment::Natural;
    bool wrapped = false;
};

class GradientLayer : public Layer {
public:
    std::string className() const override { return "CAGradientLayer"; }
    std::vector<Color> colors;
    std::vector<double> locations;
    Point startPoint{0.5, 0}, endPoint{0.5, 1};
};

}  // namespace uikit
