#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "store/Localization.h"
#include "store/VQPublic.h"

namespace {
// Answers each image with one line naming its width, slower for wider images,
// so later requests can finish first.
struct WidthEngine : vision::TextEngine {
    bool start(const std::string&) override { return true; }
    std::vector<vision::TextObservation> recognize(cv::Mat image) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(image.cols));
        return {{"w" + std::to_string(image.cols), 1.0f, {}}};
    }
};
}  // namespace

TEST(VQPublicOcr, EachCallAnswersOnceOnTheMainThreadLaterWithItsIndex) {
    vision::TextRecognitionPool::configureShared(2, [] { return std::make_unique<WidthEngine>(); });
    auto& loop = foundation::RunLoop::main();
    loop.bindToCurrentThread();
    auto mainThread = std::this_thread::get_id();
    std::vector<std::pair<std::int64_t, std::string>> answers;
    bool onMain = true;
    auto image = [](int w) { return coreimage::Image::fromMat(cv::Mat(4, w, CV_8UC3, cv::Scalar::all(255))); };
    auto record = [&](std::vector<vision::TextObservation> r, std::int64_t index) {
        onMain = onMain && std::this_thread::get_id() == mainThread;
        answers.push_back({index, VQPublic::textFromObservations(r)});
    };
    VQPublic::ocrByImage(image(300), 7, record);
    VQPublic::ocrByImage(image(5), -3, record);
    VQPublic::ocrByFile("/nonexistent/page.jpg", 2, record);
    VQPublic::ocrByImage(nullptr, 9, nullptr);  // no block: runs, result dropped
    // Nothing answers before the loop turns, even for work that is already done.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(foundation::drainForTests(20));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_TRUE(onMain);
    std::map<std::int64_t, std::string> byIndex(answers.begin(), answers.end());
    EXPECT_EQ(byIndex[7], "w300\n");
    EXPECT_EQ(byIndex[-3], "w5\n");
    EXPECT_EQ(byIndex[2], localizedText("OCR_NoText"));
    EXPECT_EQ(answers.back().first, 7);  // the slow page came back last, after later calls
}

TEST(VQPublicOcr, PageTextIsOneLinePerObservation) {
    std::vector<vision::TextObservation> two{{"Invoice", 1, {}}, {"", 1, {}}, {"Total 5", 1, {}}};
    EXPECT_EQ(VQPublic::textFromObservations(two), "Invoice\n\nTotal 5\n");
    EXPECT_EQ(VQPublic::textFromObservations({}), localizedText("OCR_NoText"));
    EXPECT_FALSE(localizedText("OCR_NoText").empty());
}
