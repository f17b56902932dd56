#include "UiTest.h"

#include <pango/pangocairo.h>

#include "platform/foundation/Utf8.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/TextLayout.h"
#include "platform/uikit/TextView.h"

using namespace uikit;

TEST_F(UiTest, FixedMeasurerGivesExactNumbers) {
    FixedTextMeasurer m;
    Font f = Font::system(20);
    EXPECT_EQ(m.measure("abcd", f, {}), (Size{40, 24}));
    EXPECT_EQ(m.measure("文档", f, {}), (Size{40, 24}));
    EXPECT_EQ(m.measure("abcd\nab", f, {}), (Size{40, 48}));
    TextMeasureOptions wrap;
    wrap.maxWidth = 25;
    EXPECT_EQ(m.measure("abcdef", f, wrap), (Size{20, 72}));
    wrap.maxLines = 2;
    EXPECT_EQ(m.measure("abcdef", f, wrap), (Size{20, 48}));
    auto label = std::make_shared<Label>();
    label->setFont(Font::system(10));
    label->setText("hello");
    EXPECT_EQ(label->intrinsicContentSize(), (Size{25, 12}));
}

TEST_F(UiTest, PangoMeasuresLatinAndChineseWithInstalledFonts) {
    auto pango = TextMeasurer::makePango();
    Font f = Font::system(17);
    Size latin = pango->measure("Documents", f, {});
    Size chinese = pango->measure("文档文档文档文档文", f, {});
    EXPECT_GT(latin.width, 50);
    EXPECT_LT(latin.width, 120);
    EXPECT_GT(latin.height, 15);
    // Nine CJK characters are about nine ems: the CJK font is found, not boxes of the Latin font.
    EXPECT_NEAR(chinese.width, 9 * 17, 20);
    TextMeasureOptions wrap;
    wrap.maxWidth = 60;
    Size wrapped = pango->measure("Documents and folders", f, wrap);
    EXPECT_LE(wrapped.width, 60);
    EXPECT_GT(wrapped.height, latin.height * 2);
    EXPECT_GT(pango->measure("Bold", Font::boldSystem(17), {}).width, pango->measure("Bold", f, {}).width);
    EXPECT_EQ(Font::named("SFProText-Medium", 13).weight, 500);
    EXPECT_EQ(Font::named("NoSuchFont", 13).name, "System");
}

// Wrapping by words breaks Chinese between words as it breaks Latin text
// between words: a question keeps "内容" on one line, a sentence ends on its
// last word whole; on a line too narrow for that, and when wrapping by
// characters, lines break between any two ideographs.
TEST_F(UiTest, WrappingByWordsKeepsChineseWordsWhole) {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    struct Case {
        const char* what;
        const char* text;
        Font font;
        double width;
        LineBreakMode mode;
        std::vector<std::string> lines;
    } cases[] = {
        {"a question", "确定删除此文件夹及其中的所有内容吗？", Font::systemWeight(17, 600), 269,
         LineBreakMode::WordWrap, {"确定删除此文件夹及其中的所有", "内容吗？"}},
        {"a truncating label wraps alike", "确定删除此文件夹及其中的所有内容吗？", Font::systemWeight(17, 600), 269,
         LineBreakMode::TruncateTail, {"确定删除此文件夹及其中的所有", "内容吗？"}},
        {"a sentence's last word", "开启 iCloud 同步，让扫描件在您的所有设备上保持最新。", Font::system(13), 311,
         LineBreakMode::WordWrap, {"开启 iCloud 同步，让扫描件在您的所有设备上保持", "最新。"}},
        {"by characters", "确定删除此文件夹及其中的所有内容吗？", Font::systemWeight(17, 600), 269,
         LineBreakMode::CharWrap, {"确定删除此文件夹及其中的所有内", "容吗？"}},
        {"too narrow a line", "所有内容", Font::system(10), 35, LineBreakMode::WordWrap, {"所有内", "容"}},
        {"Latin between words", "Delete this folder and everything in it?", Font::systemWeight(17, 600), 269,
         LineBreakMode::WordWrap, {"Delete this folder and everything ", "in it?"}},
    };
    for (const auto& c : cases) {
        PangoLayout* layout = newTextLayout(context, c.text, c.font, c.width, 0, TextAlignment::Left, c.mode);
        std::vector<std::string> lines;
        for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
            auto* line = static_cast<PangoLayoutLine*>(l->data);
            lines.emplace_back(std::string(c.text).substr(size_t(line->start_index), size_t(line->length)));
        }
        g_object_unref(layout);
        EXPECT_EQ(lines, c.lines) << c.what;
    }
    g_object_unref(context);
}

// Every name and weight the screens ask for finds an installed face of the
// interface family in that weight (not a fallback family, not a weight made
// up by slanting or emboldening another face); display sizes take the
// display cut.
TEST_F(UiTest, InterfaceFontsResolveToRealFacesOfEveryWeight) {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    struct Case {
        Font font;
        const char* family;
    } cases[] = {
        {Font::named("SFProText-Regular", 15), "Inter"},     {Font::named("SFProText-Medium", 15), "Inter"},
        {Font::named("SFProText-Semibold", 17), "Inter"},    {Font::named("SFProText-Bold", 17), "Inter"},
        {Font::systemWeight(17, 600), "Inter"},              {Font::boldSystem(20), "Inter Display"},
        {Font::named("SFProDisplay-Medium", 15), "Inter Display"}, {Font::system(28), "Inter Display"},
    };
    for (const auto& c : cases) {
        PangoFontDescription* asked = newFontDescription(c.font);
        PangoFont* loaded = pango_font_map_load_font(map, context, asked);
        ASSERT_NE(loaded, nullptr) << c.font.name;
        PangoFontDescription* got = pango_font_describe(loaded);
        EXPECT_STREQ(pango_font_description_get_family(got), c.family) << c.font.name << " " << c.font.size;
        EXPECT_EQ(int(pango_font_description_get_weight(got)), c.font.weight) << c.font.name;
        pango_font_description_free(got);
        g_object_unref(loaded);
        pango_font_description_free(asked);
    }
    g_object_unref(context);
}

TEST_F(UiTest, ImagesFromColourSvgTintAndAnimation) {
    auto white = Image::fromColor(Color::white(), {320, 64});
    EXPECT_EQ(white->size(), (Size{320, 64}));
    EXPECT_EQ(white->pixel(10, 10), Color::white());

    const char* svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
        "<rect x='0' y='0' width='10' height='10' fill='#ff0000'/></svg>";
    auto icon = Image::fromSVGData(svg, {}, 3);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), (Size{20, 10}));
    EXPECT_EQ(icon->pixelWidth(), 60);
    EXPECT_EQ(icon->pixel(5, 5), Color::red());
    EXPECT_EQ(icon->pixel(50, 5).a, 0);
    auto tinted = icon->tinted(Color::blue());
    EXPECT_EQ(tinted->pixel(5, 5), Color::blue());
    EXPECT_EQ(tinted->pixel(50, 5).a, 0);
    EXPECT_EQ(icon->withRenderingMode(ImageRenderingMode::AlwaysTemplate)->renderingMode(),
              ImageRenderingMode::AlwaysTemplate);

    auto anim = Image::animated({white, icon}, 1.0);
    EXPECT_EQ(anim->frames().size(), 2u);
    auto iv = std::make_shared<ImageView>();
    iv->animationImages = {white, icon};
    iv->animationDuration = 1.0;
    iv->startAnimating();
    EXPECT_EQ(iv->currentFrame(), white);
    advance(0.6);
    EXPECT_EQ(iv->currentFrame(), icon);

    // PNG through the image core, under a million bytes for a small image.
    auto png = white->pngData();
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(png[1], 'P');
    EXPECT_LT(png.size(), 999'999u);
    // Asset names never leave the bundle's image folder.
    EXPECT_EQ(Image::named("../../etc/passwd"), nullptr);
    EXPECT_EQ(Image::named("no such icon"), nullptr);
}

// A field being edited scrolls its text sideways to keep the caret in view
// instead of ellipsizing it; at rest a long text is shortened at its end.
// With the fixed measurer a 10-point character is 5 wide: 40 of them are 200.
TEST_F(UiTest, EditedFieldScrollsItsTextToTheCaret) {
    const std::string text(40, 'a');
    struct Case {
        const char* what;
        bool editing;
        size_t caret;
        double textMinX, textMinWidth;  // where the drawn text starts, how wide it is at least
        double caretX;                  // -1: no caret
    } cases[] = {
        {"caret at the end", true, 40, -103, 200, 98},
        {"caret at the start", true, 0, 0, 200, 1},
        {"caret in the middle", true, 30, -53, 200, 98},
        {"at rest", false, 40, 0, 100, -1},
    };
    for (const auto& c : cases) {
        auto root = std::make_shared<ViewController>();
        auto window = showWindow(root);
        auto field = std::make_shared<TextField>(Rect{0, 0, 100, 30});
        field->font = Font::system(10);
        field->setText(text);
        root->view()->addSubview(field);
        if (c.editing) {
            field->becomeFirstResponder();
            field->setSelectedRange({c.caret, 0});
        }
        RecordingContext ctx;
        field->draw(ctx, field->bounds());
        const RecordingContext::Op* drawn = nullptr;
        const RecordingContext::Op* caret = nullptr;
        for (const auto& op : ctx.ops) {
            if (op.kind == "text") drawn = &op;
            if (op.kind == "fill" && op.bounds.width() == 2) caret = &op;
        }
        ASSERT_TRUE(drawn) << c.what;
        EXPECT_NEAR(drawn->bounds.minX(), c.textMinX, 1e-6) << c.what;
        EXPECT_GE(drawn->bounds.width(), c.textMinWidth) << c.what;
        if (c.caretX < 0) {
            EXPECT_FALSE(caret) << c.what;
        } else {
            ASSERT_TRUE(caret) << c.what;
            EXPECT_NEAR(caret->bounds.minX(), c.caretX, 1e-6) << c.what;
        }
        field->resignFirstResponder();
    }
}

// A tap in a field puts the caret at the character boundary nearest to it,
// wherever the text stands (alignment); typing then goes in there. With the
// fixed measurer a 10-point character is 5 wide.
TEST_F(UiTest, TapInAFieldPutsTheCaretWhereItLanded) {
    const struct {
        const char* what;
        TextAlignment alignment;
        bool selectsAll;
        std::vector<double> taps;  // x in the field, one tap after another
        std::string after;         // "X" typed after the taps
    } cases[] = {
        {"inside the text", TextAlignment::Left, false, {12}, "abXcdef"},
        {"before the first letter", TextAlignment::Left, false, {1}, "Xabcdef"},
        {"past the end", TextAlignment::Left, false, {80}, "abcdefX"},
        {"a centred text", TextAlignment::Center, false, {47}, "abXcdef"},
        {"a second tap moves the caret", TextAlignment::Left, false, {80, 21}, "abcdXef"},
        {"a field that selects all keeps it", TextAlignment::Left, true, {12}, "X"},
        {"until the next tap", TextAlignment::Left, true, {12, 12}, "abXcdef"},
    };
    for (const auto& c : cases) {
        auto root = std::make_shared<ViewController>();
        auto window = showWindow(root);
        auto field = std::make_shared<TextField>(Rect{0, 100, 100, 30});
        field->font = Font::system(10);
        field->textAlignment = c.alignment;
        field->selectsAllOnBeginEditing = c.selectsAll;
        field->setText("abcdef");
        root->view()->addSubview(field);
        for (double x : c.taps) window->tap(field->convertPoint({x, 15}, nullptr));
        ASSERT_TRUE(field->isFirstResponder()) << c.what;
        field->insertText("X");
        EXPECT_EQ(field->text(), c.after) << c.what;
    }
}

// A text view is edited where it is tapped: typing, Return and Backspace
// work at the caret; a tap below the text puts it at the end.
TEST_F(UiTest, TextViewIsEditedWhereItIsTapped) {
    // Insets 8 (top) and 5 (left); lines 12 high, characters 5 wide.
    const std::string text = "one\ntwo\nthree";
    const struct {
        const char* what;
        Point tap;
        std::vector<std::string> keys;  // text typed, or "return" / "backspace"
        std::string after;
    } cases[] = {
        {"second line, after its first letter", {5 + 6, 8 + 12 + 6}, {"X"}, "one\ntXwo\nthree"},
        {"start of the text", {5, 8 + 2}, {"Hi", "return"}, "Hi\none\ntwo\nthree"},
        {"end of the first line", {5 + 100, 8 + 6}, {"s"}, "ones\ntwo\nthree"},
        {"backspace before the caret", {5 + 10, 8 + 24 + 6}, {"backspace", "backspace"}, "one\ntwo\nree"},
        {"below the text", {60, 150}, {"!"}, "one\ntwo\nthree!"},
    };
    for (const auto& c : cases) {
        auto root = std::make_shared<ViewController>();
        auto window = showWindow(root);
        auto view = std::make_shared<TextView>(Rect{0, 100, 200, 200});
        view->font = Font::system(10);
        view->setText(text);
        root->view()->addSubview(view);
        window->tap(view->convertPoint(c.tap, nullptr));
        ASSERT_TRUE(view->isFirstResponder()) << c.what;
        for (const auto& k : c.keys) {
            if (k == "return") view->returnKey();
            else if (k == "backspace") view->deleteBackward();
            else view->insertText(k);
        }
        EXPECT_EQ(view->text(), c.after) << c.what;
    }
}

// The caret of a text view stands on the line typing goes into, as the
// text is drawn (measured by Pango): after an empty line, after a last
// return, and after two returns alike.
TEST_F(UiTest, TextViewCaretStandsOnTheLineTypingGoesInto) {
    TextMeasurer::setCurrent(TextMeasurer::makePango());
    auto root = std::make_shared<ViewController>();
    auto window = showWindow(root);
    auto view = std::make_shared<TextView>(Rect{0, 0, 300, 400});
    root->view()->addSubview(view);
    auto caretFor = [&](const std::string& text) {
        view->setText(text);
        return view->caretRect();
    };
    const Rect one = caretFor("Total");
    const Rect two = caretFor("Total\nDue");
    const double pitch = two.y() - one.y();
    EXPECT_GT(pitch, view->font.size * 0.9);
    EXPECT_NEAR(one.height(), pitch, 1.0) << "the caret is a line high";
    const struct {
        const char* text;
        int line;  // the line typing goes into, from 0
    } cases[] = {
        {"Total\n", 1},
        {"Total\n\n", 2},
        {"Total\n\nDue", 2},
        {"Total\n\nDue\n", 3},
        {"\n\n\nDue", 3},
    };
    for (const auto& c : cases) {
        const Rect caret = caretFor(c.text);
        EXPECT_NEAR(caret.y(), one.y() + c.line * pitch, 1.0) << c.text;
        EXPECT_NEAR(caret.height(), one.height(), 0.5) << c.text;
    }
}

// A line wrapped without a newline ends at the offset the next line starts
// at (a line broken between Chinese words, or inside a word too long for
// it). End, a tap past the line's end and Down onto a shorter line put the
// caret at the end of that line, drawn there, and Home from there goes to
// its start; Right from there goes to the next line's start. Typing goes in
// at the end of the line's visible text (before the space a line broke at,
// which hangs past the line's end). As drawn by Pango.
TEST_F(UiTest, TextViewCaretStaysOnTheWrappedLineItWasPutAtTheEndOf) {
    // Long and short words in turn: a long word fills a line alone, a short
    // one has a line of its own, shorter than the line above it.
    const std::string latin = "extraordinary example extraordinary example extraordinary";
    const std::string chinese = "\u626B\u63CF\u7684\u6587\u4EF6\u4FDD\u5B58\u5728\u8FD9\u91CC\u8BF7\u68C0\u67E5"
                                "\u6BCF\u4E00\u9875\u7684\u5185\u5BB9\u662F\u5426\u6E05\u695A\u5B8C\u6574";
    enum class Step { End, Home, Right, Down, TapPastLineEnd };
    const struct {
        const char* name;
        const std::string* text;
        std::vector<Step> steps;  // from the start of the text
        size_t line;              // the line the caret is drawn on, from 0
        int typedAt;              // -1: the start; else the end of this line's visible text
    } cases[] = {
        {"End", &chinese, {Step::End}, 0, 0},
        {"End, Home", &chinese, {Step::End, Step::Home}, 0, -1},
        {"End, Right", &chinese, {Step::End, Step::Right}, 1, 0},
        {"tap past the line's end", &chinese, {Step::TapPastLineEnd}, 0, 0},
        {"End before the space a line broke at", &latin, {Step::End}, 0, 0},
        {"End, Down onto a shorter line", &latin, {Step::End, Step::Down}, 1, 1},
    };
    for (const auto& c : cases) {
        resetWorld();
        TextMeasurer::setCurrent(TextMeasurer::makePango());
        const std::string& text = *c.text;
        auto root = std::make_shared<ViewController>();
        auto window = showWindow(root);
        auto view = std::make_shared<TextView>(Rect{0, 100, 130, 300});
        view->font = Font::system(15);
        view->setText(text);
        root->view()->addSubview(view);
        view->becomeFirstResponder();
        // The lines as drawn: where each starts and its caret's top.
        std::vector<size_t> starts{0};
        std::vector<double> tops;
        view->setCaret(0);
        tops.push_back(view->caretRect().minY());
        for (size_t i = foundation::nextCharacter(text, 0); i < text.size(); i = foundation::nextCharacter(text, i)) {
            view->setCaret(i);
            if (view->caretRect().minY() > tops.back() + 1) {
                starts.push_back(i);
                tops.push_back(view->caretRect().minY());
            }
        }
        ASSERT_GE(starts.size(), 3u) << c.name << ": the text wraps into several lines";
        auto takeSteps = [&] {
            view->setCaret(0);
            for (Step step : c.steps) {
                if (step == Step::TapPastLineEnd)
                    window->tap(view->convertPoint({view->bounds().width() - 2, view->caretRect().midY()}, nullptr));
                else
                    Application::shared().sendEditingKey(step == Step::End     ? EditingKey::End
                                                         : step == Step::Home  ? EditingKey::Home
                                                         : step == Step::Right ? EditingKey::Right
                                                                               : EditingKey::Down);
            }
        };
        takeSteps();
        EXPECT_NEAR(view->caretRect().minY(), tops[c.line], 1) << c.name;
        // Typing goes in where the caret stands.
        takeSteps();
        Application::shared().sendText("|");
        size_t at = c.typedAt < 0 ? 0 : starts[size_t(c.typedAt) + 1];
        while (at > 0 && c.typedAt >= 0 && text[at - 1] == ' ') --at;
        EXPECT_EQ(view->text(), text.substr(0, at) + "|" + text.substr(at)) << c.name;
    }
}

// Every place text is edited or cut steps over whole characters as the user
// sees them: flags, an emoji with its skin tone, joined emoji, a letter with
// a combining accent. From each caret place reached with Left (and back
// with Right), Backspace and Delete take one character whole and typing
// goes in between two; the on-screen ⌫ deletes as Backspace does; a hidden
// (password) field draws one dot for each character, its caret after the
// dots of the characters before it; a cut at a byte limit keeps whole
// characters.
TEST_F(UiTest, EveryEditingPlaceStepsOverWholeCharacters) {
    const std::vector<std::vector<std::string>> rows = {
        {"x", "\U0001F44D\U0001F3FD", "\U0001F1E8\U0001F1F3", "y"},         // x👍🏽🇨🇳y
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "a"},                  // 👨‍👩‍👧a
        {"e\u0301", "\u4E2D", "\U0001F1EB\U0001F1F7", "\U0001F1E8\U0001F1F3"},  // é中🇫🇷🇨🇳
    };
    auto joined = [](const std::vector<std::string>& chars, size_t from, size_t to) {
        std::string out;
        for (size_t i = from; i < to && i < chars.size(); ++i) out += chars[i];
        return out;
    };
    auto& app = Application::shared();
    // The places: each opens an empty text being edited and reads it back.
    struct Place {
        const char* name;
        std::function<std::function<std::string()>()> open;
        bool onScreenDelete = false;
        bool hidden = false;
    };
    std::shared_ptr<Window> window;
    // A text field or a text view alone on a screen, being edited.
    auto editing = [&](auto edited) -> std::function<std::string()> {
        auto root = std::make_shared<ViewController>();
        window = showWindow(root);
        root->view()->addSubview(edited);
        edited->becomeFirstResponder();
        return [edited] { return edited->text(); };
    };
    auto field = [&] { return editing(std::make_shared<TextField>(Rect{0, 100, 300, 30})); };
    std::shared_ptr<TextField> password;
    auto passwordField = [&] {
        password = std::make_shared<TextField>(Rect{0, 100, 300, 30});
        password->secureTextEntry = true;
        return editing(password);
    };
    const std::vector<Place> places = {
        {"text field", field},
        {"on-screen delete", field, true},
        {"password field", passwordField, false, true},
        {"alert field",
         [&]() -> std::function<std::string()> {
             auto root = std::make_shared<ViewController>();
             window = showWindow(root);
             auto alert = std::make_shared<AlertController>("Name", "", AlertController::Style::Alert);
             alert->addTextField();
             alert->addAction("OK", AlertAction::Style::Default);
             root->present(alert, false);
             idle();
             alert->textFields().front()->becomeFirstResponder();
             return [alert] { return alert->textFields().front()->text(); };
         }},
        {"text view", [&] { return editing(std::make_shared<TextView>(Rect{0, 100, 300, 200})); }},
    };
    for (const auto& place : places) {
        for (const auto& chars : rows) {
            const size_t n = chars.size();
            for (size_t left = 0; left <= n; ++left) {
                for (const std::string op : {"backspace", "delete", "type", "right"}) {
                    if (place.onScreenDelete && op != "backspace") continue;
                    auto text = place.open();
                    app.sendText(joined(chars, 0, n));
                    // Left from the end to the start, once more (it stays
                    // there), then Right to the caret's place.
                    const size_t at = n - left;  // the caret, in characters
                    for (size_t i = 0; i <= n; ++i) app.sendEditingKey(EditingKey::Left);
                    for (size_t i = 0; i < at; ++i) app.sendEditingKey(EditingKey::Right);
                    std::string expected;
                    // How many characters the text holds after the step, and
                    // how many stand before the caret.
                    size_t count = n + 1, before = at + 1;
                    if (op == "backspace") {
                        count = at == 0 ? n : n - 1;
                        before = at == 0 ? 0 : at - 1;
                        if (place.onScreenDelete) {
                            ASSERT_TRUE(app.isKeyboardVisible());
                            for (const auto& k : keyboardKeys(app.keyboardFrame(), KeyboardType::Default))
                                if (k.kind == KeyboardKey::Kind::Delete) window->tap(k.frame.center());
                        } else {
                            app.sendBackspace();
                        }
                        expected = at == 0 ? joined(chars, 0, n) : joined(chars, 0, at - 1) + joined(chars, at, n);
                    } else if (op == "delete") {
                        count = at < n ? n - 1 : n;
                        before = at;
                        app.sendEditingKey(EditingKey::DeleteForward);
                        expected = joined(chars, 0, at) + joined(chars, at + 1, n);
                    } else if (op == "right") {
                        before = std::min(n, at + 1) + 1;
                        app.sendEditingKey(EditingKey::Right);
                        app.sendText("|");
                        expected = joined(chars, 0, std::min(n, at + 1)) + "|" + joined(chars, at + 1, n);
                    } else {
                        app.sendText("|");
                        expected = joined(chars, 0, at) + "|" + joined(chars, at, n);
                    }
                    EXPECT_EQ(text(), expected) << place.name << ": " << joined(chars, 0, n) << ", caret after "
                                                << at << " characters, " << op;
                    if (place.hidden) {
                        RecordingContext ctx;
                        password->draw(ctx, password->bounds());
                        const RecordingContext::Op* drawn = nullptr;
                        const RecordingContext::Op* caret = nullptr;
                        for (const auto& o : ctx.ops) {
                            if (o.kind == "text") drawn = &o;
                            if (o.kind == "fill" && o.bounds.width() == 2) caret = &o;
                        }
                        std::string dots;
                        for (size_t i = 0; i < count; ++i) dots += "\u2022";
                        const std::string where = std::string(": ") + joined(chars, 0, n) + ", " + op;
                        ASSERT_TRUE(drawn && caret) << where;
                        EXPECT_EQ(drawn->text, dots) << where;
                        TextMeasureOptions one;
                        one.maxLines = 1;
                        const double dot = TextMeasurer::current().measure("\u2022", password->font, one).width;
                        EXPECT_NEAR(caret->bounds.minX(), password->textRect().minX() + before * dot + 1, 1e-6)
                            << where << ", caret after " << before << " characters";
                    }
                    resetWorld();
                }
            }
        }
    }
    // Cuts at a byte limit (names capped for the disk, shortened for a list).
    for (const auto& chars : rows) {
        const std::string text = joined(chars, 0, chars.size());
        for (size_t limit = 0; limit <= text.size(); ++limit) {
            size_t whole = 0;
            while (whole < chars.size() && joined(chars, 0, whole + 1).size() <= limit) ++whole;
            EXPECT_EQ(foundation::utf8Prefix(text, limit), joined(chars, 0, whole)) << text << " cut at " << limit;
        }
    }
    // A field with a byte limit (a folder's name): what is typed goes in as
    // far as whole characters of it fit; a key of which nothing fits leaves
    // the text, the caret and the selection as they were.
    const struct {
        const char* what;
        std::string text;
        size_t limit;
        TextField::TextRange selected;
        std::string typed, expected;
        TextField::TextRange after;
    } limited[] = {
        {"a letter in the middle of a full name", "abcdef", 6, {3, 0}, "x", "abcdef", {3, 0}},
        {"a Chinese character in a full name", "\u4E2D\u6587\u5B57", 9, {3, 0}, "\u597D", "\u4E2D\u6587\u5B57", {3, 0}},
        {"a letter where a byte is left", "\u4E2D\u6587", 7, {3, 0}, "a", "\u4E2Da\u6587", {4, 0}},
        {"a Chinese character where two bytes are left", "\u4E2D\u6587", 8, {3, 0}, "\u597D", "\u4E2D\u6587", {3, 0}},
        {"a paste cut to what fits", "abc", 5, {1, 0}, "xyz", "axybc", {3, 0}},
        {"a flag is not split", "ab", 6, {1, 0}, "\U0001F1E8\U0001F1F3", "ab", {1, 0}},
        {"a selection typed over", "abcdef", 6, {2, 2}, "xyz", "abxyef", {4, 0}},
        {"a key over a selection it does not fit", "abcdef", 6, {2, 1}, "\u597D", "abcdef", {2, 1}},
    };
    for (const auto& c : limited) {
        auto root = std::make_shared<ViewController>();
        auto window = showWindow(root);
        auto field = std::make_shared<TextField>(Rect{0, 100, 300, 30});
        root->view()->addSubview(field);
        field->maxBytes = c.limit;
        field->setText(c.text);
        field->becomeFirstResponder();
        field->setSelectedRange(c.selected);
        app.sendText(c.typed);
        EXPECT_EQ(field->text(), c.expected) << c.what;
        EXPECT_EQ(field->selectedRange(), c.after) << c.what;
        resetWorld();
    }
}
