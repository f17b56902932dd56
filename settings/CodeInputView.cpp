/*
 * Shows a code entry as a row of boxes with one star per typed digit. A clear text view collects
 * the digits and reports each edit through didChange; textViewDidChange then cuts the text to
 * length, hands it to CodeBlock and redraws stars and cursor. The boxes only display: the text
 * view holds the real text, so they can be thrown away and rebuilt from it. Both reloads do that a
 * moment later on the main queue.
 */
#include "settings/CodeInputView.h"

#include <algorithm>

#include "platform/foundation/Dispatch.h"
#include "platform/uikit/Font.h"
#include "shell/ui/VQColor.h"
#include "shell/ui/VQView.h"

using uikit::Color;
using uikit::Rect;

// "12a-3" adds "123" in one edit with one report; input without a digit reports nothing. Length is
// not limited here: textViewDidChange cuts the excess.
void CodeTextView::insertText(const std::string& text) {
    // Digits only: a hardware keyboard or a paste may bring anything else.
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.empty()) return;
    text_ += digits;
    if (didChange) didChange(*this);
}

void CodeTextView::deleteBackward() {
    if (text_.empty()) return;
    text_.pop_back();
    if (didChange) didChange(*this);
}

void CodeTextView::touchesEnded(const uikit::Touch& t) { becomeFirstResponder(); }

std::shared_ptr<CodeInputView> CodeInputView::make(const Rect& frame, int inputNum, Block block) {
    std::shared_ptr<CodeInputView> v(new CodeInputView());
    v->setFrame(frame);
    v->CodeBlock = std::move(block);
    v->inputNum = inputNum;
    v->hasTouch = false;
    // Comes last because it reads the frame's height and inputNum to build the boxes.
    v->initSubviews(false);
    return v;
}

const std::shared_ptr<CodeTextView>& CodeInputView::textView() {
    if (!textView_) {
        textView_ = std::make_shared<CodeTextView>();
        textView_->setBackgroundColor(Color::clear());
        textView_->accessibilityIdentifier = "codeTextView";
        // The text view belongs to this view, so a strong pointer in its callback would keep both
        // alive for good.
        std::weak_ptr<CodeInputView> weak = std::static_pointer_cast<CodeInputView>(self());
        textView_->didChange = [weak](CodeTextView& tv) {
            if (auto v = weak.lock()) v->textViewDidChange(tv);
        };
    }
    return textView_;
}

double CodeInputView::gap() const {
    // Four boxes share the width with five equal gaps, the outer two included.
    return (bounds().width() - inputNum * kBoxWidth) / (inputNum + 1);
}

void CodeInputView::placeBoxes() {
    const double W = bounds().width(), H = bounds().height(), G = gap();
    // With no boxes the gap is the full width and W - 2 * G is negative, hence the floor of 0.
    if (textView_) textView_->setFrame({G, 0, std::max(0.0, W - 2 * G), H});
    for (size_t i = 0; i < boxes.size(); ++i) boxes[i]->setFrame({G + (kBoxWidth + G) * double(i), 0, kBoxWidth, H});
}

void CodeInputView::layoutSubviews() {
    uikit::View::layoutSubviews();
    placeBoxes();
}

void CodeInputView::placeOnPage(const uikit::View& page, uikit::View* prompt, CodeInputView* code, uikit::View* below) {
    const double W = page.bounds().width();
    if (prompt) prompt->setFrame({0, 67, W, 28.5});
    if (code) code->setFrame({0, 250, W, 80});
    // Placed from the code view's new frame: 250 + 80 + 36 puts it at y = 366.
    if (below && code) below->setFrame({0, code->frame().maxY() + 36, W, 30});
}

void CodeInputView::initSubviews(bool keepText) {
    const double H = bounds().height();
    auto tv = textView();
    // After ReloadAppearce1 the text view is still attached and must not be added twice.
    if (!tv->superviewRaw()) addSubview(tv);

    std::weak_ptr<CodeInputView> weak = std::static_pointer_cast<CodeInputView>(self());
    // Runs after every rebuild too. A rebuild does not clear hasTouch, so an entry ended by
    // endEditwithhastouch is not reopened here.
    foundation::dispatch_after(0.5, foundation::mainQueue(), [weak] {
        if (auto v = weak.lock())
            if (!v->hasTouch) v->beginEdit();
    });

    const size_t typed = keepText ? tv->text().size() : 0;
    for (int i = 0; i < inputNum; ++i) {
        auto box = std::make_shared<uikit::View>(Rect{0, 0, kBoxWidth, H});
        // The boxes lie over the text view, so taps have to pass through them to reach it.
        box->setUserInteractionEnabled(false);
        VQLayer::addSubLayerWithFrame({0, H - 2, kBoxWidth, 2}, lineColor(), *box);
        auto label = std::make_shared<uikit::Label>(Rect{0, 0, kBoxWidth, H});
        label->textAlignment = uikit::TextAlignment::Center;
        label->setTextColor(VQColor::VQTextColor());
        label->setFont(uikit::Font::system(38));
        if (size_t(i) < typed) label->setText("*");
        box->addSubview(label);
        auto cursor = std::make_shared<uikit::ShapeLayer>();
        cursor->frame = {29.75, 15, 2, H - 30};
        cursor->path = uikit::Path::rect({0, 0, 2, H - 30});
        cursor->fillColor = lineColor();
        box->layer().addSublayer(cursor);
        // The cursor waits in the first empty box; when all are filled, none shows it.
        const bool showCursor = size_t(i) == typed;
        cursor->hidden = !showCursor;
        if (showCursor) cursor->addAnimation("kOpacityAnimation");
        addSubview(box);
        // One index serves all three lists, so they must be filled and cleared together.
        boxes.push_back(box);
        lines.push_back(cursor);
        labels.push_back(label);
    }
    placeBoxes();
}

void CodeInputView::textViewDidChange(CodeTextView& tv) {
    if (&tv != textView_.get()) return;
    // Taken before the cut: a seventh digit in six boxes gives L = 7, so all six keep stars and no
    // cursor shows. With L = 2, boxes 0 and 1 have stars and box 2 the cursor.
    const size_t L = tv.text().size();
    if (tv.text().size() > size_t(inputNum)) tv.setText(tv.text().substr(0, size_t(inputNum)));
    // Partial codes and deletions are reported as well, so the receiver has to check the length.
    if (CodeBlock) CodeBlock(tv.text());
    for (size_t i = 0; i < labels.size(); ++i) {
        if (i < L) {
            changeViewLayerIndex(i, true);
            labels[i]->setText("*");
        } else {
            changeViewLayerIndex(i, i != L);
            labels[i]->setText("");
        }
    }
}

void CodeInputView::changeViewLayerIndex(size_t index, bool hidden) {
    if (index >= lines.size()) return;
    auto& line = lines[index];
    line->removeAllAnimations();
    if (!hidden) {
        line->addAnimation("kOpacityAnimation");
        line->fillColor = lineColor();
    }
    // The block captures locals by reference, so it has to run before this method returns.
    uikit::View::animate(0.25, [&] { line->hidden = hidden; });
    uikit::markDisplayDirty();
}

void CodeInputView::beginEdit() { textView()->becomeFirstResponder(); }
void CodeInputView::endEdit() { textView()->resignFirstResponder(); }
void CodeInputView::endEditwithhastouch() {
    hasTouch = true;
    textView()->resignFirstResponder();
}

void CodeInputView::removeBoxes() {
    for (auto& b : boxes) b->removeFromSuperview();
    boxes.clear();
    lines.clear();
    labels.clear();
}

void CodeInputView::ReloadAppearce() {
    // The entry ends now: a keystroke before the rebuild must not reach the
    // old text view, which would report the cleared digits once more.
    if (textView_) {
        textView_->resignFirstResponder();
        textView_->setText("");
    }
    std::weak_ptr<CodeInputView> weak = std::static_pointer_cast<CodeInputView>(self());
    // The delay lets a running textViewDidChange finish first: if CodeBlock asks for the reload,
    // rebuilding at once would destroy the text view and labels still in use.
    foundation::dispatch_after(0.01, foundation::mainQueue(), [weak] {
        auto v = weak.lock();
        if (!v) return;
        v->removeBoxes();
        if (v->textView_) {
            v->textView_->resignFirstResponder();
            v->textView_->removeFromSuperview();
            v->textView_.reset();
        }
        v->initSubviews(false);
    });
}

// Unlike ReloadAppearce, keeps the text view and its digits, and redraws their stars in new boxes.
void CodeInputView::ReloadAppearce1() {
    std::weak_ptr<CodeInputView> weak = std::static_pointer_cast<CodeInputView>(self());
    foundation::dispatch_after(0.01, foundation::mainQueue(), [weak] {
        auto v = weak.lock();
        if (!v) return;
        v->removeBoxes();
        v->initSubviews(true);
    });
}

std::string CodeInputView::shownStars() const {
    std::string s;
    for (auto& l : labels) s += l->text();
    return s;
}

bool CodeInputView::cursorVisible(size_t index) const { return index < lines.size() && !lines[index]->hidden; }
