#pragma once
// The passcode entry: a row of boxes, one per digit, each with an underline,
// a blinking cursor in the next empty box and a "*" per digit typed. The
// typing goes into an invisible text view behind the boxes, which keeps ASCII
// digits only (from any keyboard or a paste) and at most inputNum of them;
// every change is reported through CodeBlock.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Controls.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Layer.h"

// The invisible input behind the boxes; it asks for the number pad.
class CodeTextView : public uikit::View, public uikit::TextInputTraits {
public:
    uikit::KeyboardType keyboardType() const override { return uikit::KeyboardType::NumberPad; }
    std::string className() const override { return "UITextView"; }
    const std::string& text() const { return text_; }
    void setText(const std::string& t) { text_ = t; }
    std::function<void(CodeTextView&)> didChange;

    bool canBecomeFirstResponder() const override { return true; }
    bool wantsKeyboard() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void touchesEnded(const uikit::Touch& t) override;

private:
    std::string text_;
};

class CodeInputView : public uikit::View {
public:
    using Block = std::function<void(const std::string& text)>;
    // Use make(): the boxes are built once the view is owned.
    static std::shared_ptr<CodeInputView> make(const uikit::Rect& frame, int inputNum, Block block);
    std::string className() const override { return "CodeInputView"; }

    static constexpr double kBoxWidth = 59.5;
    static uikit::Color lineColor() { return uikit::Color::rgb255(63, 166, 255); }

    int inputNum = 4;
    Block CodeBlock;
    bool hasTouch = false;
    const std::shared_ptr<CodeTextView>& textView();  // made on first use
    std::vector<std::shared_ptr<uikit::ShapeLayer>> lines;
    std::vector<std::shared_ptr<uikit::Label>> labels;
    std::vector<uikit::ViewPtr> boxes;

    // The gap between boxes for this width.
    double gap() const;
    // The boxes and the text view behind them spread over the width the view
    // has now (it changes when the iPad turns).
    void layoutSubviews() override;
    // A passcode page's layout from the page's bounds at each layout: the
    // prompt at the top, the boxes under it and what sits below them (may be
    // null), each as wide as the page.
    static void placeOnPage(const uikit::View& page, uikit::View* prompt, CodeInputView* code, uikit::View* below);
    void textViewDidChange(CodeTextView& textView);
    void beginEdit();
    void endEdit();
    void endEditwithhastouch();
    void ReloadAppearce();
    void ReloadAppearce1();
    void changeViewLayerIndex(size_t index, bool hidden);
    // The text shown as "*" now (tests).
    std::string shownStars() const;
    bool cursorVisible(size_t index) const;

private:
    CodeInputView() = default;
    void initSubviews(bool keepText);
    void placeBoxes();
    void removeBoxes();
    std::shared_ptr<CodeTextView> textView_;
};
