#pragma once
// The app launched on a fresh home with the editing screens installed, and
// small makers of documents and pages with real image files.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "editing/ASMagnifierManger.h"
#include "editing/EditingScreens.h"
#include "editing/VQCropVC.h"
#include "editing/VQEditingPlaceholders.h"
#include "editing/VQFilterVC.h"
#include "platform/photos/PhotoSaver.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "shell/ui/VQLoadingView.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/Localization.h"
#include "store/VQNotification.h"
#include "tests/shell/ShellTest.h"
#include "tests/vision/SyntheticPhoto.h"

using PagePtr = std::shared_ptr<VqFile>;

class EditingTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        installEditingScreens();
        ASMagnifierManger::sharedInstance().resetForTests();
        VQLoadingView::sharedManager().resetForTests();
    }
    void TearDown() override {
        ASMagnifierManger::sharedInstance().resetForTests();
        VQLoadingView::sharedManager().resetForTests();
        ShellTest::TearDown();
    }

    // The navigation stack of the first tab of the iPhone shell.
    uikit::NavigationController& nav() {
        auto tabs = std::dynamic_pointer_cast<uikit::TabBarController>(window().rootViewController());
        return *std::dynamic_pointer_cast<uikit::NavigationController>(tabs->selectedViewController());
    }

    // A photo of a page on a desk (corners known).
    static coreimage::ImagePtr deskPhoto(cv::Size size = {900, 1200}) {
        auto ph = synthetic::photo(size, {cv::Point2f(150, 120), cv::Point2f(760, 160), cv::Point2f(790, 1080),
                                         cv::Point2f(110, 1040)});
        return coreimage::Image::fromMat(ph.rgb);
    }
    static coreimage::ImagePtr plain(cv::Size size, cv::Scalar rgb = {200, 200, 200}) {
        return coreimage::Image::fromMat(cv::Mat(size, CV_8UC3, rgb));
    }

    std::shared_ptr<VqDoc> newDoc(const std::string& name, bool saved) {
        auto d = insert<VqDoc>();
        d->setDocPk(VQUserClass::getUniqueUUID());
        d->setName(name);
        d->setIsSave(saved);
        d->setIsDelete("0");
        d->setUserID(VQUserClass::deviceIdentifier());
        dm()->save();
        return d;
    }
    // A page with its image and original written; its crop copy too when asked.
    PagePtr addPage(const std::shared_ptr<VqDoc>& doc, const coreimage::ImagePtr& image, std::int64_t order,
                    bool saved, bool withCrop = false) {
        auto bytes = image->jpegData(0.9);
        auto page = VQUserClass::SaveFileDataWithFolder(nullptr, bytes, doc, bytes, true, order);
        page->setFilePk(VQUserClass::getUniqueUUID());
        page->setFileFk(doc->docPk());
        page->setFile_doc(doc);
        page->setIsSave(saved);
        page->setIsDelete("0");
        page->setUserID(VQUserClass::deviceIdentifier());
        dm()->save();
        if (withCrop) VQUserClass::ChangeCropImageWithFile(page, image);
        idle();
        return page;
    }
    static std::vector<std::int64_t> orders(const std::vector<PagePtr>& pages) {
        std::vector<std::int64_t> out;
        for (auto& p : pages) out.push_back(p->fileOrder());
        return out;
    }
    // The screen presented over everything now (none: nullptr).
    uikit::ViewController* presented() {
        auto* top = window().topPresentedViewController();
        return top == window().rootViewController().get() ? nullptr : top;
    }
    static std::string topName(uikit::NavigationController& n) {
        return n.topViewController() ? n.topViewController()->className() : "";
    }
};
