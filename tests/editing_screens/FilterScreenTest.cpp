// The filter screen: loading, the previews, choosing a mode, the tune tab,
// the slider and the mode buttons, and the Crop button.
#include <functional>

#include "platform/render/Renderer.h"
#include "tests/editing_screens/EditingTest.h"

namespace {

class FilterScreenTest : public EditingTest {
protected:
    std::shared_ptr<VQFilterVC> make(const coreimage::ImagePtr& image, std::vector<PagePtr> pages, PagePtr page) {
        auto f = std::make_shared<VQFilterVC>();
        f->OriginImage = image;
        f->AdjustImage = image;
        f->vqFile = page;
        f->dealFiles = std::move(pages);
        return f;
    }
    std::shared_ptr<VQFilterVC> open(const coreimage::ImagePtr& image, std::vector<PagePtr> pages, PagePtr page) {
        if (!delegate) launch();
        auto f = make(image, std::move(pages), page);
        nav().push(f, false);
        idle();
        return f;
    }
    static bool outletHidden(const VQFilterVC& f, const std::string& name) { return f.outlet(name)->isHidden(); }
    static coreimage::ImagePtr page() { return coreimage::Image::fromMat(synthetic::textPage({340, 440}, 10).rgb); }
};

}  // namespace

TEST_F(FilterScreenTest, LoadingSelectsTheDefaultModeAndHidesApplyForOnePage) {
    launch();
    VQUserClass::Setting()->setDefaultFilter(6);
    set("FilterLast", foundation::Value(std::int64_t(4)));
    auto doc = newDoc("D", false);
    auto p1 = addPage(doc, page(), 0, false), p2 = addPage(doc, page(), 1, false);
    auto one = open(page(), {p1}, p1);
    EXPECT_TRUE(one->modeButton(4)->Select());
    EXPECT_FALSE(one->modeButton(0)->Select());
    EXPECT_EQ(one->selectedMode(), 4);
    EXPECT_TRUE(one->button("applyBtn")->isHidden());
    EXPECT_EQ(one->button("cancelBtn")->currentTitle(), "Crop");
    EXPECT_EQ(one->modeButton(1)->label()->text(), "B&W 1");
    auto two = open(page(), {p1, p2}, p1);
    EXPECT_FALSE(two->button("applyBtn")->isHidden());
}

TEST_F(FilterScreenTest, ThePreviewsFillEveryModeButtonAndTheFullSizeResults) {
    launch();
    auto doc = newDoc("D", false);
    auto p = addPage(doc, page(), 0, false);
    auto f = open(page(), {p}, p);
    for (int k = 0; k <= 5; ++k) {
        ASSERT_TRUE(f->modeButton(k)->OriginImage()) << k;
        EXPECT_TRUE(f->filterImages()[k]) << k;
    }
    // Choosing a mode whose result is in shows it at once and remembers it.
    f->ModelViewSelectViewIndex(1, *f->modeButton(1));
    EXPECT_EQ(f->shownImage(), f->filterImages()[1]);
    EXPECT_EQ(setting("FilterLast").asInt(), 1);
    EXPECT_TRUE(f->modeButton(1)->Select());
    EXPECT_FALSE(f->modeButton(0)->Select());
    // The same button again stays selected.
    f->ModelViewSelectViewIndex(1, *f->modeButton(1));
    EXPECT_TRUE(f->modeButton(1)->Select());
}

TEST_F(FilterScreenTest, ModeButtonsPreviewTheImageOnScreenNotTheStoredThumbnail) {
    launch();
    auto doc = newDoc("D", false);
    auto p = addPage(doc, page(), 0, false);
    // The stored thumbnail shows another picture, large and black: its
    // results come in last and must not be what the buttons keep.
    ASSERT_TRUE(cv::imwrite(p->filePlaceholderImagePath(), cv::Mat(3200, 2400, CV_8UC3, cv::Scalar::all(0))));
    auto f = open(page(), {p}, p);
    for (int k = 1; k <= 5; ++k) {
        auto shown = f->modeButton(k)->OriginImage();
        ASSERT_TRUE(shown && shown->coreImage()) << k;
        EXPECT_GT(cv::mean(shown->coreImage()->mat())[0], 100) << "mode " << k << " shows the thumbnail's result";
    }
}

TEST_F(FilterScreenTest, ALateResultOfAModeTheUserLeftIsNotShown) {
    launch();
    auto doc = newDoc("D", false);
    auto p = addPage(doc, page(), 0, false);
    auto f = make(page(), {p}, p);
    f->view();  // loads: the previews start, their results wait for the main loop
    f->ModelViewSelectViewIndex(1, *f->modeButton(1));
    f->ModelViewSelectViewIndex(2, *f->modeButton(2));
    idle();
    ASSERT_TRUE(f->filterImages()[1]);
    ASSERT_TRUE(f->filterImages()[2]);
    auto same = [](const coreimage::ImagePtr& a, const coreimage::ImagePtr& b) {
        return a->size() == b->size() && cv::norm(a->mat(), b->mat(), cv::NORM_INF) == 0;
    };
    EXPECT_TRUE(same(f->shownImage(), f->filterImages()[2]));
    EXPECT_FALSE(same(f->shownImage(), f->filterImages()[1]));
}

TEST_F(FilterScreenTest, TheTuneTabAdjustsTheFrozenImageAndResets) {
    launch();
    auto doc = newDoc("D", false);
    auto p = addPage(doc, page(), 0, false);
    auto f = open(page(), {p}, p);
    auto tune = f->button("tuneBtn");
    f->topAction(*tune);
    EXPECT_TRUE(outletHidden(*f, "scrollView"));
    EXPECT_FALSE(outletHidden(*f, "tuneView"));
    auto frozen = f->tuneImage();
    ASSERT_TRUE(frozen);
    EXPECT_EQ(f->outletAs<uikit::Label>("tuneNameLbl")->text(), "Brightness");
    auto slider = f->slider();
    slider->setValue(2.5);
    EXPECT_EQ(f->button("brightBtn_Lbl")->currentTitle(), "2.50");
    EXPECT_DOUBLE_EQ(f->tuneValues()[0], 2.5);
    f->MJSliderValueChangedEnd(2.5, *slider);
    EXPECT_NE(f->shownImage(), frozen);
    // Another tune button takes over with its own value.
    f->tuneAction(*f->button("contrastBtn"));
    EXPECT_TRUE(f->button("contrastBtn")->isSelected());
    EXPECT_TRUE(f->button("contrastBtn_Img")->isSelected());
    EXPECT_FALSE(f->button("brightBtn")->isSelected());
    EXPECT_EQ(f->outletAs<uikit::Label>("tuneNameLbl")->text(), "Contrast");
    EXPECT_DOUBLE_EQ(slider->value(), 0);
    // Tapping the brightness button again, then once more: its value is reset
    // and with all four at 0 the frozen image shows untouched.
    f->tuneAction(*f->button("brightBtn"));
    EXPECT_DOUBLE_EQ(slider->value(), 2.5);
    f->tuneAction(*f->button("brightBtn"));
    EXPECT_DOUBLE_EQ(f->tuneValues()[0], 0);
    EXPECT_EQ(f->shownImage(), frozen);
    // A mode change puts every value back to 0.00.
    f->ModelViewSelectViewIndex(3, *f->modeButton(3));
    EXPECT_EQ(f->button("brightBtn_Lbl")->currentTitle(), "0.00");
}

TEST_F(FilterScreenTest, TheSliderTurnsTouchesIntoValuesAroundItsMiddle) {
    auto s = MJSlider::initWithFrame({0, 0, 300, 60});
    s->minValue = -5, s->maxValue = 5;
    s->setMiddleValue(0);
    s->ReloadView();
    const double right = s->xForValue(5);
    EXPECT_NEAR(s->valueForX(right), 5, 1e-9);
    EXPECT_NEAR(s->valueForX(150), 0, 1e-9);
    EXPECT_LT(s->valueForX(0), -5);  // clamped by the handler
    s->minValue = 0, s->maxValue = 10;
    s->setMiddleValue(0);
    EXPECT_DOUBLE_EQ(s->middleValue(), 5);
    // A tap sends the change and the end.
    struct Recorder : MJSliderDelegate {
        int changes = 0, ends = 0;
        void MJSliderValueHaveChange(double, MJSlider&) override { ++changes; }
        void MJSliderValueChangedEnd(double, MJSlider&) override { ++ends; }
    };
    auto rec = std::make_shared<Recorder>();
    s->minValue = -5, s->maxValue = 5;
    s->delegate = rec;
    auto w = std::make_shared<uikit::Window>(uikit::Rect{0, 0, 390, 844});
    w->makeKeyAndVisible();
    w->addSubview(s);
    w->tap({250, 30});
    idle();
    EXPECT_EQ(rec->changes, 1);
    EXPECT_EQ(rec->ends, 1);
    EXPECT_GT(s->value(), 0);
}

// The knob is drawn where the value is after every drag or tap, in a white
// ring that parts it from the value part it ends.
TEST_F(FilterScreenTest, TheSliderShowsItsKnobAtEveryValue) {
    auto s = MJSlider::initWithFrame({0, 0, 300, 60});  // red on grey, on yellow
    s->minValue = -5, s->maxValue = 5;
    s->setMiddleValue(0);
    s->ReloadView();
    auto w = std::make_shared<uikit::Window>(uikit::Rect{0, 0, 390, 844});
    w->makeKeyAndVisible();
    w->addSubview(s);
    render::Renderer renderer;
    const double r = s->radius(), midY = 30, top = 30 - s->sliderHeight() / 2;
    auto white = [](uikit::Color c) { return c.r > 0.9 && c.g > 0.9 && c.b > 0.9; };
    auto red = [](uikit::Color c) { return c.r > 0.9 && c.g < 0.1 && c.b < 0.1; };
    struct Case {
        const char* touch;
        std::function<void()> move;
        int side;  // where the knob sits from the value's point: +1 right of the middle, -1 left, 0 the middle
    } cases[] = {
        {"drag right", [&] { w->drag({150, 30}, {240, 30}); }, 1},
        {"drag to the right end and past it", [&] { w->drag({150, 30}, {299, 30}); }, 1},
        {"tap left", [&] { w->tap({80, 30}); }, -1},
        {"drag back to the middle", [&] { w->drag({80, 30}, {150, 30}); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.touch);
        c.move();
        idle();
        const double x = c.side == 0 ? 150 : s->xForValue(s->value()) + c.side * r;
        auto canvas = renderer.render(*s, 2);
        ASSERT_TRUE(canvas);
        EXPECT_TRUE(red(canvas->pixelAtPoint({x, midY})));
        EXPECT_TRUE(white(canvas->pixelAtPoint({x, top - 1}))) << "the ring above the knob";
        // On the middle's side the ring parts the knob from the value part.
        const double inner = c.side == 0 ? x - r - 1 : x - c.side * (r + 1);
        EXPECT_TRUE(white(canvas->pixelAtPoint({inner, midY}))) << "the ring toward the middle";
    }
}

TEST_F(FilterScreenTest, ModeButtonsShowTheirLocalisedNameAndSelectionFrame) {
    auto m = ModelView::initWithFrame({0, 0, 80, 100});
    m->setModeText("B&W 2");
    EXPECT_EQ(m->label()->text(), localizedText("Setting_B&W2"));
    m->setModeText("Sepia");
    EXPECT_EQ(m->label()->text(), "Sepia");
    m->setSelect(true);
    m->setSelect(true);
    EXPECT_EQ(m->layer().borderWidth, 2);
    EXPECT_EQ(m->layer().borderColor, VQColor::VQMainColor());
    m->setSelect(false);
    EXPECT_EQ(m->layer().borderWidth, 0.5);
}

TEST_F(FilterScreenTest, CropAfterAnAutomaticCaptureGoesBackToACropScreenKeepingTheRetake) {
    launch();
    auto doc = newDoc("D", true);
    auto old = addPage(doc, page(), 0, true);
    auto p = addPage(doc, deskPhoto(), 1, false);
    auto f = make(page(), {p}, p);
    f->isAutoPhoto = true;
    f->toolsType = 4;
    f->retakeFilePk = old->filePk();
    f->retakeFileArray = {p};
    nav().push(f, false);
    idle();
    f->cancelAction();
    idle();
    advance(1);
    auto crop = std::dynamic_pointer_cast<VQCropVC>(nav().topViewController());
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->fromWhere, "VQCameraVC");
    EXPECT_EQ(crop->toolsType, 4u);
    EXPECT_EQ(crop->retakeFilePk, old->filePk());
    ASSERT_EQ(crop->retakeFileArray.size(), 1u);
    ASSERT_TRUE(crop->OriginalImage);
    EXPECT_EQ(crop->OriginalImage->width(), 900);
    EXPECT_GT(crop->imageViewContenSize.width(), 0);
}
