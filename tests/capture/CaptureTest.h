#pragma once
// A fresh app home per test with the capture screens installed, a window
// with a navigation stack, and captures made through the store's own
// operations (an unsaved document with real page files).
#include <libexif/exif-data.h>

#include <cstring>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "capture/VQCaptureInstall.h"
#include "capture/VQPhotoPickerVC.h"
#include "store/Localization.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/NavigationController.h"
#include "shell/ui/BaseNavigationController.h"
#include "shell/ui/VQScreenMakers.h"
#include "tests/shell/ShellTest.h"

class CaptureTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The application's delegate answers which orientations the window
        // takes (the signature pad turns the phone), as in the app.
        if (!AppDelegate::shared()) AppDelegate::setShared(std::make_shared<AppDelegate>());
        photos::PhotoLibrary::setRoot({});
        photos::PhotoLibrary::setAuthorizationStatus(photos::AuthorizationStatus::Authorized);
        installCaptureScreens();
    }
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        window.reset();
        nav.reset();
        for (auto n : {"VQCameraDetailsVC", "VQAddSignVC", "VQFileAddSignVC"}) VQScreenMakers::set(n, nullptr);
        BaseViewController::setAlbumOpener(nullptr);
        photos::PhotoLibrary::setRoot({});
        ShellTest::TearDown();
    }

    // A plain image with a number drawn on it (w x h pixels).
    static coreimage::ImagePtr pageImage(int w, int h, int mark) {
        cv::Mat m(h, w, CV_8UC3, cv::Scalar(250, 250, 245));
        cv::rectangle(m, {w / 10, h / 10}, {w / 3, h / 5}, cv::Scalar(20, 20, 20), cv::FILLED);
        cv::putText(m, std::to_string(mark), {w / 3, h / 2}, cv::FONT_HERSHEY_SIMPLEX, 3, cv::Scalar(10, 10, 10), 5);
        return coreimage::Image::fromMat(m);
    }

    // A document (saved or not) with n pages, orders `orders` (1..n by default).
    std::shared_ptr<VqDoc> makeDoc(const std::string& name, bool saved, int n, std::vector<std::int64_t> orders = {}) {
        auto doc = insert<VqDoc>();
        doc->setDocPk(VQUserClass::getUniqueUUID());
        doc->setName(name);
        doc->setDocFk("");
        doc->setIsSave(saved);
        doc->setCreateDate(foundation::Clock::now());
        dm()->save();
        addPages(doc, n, saved, orders);
        return doc;
    }
    std::vector<std::shared_ptr<VqFile>> addPages(const std::shared_ptr<VqDoc>& doc, int n, bool saved,
                                                  std::vector<std::int64_t> orders = {}) {
        std::vector<std::shared_ptr<VqFile>> out;
        for (int i = 0; i < n; ++i) {
            auto order = orders.empty() ? std::int64_t(i + 1) : orders[size_t(i)];
            auto rows = BaseViewController::savePages({pageImage(300, 400, int(order))}, nullptr, doc, order);
            EXPECT_EQ(rows.size(), 1u);
            auto& f = rows.front();
            f->setFilePk(VQUserClass::getUniqueUUID());
            f->setFileFk(doc->docPk());
            f->setFile_doc(doc);
            f->setIsSave(saved);
            f->setFileOrder(order);
            f->setUserID(VQUserClass::deviceIdentifier());
            out.push_back(f);
        }
        dm()->save();
        return out;
    }

    // The screen shown on a navigation stack in a window.
    void show(uikit::ViewControllerPtr root) {
        nav = std::make_shared<BaseNavigationController>(root);
        window = std::make_shared<uikit::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        idle();
    }
    void push(uikit::ViewControllerPtr vc) {
        nav->push(vc, false);
        idle();
    }

    // A JPEG file with an EXIF original date ("YYYY:MM:DD HH:MM:SS"), or
    // none, and an EXIF orientation (1-8; none for 0): the w x h picture as stored.
    static void writeJpeg(const std::filesystem::path& path, int w, int h, const std::string& exifDate, int mark = 1,
                          int orientation = 0) {
        cv::Mat m = pageImage(w, h, mark)->mat(), bgr;
        cv::cvtColor(m, bgr, cv::COLOR_RGB2BGR);
        std::vector<uchar> jpeg;
        cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, 80});
        if (!exifDate.empty() || orientation > 0) {
            ExifData* ed = exif_data_new();
            exif_data_set_byte_order(ed, EXIF_BYTE_ORDER_INTEL);
            if (!exifDate.empty()) {
                ExifEntry* e = exif_entry_new();
                exif_content_add_entry(ed->ifd[EXIF_IFD_EXIF], e);
                exif_entry_initialize(e, EXIF_TAG_DATE_TIME_ORIGINAL);
                std::memcpy(e->data, exifDate.c_str(), std::min<size_t>(e->size, exifDate.size() + 1));
                exif_entry_unref(e);
            }
            if (orientation > 0) {
                ExifEntry* e = exif_entry_new();
                exif_content_add_entry(ed->ifd[EXIF_IFD_0], e);
                exif_entry_initialize(e, EXIF_TAG_ORIENTATION);
                exif_set_short(e->data, EXIF_BYTE_ORDER_INTEL, ExifShort(orientation));
                exif_entry_unref(e);
            }
            unsigned char* buf = nullptr;
            unsigned int len = 0;
            exif_data_save_data(ed, &buf, &len);
            std::vector<uchar> app1 = {0xFF, 0xE1, uchar((len + 2) >> 8), uchar((len + 2) & 0xFF)};
            app1.insert(app1.end(), buf, buf + len);
            jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
            free(buf);
            exif_data_unref(ed);
        }
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    }

    // What a screen on the stack presented (the stack presents for its screens).
    uikit::ViewControllerPtr presented(const uikit::ViewControllerPtr& from) const {
        if (auto p = from->presentedViewController()) return p;
        return nav ? nav->presentedViewController() : nullptr;
    }

    // Shows the screen, opens the picker from it and returns the picker's grid.
    std::shared_ptr<VQPhotoPickerVC> openPicker(std::shared_ptr<BaseViewController> opener) {
        show(opener);
        opener->chooseFromAlbum();
        advance(1);
        auto container = std::dynamic_pointer_cast<VQPhotoPickerNavigationController>(presented(opener));
        if (!container) return nullptr;
        return std::dynamic_pointer_cast<VQPhotoPickerVC>(container->viewControllers().front());
    }

    std::shared_ptr<BaseNavigationController> nav;
    std::shared_ptr<uikit::Window> window;
};
