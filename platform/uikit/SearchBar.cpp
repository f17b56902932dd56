/*
 * Builds the search bar from a text field that paints its own rounded background and magnifier and
 * a Cancel button, and turns their callbacks into delegate calls. The closures installed by
 * setup() hold the bar by raw pointer and lock the weak delegate at each event, so a delegate may
 * be set, swapped or destroyed at any time. The setters store state and ask for a redraw or a
 * layout; layoutSubviews() and draw() then read that state.
 */
#include "platform/uikit/SearchBar.h"

#include <algorithm>

#include "platform/foundation/SystemStrings.h"

namespace uikit {

namespace {
constexpr double kFieldHeight = 36;
constexpr double kGlyph = 28;  // room for the magnifier at the field's left
constexpr double kEndPadding = 6;  // between the text and the field's right end
}  // namespace

// The field draws its rounded background and the magnifier; its text goes
// between the magnifier and the field's end.
class SearchField : public TextField {
public:
    std::string className() const override { return "UISearchBarTextField"; }
    Color fill;
    Rect textRect() const override {
        const Rect b = bounds();
        // A 304-point field leaves 304 - 28 - 6 = 270 points for text; a field under 34 points
        // gives width 0, not a negative one.
        return {b.x() + kGlyph, b.y(), std::max(0.0, b.width() - kGlyph - kEndPadding), b.height()};
    }
    void draw(GraphicsContext& ctx, const Rect& rect) override {
        Rect b = bounds();
        ctx.fillPath(Path::roundedRect(b, 10), fill);
        Color glyph = Color::rgb255(142, 142, 147);
        double cy = b.midY();
        ctx.strokePath(Path::oval({10, cy - 6, 10, 10}), glyph, 1.6);
        Path handle;
        // The ring's centre is (15, cy - 1) with radius 5, so its lower right point at 45 degrees
        // is about (18.5, cy + 2.5), where the handle joins it.
        handle.moveTo({18.5, cy + 2.5});
        handle.lineTo({22, cy + 6});
        ctx.strokePath(handle, glyph, 1.6);
        TextField::draw(ctx, rect);
    }
};

SearchBar::SearchBar() : SearchBar(Rect{0, 0, 320, 56}) {}

SearchBar::SearchBar(const Rect& frame) : View(frame) { setup(); }

void SearchBar::setup() {
    auto field = std::make_shared<SearchField>();
    field->fill = searchFieldColor;
    field->font = Font::system(17);
    field->placeholderColor = Color::rgb255(142, 142, 147);
    field_ = field;
    addSubview(field_);
    // Without a delegate, editing may begin.
    field_->shouldBeginEditing = [this](TextField&) {
        auto d = delegate.lock();
        return !d || d->searchBarShouldBeginEditing(*this);
    };
    field_->didBeginEditing = [this](TextField&) {
        if (auto d = delegate.lock()) d->searchBarTextDidBeginEditing(*this);
    };
    field_->didEndEditing = [this](TextField&) {
        if (auto d = delegate.lock()) d->searchBarTextDidEndEditing(*this);
    };
    field_->textDidChange = [this](TextField& f) {
        if (auto d = delegate.lock()) d->searchBarTextDidChange(*this, f.text());
    };
    field_->shouldReturn = [this](TextField&) {
        if (auto d = delegate.lock()) d->searchBarSearchButtonClicked(*this);
        return false;
    };
    cancel_ = std::make_shared<Button>();
    cancel_->setTitle(foundation::systemText("Cancel"));
    cancel_->setTitleColor(Color::systemBlue());
    cancel_->titleLabel()->setFont(Font::system(17));
    cancel_->setHidden(true);
    cancel_->addAction(ControlEventTouchUpInside, [this](Control&) {
        if (auto d = delegate.lock()) d->searchBarCancelButtonClicked(*this);
    });
    addSubview(cancel_);
}

void SearchBar::setPlaceholder(const std::string& p, std::vector<std::string> userParts) {
    field_->placeholder = p;
    field_->placeholderUserParts = std::move(userParts);
    field_->setNeedsDisplay();
}

void SearchBar::setBackgroundImage(ImagePtr image) {
    backgroundImage = std::move(image);
    hasBackgroundImage = true;
    setNeedsDisplay();
}

void SearchBar::setShowsCancelButton(bool on) {
    showsCancel_ = on;
    cancel_->setHidden(!on);
    setNeedsLayout();
}

void SearchBar::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    double cancelWidth = showsCancel_ ? 68 : 0;
    double h = std::min(kFieldHeight, b.height());
    // In a 320 by 56 bar the field is 304 wide at y 10; with Cancel shown it is 236 wide and ends
    // at 244, 8 points short of the button.
    field_->setFrame({8, (b.height() - h) / 2, b.width() - 16 - cancelWidth, h});
    cancel_->setFrame({b.width() - cancelWidth, 0, cancelWidth, b.height()});
}

void SearchBar::draw(GraphicsContext& ctx, const Rect&) {
    // searchFieldColor is a plain public member without a setter, so its current value is copied
    // to the field at each draw of the bar.
    if (auto* f = dynamic_cast<SearchField*>(field_.get())) f->fill = searchFieldColor;
    // A null image with the flag set paints nothing, not even the grey.
    if (hasBackgroundImage) {
        if (backgroundImage) ctx.drawImage(*backgroundImage, bounds());
    } else {
        ctx.fillRect(bounds(), Color::rgb255(201, 201, 206));
    }
}

}  // namespace uikit
