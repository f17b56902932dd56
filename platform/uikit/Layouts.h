#pragma once
// Layouts by name: a screen, view or cell built from a JSON resource
// (resources/layouts/NAME.json) or from a builder registered in code. A
// layout is a view tree with frames, constraints, outlets bound by name and
// custom classes made through a registered factory (their coder path).
//
// JSON: {"class": "View", "frame": [x, y, w, h], "outlet": "name", "id": "ref",
//        "backgroundColor": "#RRGGBB[AA]", "tag": 1, "hidden": false, "alpha": 1,
//        "clipsToBounds": false, "cornerRadius": 0, "borderWidth": 0, "borderColor": "#000000",
//        "userInteractionEnabled": true, "contentMode": "scaleAspectFit",
//        "autoresizingMask": ["flexibleWidth", "flexibleHeight"],
//        "text", "font": {"name": "System", "size": 17, "weight": 400}, "textColor", "textAlignment", "numberOfLines",
//        "image", "title", "titleColor", "selectedTitle", "selectedImage", "placeholder",
//        "constraints": [{"attribute": "left", "to": "superview" | "<outlet or id>", "toAttribute": "left",
//                         "constant": 0, "multiplier": 1, "outlet": "name"}],
//        "subviews": [ ... ]}
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/View.h"

namespace uikit {

class ViewController;

class Layouts {
public:
    struct Result {
        ViewPtr root;
        std::map<std::string, ViewPtr> outlets;
        std::map<std::string, ConstraintPtr> constraintOutlets;
    };
    // Makes a view of a custom class from its layout node (the coder path).
    using ViewFactory = std::function<ViewPtr(const foundation::Value& node)>;
    using Builder = std::function<void(Result& out)>;

    static void registerClass(const std::string& className, ViewFactory factory);
    static void registerLayout(const std::string& name, Builder builder);
    static bool hasLayout(const std::string& name);

    static std::optional<Result> load(const std::string& name);
    static std::optional<Result> loadFromJson(const std::string& text);
    static std::optional<Result> loadFromValue(const foundation::Value& node);
    // Loads the layout as the controller's view and binds its outlets.
    static bool loadInto(ViewController& vc, const std::string& name);
};

// "#RRGGBB", "#RRGGBBAA", or [r, g, b(, a)] with 0..255 components and alpha 0..1.
std::optional<Color> colorFromValue(const foundation::Value& v);

}  // namespace uikit
