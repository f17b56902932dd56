#include "platform/uikit/TextView.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/Audit.h"
#include "platform/uikit/Graphics.h"
#include "platform/uikit/Window.h"

namespace uikit {

void TextView::setText(const std::string& t) {
    text_ = t;
    textOffset = 0;
    setNeedsDisplay();
}

double TextView::contentHeight() const {
    TextMeasureOptions o;
    o.maxWidth = std::max(1.0, bounds().width() - textContainerInset.left - textContainerInset.right);
    o.maxLines = 0;
    return TextMeasurer::current().measure(text_.empty() ? " " : text_, font, o).height + textContainerInset.top +
           textContainerInset.bottom;
}

double TextView::visibleHeight() const {
    const double h = bounds().height();
    return isFirstResponder() ? std::max(0.0, h - keyboardOverlap(*this)) : h;
}

void TextView::keepEndInView() {
    // The caret, where typing goes, stays above the view's visible bottom,
    // a new line begun after a last return included.
    textOffset = 0;
    const double caretBottom = caretRect().maxY() + textContainerInset.bottom;
    textOffset = std::max({0.0, contentHeight() - visibleHeight(), caretBottom - visibleHeight()});
    setNeedsDisplay();
}

void TextView::layoutSubviews() {
    EditableText<TextView>::layoutSubviews();
    // The keyboard came or went, or the view changed size.
    if (isFirstResponder()) keepEndInView();
    else keepOffsetWithinText();
}

void TextView::keepOffsetWithinText() {
    const double end = std::max(0.0, contentHeight() - visibleHeight());
    const double within = std::clamp(textOffset, 0.0, end);
    if (within == textOffset) return;
    textOffset = within;
    setNeedsDisplay();
}

bool TextView::resignFirstResponder() {
    const bool editing = isFirstResponder();
    const bool done = EditableText<TextView>::resignFirstResponder();
    // The keyboard's part of the view is free again.
    if (editing) keepOffsetWithinText();
    return done;
}

void TextView::changed() {
    // Keep the end of the text, where typing goes, in view.
    keepEndInView();
    sendActions(ControlEventEditingChanged);
    if (textDidChange) textDidChange(*this);
    setNeedsDisplay();
}

void TextView::insertText(const std::string& text) {
    if (!editable) return;
    text_ += text;
    changed();
}

void TextView::deleteBackward() {
    if (!editable || text_.empty()) return;
    size_t i = text_.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) --i;  // whole UTF-8 character
    text_.erase(i);
    changed();
}

void TextView::returnKey() { insertText("\n"); }

namespace {

Rect textArea(const TextView& v) {
    const Rect b = v.bounds();
    return {v.textContainerInset.left, v.textContainerInset.top - v.textOffset,
            std::max(0.0, b.width() - v.textContainerInset.left - v.textContainerInset.right),
            std::max(b.height(), v.contentHeight())};
}

}  // namespace

Rect TextView::caretRect() const {
    const Rect area = textArea(*this);
    TextMeasureOptions o;
    o.maxWidth = area.width();
    o.maxLines = 0;
    auto& m = TextMeasurer::current();
    // The line typing goes into is the last line of the text with one more
    // character typed: measured so, an empty line (a line's own height
    // whatever the measurer gives it) and a last return are counted as the
    // text draws them.
    const double h = m.measure("X", font, o).height;
    const double y = area.y() + m.measure(text_ + "X", font, o).height - h;
    std::string last = text_.substr(text_.rfind('\n') == std::string::npos ? 0 : text_.rfind('\n') + 1);
    TextMeasureOptions one;
    one.maxLines = 1;
    const double w = last.empty() ? 0 : std::fmod(m.measure(last, font, one).width, std::max(1.0, area.width()));
    return {area.x() + w + 1, y, 2, h};
}

void TextView::draw(GraphicsContext& ctx, const Rect&) {
    const Rect b = bounds();
    const Rect area = textArea(*this);
    ctx.save();
    ctx.clip(Path::rect(b));
    const std::vector<std::string> userText{text_};  // typed or recognised: the user's
    audit::UserTextScope scope(userText);
    ctx.drawText(text_, font, textColor, area, TextAlignment::Natural, 0, LineBreakMode::WordWrap);
    if (isFirstResponder()) {
        const Rect caret = caretRect();
        ctx.fillRect(caret.insetBy(0, 2), tintColor().value_or(Color::systemBlue()));
    }
    ctx.restore();
}

}  // namespace uikit
