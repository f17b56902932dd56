// Screens whose content changes under a scrolled list, in the whole app, on
// each device: a switch of form, pages or documents deleted, a search
// narrowed, the keyboard closed. Afterwards every list on screen keeps its
// offset within its content and shows a cell for each item in view where its
// layout puts it, a text view is scrolled no further than its text needs, and
// what the screen shows first is within reach.
#include "tests/doors/WholeAppTest.h"

#include <cmath>
#include <functional>
#include <sstream>

#include "platform/uikit/CollectionView.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TextView.h"

namespace {

struct ContentChange {
    std::string screen;
    std::string device;
    std::vector<std::string> seed;
    std::string open;    // steps from the launch to the screen, scrolled
    std::string change;  // steps that change its content or its form
    std::vector<std::string> reach;  // within reach afterwards
};

void PrintTo(const ContentChange& c, std::ostream* os) { *os << c.screen << " on " << c.device; }

std::vector<std::string> docs(int count) {
    std::vector<std::string> args;
    for (int i = 1; i <= count; ++i) args.insert(args.end(), {"--doc", "Doc" + std::to_string(i) + ":1"});
    return args;
}

std::vector<std::string> inFolder(int count) {
    std::vector<std::string> args = {"--folder", "Work"};
    for (int i = 1; i <= count; ++i) args.insert(args.end(), {"--doc", "Doc" + std::to_string(i) + "@Work:1"});
    return args;
}

// Drags up the middle of the screen `times` times: the list under it scrolls down.
std::string scrollDown(const std::string& device, int times) {
    const bool pad = device == "ipad";
    const bool se = device == "iphone-se";
    const std::string x = pad ? "500" : "190";
    const std::string from = pad ? "1100" : se ? "520" : "650", to = pad ? "400" : se ? "200" : "250";
    std::string steps;
    for (int i = 0; i < times; ++i) steps += "drag " + x + " " + from + " " + x + " " + to + " 0.5\nwait 1\n";
    return steps;
}

// The page selection's pages `from` to `to` chosen (drawn at its top).
std::string choosePages(int from, int to) {
    std::string steps;
    for (int i = from; i <= to; ++i) steps += "tap \"selectPage" + std::to_string(i) + "\"\n";
    return steps;
}

const std::string kPhoneBig = "tap \"All Scans\"\nwait 1\ntap \"Big\"\nwait 1\n";
const std::string kPadBig = "wait 1\ntap \"Big\"\nwait 1\n";
const std::string kDeleteChosen = "tap \"deleteBtn\"\nwait 1\ntap \"Delete\"\nwait 2\nsettle\nwait 1\n";
const std::string kPhoneText = "tap \"All Scans\"\nwait 1\ntap \"Trip\"\nwait 1\nlongpress \"page1\"\nwait 1\n"
                               "tap \"OCR\"\nwait 1\nsettle\nwait 90\n";
const std::string kCloseKeyboard = "tap \"batchOCRTextView\"\nwait 1\ntap \"closeKeyboardBtn\"\nwait 1\n";

const std::vector<ContentChange> kChanges = {
    // The document's list form scrolled down, then its grid.
    {"document grid after the list", "iphone", {"--doc", "Trip:4"},
     "tap \"All Scans\"\nwait 1\ntap \"Trip\"\nwait 1\n" + scrollDown("iphone", 2), "tap \"navbar_icon_view_card\"\nwait 1\n",
     {"page1"}},
    {"document list after the grid", "iphone-se", {"--doc", "Big:60"},
     kPhoneBig + "tap \"navbar_icon_view_card\"\nwait 1\n" + scrollDown("iphone-se", 12),
     "tap \"navbar_icon_view_card\"\nwait 1\n", {}},
    // The page selection scrolled to its end, then half the pages deleted.
    {"page selection after deleting half", "iphone", {"--doc", "Big:60"},
     kPhoneBig + "tap \"Select\"\nwait 1\n" + choosePages(1, 4) + scrollDown("iphone", 12), kDeleteChosen, {}},
    {"page selection after deleting half", "ipad", {"--doc", "Big:60"},
     kPadBig + "tap \"allscans_navbar_select\"\nwait 1\n" + choosePages(1, 6) + scrollDown("ipad", 8),
     "tap \"Delete\"\nwait 1\ntap \"Delete\"\nwait 2\nsettle\nwait 1\n", {}},
    // All Scans' grid scrolled down, then its list.
    {"library list after the grid", "iphone", docs(30),
     "tap \"All Scans\"\nwait 1\n" + scrollDown("iphone", 8),
     "tap \"navbar_icon_more\"\nwait 1\ntap \"List View\"\nwait 1\n", {}},
    // A folder's grid scrolled down, then its list.
    {"folder list after the grid", "iphone", inFolder(30),
     "tap \"All Scans\"\nwait 1\ntap \"Work\"\nwait 1\n" + scrollDown("iphone", 8),
     "tap \"navbar_icon_more\"\nwait 1\ntap \"List View\"\nwait 1\n", {}},
    // Search results scrolled down, then narrowed to one document.
    {"search narrowed", "iphone", docs(30),
     "tap \"All Scans\"\nwait 1\ntap \"Search\"\nwait 1\ntype Doc\nwait 1\n" + scrollDown("iphone", 6),
     "type 30\nwait 1\n", {"Doc30"}},
    // The recognised text with the keyboard up, then closed.
    {"recognised text after the keyboard", "iphone-se", {"--doc", "Trip:3"}, kPhoneText, kCloseKeyboard,
     {"batchOCRTextView"}},
};

std::string changeName(const testing::TestParamInfo<ContentChange>& info) {
    std::string out = info.param.screen + "_" + info.param.device;
    for (auto& c : out)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return out;
}

// What is wrong with the lists and texts on screen: an offset beyond what the
// content allows, an item in view with no cell or one drawn elsewhere.
std::string listFaults(const uikit::View& root) {
    std::ostringstream out;
    std::function<void(const uikit::View&)> walk = [&](const uikit::View& v) {
        if (v.isHidden() || v.alpha() <= 0.01) return;
        if (auto* list = dynamic_cast<const uikit::ScrollView*>(&v)) {
            const auto at = list->contentOffset(), mn = list->minContentOffset(), mx = list->maxContentOffset();
            if (at.y > mx.y + 0.5 || at.y < mn.y - 0.5 || at.x > mx.x + 0.5 || at.x < mn.x - 0.5)
                out << list->className() << " " << list->accessibilityIdentifier << " at " << at.x << "," << at.y
                    << " outside " << mn.x << "," << mn.y << " to " << mx.x << "," << mx.y << "; ";
        }
        if (auto* grid = dynamic_cast<const uikit::CollectionView*>(&v)) {
            const uikit::Rect seen = grid->bounds();
            for (int s = 0; s < grid->numberOfSections(); ++s)
                for (int i = 0; i < grid->numberOfItems(s); ++i) {
                    const uikit::Rect f = grid->frameForItem({s, i});
                    if (!f.intersects(seen)) continue;
                    auto cell = grid->cellForItem({s, i});
                    if (!cell) out << "item " << s << "." << i << " in view has no cell; ";
                    else if (std::fabs(cell->frame().minX() - f.minX()) > 0.5 || std::fabs(cell->frame().minY() - f.minY()) > 0.5)
                        out << "item " << s << "." << i << " drawn away from its place; ";
                }
            // A line short of a full one keeps the columns of the full lines.
            for (int s = 0; s < grid->numberOfSections(); ++s) {
                const int n = grid->numberOfItems(s);
                if (n < 2) continue;
                const uikit::Rect first = grid->frameForItem({s, 0}), second = grid->frameForItem({s, 1});
                const uikit::Rect last = grid->frameForItem({s, n - 1}), before = grid->frameForItem({s, n - 2});
                if (second.minY() == first.minY() && last.minY() == before.minY() &&
                    last.width() == first.width() &&
                    std::fabs((last.minX() - before.minX()) - (second.minX() - first.minX())) > 0.5)
                    out << "the last line's items stand " << last.minX() - before.minX() << " apart, the first's "
                        << second.minX() - first.minX() << "; ";
            }
        }
        if (auto* text = dynamic_cast<const uikit::TextView*>(&v)) {
            const double end = std::max(0.0, text->contentHeight() - text->visibleHeight());
            if (text->textOffset > end + 0.5)
                out << "text " << text->accessibilityIdentifier << " scrolled " << text->textOffset << ", its end at "
                    << end << "; ";
        }
        for (auto& sub : v.subviews()) walk(*sub);
    };
    walk(root);
    return out.str();
}

class ContentChangeTest : public WholeAppTest, public testing::WithParamInterface<ContentChange> {};

TEST_P(ContentChangeTest, ListsKeepTheirOffsetWithinTheContentAndShowTheirItems) {
    const ContentChange& row = GetParam();
    ASSERT_TRUE(useDeviceNamed(row.device)) << row.device;
    seed(row.seed);
    ASSERT_TRUE(launch());
    ASSERT_TRUE(run(row.open, "opening"));
    ASSERT_TRUE(run(row.change, "changing"));
    if (const char* shots = std::getenv("LUMADOC_SHOTS"))
        driver().runText("screenshot " + std::string(shots) + "/content-" + changeName({row, 0}) + ".png\n");
    EXPECT_EQ(listFaults(window()), "");
    for (const auto& item : row.reach) EXPECT_TRUE(reachable(item)) << item;
}

INSTANTIATE_TEST_SUITE_P(Screens, ContentChangeTest, testing::ValuesIn(kChanges), changeName);

}  // namespace
