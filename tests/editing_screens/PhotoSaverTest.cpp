// Saving into the photo library folder: a fresh name each time, never over
// an existing picture, and only JPEG bytes.
#include <filesystem>

#include "platform/foundation/Files.h"

#include "tests/editing_screens/EditingTest.h"

using PhotoSaverTest = EditingTest;

TEST_F(PhotoSaverTest, EverySaveGetsAFreshNameAndBadBytesAreRefused) {
    auto jpeg = plain({40, 30})->jpegData(0.9);
    auto first = photos::PhotoSaver::writeJPEG(jpeg);
    auto second = photos::PhotoSaver::writeJPEG(jpeg);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), photos::PhotoSaver::libraryPath());
    // A failed read gives an empty optional, which never equals the JPEG, so this one comparison
    // covers both a missing file and changed bytes.
    EXPECT_EQ(foundation::files::readBytes(*first, 1 << 30), jpeg);
    std::string error;
    // A valid picture in another format, so the refusal is about the bytes not being JPEG.
    std::vector<std::uint8_t> png = plain({4, 4})->pngData();
    EXPECT_FALSE(photos::PhotoSaver::writeJPEG(png, &error));
    EXPECT_FALSE(error.empty());

    bool done = false, ok = false;
    // The callback writes to locals by reference, so it has to run before the test returns. The
    // separate done flag tells a callback that was not called from one that reported failure.
    photos::PhotoSaver::saveImage(plain({10, 10}), [&](bool success, const std::string&) {
        ok = success;
        done = true;
    });
    foundation::drainForTests();
    EXPECT_TRUE(done);
    EXPECT_TRUE(ok);
    EXPECT_EQ(photos::PhotoSaver::pendingSaves(), 0);
}
