/*
 * Puts test screens in place of the capture review and the document screen, so a test can read
 * what a save handed on. The editing screens and then the doubles are registered with
 * VQScreenMakers by class name, and each double keeps its document and pages in public fields.
 * newDoc and addPage store real records and files through the shared data manager, and their flags
 * decide whether a save meets a draft or a saved document. TearDown resets the shared managers and
 * removes the doubles before the base fixture ends.
 */
#pragma once
// The app launched on a fresh home with the editing screens installed, and
// small makers of documents and pages with real image files.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "editing/ASMagnifierManger.h"
#include "editing/EditingScreens.h"
#include "editing/VQCropVC.h"
#include "editing/VQEditingHandOver.h"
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

// Test doubles of the capture review and the document screen, which live
// above editing: they keep what the editing screens hand them.
class ReviewDouble : public BaseViewController, public VQCaptureReviewScreen {
public:
    std::string className() const override { return "VQCameraDetailsVC"; }
    std::shared_ptr<VqDoc> vqDoc;
    std::vector<PagePtr> imageArray;
    std::uint64_t toolsType = 0;
    int reloadCount = 0;
    // Fills the same three fields as the maker in installEditingDoubles, so a test reads them
    // alike whether the review was newly made or was handed new pages.
    void setReviewPages(const std::shared_ptr<VqDoc>& doc, const std::vector<PagePtr>& pages, std::uint64_t type) override {
        vqDoc = doc, imageArray = pages, toolsType = type;
    }
    void reloadImageView() override { ++reloadCount; }
};

class DocDetailsDouble : public BaseViewController, public VQDocumentScreen {
public:
    std::string className() const override { return "VQDocDetailsVC"; }
    std::shared_ptr<VqDoc> vqDoc;
    std::vector<PagePtr> files;
    void setDocument(const std::shared_ptr<VqDoc>& doc, const std::vector<PagePtr>& pages) override {
        vqDoc = doc, files = pages;
    }
};

// Keeps the order of the argument array. A missing key or a value that is not an array gives an
// empty list, and entries that are not a VqFile are dropped, so the result can be shorter than the
// array.
inline std::vector<PagePtr> pagesFrom(const VQScreenMakers::Args& args, const char* key) {
    std::vector<PagePtr> out;
    if (auto it = args.find(key); it != args.end() && it->second.isArray())
        for (auto& v : it->second.array())
            if (auto f = std::dynamic_pointer_cast<VqFile>(v.object())) out.push_back(f);
    return out;
}

// An argument that is absent leaves the field at its default: no document, no pages, tools type 0.
inline void installEditingDoubles() {
    VQScreenMakers::set("VQCameraDetailsVC", [](const VQScreenMakers::Args& a) {
        auto vc = std::make_shared<ReviewDouble>();
        if (auto it = a.find("vqDoc"); it != a.end()) vc->vqDoc = std::dynamic_pointer_cast<VqDoc>(it->second.object());
        vc->imageArray = pagesFrom(a, "imageArray");
        if (auto it = a.find("toolsType"); it != a.end()) vc->toolsType = std::uint64_t(it->second.asInt());
        return vc;
    });
    VQScreenMakers::set("VQDocDetailsVC", [](const VQScreenMakers::Args& a) {
        auto vc = std::make_shared<DocDetailsDouble>();
        if (auto it = a.find("vqDoc"); it != a.end()) vc->vqDoc = std::dynamic_pointer_cast<VqDoc>(it->second.object());
        vc->files = pagesFrom(a, "files");
        return vc;
    });
}

class EditingTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        installEditingScreens();
        installEditingDoubles();
        // These two are shared by the whole process, so state left by one test would otherwise
        // show up in the next.
        ASMagnifierManger::sharedInstance().resetForTests();
        VQLoadingView::sharedManager().resetForTests();
    }
    void TearDown() override {
        ASMagnifierManger::sharedInstance().resetForTests();
        VQLoadingView::sharedManager().resetForTests();
        // The maker table is static and outlives the fixture, so the doubles have to be taken out
        // by hand.
        VQScreenMakers::set("VQCameraDetailsVC", nullptr);
        VQScreenMakers::set("VQDocDetailsVC", nullptr);
        ShellTest::TearDown();
    }

    // The navigation stack of the first tab of the iPhone shell.
    uikit::NavigationController& nav() {
        // Needs a launched app with a tab bar controller at the root. It follows the selected tab,
        // which is the first one only while no test selects another.
        auto tabs = std::dynamic_pointer_cast<uikit::TabBarController>(window().rootViewController());
        return *std::dynamic_pointer_cast<uikit::NavigationController>(tabs->selectedViewController());
    }

    // A photo of a page on a desk (corners known).
    static coreimage::ImagePtr deskPhoto(cv::Size size = {900, 1200}) {
        // The corners run clockwise from the top left and do not scale with the size, so a custom
        // size must still contain them, up to x 790 and y 1080.
        auto ph = synthetic::photo(size, {cv::Point2f(150, 120), cv::Point2f(760, 160), cv::Point2f(790, 1080),
                                         cv::Point2f(110, 1040)});
        return coreimage::Image::fromMat(ph.rgb);
    }
    static coreimage::ImagePtr plain(cv::Size size, cv::Scalar rgb = {200, 200, 200}) {
        return coreimage::Image::fromMat(cv::Mat(size, CV_8UC3, rgb));
    }

    std::shared_ptr<VqDoc> newDoc(const std::string& name, bool saved) {
        auto d = insert<VqDoc>();
        // The key must exist before pages are added, because addPage copies it into each page.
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
        // The same JPEG bytes serve as image and original, so the page starts out unedited.
        auto bytes = image->jpegData(0.9);
        auto page = VQUserClass::SaveFileDataWithFolder(nullptr, bytes, doc, bytes, true, order);
        page->setFilePk(VQUserClass::getUniqueUUID());
        // The page is tied to its document twice, by key and by object, and the two must name the
        // same document.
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
    // Keeps the sequence of the list and does not sort, so a comparison checks the position of the
    // pages as well as their numbers.
    static std::vector<std::int64_t> orders(const std::vector<PagePtr>& pages) {
        std::vector<std::int64_t> out;
        for (auto& p : pages) out.push_back(p->fileOrder());
        return out;
    }
    // The screen presented over everything now (none: nullptr).
    uikit::ViewController* presented() {
        // With nothing presented the window answers with its root controller, which is turned into
        // nullptr here. The pointer does not own the screen.
        auto* top = window().topPresentedViewController();
        return top == window().rootViewController().get() ? nullptr : top;
    }
    static std::string topName(uikit::NavigationController& n) {
        return n.topViewController() ? n.topViewController()->className() : "";
    }
};
