#include "platform/uikit/TextView.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/Audit.h"
#include "platform/uikit/Graphics.h"
#include "platform/uikit/Window.h"

namespace uikit {

namespace {

Rect textArea(const TextView& v) {
    const Rect b = v.bounds();
    return {v.textContainerInset.left, v.textContainerInset.top - v.textOffset,
            std::max(0.0, b.width() - v.textContainerInset.left - v.textContainerInset.right),
            std::max(b.height(), v.contentHeight())};
}

TextMeasureOptions wrappedIn(const Rect& area) {
    TextMeasureOptions o;
    o.maxWidth = area.width();
    o.maxLines = 0;
    return o;
}

}  // namespace

void TextView::setText(const std::string& t) {
    text_ = t;
    caret_ = text_.size();
    atLineEnd_ = false;
    textOffset = 0;
    setNeedsDisplay();
}

void TextView::setCaret(size_t offset) {
    caret_ = characterStart(text_, offset);
    atLineEnd_ = false;
    if (isFirstResponder()) keepCaretInView();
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

void TextView::keepCaretInView() {
    // The caret, where typing goes, stays between the view's top and its
    // visible bottom, a new line begun after a last return included; the
    // text is scrolled no further than its end (or the caret's line) needs.
    const Rect c = caretRect().offsetBy(0, textOffset);  // as drawn unscrolled
    const double lowest = c.maxY() + textContainerInset.bottom - visibleHeight();
    const double highest = std::max(lowest, c.minY() - textContainerInset.top);
    const double end = std::max({0.0, contentHeight() - visibleHeight(), lowest});
    textOffset = std::clamp(std::clamp(textOffset, lowest, highest), 0.0, end);
    setNeedsDisplay();
}

void TextView::layoutSubviews() {
    EditableText<TextView>::layoutSubviews();
    // The keyboard came or went, or the view changed size.
    if (isFirstResponder()) keepCaretInView();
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
    atLineEnd_ = false;
    keepCaretInView();
    sendActions(ControlEventEditingChanged);
    if (textDidChange) textDidChange(*this);
    setNeedsDisplay();
}

void TextView::insertText(const std::string& text) {
    if (!editable) return;
    caret_ = std::min(caret_, text_.size());
    text_.insert(caret_, text);
    caret_ += text.size();
    changed();
}

void TextView::deleteBackward() {
    if (!editable || caret_ == 0) return;
    const size_t from = previousCharacter(text_, caret_);  // whole UTF-8 character
    text_.erase(from, caret_ - from);
    caret_ = from;
    changed();
}

void TextView::returnKey() { insertText("\n"); }

void TextView::moveCaret(size_t to, double lineY) {
    caret_ = characterStart(text_, to);
    atLineEnd_ = false;
    // A place found on a line wrapped without a newline, past its last
    // character, is the offset the next line starts at: the caret stays on
    // the line it was put on, after that character.
    if (caret_ > 0 && text_[caret_ - 1] != '\n') {
        const auto o = wrappedIn(textArea(*this));
        auto& measurer = TextMeasurer::current();
        const Rect after = measurer.caretRect(text_, font, o, caret_);
        const Rect before = measurer.caretRect(text_, font, o, previousCharacter(text_, caret_));
        atLineEnd_ = lineY < after.minY() && lineY >= before.minY() && lineY < before.maxY();
    }
    keepCaretInView();
    setNeedsDisplay();
}

void TextView::editingKey(EditingKey key) {
    caret_ = std::min(caret_, text_.size());
    switch (key) {
        case EditingKey::Left: moveCaret(previousCharacter(text_, caret_), -1); break;
        case EditingKey::Right:
            // From the end of a wrapped line, to the start of the next.
            moveCaret(atLineEnd_ ? caret_ : nextCharacter(text_, caret_), -1);
            break;
        case EditingKey::Home:
        case EditingKey::End:
        case EditingKey::Up:
        case EditingKey::Down: {
            const double x = key == EditingKey::Home  ? -1
                             : key == EditingKey::End ? bounds().width() + 1000
                                                      : caretRect().minX();
            const int lines = key == EditingKey::Up ? -1 : key == EditingKey::Down ? 1 : 0;
            double lineY = 0;
            const size_t to = indexOnLine(x, lines, lineY);
            moveCaret(to, lineY);
            break;
        }
        case EditingKey::DeleteForward: {
            if (!editable || caret_ >= text_.size()) return;
            text_.erase(caret_, nextCharacter(text_, caret_) - caret_);
            changed();
            break;
        }
    }
}

Rect TextView::caretRect() const {
    const Rect area = textArea(*this);
    const auto o = wrappedIn(area);
    auto& measurer = TextMeasurer::current();
    Rect c = measurer.caretRect(text_, font, o, caret_);
    if (atLineEnd_ && caret_ > 0 && caret_ <= text_.size()) {
        // After the line's last character, on its line.
        const size_t last = previousCharacter(text_, caret_);
        const Rect before = measurer.caretRect(text_, font, o, last);
        TextMeasureOptions one;
        one.maxLines = 1;
        const double width = measurer.measure(text_.substr(last, caret_ - last), font, one).width;
        c = {std::min(before.x() + width, o.maxWidth), before.y(), 0, before.height()};
    }
    return {area.x() + c.x() + 1, area.y() + c.y(), 2, c.height()};
}

size_t TextView::indexOnLine(double x, int lines, double& lineY) const {
    const Rect area = textArea(*this);
    const Rect c = caretRect();
    const double y = c.midY() + lines * c.height();
    lineY = y - area.y();
    // Above the first line is the text's start, below the last its end.
    if (lines < 0 && c.minY() - area.y() < c.height() / 2) return 0;
    if (lines > 0 && y - area.y() >= TextMeasurer::current().caretRect(text_, font, wrappedIn(area), text_.size()).maxY())
        return text_.size();
    return TextMeasurer::current().indexAt(text_, font, wrappedIn(area), {x - area.x(), y - area.y()});
}

void TextView::caretTapped(Point p, bool) {
    const Rect area = textArea(*this);
    moveCaret(TextMeasurer::current().indexAt(text_, font, wrappedIn(area), {p.x - area.x(), p.y - area.y()}),
              p.y - area.y());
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
