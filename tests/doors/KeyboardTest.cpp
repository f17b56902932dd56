// Screens edited with the keyboard up, on each device, in the whole app:
// what is being typed into lies above the keys, and every list that reaches
// under them (the one around the text, or one shown beside the field) can be
// scrolled until its last row is above them too.
#include "tests/doors/WholeAppTest.h"

#include <functional>

#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TextView.h"

namespace {

struct Edited {
    std::string screen;
    std::string device;
    std::vector<std::string> seed;
    std::string open;  // steps from launch to the text taking the keyboard
    std::vector<std::string> aboveKeys = {};  // what else must show above the keys
};

std::vector<std::string> manyDocs() {
    std::vector<std::string> args;
    for (int i = 1; i <= 16; ++i) args.insert(args.end(), {"--doc", "Doc" + std::to_string(i) + ":1"});
    return args;
}

const std::vector<std::string> kTrip = {"--doc", "Trip:3"};
const std::string kPhoneSearch = "tap \"All Scans\"\nwait 1\ntap \"Search\"\nwait 1\ntype Doc\nwait 1\n";
const std::string kPadSearch = "wait 1\ntap \"searchBar\"\nwait 1\ntype Doc\nwait 1\n";
// Recent's search bar tapped on the lower half of its word "Search", where
// the list's section title lies over it (a label: the tap goes through).
const std::string kRecentSearch = "wait 1\ntap 60 141\nwait 1\ntype Doc\nwait 1\n";
// The recognised text of the first page, edited: a few lines typed at its end.
const std::string kPhoneText = "tap \"All Scans\"\nwait 1\ntap \"Trip\"\nwait 1\nlongpress \"page1\"\nwait 1\n"
                               "tap \"OCR\"\nwait 1\nsettle\nwait 90\n";
const std::string kPadText = "wait 1\ntap \"Trip\"\nwait 1\ntap \"page2\"\nwait 2\ntap \"ocrBtn\"\nwait 1\nsettle\nwait 90\n";
// Lines typed at the end of the recognised text, more than the part above
// the keys holds, and a last return: typing goes on at a new line's start.
const std::string kTyping = [] {
    std::string steps = "tap \"batchOCRTextView\"\nwait 1\n";
    for (int i = 1; i <= 24; ++i) steps += "key return\ntype Line " + std::to_string(i) + "\n";
    return steps + "key return\nwait 1\n";
}();
const std::string kOrderNumber =
    "tap \"All Scans\"\nwait 1\ntap \"Trip\"\nwait 1\ntap \"More\"\nwait 1\ntap \"Reorder\"\nwait 1\n"
    "tap \"reorderBtn1\"\nwait 1\n";

const std::vector<Edited> kEdited = {
    {"search results", "iphone", manyDocs(), kPhoneSearch},
    {"search results", "iphone-se", manyDocs(), kPhoneSearch},
    {"search results", "ipad", manyDocs(), kPadSearch},
    {"search from recent", "iphone", manyDocs(), kRecentSearch},
    {"search from recent", "iphone-se", manyDocs(), kRecentSearch},
    {"recognised text", "iphone", kTrip, kPhoneText + kTyping, {"closeKeyboardBtn"}},
    {"recognised text", "iphone-se", kTrip, kPhoneText + kTyping, {"closeKeyboardBtn"}},
    {"recognised text", "ipad", kTrip, kPadText + kTyping, {"closeKeyboardBtn"}},
    {"page number", "iphone-se", kTrip, kOrderNumber},
};

std::string editedName(const testing::TestParamInfo<Edited>& info) {
    std::string out = info.param.screen + "_" + info.param.device;
    for (auto& c : out)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return out;
}

class KeyboardTest : public WholeAppTest, public testing::WithParamInterface<Edited> {};

TEST_P(KeyboardTest, WhatIsEditedAndTheListsEndsShowAboveTheKeys) {
    const Edited& row = GetParam();
    ASSERT_TRUE(useDeviceNamed(row.device)) << row.device;
    seed(row.seed);
    ASSERT_TRUE(launch());
    ASSERT_TRUE(run(row.open, "opening"));
    auto& app = uikit::Application::shared();
    ASSERT_TRUE(app.isKeyboardVisible()) << "the keyboard is down";
    auto* edited = dynamic_cast<uikit::View*>(app.firstResponder());
    ASSERT_TRUE(edited);
    const double keysTop = app.keyboardFrame().minY();
    if (const char* shots = std::getenv("LUMADOC_SHOTS"))
        driver().runText("screenshot " + std::string(shots) + "/keyboard-" + editedName({row, 0}) + ".png\n");

    // The text typed into: a field whole, a text view down to its last line.
    const uikit::Rect field = edited->convertRect(edited->bounds(), nullptr);
    if (auto* text = dynamic_cast<uikit::TextView*>(edited)) {
        ASSERT_GT(text->contentHeight(), text->visibleHeight()) << "the text is too short to show anything";
        const double lastLine = field.minY() + text->contentHeight() - text->textOffset;
        EXPECT_LE(lastLine, keysTop + 0.5) << "the end of the text lies under the keys";
        EXPECT_GE(lastLine, field.minY() + text->font.size) << "the end of the text is scrolled away";
        const uikit::Rect caret = text->convertRect(text->caretRect(), nullptr);
        EXPECT_LE(caret.maxY(), keysTop + 0.5) << "the caret lies under the keys";
        EXPECT_GE(caret.minY(), field.minY()) << "the caret is scrolled away";
    } else {
        EXPECT_LE(field.maxY(), keysTop + 0.5) << "the field lies under the keys";
    }
    for (const auto& id : row.aboveKeys) {
        auto v = driver().findView(id);
        ASSERT_TRUE(v) << id;
        EXPECT_LE(v->convertRect(v->bounds(), nullptr).maxY(), keysTop + 0.5) << id << " lies under the keys";
        EXPECT_TRUE(reachable(id)) << id;
    }

    // Every list of the screen being edited that reaches under the keys
    // scrolls its end up above them (a screen it was opened over is covered).
    std::vector<uikit::ScrollView*> lists;
    std::function<void(uikit::View&)> walk = [&](uikit::View& v) {
        if (v.isHidden() || v.alpha() <= 0.01) return;
        if (auto* list = dynamic_cast<uikit::ScrollView*>(&v)) {
            const auto f = list->convertRect(list->bounds(), nullptr);
            const bool vertical = list->contentSize().height > list->bounds().height() || list->alwaysBounceVertical;
            if (vertical && list->scrollEnabled && f.maxY() > keysTop + 0.5 && f.minY() < keysTop) lists.push_back(list);
        }
        for (auto& s : v.subviews()) walk(*s);
    };
    uikit::ViewController* screen = edited->viewController();
    ASSERT_TRUE(screen);
    walk(*screen->view());
    for (auto* list : lists) {
        list->setContentOffset(list->maxContentOffset());
        const double end = list->convertPoint({0, list->contentSize().height}, nullptr).y;
        EXPECT_LE(end, keysTop + 0.5) << "the end of the " << list->className() << " stays under the keys";
    }
    if (row.screen.rfind("search", 0) == 0) { EXPECT_FALSE(lists.empty()) << "the results do not reach under the keys"; }
}

INSTANTIATE_TEST_SUITE_P(Edited, KeyboardTest, testing::ValuesIn(kEdited), editedName);

// Escape cancels every sheet, menu and pop-over that has a Cancel or closes
// on a tap outside, and the mail composer, on the iPad as on the iPhone; the iPad's Move To
// pop-over takes Return as its Save (then as the card's).
struct Escaped {
    std::string what;
    std::string device;
    std::string open;                  // steps from launch to the pop-up shown
    std::string keys = "key escape";   // what the user presses then
    std::string stays = {};            // a control shown again after (the sheet under a panel)
    std::string sql = {}, stored = {};  // a store query and its answer after the keys
    std::string item = {};             // a control a menu drawn in the screen shows (none: a pop-up over it)
};

const std::string kPhoneDoc = "tap \"All Scans\"\nwait 1\ntap \"Trip\"\nwait 1\n";
const std::string kPadDoc = "wait 1\ntap \"Trip\"\nwait 1\n";
const std::string kShare = "tap \"Share\"\nsettle 240\nwait 1\n";
const std::string kOptions = kShare + "tap \"optionsBtn\"\nwait 1\n";
const std::string kTripFolder = "select f.name from VqDoc d left join VqFolder f on f.folderPk = d.docFk "
                                "where d.name = 'Trip'";

const std::vector<Escaped> kEscaped = {
    {"more sheet", "iphone", kPhoneDoc + "tap \"More\"\nwait 1\n"},
    {"more sheet", "ipad", kPadDoc + "tap \"More\"\nwait 1\n"},
    {"share sheet", "iphone", kPhoneDoc + kShare},
    {"share sheet", "ipad", kPadDoc + kShare},
    {"share options", "iphone", kPhoneDoc + kOptions, "key escape", "optionsBtn"},
    {"share options", "ipad", kPadDoc + kOptions, "key escape", "optionsBtn"},
    {"folder menu", "ipad", "wait 1\ntap \"allScansBtn\"\nwait 1\ntap \"Work\"\nwait 1\ntap \"navbar_icon_more\"\nwait 1\n"},
    // The iPhone's drop-down menus and the settings' bottom sheet close on a
    // tap around them, so on Escape.
    {"list menu", "iphone", "tap \"All Scans\"\nwait 1\ntap \"navbar_icon_more\"\nwait 1\n"},
    {"folder menu", "iphone-se", "tap \"All Scans\"\nwait 1\ntap \"Work\"\nwait 1\ntap \"navbar_icon_more\"\nwait 1\n"},
    {"page menu", "iphone", kPhoneDoc + "longpress \"page1\"\nwait 1\n", "key escape", "", "", "", "Cover"},
    {"camera mode sheet", "iphone",
     "tap \"All Scans\"\nwait 1\ntap \"navbar_icon_setting\"\nwait 1\ntap \"Scan\"\nwait 1\ntap \"Open Camera In\"\nwait 1\n"},
    {"move to", "ipad", kPadDoc + "tap \"Move\"\nwait 1\n", "key escape", "", kTripFolder, ""},
    {"move to return", "ipad", kPadDoc + "tap \"Move\"\nwait 1\ntap \"Work\"\nwait 1\n",
     "key return\nwait 1\nkey return", "", kTripFolder, "Work"},
    // A mail as the app wrote it goes at once, as on Cancel.
    {"mail composer", "iphone", "tap \"All Scans\"\nwait 1\ntap \"navbar_icon_setting\"\nwait 1\ntap \"Send Feedback\"\nwait 1\n"},
    {"mail composer", "ipad", "wait 1\ntap \"settingsBtn\"\nwait 1\ntap \"Send Feedback\"\nwait 1\n"},
};

class EscapeTest : public WholeAppTest, public testing::WithParamInterface<Escaped> {
protected:
    bool popUpShown() {
        if (!GetParam().item.empty()) return bool(reachable(GetParam().item));
        uikit::View* area = nullptr;
        return window().popUpOnTop(area) != nullptr || optionsShown();
    }
    bool optionsShown() { return bool(reachable("optionsDoneBtn")); }
};

TEST_P(EscapeTest, TheKeysCloseThePopUpOnTop) {
    const Escaped& row = GetParam();
    ASSERT_TRUE(useDeviceNamed(row.device)) << row.device;
    seed({"--folder", "Work", "--doc", "Plan@Work:2", "--doc", "Trip:3"});
    ASSERT_TRUE(launch());
    ASSERT_TRUE(run(row.open, "opening"));
    ASSERT_TRUE(popUpShown()) << "nothing is shown over the screen";
    ASSERT_TRUE(run(row.keys + "\nwait 2\n", "keys"));
    if (row.stays.empty()) {
        EXPECT_FALSE(popUpShown()) << "still shown after " << row.keys;
    } else {
        EXPECT_FALSE(optionsShown()) << "the panel is still shown";
        EXPECT_TRUE(reachable(row.stays));
    }
    if (!row.sql.empty()) {
        EXPECT_EQ(query(row.sql), row.stored);
    }
}

std::string escapedName(const testing::TestParamInfo<Escaped>& info) {
    std::string out = info.param.what + "_" + info.param.device;
    for (auto& c : out)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return out;
}

INSTANTIATE_TEST_SUITE_P(Escaped, EscapeTest, testing::ValuesIn(kEscaped), escapedName);

}  // namespace
