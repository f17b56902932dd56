#pragma once
// A multi-line editable text: the text wraps at word boundaries inside the
// view's insets, typing goes in at the caret (a tap puts it where the tap
// landed; at the end of a text just set), return starts a new line, and the
// view scrolls by its offset when the text is taller than the view.
#include <functional>
#include <string>

#include "platform/uikit/Controls.h"

namespace uikit {

class TextView : public EditableText<TextView> {
public:
    TextView() { setFrame({0, 0, 240, 128}); }
    explicit TextView(const Rect& frame) { setFrame(frame); }
    std::string className() const override { return "UITextView"; }

    const std::string& text() const { return text_; }
    // Puts the caret at the end.
    void setText(const std::string& t);
    // Where typing goes: a byte offset of the text, on a character boundary.
    size_t caret() const { return caret_; }
    void setCaret(size_t offset);
    Font font = Font::system(15);
    Color textColor = Color::black();
    EdgeInsets textContainerInset{8, 5, 8, 5};
    bool editable = true;
    // How far the text is scrolled up (points, never below 0).
    double textOffset = 0;

    // The height the whole text takes at the view's width.
    double contentHeight() const;
    // The height of the view the text can be read in: while editing, the
    // part above the keyboard (the end of the text, where typing goes, is
    // kept there).
    double visibleHeight() const;
    // Where typing goes: the caret, in the view's coordinates (one line high).
    Rect caretRect() const;

    bool canBecomeFirstResponder() const override { return editable && isEnabled(); }
    bool resignFirstResponder() override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKey() override;
    // Left and Right move the caret a character, Up and Down a line (to the
    // text's ends from its first and last lines), Home and End to the
    // ends of its line as drawn; DeleteForward deletes the character after it.
    void editingKey(EditingKey key) override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    void layoutSubviews() override;

protected:
    void editingBegan() override { keepCaretInView(); }
    void caretTapped(Point p, bool wasEditing) override;

private:
    void changed();
    // Puts the caret at a character boundary found on the line drawn at
    // `lineY` (the text's coordinates, from its top).
    void moveCaret(size_t to, double lineY);
    // The caret's place on the line a line above (-1) or below (+1), or
    // at the line's start (x < 0) or end (x past the view); `lineY` is set
    // to the middle of the line it was looked for on.
    size_t indexOnLine(double x, int lines, double& lineY) const;
    void keepCaretInView();
    // The offset within what the text and the view's readable height allow.
    void keepOffsetWithinText();
    std::string text_;
    size_t caret_ = 0;
    // The end of a line wrapped without a newline and the start of the next
    // are the same offset: set, the caret stands at the end of the first
    // (where End, or a tap past the line's end, put it).
    bool atLineEnd_ = false;
};

}  // namespace uikit
