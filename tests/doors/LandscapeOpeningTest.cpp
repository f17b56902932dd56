// iPad full-screen screens opened with the iPad already in landscape look as
// the same screens opened in portrait and then turned into landscape: the
// views of the window where they are, and the picture drawn (the camera's
// preview included) the same but for a few blocks of pixels.
#include "tests/doors/CropOutlines.h"
#include "tests/doors/WholeAppTest.h"

#include "platform/render/Renderer.h"

namespace {

struct LandscapeOpening {
    std::string screen;
    std::string open;   // steps from the library to the screen
    std::string close;  // steps from the screen back to the library
};

void PrintTo(const LandscapeOpening& o, std::ostream* os) { *os << o.screen; }

const std::string kPadCamera = "wait 1\ntap \"addPageBtn\"\nwait 0.5\n";
const std::string kPadCrop = kPadCamera + "tap \"PhotoBtn\"\nsettle\nwait 0.5\ntap \"imageView\"\nsettle\nwait 1\n";
const std::string kPadFilter = kPadCrop + "settle\nwait 1\ntap \"NextBtn\"\nsettle\nwait 1\n";
const std::string kSaveAndName = "tap \"saveBtn\"\nsettle\nwait 2\ntap \"OK\"\nsettle\nwait 2\n";
const std::string kPadViewer = "wait 1\ntap \"Trip\"\nwait 1\ntap \"page1\"\nwait 2\n";
// Two photos in batch mode, their review, and its Adjust: the crop screen.
const std::string kPadReviewCrop = kPadCamera +
                                   "tap \"batchBtn\"\nwait 0.3\ntap \"PhotoBtn\"\nsettle\nwait 0.5\ntap \"PhotoBtn\"\n"
                                   "settle\nwait 0.5\ntap \"imageView\"\nsettle\nwait 1\ntap \"Adjust\"\nsettle\nwait 1\n";
const std::string kNextAndSave = "tap \"NextBtn\"\nsettle\nwait 1\ntap \"saveBtn\"\nsettle\nwait 2\n";

const std::vector<LandscapeOpening> kOpenings = {
    // Hints shown as the camera opens are gone before the pictures are compared.
    {"camera", kPadCamera + "wait 4\n", "tap \"CancelBtn\"\nwait 1\n"},
    {"crop", kPadCrop, "tap \"NextBtn\"\nsettle\nwait 1\n" + kSaveAndName},
    // The crop screen from the review of a batch and from the page viewer:
    // Next reaches the filter screen, whose save goes back to the opener.
    {"crop from review", kPadReviewCrop, kNextAndSave + "tap \"Save\"\nsettle\nwait 2\n" + "tap \"OK\"\nsettle\nwait 2\n"},
    {"crop from viewer", kPadViewer + "tap \"filterBtn\"\nsettle\nwait 1\n", kNextAndSave + "tap \"cancelBtn\"\nwait 2\n"},
    {"filter", kPadFilter, kSaveAndName},
    {"signature", "wait 1\ntap \"settingsBtn\"\nwait 1\ntap \"Files\"\nwait 1\ntap \"Signature\"\nwait 1\n",
     "tap \"Cancel\"\nwait 2\ntap \"allScansBtn\"\nwait 1\n"},
    {"viewer", kPadViewer, "tap \"cancelBtn\"\nwait 2\n"},
};

class LandscapeOpeningTest : public WholeAppTest, public testing::WithParamInterface<LandscapeOpening> {
protected:
    struct Look {
        std::map<std::string, std::string> frames;
        std::unique_ptr<render::Canvas> picture;
    };
    Look look() {
        Look l;
        l.frames = viewFrames();
        render::Renderer renderer;
        l.picture = renderer.renderHosted(window(), 1);
        return l;
    }
    // The share of 32-point blocks whose mean colour differs by more than a
    // little in any channel: a live camera picture moving by a pixel or two
    // between frames counts as the same, a picture drawn at another scale or
    // a control elsewhere does not.
    static double differing(const render::Canvas& a, const render::Canvas& b) {
        if (a.width() != b.width() || a.height() != b.height()) return 1;
        constexpr int kBlock = 32;
        long blocks = 0, count = 0;
        for (int by = 0; by + kBlock <= a.height(); by += kBlock)
            for (int bx = 0; bx + kBlock <= a.width(); bx += kBlock, ++blocks) {
                long sum[2][3] = {};
                for (int y = by; y < by + kBlock; ++y) {
                    const unsigned char* rows[2] = {a.data() + y * a.stride(), b.data() + y * b.stride()};
                    for (int x = bx; x < bx + kBlock; ++x)
                        for (int k = 0; k < 2; ++k)
                            for (int c = 0; c < 3; ++c) sum[k][c] += rows[k][x * 4 + c];
                }
                for (int c = 0; c < 3; ++c)
                    if (std::abs(sum[0][c] - sum[1][c]) > 24L * kBlock * kBlock) {
                        ++count;
                        break;
                    }
            }
        return blocks ? double(count) / double(blocks) : 0;
    }
    void shot(const std::string& way) {
        const char* shots = std::getenv("LUMADOC_SHOTS");
        if (!shots) return;
        std::string name = GetParam().screen;
        for (auto& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
        driver().runText("screenshot " + std::string(shots) + "/landscape-" + name + "-" + way + ".png\n");
    }
};

TEST_P(LandscapeOpeningTest, OpenedInLandscapeLooksAsTurnedIntoIt) {
    const LandscapeOpening& row = GetParam();
    useDevice(uikit::DeviceProfile::ipad());
    // The camera row sees the built-in scene, drawn at the preview's shape;
    // the others a still frame of it, which makes their photos quickly.
    if (row.screen != "camera") useStillCamera(uikit::DeviceProfile::ipad());
    seed({"--doc", "Trip:3"});
    ASSERT_TRUE(launch());

    // Opened in portrait, then turned.
    ASSERT_TRUE(run(row.open, "opening in portrait"));
    ASSERT_TRUE(run("turn landscape\nwait 2\n", "turning to landscape"));
    shot("turned");
    EXPECT_TRUE(outlinesOnScreen(window())) << "turned";
    const Look turned = look();
    ASSERT_TRUE(run(row.close, "closing"));

    // Opened again with the iPad in landscape.
    ASSERT_TRUE(run(row.open + "wait 1\n", "opening in landscape"));
    shot("opened");
    EXPECT_TRUE(outlinesOnScreen(window())) << "opened in landscape";
    const Look opened = look();

    for (const auto& [view, frame] : opened.frames) {
        auto it = turned.frames.find(view);
        if (it == turned.frames.end()) ADD_FAILURE() << view << " shows only when opened in landscape, at " << frame;
        else EXPECT_EQ(frame, it->second) << view;
    }
    for (const auto& [view, frame] : turned.frames)
        if (!opened.frames.count(view)) ADD_FAILURE() << view << " shows only when turned into landscape, at " << frame;
    EXPECT_LT(differing(*opened.picture, *turned.picture), 0.15);
}

INSTANTIATE_TEST_SUITE_P(IPad, LandscapeOpeningTest, testing::ValuesIn(kOpenings), [](const auto& info) {
    std::string name = info.param.screen;
    for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

}  // namespace
