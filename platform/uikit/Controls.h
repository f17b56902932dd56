#pragma once
// Labels, controls, buttons, image views and text fields.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"
#include "platform/uikit/ViewController.h"

namespace uikit {

// A label shows text and takes no touches (as the platform's label): a tap
// on it reaches the view beneath, such as the field or cell it lies over.
// A label that answers taps itself turns user interaction on.
class Label : public View {
public:
    Label() { setUserInteractionEnabled(false); }
    explicit Label(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }
    std::string className() const override { return "UILabel"; }

    const std::string& text() const { return text_; }
    // Plain text: drops the runs and line spacing of an attributed text.
    void setText(const std::string& t);
    // A text that is, or holds, the user's data (a name, a title the user
    // typed): `userParts` are those parts of it, set where the data is
    // shown. The interface audit takes the rest for the app's own text
    // (translated, never cut); the next setText gives the mark up.
    void setText(const std::string& t, std::vector<std::string> userParts);
    void setUserText(const std::string& t) { setText(t, {t}); }
    const std::vector<std::string>& userParts() const { return userParts_; }
    // An attributed text: the runs' fonts and colours over parts of it (the
    // label's font and colour elsewhere) and extra space between lines.
    void setAttributedText(const std::string& t, std::vector<TextRun> runs, double lineSpacing = 0);
    const std::vector<TextRun>& textRuns() const { return runs_; }
    double lineSpacing() const { return lineSpacing_; }
    const Font& font() const { return font_; }
    void setFont(const Font& f);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    TextAlignment textAlignment = TextAlignment::Natural;
    int numberOfLines = 1;
    LineBreakMode lineBreakMode = LineBreakMode::TruncateTail;

    Size intrinsicContentSize() const override;
    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;

private:
    Size measured(const TextMeasureOptions& o) const;
    std::string text_;
    std::vector<std::string> userParts_;
    std::vector<TextRun> runs_;
    double lineSpacing_ = 0;
    Font font_ = Font::labelDefault();
    Color textColor_ = Color::black();
};

class ImageView : public View {
public:
    ImageView() { setUserInteractionEnabled(false); }
    explicit ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }
    explicit ImageView(ImagePtr image);
    std::string className() const override { return "UIImageView"; }

    const ImagePtr& image() const { return image_; }
    void setImage(ImagePtr image);
    ImagePtr highlightedImage;
    bool highlighted = false;

    std::vector<ImagePtr> animationImages;
    double animationDuration = 0;  // 0: 1/30 s per frame
    int animationRepeatCount = 0;  // 0: for ever
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // The frame shown now (the image when not animating).
    ImagePtr currentFrame() const;

    Size intrinsicContentSize() const override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    // The rectangle the image takes in the bounds under the content mode.
    Rect imageRect(Size imageSize) const;

private:
    ImagePtr image_;
    bool animating_ = false;
    double animationStart_ = 0;
};

enum ControlEvent : unsigned {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
};

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
public:
    using Action = std::function<void(Control&)>;
    using View::View;
    std::string className() const override { return "UIControl"; }

    void addAction(unsigned events, Action action);
    // The action runs only while the target lives.
    void addTarget(const std::weak_ptr<const void>& target, unsigned events, Action action);
    void removeAllActions() { actions_.clear(); }
    void sendActions(unsigned events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool on);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool on);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool on);
    unsigned state() const;

    ContentHorizontalAlignment contentHorizontalAlignment = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment contentVerticalAlignment = ContentVerticalAlignment::Center;

    bool acceptsTouches() const override { return View::acceptsTouches() && enabled_; }
    bool hasDefaultTapAction() const override { return enabled_; }
    void touchesBegan(const Touch& t) override;
    void touchesMoved(const Touch& t) override;
    void touchesEnded(const Touch& t) override;
    void touchesCancelled(const Touch& t) override;

private:
    struct Entry {
        unsigned events;
        bool weak;
        std::weak_ptr<const void> target;
        Action action;
    };
    std::vector<Entry> actions_;
    bool enabled_ = true, selected_ = false, highlighted_ = false;
    bool tracking_ = false;
};

enum class ButtonType { Custom, System };

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom);
    Button(ButtonType type, const Rect& frame);
    std::string className() const override { return "UIButton"; }
    ButtonType buttonType() const { return type_; }

    void setTitle(const std::string& title, unsigned state = ControlStateNormal);
    // A title that is, or holds, the user's data (as Label::setText with
    // user parts), for every state.
    void setUserTitle(const std::string& title, std::vector<std::string> userParts);
    void setUserTitle(const std::string& title) { setUserTitle(title, {title}); }
    void setTitleColor(const Color& color, unsigned state = ControlStateNormal);
    void setImage(ImagePtr image, unsigned state = ControlStateNormal);
    void setBackgroundImage(ImagePtr image, unsigned state = ControlStateNormal);
    std::optional<std::string> titleForState(unsigned state) const;
    ImagePtr imageForState(unsigned state) const;
    std::string currentTitle() const;
    ImagePtr currentImage() const;
    ImagePtr currentBackgroundImage() const;
    Color currentTitleColor() const;

    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
    EdgeInsets contentEdgeInsets, imageEdgeInsets, titleEdgeInsets;
    bool adjustsImageWhenHighlighted = true;

    void setSelected(bool on) override;
    void setHighlighted(bool on) override;
    void setEnabled(bool on) override;
    void layoutSubviews() override;
    Size intrinsicContentSize() const override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    // A system button's title follows the tint unless a colour was set for it.
    void tintColorDidChange() override;
    // The rectangles the platform would give the image and the title.
    Rect imageRectForContentRect(const Rect& content) const;
    Rect titleRectForContentRect(const Rect& content) const;

private:
    double titleWidthIn(const Rect& content, Size imageSize, Size titleSize) const;
    Rect insetShift(const Rect& r, const EdgeInsets& insets) const;
    Point blockOrigin(const Rect& content, double total, double partHeight) const;
    void refresh();
    void applyTitleColor();
    template <class T>
    static const T* lookup(const std::map<unsigned, T>& m, unsigned state);
    ButtonType type_;
    std::map<unsigned, std::string> titles_;
    std::vector<std::string> userTitleParts_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, ImagePtr> images_, backgroundImages_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };

// What the one-line field and the multi-line text view do alike as texts
// the user edits: a tap inside begins editing (when shouldBeginEditing lets
// it), the keyboard follows the first responder, and the start and end of
// editing go to the control's targets and to the callbacks, which get the
// concrete text.
template <class Self>
class EditableText : public Control {
public:
    std::function<bool(Self&)> shouldBeginEditing;
    std::function<void(Self&)> didBeginEditing, didEndEditing, textDidChange;

    bool becomeFirstResponder() override {
        if (isFirstResponder()) return true;
        if (shouldBeginEditing && !shouldBeginEditing(me())) return false;
        if (!Control::becomeFirstResponder()) return false;
        if (!resuming_) editingWillBegin();
        sendActions(ControlEventEditingDidBegin);
        if (didBeginEditing) didBeginEditing(me());
        if (!resuming_) editingBegan();
        setNeedsDisplay();
        return true;
    }
    // The caret and selection stay as they were: no clearing or selecting
    // all that a new edit does.
    bool resumeFirstResponder() override {
        resuming_ = true;
        const bool resumed = becomeFirstResponder();
        resuming_ = false;
        return resumed;
    }
    bool resignFirstResponder() override {
        if (!isFirstResponder()) return true;
        Control::resignFirstResponder();
        sendActions(ControlEventEditingDidEnd);
        if (didEndEditing) didEndEditing(me());
        setNeedsDisplay();
        return true;
    }
    bool isEditing() const { return isFirstResponder(); }
    bool wantsKeyboard() const override { return true; }
    // A tap edits the text, with the caret where it landed.
    void touchesEnded(const Touch& t) override {
        Control::touchesEnded(t);
        const Point p = t.locationIn(this);
        if (!bounds().contains(p)) return;
        const bool wasEditing = isFirstResponder();
        if (becomeFirstResponder()) caretTapped(p, wasEditing);
    }
    bool hasDefaultTapAction() const override { return false; }

protected:
    // The concrete text's own steps: before the start of editing is
    // reported, and after didBeginEditing has run.
    virtual void editingWillBegin() {}
    virtual void editingBegan() {}
    // The caret goes to the place tapped (a point in the view); `wasEditing`:
    // the tap came while the text was already being edited.
    virtual void caretTapped(Point, bool) {}

private:
    Self& me() { return static_cast<Self&>(*this); }
    bool resuming_ = false;
};

class TextField : public EditableText<TextField> {
public:
    TextField();
    explicit TextField(const Rect& frame);
    std::string className() const override { return "UITextField"; }

    const std::string& text() const { return text_; }
    void setText(const std::string& t);
    std::string placeholder;
    // The user's data in the placeholder (the folder a search covers).
    std::vector<std::string> placeholderUserParts;
    Font font = Font::system(17);
    Color textColor = Color::black();
    Color placeholderColor = Color::white(0.7, 1);
    TextAlignment textAlignment = TextAlignment::Natural;
    TextBorderStyle borderStyle = TextBorderStyle::None;
    bool secureTextEntry = false;
    bool clearsOnBeginEditing = false;
    // The most bytes editing lets the text hold (0: no limit): typed or
    // pasted text that would pass it goes in as far as whole characters of
    // it fit, and a key of which nothing fits changes nothing, the caret
    // and the selection included. setText is not held to it.
    size_t maxBytes = 0;

    std::function<bool(TextField&)> shouldReturn;

    // The selection, in bytes of the UTF-8 text; the caret when empty (at the
    // end of the text unless set). Typing replaces the selected text.
    struct TextRange {
        size_t location = 0, length = 0;
        bool operator==(const TextRange&) const = default;
    };
    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);  // clamped to whole characters of the text
    void selectAll();
    std::string selectedText() const;
    bool selectsAllOnBeginEditing = false;
    std::function<void(TextField&)> selectionDidChange;

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKey() override;
    // Left and Right move the caret a character (a selection collapses to
    // its start or end), Home and End to the text's ends; DeleteForward
    // deletes the selection, else the character after the caret.
    void editingKey(EditingKey key) override;
    // Draws the text clipped to textRect(), scrolled sideways while edited
    // so that the caret stays in view.
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    // Where the text goes in the field: the bounds less the border's inset
    // and what a subclass draws beside the text (a search field's magnifier).
    virtual Rect textRect() const;

protected:
    void editingWillBegin() override;
    void editingBegan() override;
    void caretTapped(Point p, bool wasEditing) override;

private:
    void replaceSelection(const std::string& with);
    // The text as drawn: dots for a hidden one, its width, the caret's place
    // from its start, how far it scrolls sideways while edited, and where in
    // the view it starts.
    struct Shown {
        std::string text;
        double full = 0, caretAt = 0, scroll = 0, startX = 0;
        bool scrolls = false;
    };
    Shown shown() const;
    double widthOf(const std::string& s) const;
    std::string text_;
    std::optional<TextRange> selection_;  // none: the caret at the end
};

// A switch, for settings rows.
class Switch : public Control {
public:
    Switch() { setFrame({0, 0, 51, 31}); }
    std::string className() const override { return "UISwitch"; }
    bool isOn() const { return isSelected(); }
    void setOn(bool on) { setSelected(on); }
    Color onTintColor = Color::rgb255(52, 199, 89);
    void touchesEnded(const Touch& t) override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
};

}  // namespace uikit
