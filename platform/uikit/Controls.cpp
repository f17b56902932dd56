/*
 * Implements the basic controls: what they store, how they measure and draw themselves, and how
 * they answer touches and keys. Setters change state and mark the view for drawing, and where a
 * new text or image can change the size, the superview for layout too. Control turns touches into
 * highlight changes and action events; Button follows each state change with refresh(), which
 * copies the title, image and colours for that state into its two subviews. Text field edits meet
 * in replaceSelection(), and its drawing and caret taps share shown(), so a tap lands on the
 * character drawn there.
 */
#include "platform/uikit/Controls.h"

#include <cmath>

#include "platform/uikit/Audit.h"
#include "platform/uikit/Window.h"

namespace uikit {

namespace {
// The small subtraction keeps rounding noise from adding a point: 20.0000000001 gives 20, while
// 20.2 gives 21.
double ceilPt(double v) { return std::ceil(v - 1e-9); }
}  // namespace

// ---- Label ----

void Label::setText(const std::string& t) { setText(t, {}); }
void Label::setText(const std::string& t, std::vector<std::string> userParts) {
    // Parts that are empty or don't occur in the text are dropped, since they could mark nothing
    // in it.
    std::erase_if(userParts, [&](const std::string& part) { return part.empty() || t.find(part) == std::string::npos; });
    userParts_ = std::move(userParts);
    // The parts are stored before this return, so they can change while the text stays the same. A
    // label with runs or line spacing goes on even for equal text, because plain text must clear
    // both.
    if (text_ == t && runs_.empty() && lineSpacing_ == 0) return;
    text_ = t;
    runs_.clear();
    lineSpacing_ = 0;
    setNeedsDisplay();
    if (auto* sv = superviewRaw()) sv->setNeedsLayout();
}
void Label::setAttributedText(const std::string& t, std::vector<TextRun> runs, double lineSpacing) {
    // Attributed text carries no user parts, so those of an earlier text must not remain.
    userParts_.clear();
    text_ = t;
    runs_ = std::move(runs);
    lineSpacing_ = std::max(0.0, lineSpacing);
    setNeedsDisplay();
    if (auto* sv = superviewRaw()) sv->setNeedsLayout();
}
// Chooses between plain and attributed measuring by the same test as draw(), so that the measured
// size belongs to the text as drawn.
Size Label::measured(const TextMeasureOptions& o) const {
    if (runs_.empty() && lineSpacing_ == 0) return TextMeasurer::current().measure(text_, font_, o);
    return TextMeasurer::current().measureRuns(text_, runs_, lineSpacing_, font_, o);
}
void Label::setFont(const Font& f) {
    font_ = f;
    setNeedsDisplay();
}
void Label::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}

// A label that may wrap is measured at its present width, so its height depends on the width from
// an earlier layout. Without a width yet it passes 0, as sizeThatFits() does for one line. Empty
// text takes no room at all, not the height of a line.
Size Label::intrinsicContentSize() const {
    if (text_.empty()) return {0, 0};
    TextMeasureOptions o;
    if (numberOfLines != 1) {
        o.maxWidth = bounds().width() > 0 ? bounds().width() : 0;
        o.maxLines = numberOfLines;
    } else {
        o.maxLines = 1;
    }
    Size s = measured(o);
    return {ceilPt(s.width), ceilPt(s.height)};
}

// Just the offered width is used; the height may come out larger than the one offered.
Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return {0, 0};
    TextMeasureOptions o;
    o.maxWidth = numberOfLines == 1 ? 0 : size.width;
    o.maxLines = numberOfLines;
    Size s = measured(o);
    return {ceilPt(s.width), ceilPt(s.height)};
}

void Label::draw(GraphicsContext& ctx, const Rect& rect) {
    if (text_.empty()) return;
    if (audit::judging() && audit::labelTextCut(*this)) audit::write(audit::cutKind(*this), audit::screenOf(this), text_);
    // Lives until the function ends, so it spans the draw calls below.
    audit::UserTextScope userText(userParts_);
    Rect b = bounds();
    TextMeasureOptions o;
    o.maxWidth = b.width();
    o.maxLines = numberOfLines;
    Size s = measured(o);
    // Text is centred vertically: 20 points of text in a label 44 high start 12 from the top.
    // Taller text is limited to the label's height and starts at its top.
    double h = std::min(s.height, b.height());
    Rect textRect{b.x(), b.y() + (b.height() - h) / 2, b.width(), h};
    if (runs_.empty() && lineSpacing_ == 0)
        ctx.drawText(text_, font_, textColor_, textRect, textAlignment, numberOfLines, lineBreakMode);
    else
        ctx.drawAttributedText(text_, runs_, lineSpacing_, font_, textColor_, textRect, textAlignment, numberOfLines,
                               lineBreakMode);
}

// ---- ImageView ----

ImageView::ImageView(ImagePtr image) : ImageView() {
    // The view takes the image's size at the origin; with a null image the frame isn't touched.
    setImage(std::move(image));
    if (image_) setFrame({{0, 0}, image_->size()});
}

void ImageView::setImage(ImagePtr image) {
    image_ = std::move(image);
    setNeedsDisplay();
    if (auto* sv = superviewRaw()) sv->setNeedsLayout();
}

// Calling this again restarts from the first image. There is no frame counter: currentFrame()
// works out the image from the time passed since this start.
void ImageView::startAnimating() {
    if (animationImages.empty()) return;
    animating_ = true;
    animationStart_ = foundation::Clock::monotonic();
    markDisplayDirty();
}
void ImageView::stopAnimating() {
    animating_ = false;
    markDisplayDirty();
}

// The started animation comes first, then the highlighted image, then an image with frames of its
// own, and last the still image.
ImagePtr ImageView::currentFrame() const {
    if (animating_ && !animationImages.empty()) {
        // The duration is for one whole round: 0.5 seconds over 10 images gives 0.05 each. Without
        // a duration each image stays for a thirtieth of a second.
        double per = animationDuration > 0 ? animationDuration / animationImages.size() : 1.0 / 30;
        double t = foundation::Clock::monotonic() - animationStart_;
        size_t n = animationImages.size();
        size_t i = size_t(std::floor(t / per));
        // With 4 images and a repeat count of 2, index 8 and above show the still image again. A
        // count of 0 or less loops without end.
        if (animationRepeatCount > 0 && i >= n * size_t(animationRepeatCount)) return image_;
        return animationImages[i % n];
    }
    if (highlighted && highlightedImage) return highlightedImage;
    // The time comes straight from the clock and not from a start time, so views showing the same
    // image run in step.
    if (image_ && !image_->frames().empty() && image_->duration() > 0) {
        // An animated image plays by itself.
        double t = std::fmod(foundation::Clock::monotonic(), image_->duration());
        const auto& fr = image_->frames();
        const auto& d = image_->frameDurations();
        if (d.size() == fr.size()) {
            // Takes each frame's duration off the time until the rest falls within a frame: with
            // durations 0.1 and 0.2, a time of 0.25 leaves 0.15 and picks the second.
            for (size_t i = 0; i < fr.size(); ++i) {
                if (t < d[i]) return fr[i];
                t -= d[i];
            }
            // Reached when the frame durations add up to less than the image's whole duration; the
            // last frame fills the rest.
            return fr.back();
        }
        // Without a duration for each frame the time is split evenly. The remainder keeps the
        // index in range if rounding reaches the frame count.
        return fr[size_t(t / image_->duration() * fr.size()) % fr.size()];
    }
    return image_;
}

Size ImageView::intrinsicContentSize() const {
    // No image means no preferred size, which differs from zero: a layout would take zero as a
    // real length.
    if (!image_) return {kNoIntrinsicMetric, kNoIntrinsicMetric};
    return image_->size();
}

// Modes that name a position keep the image's own size, so the rectangle can reach beyond the
// bounds.
Rect ImageView::imageRect(Size s) const {
    Rect b = bounds();
    switch (contentMode()) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw: return b;
        case ContentMode::ScaleAspectFit: return aspectFitRect(s, b);
        case ContentMode::ScaleAspectFill: return aspectFillRect(s, b);
        case ContentMode::Center: return {b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height};
        case ContentMode::Top: return {b.midX() - s.width / 2, b.minY(), s.width, s.height};
        case ContentMode::Bottom: return {b.midX() - s.width / 2, b.maxY() - s.height, s.width, s.height};
        case ContentMode::Left: return {b.minX(), b.midY() - s.height / 2, s.width, s.height};
        case ContentMode::Right: return {b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height};
        case ContentMode::TopLeft: return {b.minX(), b.minY(), s.width, s.height};
        case ContentMode::TopRight: return {b.maxX() - s.width, b.minY(), s.width, s.height};
        case ContentMode::BottomLeft: return {b.minX(), b.maxY() - s.height, s.width, s.height};
        case ContentMode::BottomRight: return {b.maxX() - s.width, b.maxY() - s.height, s.width, s.height};
    }
    return b;
}

void ImageView::draw(GraphicsContext& ctx, const Rect&) {
    auto img = currentFrame();
    if (!img) return;
    std::optional<Color> tint;
    // Automatic images get no tint here, which is why Button::refresh() turns them into templates
    // for a system button.
    if (img->renderingMode() == ImageRenderingMode::AlwaysTemplate) tint = tintColor();
    ctx.drawImage(*img, imageRect(img->size()), tint);
}

// ---- Control ----

void Control::addAction(unsigned events, Action action) { actions_.push_back({events, false, {}, std::move(action)}); }
// The target is held weakly, so registering doesn't keep it alive. Once it is gone its entry stays
// in the list but is skipped when sending.
void Control::addTarget(const std::weak_ptr<const void>& target, unsigned events, Action action) {
    actions_.push_back({events, true, target, std::move(action)});
}

void Control::sendActions(unsigned events) {
    // An action may release the last outside reference to this control, so it is held until the
    // loop ends.
    auto keep = weak_from_this().lock();
    // Actions may add further actions; looping over a copy keeps the iteration valid, and new ones
    // run from the next send.
    auto copy = actions_;
    for (auto& e : copy) {
        // Both sides are bit sets, so one action can serve several events.
        if (!(e.events & events)) continue;
        if (e.weak && e.target.expired()) continue;
        if (e.action) e.action(*this);
    }
}

void Control::setEnabled(bool on) {
    enabled_ = on;
    markDisplayDirty();
}
void Control::setSelected(bool on) {
    selected_ = on;
    markDisplayDirty();
}
void Control::setHighlighted(bool on) {
    highlighted_ = on;
    markDisplayDirty();
}
// The bits combine: a selected button under a finger is highlighted and selected at once.
// Button::lookup() decides what such a mix shows.
unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

void Control::touchesBegan(const Touch&) {
    tracking_ = true;
    // The highlight is set before the event is sent, so an action sees the control already
    // pressed.
    setHighlighted(true);
    sendActions(ControlEventTouchDown);
}
void Control::touchesMoved(const Touch& t) {
    if (!tracking_) return;
    // The platform keeps a margin of 70 points around a control while tracking.
    bool inside = bounds().insetBy(-70, -70).contains(t.locationIn(this));
    // Leaving the margin drops the highlight but not the tracking, so moving back in highlights
    // the control again.
    setHighlighted(inside);
    if (inside) sendActions(ControlEventTouchDragInside);
}
void Control::touchesEnded(const Touch& t) {
    if (!tracking_) return;
    // Tracking and highlight end before the event goes out, so an action finds the control at
    // rest. The margin is the same as while moving, so the highlight tells the user whether a
    // release will count.
    tracking_ = false;
    setHighlighted(false);
    bool inside = bounds().insetBy(-70, -70).contains(t.locationIn(this));
    sendActions(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}
// A cancelled touch sends neither touch-up event, so it doesn't count as a tap.
void Control::touchesCancelled(const Touch&) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    sendActions(ControlEventTouchCancel);
}

// ---- Button ----

Button::Button(ButtonType type) : type_(type) {
    titleLabel_ = std::make_shared<Label>();
    // Touches on the title must reach the button itself.
    titleLabel_->setUserInteractionEnabled(false);
    titleLabel_->setFont(Font::system(type == ButtonType::System ? 15 : 18));
    // Title and image view both start hidden; refresh() shows each once it has something to show.
    titleLabel_->setHidden(true);
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::Center);
    imageView_->setHidden(true);
    addSubview(imageView_);
    addSubview(titleLabel_);
    // A system button's title takes the tint colour (below) until one is set.
    if (type != ButtonType::System) titleColors_[ControlStateNormal] = Color::white();
}

Button::Button(ButtonType type, const Rect& frame) : Button(type) { setFrame(frame); }

// With entries for normal and selected, highlighted plus selected gives the selected one and
// disabled alone the normal one. The result is null when nothing fits, and otherwise points into
// the map, so use it before changing the map.
template <class T>
const T* Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
    if (auto it = m.find(state); it != m.end()) return &it->second;
    // Combined states fall back to selected, then normal.
    if (state & ControlStateSelected)
        if (auto it = m.find(ControlStateSelected); it != m.end()) return &it->second;
    if (auto it = m.find(ControlStateNormal); it != m.end()) return &it->second;
    return nullptr;
}

void Button::setTitle(const std::string& title, unsigned state) {
    titles_[state] = title;
    // A title set here is the app's own, so marks from an earlier user title must go.
    userTitleParts_.clear();
    refresh();
}
void Button::setUserTitle(const std::string& title, std::vector<std::string> userParts) {
    // Titles for other states are removed, otherwise a selected button could still show an old
    // title in place of the user's.
    titles_.clear();
    titles_[ControlStateNormal] = title;
    userTitleParts_ = std::move(userParts);
    refresh();
}
void Button::setTitleColor(const Color& color, unsigned state) {
    titleColors_[state] = color;
    refresh();
}
void Button::setImage(ImagePtr image, unsigned state) {
    // A null image removes the entry, so the state falls back to another image.
    if (image) images_[state] = std::move(image);
    else images_.erase(state);
    refresh();
}
void Button::setBackgroundImage(ImagePtr image, unsigned state) {
    if (image) backgroundImages_[state] = std::move(image);
    else backgroundImages_.erase(state);
    refresh();
}

std::optional<std::string> Button::titleForState(unsigned state) const {
    if (auto* t = lookup(titles_, state)) return *t;
    return std::nullopt;
}
ImagePtr Button::imageForState(unsigned state) const {
    if (auto* i = lookup(images_, state)) return *i;
    return nullptr;
}
std::string Button::currentTitle() const { return titleForState(state()).value_or(""); }
ImagePtr Button::currentImage() const { return imageForState(state()); }
ImagePtr Button::currentBackgroundImage() const {
    if (auto* i = lookup(backgroundImages_, state())) return *i;
    return nullptr;
}
Color Button::currentTitleColor() const {
    // A colour set for the normal state is also found for the others, so the tint and the disabled
    // grey below show just while no set colour applies.
    if (auto* c = lookup(titleColors_, state())) return *c;
    if (type_ == ButtonType::System) return isEnabled() ? tintColor().value_or(Color::systemBlue()) : Color::systemDisabled();
    return Color::white();
}

void Button::setSelected(bool on) {
    // The state has to change first, since refresh() reads it to choose title, image and colours.
    Control::setSelected(on);
    refresh();
}
void Button::setHighlighted(bool on) {
    Control::setHighlighted(on);
    refresh();
}
void Button::setEnabled(bool on) {
    Control::setEnabled(on);
    refresh();
}

void Button::applyTitleColor() {
    // A disabled button looks up the disabled state alone. When it is selected too, the disabled
    // colour, or failing that the normal one, therefore comes before the selected one.
    titleLabel_->setTextColor(isEnabled() || !lookup(titleColors_, ControlStateDisabled)
                                  ? currentTitleColor()
                                  : *lookup(titleColors_, ControlStateDisabled));
}

void Button::tintColorDidChange() { applyTitleColor(); }

// Brings both subviews in line with the present state. Setters that change a title, colour, image
// or state must end here, because the subviews hold copies.
void Button::refresh() {
    std::string title = currentTitle();
    titleLabel_->setText(title, userTitleParts_);
    applyTitleColor();
    titleLabel_->setHidden(title.empty());
    auto img = currentImage();
    imageView_->setImage(img);
    imageView_->setHidden(!img);
    // ImageView tints templates alone, so a system button's automatic image is replaced by a
    // template version of itself.
    if (img && img->renderingMode() == ImageRenderingMode::Automatic && type_ == ButtonType::System)
        imageView_->setImage(img->withRenderingMode(ImageRenderingMode::AlwaysTemplate));
    // A disabled system button draws its tinted image grey, as its title.
    if (type_ == ButtonType::System)
        imageView_->setTintColor(isEnabled() ? std::nullopt : std::optional<Color>(Color::systemDisabled()));
    // A new title or image can change the size of either part, so both need placing again.
    setNeedsLayout();
    setNeedsDisplay();
}

namespace {
Size titleSizeOf(const Label& l) {
    if (l.text().empty()) return {0, 0};
    return l.intrinsicContentSize();
}
}  // namespace

// An edge inset moves its part by the inset on the aligned side, or by half
// the difference of the two sides when centred.
Rect Button::insetShift(const Rect& r, const EdgeInsets& e) const {
    // A left inset of 10 with a right one of 0 moves a left-aligned part by 10 and a centred part
    // by 5.
    double dx = contentHorizontalAlignment == ContentHorizontalAlignment::Left    ? e.left
                : contentHorizontalAlignment == ContentHorizontalAlignment::Right ? -e.right
                                                                                  : (e.left - e.right) / 2;
    double dy = contentVerticalAlignment == ContentVerticalAlignment::Top      ? e.top
                : contentVerticalAlignment == ContentVerticalAlignment::Bottom ? -e.bottom
                                                                               : (e.top - e.bottom) / 2;
    return r.offsetBy(dx, dy);
}

// The title's room is the content less the image, then less the title's
// insets: a negative inset widens it (an image above its title).
double Button::titleWidthIn(const Rect& content, Size imageSize, Size titleSize) const {
    // In content 100 wide, an image of 30 leaves 70 for the title; a left inset of -30 brings that
    // back to 100. The title never gets more than its own width, nor less than zero.
    double room = content.width() - imageSize.width - titleEdgeInsets.left - titleEdgeInsets.right;
    return std::min(titleSize.width, std::max(0.0, room));
}

// Where the image-and-title block puts a part of the given height: the
// block (image beside title, `total` wide) is aligned in the content as the
// button says; the part's y follows the vertical alignment.
Point Button::blockOrigin(const Rect& content, double total, double partHeight) const {
    double x;
    switch (contentHorizontalAlignment) {
        case ContentHorizontalAlignment::Left: x = content.minX(); break;
        case ContentHorizontalAlignment::Right: x = content.maxX() - total; break;
        // A block 60 wide in content 100 wide starts 20 from the left.
        default: x = content.midX() - total / 2; break;
    }
    double y;
    switch (contentVerticalAlignment) {
        case ContentVerticalAlignment::Top: y = content.minY(); break;
        case ContentVerticalAlignment::Bottom: y = content.maxY() - partHeight; break;
        default: y = content.midY() - partHeight / 2; break;
    }
    return {x, y};
}

// Uses the same block width as the title's rectangle, so the two parts meet. With content 100
// wide, an image of 20 and a title of 50, the block is 70 wide: the image starts at 15 and the
// title at 35.
Rect Button::imageRectForContentRect(const Rect& content) const {
    auto img = currentImage();
    Size is = img ? img->size() : Size{0, 0};
    // The fitted title width is used, not the full one, so a long title doesn't push the image out
    // of the content.
    Point o = blockOrigin(content, is.width + titleWidthIn(content, is, titleSizeOf(*titleLabel_)), is.height);
    return insetShift(Rect{o.x, o.y, is.width, is.height}, imageEdgeInsets);
}

Rect Button::titleRectForContentRect(const Rect& content) const {
    auto img = currentImage();
    Size is = img ? img->size() : Size{0, 0};
    Size ts = titleSizeOf(*titleLabel_);
    double tw = titleWidthIn(content, is, ts);
    // A title that may take more lines wraps in the room it has.
    if (titleLabel_->numberOfLines != 1 && tw < ts.width) ts.height = titleLabel_->sizeThatFits({tw, 1e6}).height;
    // The height must be final by now, because the title is placed vertically by its own height
    // and not by the image's.
    Point o = blockOrigin(content, is.width + tw, ts.height);
    return insetShift(Rect{o.x + is.width, o.y, tw, ts.height}, titleEdgeInsets);
}

void Button::layoutSubviews() {
    // The base class goes first; the frames below are then set just for parts without constraints
    // of their own.
    Control::layoutSubviews();
    Rect content = bounds().inset(contentEdgeInsets);
    if (!imageView_->hasConstraints()) imageView_->setFrame(imageRectForContentRect(content));
    if (!titleLabel_->hasConstraints()) titleLabel_->setFrame(titleRectForContentRect(content));
}

Size Button::intrinsicContentSize() const {
    auto img = currentImage();
    Size is = img ? img->size() : Size{0, 0};
    Size ts = titleSizeOf(*titleLabel_);
    // Content insets count towards the size, but title and image insets don't, since they merely
    // move the parts. An image of 20, a title of 50 and side insets of 8 give 86.
    double w = is.width + ts.width + contentEdgeInsets.left + contentEdgeInsets.right;
    double h = std::max(is.height, ts.height) + contentEdgeInsets.top + contentEdgeInsets.bottom;
    // The background sets a minimum in each direction, so the button isn't smaller than its
    // picture.
    if (auto bg = currentBackgroundImage()) w = std::max(w, bg->size().width), h = std::max(h, bg->size().height);
    if (type_ == ButtonType::System) h = std::max(h, 30.0);
    return {w, h};
}

void Button::draw(GraphicsContext& ctx, const Rect&) {
    if (auto bg = currentBackgroundImage()) ctx.drawImage(*bg, bounds());
}

// ---- TextField ----

namespace {
// Takes three bytes, a length caretTapped() relies on to turn a byte index into a character count.
constexpr std::string_view kHiddenCharacter = "\xE2\x80\xA2";  // •
}  // namespace

TextField::TextField() { setFrame({0, 0, 97, 34}); }
TextField::TextField(const Rect& frame) { setFrame(frame); }

void TextField::setText(const std::string& t) {
    text_ = t;
    // Without a selection the caret stands at the end of the text. The handler is told just when a
    // stored selection is lost, and the text events aren't sent for a text set by code.
    bool had = selection_.has_value();
    selection_.reset();
    setNeedsDisplay();
    if (had && selectionDidChange) selectionDidChange(*this);
}

// Positions and lengths are in bytes, and the default is an empty range after the last character.
TextField::TextRange TextField::selectedRange() const {
    return selection_.value_or(TextRange{text_.size(), 0});
}

void TextField::setSelectedRange(TextRange range) {
    size_t start = characterStart(text_, range.location);
    // The end is held between the start and the end of the text: in five plain letters, location 3
    // with length 10 becomes length 2.
    size_t end = characterStart(text_, std::max(start, std::min(text_.size(), range.location + range.length)));
    TextRange r{start, end - start};
    // An unchanged range reports nothing, so a handler may set the same range again without
    // starting a loop.
    if (selection_ && *selection_ == r) return;
    selection_ = r;
    setNeedsDisplay();
    if (selectionDidChange) selectionDidChange(*this);
}

void TextField::selectAll() { setSelectedRange({0, text_.size()}); }

std::string TextField::selectedText() const {
    auto r = selectedRange();
    return text_.substr(r.location, r.length);
}

// Typing and deleting both come through here. Replacing the middle two letters of "abcd" with "X"
// gives "aXd" with the caret at 2.
void TextField::replaceSelection(const std::string& with) {
    auto r = selectedRange();
    text_.replace(r.location, r.length, with);
    bool had = selection_.has_value();
    size_t caret = r.location + with.size();
    // A caret at the end is stored as no selection, so that it stays at the end when the text
    // changes.
    selection_ = caret == text_.size() ? std::nullopt : std::optional<TextRange>(TextRange{caret, 0});
    // Text and caret are both final before the first handler runs, so handlers read the new state.
    sendActions(ControlEventEditingChanged);
    if (textDidChange) textDidChange(*this);
    if ((had || selection_) && selectionDidChange) selectionDidChange(*this);
    setNeedsDisplay();
}

void TextField::editingWillBegin() {
    if (clearsOnBeginEditing) text_.clear();
}

void TextField::editingBegan() {
    if (selectsAllOnBeginEditing && !text_.empty()) selectAll();
}

void TextField::insertText(const std::string& text) {
    // A limit of 0 means no limit.
    if (maxBytes == 0) return replaceSelection(text);
    const auto r = selectedRange();
    // Selected bytes are about to go, so they count as free: with a limit of 10, 8 bytes of text
    // and 3 selected, 5 bytes fit. Text already over the limit gives no room, where a plain
    // subtraction would wrap round.
    const size_t kept = text_.size() - r.length;
    const size_t room = kept < maxBytes ? maxBytes - kept : 0;
    const std::string fits = foundation::utf8Prefix(text, room);
    // When nothing fits, the selection is left alone and not deleted. Inserting empty text still
    // removes it.
    if (fits.empty() && !text.empty()) return;
    replaceSelection(fits);
}

void TextField::deleteBackward() {
    auto r = selectedRange();
    if (r.length == 0) {
        if (r.location == 0) return;
        const size_t i = previousCharacter(text_, r.location);  // whole UTF-8 character
        // The character before the caret becomes the selection, so the same replacement removes
        // it. It is set directly, so handlers don't hear of this passing range.
        selection_ = TextRange{i, r.location - i};
    }
    replaceSelection("");
}

void TextField::editingKey(EditingKey key) {
    const auto r = selectedRange();
    switch (key) {
        // With a range selected, Left goes to its start and Right to its end, without moving a
        // further character.
        case EditingKey::Left: setSelectedRange({r.length ? r.location : previousCharacter(text_, r.location), 0}); break;
        case EditingKey::Right:
            setSelectedRange({r.length ? r.location + r.length : nextCharacter(text_, r.location), 0});
            break;
        case EditingKey::Home: setSelectedRange({0, 0}); break;
        case EditingKey::End: setSelectedRange({text_.size(), 0}); break;
        case EditingKey::DeleteForward:
            if (r.length == 0) {
                // At the end of the text there is nothing to delete, so no change is reported.
                if (r.location >= text_.size()) return;
                selection_ = TextRange{r.location, nextCharacter(text_, r.location) - r.location};
            }
            replaceSelection("");
            break;
        case EditingKey::Up:
        case EditingKey::Down: break;  // one line: nowhere to go
    }
}

void TextField::returnKey() {
    // A handler that answers false stops the event; without a handler it is sent.
    if (shouldReturn && !shouldReturn(*this)) return;
    sendActions(ControlEventEditingDidEndOnExit);
}

Rect TextField::textRect() const {
    // A border takes 7 points on each side, so a field 97 wide leaves 83 for its text.
    double inset = borderStyle == TextBorderStyle::None ? 0 : 7;
    return bounds().insetBy(inset, 0);
}

TextField::Shown TextField::shown() const {
    Shown out;
    const Rect tr = textRect();
    const auto sel = selectedRange();
    // The text up to the caret (the selection's end), as drawn.
    std::string toCaret = text_.substr(0, std::min(text_.size(), sel.location + sel.length));
    out.text = text_;
    if (secureTextEntry) {
        // A hidden text shows a dot for each character as the user sees it.
        auto dots = [](std::string_view s) {
            std::string out;
            // There is one boundary more than there are characters, hence the start at 1: three
            // characters have four boundaries and give three dots.
            for (size_t i = 1; i < foundation::characterBoundaries(s).size(); ++i) out += kHiddenCharacter;
            return out;
        };
        out.text = dots(text_);
        // The caret must be measured in dots as well, or it would stand where the hidden letters
        // end.
        toCaret = dots(toCaret);
    }
    out.full = widthOf(out.text);
    // Where the caret stands from the start of the text.
    out.caretAt = widthOf(toCaret);
    // While editing, a text wider than the field scrolls sideways so that the
    // caret stays in view, as far as the text needs and no further.
    out.scrolls = isFirstResponder() && out.full > tr.width();
    // The 3 points make room for the caret, drawn 1 point after the text and 2 wide. In a field 80
    // wide with text of 100, a caret at the end scrolls by 23 and one at 50 by 0. The upper limit
    // can't fall below zero, because scrolling needs text wider than the field.
    out.scroll = out.scrolls ? std::clamp(out.caretAt + 3 - tr.width(), 0.0, out.full + 3 - tr.width()) : 0.0;
    // A text that fits stands where its alignment puts it; a longer one
    // starts at the left, scrolled or cut at its end.
    const double room = tr.width() - out.full;
    const bool right = textAlignment == TextAlignment::Right, centre = textAlignment == TextAlignment::Center;
    // Centred text 50 wide in a room of 80 starts 15 in.
    out.startX = tr.minX() - out.scroll + (room > 0 ? (right ? room : centre ? room / 2 : 0) : 0);
    return out;
}

double TextField::widthOf(const std::string& s) const {
    TextMeasureOptions one;
    one.maxLines = 1;
    return s.empty() ? 0.0 : TextMeasurer::current().measure(s, font, one).width;
}

void TextField::caretTapped(Point p, bool wasEditing) {
    // A field that selects its text when editing begins keeps that selection.
    if (!wasEditing && selectsAllOnBeginEditing && !text_.empty()) return;
    const Shown s = shown();
    TextMeasureOptions one;
    one.maxLines = 1;
    // The tap is taken relative to the text's start, scrolling included. Its height is replaced by
    // the middle of the one line, so a tap above or below the letters still finds its character.
    size_t at = TextMeasurer::current().indexAt(s.text, font, one, {p.x - s.startX, font.size * 0.6});
    // A hidden text's dots stand one for each character.
    if (secureTextEntry) {
        const auto boundaries = foundation::characterBoundaries(text_);
        // Turns a byte index in the dots into one in the real text: byte 6 is two dots in, so the
        // third boundary is used. The limit keeps a tap past the end on the last boundary.
        at = boundaries[std::min(boundaries.size() - 1, at / kHiddenCharacter.size())];
    }
    setSelectedRange({at, 0});
}

void TextField::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    if (borderStyle == TextBorderStyle::RoundedRect) {
        ctx.fillPath(Path::roundedRect(b, 5), Color::white());
        // A stroke lies half on each side of its path, so the inset of half its width keeps it
        // within the bounds.
        ctx.strokePath(Path::roundedRect(b.insetBy(0.25, 0.25), 5), Color::white(0.8), 0.5);
    } else if (borderStyle == TextBorderStyle::Line || borderStyle == TextBorderStyle::Bezel) {
        ctx.strokePath(Path::rect(b.insetBy(0.5, 0.5)), Color::black(), 1);
    }
    const Rect tr = textRect();
    const Shown s = shown();
    const std::string& shown = s.text;
    // The line is 1.2 times the font size and centred in the field: 18 points for a font of 15.
    const double h = font.size * 1.2;
    const Rect line{tr.x(), tr.midY() - h / 2, tr.width(), h};
    const auto sel = selectedRange();
    const bool editing = isFirstResponder();
    const double full = s.full, caretAt = s.caretAt, scroll = s.scroll;
    const bool scrolls = s.scrolls;
    // Scrolled text doesn't count as cut, and half a point of overflow is tolerated.
    if (audit::judging() && !shown.empty() && !scrolls && full > tr.width() + 0.5)
        // Text wider than the field is ellipsized. What was typed is the
        // user's: shortened on purpose while another field is edited, cut
        // beside the caret.
        audit::write(editing ? "cut" : "shortened", audit::screenOf(this), shown);
    // The text typed is the user's, the placeholder the app's.
    const std::vector<std::string> typed{shown};
    // With nothing typed the placeholder is what gets drawn, so its user parts apply.
    audit::UserTextScope userText(shown.empty() ? placeholderUserParts : typed);
    // Nothing of the text, its highlight or its caret leaves the text's own
    // place in the field (across its width; a line taller than a low field
    // keeps its ascenders and descenders).
    ctx.save();
    ctx.clip(Path::rect({tr.x(), std::min(tr.y(), line.y()), tr.width(), std::max(tr.height(), line.height())}));
    // The selection counts bytes of the real text, which don't match positions in the dots, so
    // hidden text gets no highlight.
    if (editing && sel.length > 0 && !secureTextEntry) {
        // The selection's highlight behind its text.
        double x0 = widthOf(shown.substr(0, sel.location));
        double x1 = widthOf(shown.substr(0, sel.location + sel.length));
        double left = s.startX + x0, right = std::min(tr.maxX(), s.startX + x1);
        // With the right side held to the field's edge, a selection starting beyond it would have
        // a negative width.
        if (right > left)
            ctx.fillRect({left, line.y(), right - left, h}, tintColor().value_or(Color::systemBlue()).withAlpha(0.25));
    }
    if (shown.empty() && !placeholder.empty())
        ctx.drawText(placeholder, font, placeholderColor, line, textAlignment, 1, LineBreakMode::TruncateTail);
    else if (scrolls)
        ctx.drawText(shown, font, textColor, {tr.minX() - scroll, line.y(), full + 1, h}, TextAlignment::Left, 1,
                     LineBreakMode::Clip);
    else
        ctx.drawText(shown, font, textColor, line, textAlignment, 1, LineBreakMode::TruncateTail);
    if (editing) {
        // Text that just fills the field would put the caret outside, so it is held 2 points, its
        // own width, from the edge.
        double x = std::min(tr.maxX() - 2, s.startX + caretAt + 1);
        ctx.fillRect({x, line.y() + 2, 2, h - 4}, tintColor().value_or(Color::systemBlue()));
    }
    // Ends the clip begun by the save above; a return between the two would leave it in force for
    // later drawing.
    ctx.restore();
}

// ---- Switch ----

void Switch::touchesEnded(const Touch& t) {
    Control::touchesEnded(t);
    // This margin is narrower than Control's 70 points: a release 40 points outside still sends a
    // touch-up inside but doesn't flip the switch.
    if (bounds().insetBy(-20, -20).contains(t.locationIn(this))) {
        // The value changes before the event, so actions read the new one.
        setOn(!isOn());
        sendActions(ControlEventValueChanged);
    }
}

void Switch::draw(GraphicsContext& ctx, const Rect&) {
    Rect b = bounds();
    ctx.fillPath(Path::roundedRect(b, b.height() / 2), isOn() ? onTintColor : Color::white(0.9));
    // The knob keeps 2 points free on each side: in a switch 51 by 31 it is 27 wide and stands at
    // 2 when off and at 22 when on.
    double d = b.height() - 4;
    double x = isOn() ? b.maxX() - 2 - d : b.minX() + 2;
    ctx.fillPath(Path::oval({x, b.minY() + 2, d, d}), Color::white());
}

}  // namespace uikit
