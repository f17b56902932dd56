// The photo library on a folder and the picker over it.
#include <algorithm>
#include <fstream>
#include <functional>

#include "capture/VQCameraDetailsVC.h"
#include "capture/VQPhotoPickerVC.h"
#include "platform/photos/PhotoSaver.h"
#include "store/VQPublic.h"
#include "tests/capture/CaptureTest.h"

using namespace uikit;

// Most tests put picture files into the library's folder, then read them back through PhotoLibrary
// or through a picker opened over a placeholder screen. The folder is real, so decoding, sorting
// and failures are those of actual files. Reading and saving run off the main loop, which is why
// the tests call idle() for the work and advance() for the screens before they look at a result.
class PickerTest : public CaptureTest {
protected:
    // The root is asked for on each call, so a path follows whatever folder the library uses at
    // that moment.
    std::filesystem::path lib() { return photos::PhotoLibrary::root(); }
    // Just the identifier is set and no file stands behind it. Two calls with the same id give
    // separate but alike objects, which is how a later toggle finds an earlier pick.
    photos::Asset asset(const std::string& id) {
        photos::Asset a;
        a.localIdentifier = id;
        return a;
    }
};

TEST_F(PickerTest, SelectionNumbersInOrderUpToTheLimit) {
    VQPhotoSelection s;
    // A pick returns its place counted from 1, so p1 gives 1 and p20 gives 20, the last place
    // there is.
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(s.toggle(asset("p" + std::to_string(i))), i);
    EXPECT_EQ(s.toggle(asset("p21")), 0);  // the 21st is ignored
    EXPECT_EQ(s.count(), 20u);
    // A removal returns the place given up with a minus sign: p2 stood second, so the result is
    // -2, which cannot be mistaken for a new pick or for the 0 of a refusal.
    EXPECT_EQ(s.toggle(asset("p2")), -2);  // removing frees a place
    EXPECT_EQ(s.positionOf(asset("p3")), 2);  // and renumbers the ones after
    // Nineteen are left after the removal, so the picture refused before now takes place 20.
    EXPECT_EQ(s.toggle(asset("p21")), 20);
}

TEST_F(PickerTest, AlbumsAndAssetsNewestFirstByExifDateElseFileTime) {
    // All the files are written within moments of each other and in no sorted order, so neither
    // the file time nor the order of writing could put mid.jpg between new.jpg and old.jpg. That
    // takes the EXIF dates.
    writeJpeg(lib() / "old.jpg", 64, 48, "2020:01:01 10:00:00");
    writeJpeg(lib() / "new.jpg", 64, 48, "2024:06:01 10:00:00");
    writeJpeg(lib() / "Trips" / "mid.jpg", 64, 48, "2022:03:03 10:00:00");
    writeJpeg(lib() / "plain.jpg", 64, 48, "");  // file time: now, the newest
    // Two folders for the drop-down below: one holds nothing but a video file, the other nothing
    // at all. The video must also stay out of the list of pictures.
    std::filesystem::create_directories(lib() / "Clips");
    std::ofstream(lib() / "Clips" / "a.mp4") << "x";
    std::filesystem::create_directories(lib() / "Empty");

    auto albums = photos::PhotoLibrary::fetchSmartAlbums();
    ASSERT_GE(albums.size(), 4u);
    EXPECT_EQ(albums.front().subtype, photos::kSubtypeUserLibrary);
    // The user library reaches into subfolders: mid.jpg lies in Trips and is still expected
    // between the pictures of the root.
    auto all = photos::PhotoLibrary::fetchAssets(albums.front());
    std::vector<std::string> names;
    for (auto& a : all) names.push_back(a.filename);
    EXPECT_EQ(names, (std::vector<std::string>{"plain.jpg", "new.jpg", "mid.jpg", "old.jpg"}));

    // The drop-down: no videos album, no empty album, an album of videos kept.
    auto picker = openPicker(std::make_shared<VQPlaceholderVC>());
    ASSERT_TRUE(picker);
    // The album list is read after the title button has been tapped and the clock advanced, since
    // this is what brings the drop-down.
    picker->titleButtonAction();
    advance(1);
    std::vector<std::string> titles;
    for (auto& c : picker->albumList) titles.push_back(c.localizedTitle);
    EXPECT_EQ(titles, (std::vector<std::string>{"Recents", "Clips", "Trips"}));
    // The index counts in albumList as checked above: 0 is Recents, 1 Clips, 2 Trips. Choosing an
    // album replaces the pictures, so the three in the root must be gone.
    picker->chooseAlbum(2);
    advance(1);
    ASSERT_EQ(picker->pictures.size(), 1u);
    EXPECT_EQ(picker->pictures.front().filename, "mid.jpg");
}

TEST_F(PickerTest, GridPicturesAreDecodedAtCellSizeAndTheResultAtScanSize) {
    writeJpeg(lib() / "big.jpg", 4000, 3000, "2024:01:01 00:00:00");  // 12 MP
    auto a = photos::PhotoLibrary::fetchAssets(photos::PhotoLibrary::userLibrary()).front();
    // Filling scales by the larger ratio, here 300/3000 = 0.1 against 300/4000 = 0.075, and does
    // not crop. The result is therefore 400 x 300, wider than the cell.
    auto cell = photos::PhotoLibrary::requestImage(a, 300, 300, photos::ContentMode::AspectFill);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->height(), 300);
    EXPECT_EQ(cell->width(), 400);
    // The target is A4 in points times three: 3 x 595.28 = 1785.83 wide and 3 x 841.89 = 2525.67
    // high.
    auto size = VQPhotoPickerVC::scanTargetSize();
    EXPECT_NEAR(size.width, 1785.83, 0.01);
    EXPECT_NEAR(size.height, 2525.67, 0.01);
    // 210 mm is A4's width: 210 / 25.4 x 72 = 595.28 points.
    EXPECT_NEAR(VQPublic::mmchangetopt(210), 595.28, 0.01);
    // The height decides the scale, 2525.67 / 3000 = 0.842, which gives about 3368 x 2526, or 8.5
    // million pixels. Filling a portrait target with a landscape photo thus takes far more pixels
    // than the target itself has.
    auto scan = photos::PhotoLibrary::requestImage(a, size.width, size.height, photos::ContentMode::AspectFill);
    ASSERT_TRUE(scan);
    EXPECT_GE(scan->height(), 2525);
    EXPECT_LE(scan->width() * scan->height(), photos::PhotoLibrary::kMaxPixels);
    // The import keeps each picture at most at the target's area: twenty stay bounded.
    auto imported = photos::PhotoLibrary::requestImage(a, size.width, size.height, photos::ContentMode::AspectFill,
                                                       VQPhotoPickerVC::importMaxPixels());
    ASSERT_TRUE(imported);
    // The product is taken in 64 bits, so that a large picture cannot overflow int before the
    // comparison.
    EXPECT_LE(std::int64_t(imported->width()) * imported->height(), VQPhotoPickerVC::importMaxPixels());
    // The limit on pixels must shrink both sides alike. The 4000 x 3000 photo stays at 4:3 within
    // the rounding to whole pixels.
    EXPECT_NEAR(double(imported->width()) / imported->height(), 4.0 / 3, 0.01);
}

// A photo comes as OpenCV's reader shows it (its EXIF turn applied), at
// the size asked for, however it is stored and whatever reduction its
// decode takes.
TEST_F(PickerTest, PhotosComeUprightAtTheirSizeWhateverTheirExifTurn) {
    // Each target leads the decoder to another reduction or to none. The last one, 0 x 0, sets no
    // size and must give the photo as it is.
    const struct {
        double w, h;
        photos::ContentMode mode;
    } targets[] = {{200, 200, photos::ContentMode::AspectFill},  // a half covers it
                   {50, 50, photos::ContentMode::AspectFill},    // an eighth does
                   {300, 120, photos::ContentMode::AspectFit},
                   {500, 500, photos::ContentMode::AspectFill},  // larger than the photo: the whole
                   {0, 0, photos::ContentMode::AspectFit}};
    // EXIF defines the values 1 to 8, of which 5 to 8 swap width and height. The expected sizes
    // are therefore worked out from the upright picture and not from 640 x 420.
    for (int orientation = 0; orientation <= 8; ++orientation) {
        const auto path = lib() / ("turned" + std::to_string(orientation) + ".jpg");
        writeJpeg(path, 640, 420, "", 1, orientation);
        // With IMREAD_COLOR OpenCV applies the EXIF orientation itself, so this is the reference
        // for how the photo should stand.
        cv::Mat upright = cv::imread(path.string(), cv::IMREAD_COLOR);
        ASSERT_FALSE(upright.empty());
        // OpenCV reads in the order BGR while the library's pictures are compared as RGB. Without
        // the swap red and blue would count as a difference.
        cv::cvtColor(upright, upright, cv::COLOR_BGR2RGB);
        // The asset is built by hand from a path and a type, so the request is tested without
        // listing the library first.
        photos::Asset a;
        a.path = path;
        a.mediaType = photos::MediaType::Image;
        for (const auto& t : targets) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << ", target " << t.w << " x " << t.h);
            auto image = photos::PhotoLibrary::requestImage(a, t.w, t.h, t.mode);
            ASSERT_TRUE(image);
            // The scale stays 1 for the 0 x 0 target. Worked out from zero it would be 0 and the
            // expected picture empty.
            double s = 1;
            if (t.w > 0) {
                const double sx = t.w / upright.cols, sy = t.h / upright.rows;
                // Filling takes the larger ratio and fitting the smaller, and the limit of 1 keeps
                // a photo from being enlarged. For 640 x 420, fitting 300 x 120 gives min(0.469,
                // 0.286) = 0.286, so 183 x 120; filling 500 x 500 would need 1.19 and stays at 1.
                s = std::min(1.0, t.mode == photos::ContentMode::AspectFill ? std::max(sx, sy) : std::min(sx, sy));
            }
            // Sides are rounded to the nearest pixel, not cut off: filling 50 x 50 from 640 x 420
            // gives 76.19 x 50, so 76 x 50. The library must round the same way, as the sizes are
            // compared exactly.
            const cv::Size size(int(std::lround(upright.cols * s)), int(std::lround(upright.rows * s)));
            ASSERT_EQ(image->size(), size);
            cv::Mat expected;
            cv::resize(upright, expected, size, 0, 0, cv::INTER_AREA);
            // The L1 norm over pixels times three channels is the mean difference per value, which
            // must stay below 4 of 255. A reduced decode cannot match a full decode and resize
            // exactly, but a wrong turn or swapped colours would be far off.
            EXPECT_LT(cv::norm(image->mat(), expected, cv::NORM_L1) / double(expected.total() * 3), 4.0);
        }
    }
}

// Done reads the chosen pictures and brings a review of those it could
// read; the ones it could not are named in an alert over the screen the
// picker went back to, and the log says why each was not read.
TEST_F(PickerTest, DoneBringsAReviewOfThePicturesReadAndNamesTheRest) {
    // A picture file of each kind the picker may meet.
    auto good = [&](const std::string& name, int i) {
        // The number serves as the day of the EXIF date and as the seed of the page, so a higher
        // one is newer and comes earlier in the grid. It must be a single digit, because a 0 is
        // put before it.
        writeJpeg(lib() / name, 200, 260, "2024:01:0" + std::to_string(i) + " 00:00:00", i);
    };
    // Written in binary mode, since text mode may change line endings inside picture data on some
    // platforms.
    auto bytes = [&](const std::string& name, const std::vector<uchar>& data) {
        std::ofstream(lib() / name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    };
    auto encoded = [](const std::string& ext, int w, int h) {
        std::vector<uchar> out;
        cv::imencode(ext, pageImage(w, h, 7)->mat(), out);
        return out;
    };
    auto cutJpeg = [&](const std::string& name) {  // a large photo cut off after 4 KB
        auto data = encoded(".jpg", 2000, 2600);
        // The first 4096 bytes still hold the header, so the size can be read and named in the log
        // although the pixel data ends too soon.
        data.resize(4096);
        bytes(name, data);
    };
    auto noise = [&](const std::string& name) {
        std::vector<uchar> data(4096);
        // The matrix is laid over the vector's own memory, so randu fills the vector in place. The
        // upper bound is exclusive, hence 256 for the full range of a byte.
        cv::randu(cv::Mat(1, int(data.size()), CV_8U, data.data()), 0, 256);
        bytes(name, data);
    };
    auto damagedPng = [&](const std::string& name) {  // a whole header, its pixel data garbled
        auto data = encoded(".png", 200, 260);
        // The 64 bytes start at the middle of the file, well past the header, and XOR with a value
        // other than zero changes every one of them. The size stays readable while the pixel data
        // does not.
        for (size_t i = data.size() / 2; i < data.size() / 2 + 64; ++i) data[i] ^= 0x5A;
        bytes(name, data);
    };
    // The pages and the unread names together must account for all files a row writes, because
    // their sum is the number of pictures the test expects in the grid and selects.
    struct Row {
        const char* name;
        // A function and not a finished set of files: it runs inside the loop, after the folder
        // has been emptied for its row.
        std::function<void()> write;
        std::size_t pages;                   // in the review; 0: none opens
        std::vector<std::string> unread;     // named in the alert
        std::vector<std::string> reasons;    // in the log
        bool more = false;                   // the alert counts the rest
    };
    const Row rows[] = {
        {"three pictures", [&] { good("p1.jpg", 1); good("p2.jpg", 2); good("p3.jpg", 3); }, 3, {}, {}},
        {"a cut-off JPEG and random bytes among four",
         [&] { good("p1.jpg", 1); cutJpeg("cut.jpg"); noise("noise.jpg"); good("p2.jpg", 2); },
         2,
         {"cut.jpg", "noise.jpg"},
         {"\"cut.jpg\" not imported: picture of 2000 x 2600 pixels, its data too short",
          "\"noise.jpg\" not imported: no JPEG, PNG, WebP, BMP or TIFF header"}},
        {"a PNG whose data is garbled",
         [&] { good("p1.jpg", 1); damagedPng("damaged.png"); good("p2.jpg", 2); },
         2,
         {"damaged.png"},
         {"\"damaged.png\" not imported: picture of 200 x 260 pixels, its data could not be decoded"}},
        {"nothing readable, more than the alert names",
         [&] {
             // Six failures are one more than the alert names, so this row reaches the "and 1
             // more" ending.
             for (int i = 1; i <= 6; ++i) noise("noise" + std::to_string(i) + ".jpg");
         },
         0,
         {"noise1.jpg", "noise2.jpg", "noise3.jpg", "noise4.jpg", "noise5.jpg", "noise6.jpg"},
         {"\"noise6.jpg\" not imported"},
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Files left from the row before would change the count of pictures. The folder is made
        // again at once because the raw writer opens its files without creating folders.
        std::filesystem::remove_all(lib());
        std::filesystem::create_directories(lib());
        row.write();
        // Held here because the alert is later looked for on this screen, after the picker has
        // gone.
        auto screen = std::make_shared<VQPlaceholderVC>();
        auto picker = openPicker(screen);
        ASSERT_TRUE(picker);
        const std::size_t chosen = row.pages + row.unread.size();
        ASSERT_EQ(picker->pictures.size(), chosen);
        // Done must be off until something is selected; the count in its title is checked after
        // the selection.
        EXPECT_FALSE(picker->doneBtn->isEnabled());
        for (size_t i = 0; i < chosen; ++i) picker->selectPicture(i);
        EXPECT_EQ(picker->doneBtn->currentTitle(), localizedText("Button_Done") + "(" + std::to_string(chosen) + ")");
        picker->doneAction();
        EXPECT_FALSE(picker->doneBtn->isEnabled());  // one import at a time while the pictures are read
        idle();  // read and saved off the main loop
        advance(2);
        // The cast gives null when the top screen is something else, which is the outcome wanted
        // when none of the pictures could be read.
        auto review = std::dynamic_pointer_cast<VQCameraDetailsVC>(nav->topViewController());
        if (row.pages) {
            ASSERT_TRUE(review);
            EXPECT_EQ(review->imageArray.size(), row.pages);
            EXPECT_FALSE(review->vqDoc->isSave());
            EXPECT_EQ(review->title(), "1/" + std::to_string(row.pages));
        } else {
            EXPECT_FALSE(review);
        }
        auto alert = std::dynamic_pointer_cast<AlertController>(presented(screen));
        if (row.unread.empty()) {
            EXPECT_FALSE(presented(screen));
            continue;
        }
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle, localizedText("alert_PhotosUnread_Title"));
        // Counts how many of the failed names occur in the message. It must be five at most, so
        // for the six noise files five names are found, whichever they are.
        const auto named = std::count_if(row.unread.begin(), row.unread.end(),
                                         [&](auto& n) { return alert->message.find(n) != std::string::npos; });
        EXPECT_EQ(std::size_t(named), std::min<std::size_t>(row.unread.size(), 5)) << alert->message;
        // The other direction: a picture that was read must not be named among the failures.
        for (const auto& p : picker->pictures) {
            if (std::find(row.unread.begin(), row.unread.end(), p.filename) == row.unread.end()) {
                EXPECT_EQ(alert->message.find(p.filename), std::string::npos) << p.filename << " was read";
            }
        }
        // Compared with the flag in both directions, so the ending must also be missing when all
        // names fit.
        EXPECT_EQ(alert->message.find("and 1 more") != std::string::npos, row.more) << alert->message;
        for (const auto& reason : row.reasons) EXPECT_TRUE(log.contains(reason)) << reason;
        // Damaged files must not be put down to their size; the log has another reason for that
        // case.
        EXPECT_FALSE(log.contains("larger than the app reads"));
        // Closing the alert is part of the test: its first action must leave the screen with
        // nothing presented.
        alert->performAction(alert->actions().front());
        advance(1);
        EXPECT_FALSE(presented(screen));
    }
}

// The pictures are saved off the main loop: a screen left meanwhile still
// gets its pages into the document it made for them.
TEST_F(PickerTest, PagesSavedAfterTheScreenWasLeftStillJoinTheirDocument) {
    auto screen = std::make_shared<VQPlaceholderVC>();
    show(screen);
    // This starts the saving of three pictures. All that follows up to idle() takes the screen
    // away while that work may still be running.
    baseScreenPhotosResult(*screen, {pageImage(200, 260, 1), pageImage(200, 260, 2), pageImage(200, 260, 3)});
    // The window, the navigation stack and the local pointer are let go one after the other, so
    // the test itself no longer keeps the screen. Work that relied on the screen would lose its
    // pages here.
    window->setRootViewController(nullptr);
    window.reset();
    nav.reset();
    screen.reset();
    idle();
    auto docs = dm()->dataArrayFromTableName("VqDoc");
    ASSERT_TRUE(docs);
    // One document for the three pictures, not one for each.
    ASSERT_EQ(docs->size(), 1u);
    auto doc = std::dynamic_pointer_cast<VqDoc>(docs->front());
    auto pages = doc->doc_file();
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        // The pages are tied to the document by its key and numbered from 1 in the order the
        // pictures were handed over.
        EXPECT_EQ(pages[i]->fileFk(), doc->docPk());
        EXPECT_EQ(pages[i]->fileOrder(), std::int64_t(i + 1));
        EXPECT_TRUE(std::filesystem::exists(pages[i]->fileImagePath()));
    }
}

TEST_F(PickerTest, RefusedAccessAlertsFromTheSecondCheckOn) {
    // With the status undecided, opening the picker has to ask, and the prepared answer refuses.
    // The status must be set before the picker is opened.
    photos::PhotoLibrary::setAuthorizationStatus(photos::AuthorizationStatus::NotDetermined);
    photos::PhotoLibrary::setPromptAnswer(photos::AuthorizationStatus::Denied);
    // A picture is there to be found, so the empty list below can come from nothing but the
    // refusal.
    writeJpeg(lib() / "p.jpg", 64, 48, "");
    auto picker = openPicker(std::make_shared<VQPlaceholderVC>());
    ASSERT_TRUE(picker);
    // The alert may hang on the picker or on its navigation controller, so both are looked at.
    auto shown = [&] {
        auto p = picker->presentedViewController();
        return p ? p : picker->navigationController()->presentedViewController();
    };
    EXPECT_FALSE(shown());  // the first refusal shows nothing
    EXPECT_TRUE(picker->pictures.empty());
    // The second check. From here on the refusal brings an alert.
    picker->loadAlbum();
    advance(1);
    auto alert = std::dynamic_pointer_cast<AlertController>(shown());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle, "Allow Lumadoc to access your Photos");
    // The setting counts the checks: one when the picker opened and one from the call above.
    EXPECT_EQ(setting("UserHadEnterPhotos").asInt(), 2);
    EXPECT_FALSE(picker->doneBtn->isEnabled());

    // "Go to Settings" says which folder the photos come from and how access is given.
    ASSERT_EQ(alert->actions().size(), 2u);
    // The second action answers with another alert in place of the first, so the presented screen
    // is fetched anew.
    alert->performAction(alert->actions()[1]);
    advance(1);
    auto where = std::dynamic_pointer_cast<AlertController>(shown());
    ASSERT_TRUE(where);
    EXPECT_EQ(where->alertTitle, localizedText("alert_AccessWhere_Title"));
    EXPECT_NE(where->message.find(lib().string()), std::string::npos) << where->message;
    EXPECT_NE(where->message.find("--photos-access"), std::string::npos) << where->message;
}

TEST_F(PickerTest, SavingNeverReplacesAPhoto) {
    std::vector<std::uint8_t> jpeg = pageImage(20, 20, 1)->jpegData(0.9);
    // The same bytes are written twice, probably within the same moment, and still need two
    // different paths.
    auto a = photos::PhotoSaver::writeJPEG(jpeg);
    auto b = photos::PhotoSaver::writeJPEG(jpeg);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    photos::PhotoLibrary::setAuthorizationStatus(photos::AuthorizationStatus::Denied);
    // Without access the writer returns no path, which is how a caller learns that nothing was
    // saved.
    EXPECT_FALSE(photos::PhotoSaver::writeJPEG(jpeg));
}
