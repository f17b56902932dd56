// The passcode's stored form, the upgrade of an older plain value, and the
// digit boxes' geometry and input filter.
#include <regex>

#include "settings/CodeInputView.h"
#include "tests/settings/SettingsTest.h"

using Verdict = VQPasscode::Verdict;

TEST(PasscodeHash, StoredFormHoldsSaltAndHashNeverTheDigits) {
    // Each call draws its own salt, so the same passcode gives two different strings. A stored
    // form can therefore be checked through verify but not by comparing two hashes.
    auto a = VQPasscode::hash("1234");
    auto b = VQPasscode::hash("1234");
    // Nothing but the prefix, the rounds, a 16-byte salt and a 32-byte hash in
    // hexadecimal (digits inside the hex are chance, not the passcode).
    EXPECT_TRUE(std::regex_match(a, std::regex("pbkdf2_sha256:100000:[0-9a-f]{32}:[0-9a-f]{64}"))) << a;
    EXPECT_NE(a, b) << "a fresh salt for every passcode";
    EXPECT_EQ(VQPasscode::verify("1234", a), Verdict::Match);
    EXPECT_EQ(VQPasscode::verify("1234", b), Verdict::Match);
    EXPECT_EQ(VQPasscode::verify("1235", a), Verdict::Mismatch);
    // An empty entry against a well-formed value is a Mismatch. Malformed is kept for stored
    // values that cannot be read.
    EXPECT_EQ(VQPasscode::verify("", a), Verdict::Mismatch);
}

TEST(PasscodeHash, OlderAndMalformedValues) {
    // The offsets below cut this string. "pbkdf2_sha256:" is 14 characters and "100000:" is 7, so
    // the salt starts at 21. The salt's 32 digits and its colon are 33 more, so the hash starts at
    // 54. Cutting 2 characters leaves 62 hex digits, or 31 bytes, and cutting 40 leaves 24 digits,
    // or 12 bytes.
    auto good = VQPasscode::hash("0000");
    const struct {
        std::string stored, typed;
        Verdict verdict;
    } cases[] = {
        {"4321", "4321", Verdict::LegacyMatch},
        {"4321", "1234", Verdict::Mismatch},
        {"432", "432", Verdict::Malformed},
        {"abcd", "abcd", Verdict::Malformed},
        {"sha1:1000:00:00", "1234", Verdict::Malformed},
        {"pbkdf2_sha256:12:" + good.substr(21), "0000", Verdict::Malformed},           // too few rounds
        {"pbkdf2_sha256:100000:zz:" + good.substr(21 + 33), "0000", Verdict::Malformed},  // salt not hex
        {good.substr(0, good.size() - 2), "0000", Verdict::Match},  // a shorter output length is still PBKDF2's prefix
        {good.substr(0, good.size() - 40), "0000", Verdict::Malformed},  // but not below 16 bytes
        {good + ":x", "0000", Verdict::Malformed},
    };
    // The table lists the stored value first, while verify takes the typed one first.
    for (const auto& c : cases) EXPECT_EQ(VQPasscode::verify(c.typed, c.stored), c.verdict) << c.stored;
}

class PasscodeStoreTest : public SettingsTest {};

TEST_F(PasscodeStoreTest, PlainPasscodeOfAnOlderStoreIsAcceptedOnceAndRehashed) {
    ASSERT_TRUE(launch());
    settingRow()->setPasscode("2468");
    dm()->save();
    // The wrong entry comes first because the right one replaces the stored text. A failed check
    // must leave the plain value as it was.
    EXPECT_FALSE(VQPasscode::check("1357"));
    EXPECT_EQ(settingRow()->passcode(), "2468");
    EXPECT_TRUE(VQPasscode::check("2468"));
    // Read again after the successful check, which has put the hashed form in the row.
    auto stored = settingRow()->passcode();
    EXPECT_EQ(stored.rfind("pbkdf2_sha256:", 0), 0u);
    EXPECT_EQ(VQPasscode::verify("2468", stored), Verdict::Match);

    // Neither four digits nor the hashed form, so even the passcode that matched a moment ago is
    // refused.
    settingRow()->setPasscode("garbage");
    EXPECT_FALSE(VQPasscode::check("2468"));
    EXPECT_TRUE(log.contains("The stored passcode is not in a known form"));
    // The log is searched after all the checks, so neither the upgrade nor the refusal may have
    // written the digits.
    EXPECT_FALSE(log.contains("2468"));
}

class DigitBoxesTest : public SettingsTest {
protected:
    // Builds a four-digit control inside a plain host view. The callback captures the fixture and
    // appends each reported entry to reported, so the control must not be used after the fixture
    // is gone.
    std::shared_ptr<CodeInputView> boxes(double width = 375) {
        auto v = CodeInputView::make({0, 250, width, 80}, 4, [this](const std::string& t) { reported.push_back(t); });
        host = std::make_shared<uikit::View>(uikit::Rect{0, 0, width, 600});
        host->addSubview(v);
        return v;
    }
    std::vector<std::string> reported;
    uikit::ViewPtr host;
};

TEST_F(DigitBoxesTest, GeometryOfFourBoxesOnA375PointControl) {
    auto v = boxes();
    // Four boxes of 59.5 take 238 of the 375 points, and the remaining 137 are shared by five gaps
    // of 27.4. Each box then starts 86.9 after the one before.
    EXPECT_NEAR(v->gap(), 27.4, 1e-9);
    const double starts[] = {27.4, 114.3, 201.2, 288.1};
    ASSERT_EQ(v->boxes.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(v->boxes[i]->frame().x(), starts[i], 1e-9);
        EXPECT_EQ(v->boxes[i]->frame().width(), 59.5);
        EXPECT_FALSE(v->boxes[i]->isUserInteractionEnabled()) << "taps reach the text view behind";
        // The cursor line starts at half the box's width, 59.5 / 2 = 29.75, and leaves 15 points
        // above and below in the 80-point height.
        EXPECT_EQ(v->lines[i]->frame, (uikit::Rect{29.75, 15, 2, 50}));
    }
    auto tv = v->textView()->frame();
    EXPECT_NEAR(tv.x(), 27.4, 1e-9);
    // The text view runs from the first box's left edge to the last one's right edge, 320.2
    // points.
    EXPECT_NEAR(tv.width(), 375 - 2 * 27.4, 1e-9);
    EXPECT_EQ(tv.height(), 80);
    // An empty entry: the cursor blinks in the first box only.
    EXPECT_TRUE(v->cursorVisible(0));
    for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(v->cursorVisible(i));
    EXPECT_EQ(v->lines[0]->animationKeys, std::vector<std::string>{"kOpacityAnimation"});
}

TEST_F(DigitBoxesTest, TypingPastingAndTheDigitFilter) {
    auto v = boxes();
    auto& tv = *v->textView();
    tv.insertText("1");
    tv.insertText("2");
    tv.insertText("3");
    EXPECT_EQ(v->shownStars(), "***");
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(v->cursorVisible(i));
    // The cursor stands in the box whose index equals the number of digits entered, here 3.
    EXPECT_TRUE(v->cursorVisible(3));
    EXPECT_EQ(reported.back(), "123");

    // A hardware keyboard's letters and signs never reach the entry.
    reported.clear();
    tv.insertText("a");
    tv.insertText("-");
    tv.insertText("٤");  // a non-ASCII digit
    // A refused character causes no report at all, not a repeat of the unchanged entry.
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(tv.text(), "123");
    tv.deleteBackward();
    EXPECT_EQ(reported.back(), "12");

    // Pasting six digits (with a blank) keeps the first four.
    tv.setText("");
    // Cleared after setText, so that the list below holds what the paste alone reported.
    reported.clear();
    tv.insertText("98 7654");
    EXPECT_EQ(tv.text(), "9876");
    // One paste gives one report with the final entry, not one for each digit.
    EXPECT_EQ(reported, std::vector<std::string>{"9876"});
    EXPECT_EQ(v->shownStars(), "****");
    // With four digits in, the next index would be 4, which has no box, so no cursor shows.
    for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(v->cursorVisible(i));
}

TEST_F(DigitBoxesTest, KeyboardStaysDownAfterEndEditWithTouch) {
    ASSERT_TRUE(launch());
    auto v = boxes();
    window().rootViewController()->view()->addSubview(host);
    advance(0.6);
    EXPECT_TRUE(v->textView()->isFirstResponder()) << "the keyboard comes up half a second after layout";
    v->endEditwithhastouch();
    v->ReloadAppearce();
    // Longer than the half second after which the keyboard came up before, so a delayed focus
    // would show here.
    advance(1);
    EXPECT_FALSE(v->textView()->isFirstResponder());
    EXPECT_EQ(v->shownStars(), "");
    // An explicit beginEdit still brings the keyboard back, and at once.
    v->beginEdit();
    EXPECT_TRUE(v->textView()->isFirstResponder());
}
