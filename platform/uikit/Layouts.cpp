/*
 * Builds view trees from layout descriptions, either by a registered builder function or from a
 * JSON file in the bundle's layouts folder. The JSON path runs in two passes: build creates the
 * views depth first, sets their properties and collects outlets, ids and constraints, then
 * loadFromValue makes the constraints once the whole tree stands. loadInto hands the finished root
 * and the named outlets to a view controller. Factories and builders live in process-wide maps
 * without a lock, so registrations must not run at the same time as loads.
 */
#include "platform/uikit/Layouts.h"

#include <fstream>
#include <sstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

namespace uikit {

namespace {

// Made on first use, so a registration from another file's static initializer finds the map ready
// whatever the order of initialization.
std::map<std::string, Layouts::ViewFactory>& factories() {
    static std::map<std::string, Layouts::ViewFactory> f;
    return f;
}
std::map<std::string, Layouts::Builder>& builders() {
    static std::map<std::string, Layouts::Builder> b;
    return b;
}

// Takes both the short and the UI-prefixed names; an empty name means a plain view. Null tells
// build that the class is unknown.
ViewPtr makeBuiltIn(const std::string& cls) {
    if (cls == "View" || cls == "UIView" || cls.empty()) return std::make_shared<View>();
    if (cls == "Label" || cls == "UILabel") return std::make_shared<Label>();
    if (cls == "Button" || cls == "UIButton") return std::make_shared<Button>();
    if (cls == "ImageView" || cls == "UIImageView") return std::make_shared<ImageView>();
    if (cls == "TextField" || cls == "UITextField") return std::make_shared<TextField>();
    if (cls == "Switch" || cls == "UISwitch") return std::make_shared<Switch>();
    if (cls == "ScrollView" || cls == "UIScrollView") return std::make_shared<ScrollView>();
    if (cls == "TableView" || cls == "UITableView") return std::make_shared<TableView>();
    if (cls == "CollectionView" || cls == "UICollectionView") return std::make_shared<CollectionView>();
    return nullptr;
}

// leading and trailing are fixed to left and right, with no mirroring for right-to-left languages.
// An unknown name gives nullopt, and loadFromValue then skips that constraint.
std::optional<LayoutAttribute> attributeNamed(const std::string& s) {
    static const std::map<std::string, LayoutAttribute> m = {
        {"left", LayoutAttribute::Left},       {"leading", LayoutAttribute::Left},
        {"right", LayoutAttribute::Right},     {"trailing", LayoutAttribute::Right},
        {"top", LayoutAttribute::Top},         {"bottom", LayoutAttribute::Bottom},
        {"width", LayoutAttribute::Width},     {"height", LayoutAttribute::Height},
        {"centerX", LayoutAttribute::CenterX}, {"centerY", LayoutAttribute::CenterY}};
    auto it = m.find(s);
    if (it == m.end()) return std::nullopt;
    return it->second;
}

std::optional<ContentMode> contentModeNamed(const std::string& s) {
    static const std::map<std::string, ContentMode> m = {
        {"scaleToFill", ContentMode::ScaleToFill}, {"scaleAspectFit", ContentMode::ScaleAspectFit},
        {"scaleAspectFill", ContentMode::ScaleAspectFill}, {"center", ContentMode::Center},
        {"top", ContentMode::Top}, {"bottom", ContentMode::Bottom}, {"left", ContentMode::Left},
        {"right", ContentMode::Right}};
    auto it = m.find(s);
    if (it == m.end()) return std::nullopt;
    return it->second;
}

// The fallback is returned whole only when v is no dictionary. A dictionary without a size borrows
// just the fallback's size, and one without a name gets the system font: {"size": 17} is the
// system font at 17, whatever the view had before.
Font fontFrom(const foundation::Value& v, Font fallback) {
    if (!v.isDictionary()) return fallback;
    double size = v["size"].isNumber() ? v["size"].asDouble() : fallback.size;
    std::string name = v["name"].asString();
    Font f = name.empty() || name == "System" ? Font::system(size) : Font::named(name, size);
    if (name == "System-Bold") f = Font::boldSystem(size);
    // Applied last, so an explicit weight also overrides the one that System-Bold brings.
    if (v["weight"].isNumber()) f.weight = int(v["weight"].asInt());
    return f;
}

// Constraints wait here until the tree is complete: they may name a view that is built later, and
// a child gets its superview only after its own build call has returned.
struct Pending {
    ViewPtr view;
    foundation::Value constraints;
};

// Builds one node and, by recursion, its subviews. Properties are set only when their key holds
// the expected type, so a missing key leaves the default of the class. A node that is no
// dictionary gives null, which the parent passes over.
ViewPtr build(const foundation::Value& node, Layouts::Result& out, std::map<std::string, ViewPtr>& ids,
              std::vector<Pending>& pending) {
    if (!node.isDictionary()) return nullptr;
    std::string cls = node["class"].asString();
    ViewPtr v;
    // A registered factory goes before the built-in class of the same name and gets the whole
    // node, so it can read keys of its own. If it returns null, the built-in classes are tried.
    if (auto it = factories().find(cls); it != factories().end()) v = it->second(node);
    if (!v) v = makeBuiltIn(cls);
    if (!v) {
        foundation::Log("Unknown class in layout: " + cls);
        // A plain view stands in for the unknown class, so its frame, subviews and constraints
        // still load.
        v = std::make_shared<View>();
    }
    const auto& f = node["frame"].array();
    // Anything but exactly four entries (x, y, width, height) leaves the frame as it was.
    if (f.size() == 4) v->setFrame({f[0].asDouble(), f[1].asDouble(), f[2].asDouble(), f[3].asDouble()});
    if (auto c = colorFromValue(node["backgroundColor"])) v->setBackgroundColor(*c);
    if (node["tag"].isNumber()) v->tag = int(node["tag"].asInt());
    if (node["hidden"].isBool()) v->setHidden(node["hidden"].asBool());
    if (node["alpha"].isNumber()) v->setAlpha(node["alpha"].asDouble());
    if (node["clipsToBounds"].isBool()) v->setClipsToBounds(node["clipsToBounds"].asBool());
    if (node["cornerRadius"].isNumber()) v->layer().cornerRadius = node["cornerRadius"].asDouble();
    if (node["borderWidth"].isNumber()) v->layer().borderWidth = node["borderWidth"].asDouble();
    if (auto c = colorFromValue(node["borderColor"])) v->layer().borderColor = *c;
    if (node["userInteractionEnabled"].isBool()) v->setUserInteractionEnabled(node["userInteractionEnabled"].asBool());
    if (auto m = contentModeNamed(node["contentMode"].asString())) v->setContentMode(*m);
    if (node["accessibilityIdentifier"].isString()) v->accessibilityIdentifier = node["accessibilityIdentifier"].asString();
    unsigned mask = 0;
    for (auto& m : node["autoresizingMask"].array()) {
        auto s = m.asString();
        if (s == "flexibleWidth") mask |= AutoresizingFlexibleWidth;
        if (s == "flexibleHeight") mask |= AutoresizingFlexibleHeight;
        if (s == "flexibleLeftMargin") mask |= AutoresizingFlexibleLeftMargin;
        if (s == "flexibleRightMargin") mask |= AutoresizingFlexibleRightMargin;
        if (s == "flexibleTopMargin") mask |= AutoresizingFlexibleTopMargin;
        if (s == "flexibleBottomMargin") mask |= AutoresizingFlexibleBottomMargin;
    }
    // Without a known flag the view keeps the mask it was created with, instead of having it
    // cleared to 0.
    if (mask) v->autoresizingMask = mask;

    auto alignment = [](const std::string& s) {
        // Any other word, "left" included, gives Natural.
        return s == "center" ? TextAlignment::Center : s == "right" ? TextAlignment::Right : TextAlignment::Natural;
    };
    // These blocks test the object's type, not the class string, so a factory's subclass of Label
    // or Button takes the same keys.
    if (auto* l = dynamic_cast<Label*>(v.get())) {
        if (node["text"].isString()) l->setText(node["text"].asString());
        l->setFont(fontFrom(node["font"], l->font()));
        if (auto c = colorFromValue(node["textColor"])) l->setTextColor(*c);
        if (node["textAlignment"].isString()) l->textAlignment = alignment(node["textAlignment"].asString());
        if (node["numberOfLines"].isNumber()) l->numberOfLines = int(node["numberOfLines"].asInt());
    }
    if (auto* b = dynamic_cast<Button*>(v.get())) {
        if (node["title"].isString()) b->setTitle(node["title"].asString());
        if (node["selectedTitle"].isString()) b->setTitle(node["selectedTitle"].asString(), ControlStateSelected);
        if (auto c = colorFromValue(node["titleColor"])) b->setTitleColor(*c);
        if (auto c = colorFromValue(node["selectedTitleColor"])) b->setTitleColor(*c, ControlStateSelected);
        if (node["image"].isString()) b->setImage(Image::named(node["image"].asString()));
        if (node["selectedImage"].isString()) b->setImage(Image::named(node["selectedImage"].asString()), ControlStateSelected);
        b->titleLabel()->setFont(fontFrom(node["font"], b->titleLabel()->font()));
    }
    if (auto* iv = dynamic_cast<ImageView*>(v.get())) {
        if (node["image"].isString()) iv->setImage(Image::named(node["image"].asString()));
    }
    if (auto* tf = dynamic_cast<TextField*>(v.get())) {
        if (node["placeholder"].isString()) tf->placeholder = node["placeholder"].asString();
        if (node["text"].isString()) tf->setText(node["text"].asString());
        tf->font = fontFrom(node["font"], tf->font);
        if (auto c = colorFromValue(node["textColor"])) tf->textColor = *c;
    }
    if (node["outlet"].isString()) out.outlets[node["outlet"].asString()] = v;
    if (node["id"].isString()) ids[node["id"].asString()] = v;
    // An outlet name also serves as an id in constraints. When a name occurs twice, the view built
    // last takes it: a child over its parent, a later sibling over an earlier one.
    if (node["outlet"].isString()) ids[node["outlet"].asString()] = v;
    // Subviews are added in array order, so later entries lie in front.
    for (auto& child : node["subviews"].array())
        if (auto c = build(child, out, ids, pending)) v->addSubview(c);
    if (node["constraints"].isArray()) pending.push_back({v, node["constraints"]});
    return v;
}

}  // namespace

// Accepts a few colour names, hex digits with or without #, or an array of numbers. "#FF8000"
// gives 255, 128, 0 with full alpha, and "FF800080" the same colour at 128 / 255, about 0.5. In an
// array the fourth number is the alpha itself, from 0 to 1, as in [255, 128, 0, 0.5].
std::optional<Color> colorFromValue(const foundation::Value& v) {
    if (v.isString()) {
        std::string s = v.asString();
        if (s == "clear") return Color::clear();
        if (s == "white") return Color::white();
        if (s == "black") return Color::black();
        if (!s.empty() && s[0] == '#') s = s.substr(1);
        if (s.size() != 6 && s.size() != 8) return std::nullopt;
        // Checked before parsing, because stoi throws on a pair such as "zz" and would read "1g"
        // as 1.
        for (char c : s)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        auto hex = [&](size_t i) { return std::stoi(s.substr(i, 2), nullptr, 16); };
        return Color::rgb255(hex(0), hex(2), hex(4), s.size() == 8 ? hex(6) / 255.0 : 1.0);
    }
    if (v.isArray()) {
        const auto& a = v.array();
        if (a.size() < 3) return std::nullopt;
        return Color::rgb255(a[0].asDouble(), a[1].asDouble(), a[2].asDouble(), a.size() > 3 ? a[3].asDouble() : 1.0);
    }
    return std::nullopt;
}

// Registering a name again replaces the earlier factory; registerLayout does likewise for
// builders.
void Layouts::registerClass(const std::string& className, ViewFactory factory) {
    factories()[className] = std::move(factory);
}
void Layouts::registerLayout(const std::string& name, Builder builder) { builders()[name] = std::move(builder); }

// Tells only that a builder or a file goes by this name; load can still fail on what it holds.
bool Layouts::hasLayout(const std::string& name) {
    if (builders().count(name)) return true;
    return foundation::Bundle::main().pathForResource(name, "json", "layouts").has_value();
}

std::optional<Layouts::Result> Layouts::loadFromValue(const foundation::Value& root) {
    // The tree may be the root object itself or sit under its "view" key.
    const foundation::Value& node = root["view"].isDictionary() ? root["view"] : root;
    if (!node.isDictionary()) return std::nullopt;
    Result out;
    std::map<std::string, ViewPtr> ids;
    std::vector<Pending> pending;
    out.root = build(node, out, ids, pending);
    if (!out.root) return std::nullopt;
    for (auto& p : pending) {
        for (auto& c : p.constraints.array()) {
            auto attr = attributeNamed(c["attribute"].asString());
            if (!attr) continue;
            ConstraintPtr made;
            std::string to = c["to"].asString();
            // Without toAttribute both sides use the same attribute, so "left" is tied to the
            // other view's left.
            auto toAttr = attributeNamed(c["toAttribute"].asString()).value_or(*attr);
            double constant = c["constant"].asDouble();
            double mult = c["multiplier"].isNumber() ? c["multiplier"].asDouble() : 1.0;
            p.view->makeConstraints([&](ConstraintMaker& m) {
                ConstraintBuilder* line = nullptr;
                switch (*attr) {
                    case LayoutAttribute::Left: line = &m.left(); break;
                    case LayoutAttribute::Right: line = &m.right(); break;
                    case LayoutAttribute::Top: line = &m.top(); break;
                    case LayoutAttribute::Bottom: line = &m.bottom(); break;
                    case LayoutAttribute::Width: line = &m.width(); break;
                    case LayoutAttribute::Height: line = &m.height(); break;
                    case LayoutAttribute::CenterX: line = &m.centerX(); break;
                    case LayoutAttribute::CenterY: line = &m.centerY(); break;
                }
                if (to == "superview") {
                    line->equalToSuperview();
                    // A different attribute of the superview needs an anchor of its own: top with
                    // toAttribute "bottom" and constant -50 puts the view's top 50 points above
                    // the superview's bottom.
                    if (toAttr != *attr) line->equalTo(LayoutAnchor{p.view->superview(), toAttr});
                    line->offset(constant);
                } else if (!to.empty() && ids.count(to)) {
                    line->equalTo(LayoutAnchor{ids[to], toAttr}).offset(constant);
                } else {
                    // With no target, or a name not found in ids, the constant is the value
                    // itself: width with constant 44 makes the view 44 wide.
                    line->equalTo(constant);
                }
                line->multipliedBy(mult);
                made = line->constraint();
            });
            // Kept by name so that the controller can reach the constraint after loading, through
            // loadInto.
            if (c["outlet"].isString() && made) out.constraintOutlets[c["outlet"].asString()] = made;
        }
    }
    return out;
}

std::optional<Layouts::Result> Layouts::loadFromJson(const std::string& text) {
    auto v = foundation::valueFromJson(text);
    if (v.isNil()) return std::nullopt;
    return loadFromValue(v);
}

std::optional<Layouts::Result> Layouts::load(const std::string& name) {
    // A builder takes precedence over a JSON file of the same name. If it leaves the root empty
    // the load fails; the file is not tried.
    if (auto it = builders().find(name); it != builders().end()) {
        Result out;
        it->second(out);
        if (!out.root) return std::nullopt;
        return out;
    }
    auto path = foundation::Bundle::main().pathForResource(name, "json", "layouts");
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return loadFromJson(ss.str());
}

bool Layouts::loadInto(ViewController& vc, const std::string& name) {
    auto r = load(name);
    // Checked before the controller is touched, so a failed load leaves its view and outlets as
    // they were.
    if (!r) return false;
    vc.setView(r->root);
    for (auto& [k, v] : r->outlets) vc.bindOutlet(k, v);
    for (auto& [k, c] : r->constraintOutlets) vc.bindConstraintOutlet(k, c);
    return true;
}

}  // namespace uikit
