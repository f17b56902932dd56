#pragma once
// The fixture photos of the benchmarks: the shared set (LUMADOC_SHARED_FIXTURES,
// else ../shared/fixtures beside the source), else the few copied into
// tests/fixtures/photos.
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace benchfixtures {

// The folder of the shared photos; empty when there is none.
std::filesystem::path sharedPhotosDir();

// The photo by file name (BGR), from the shared set or the copies in the
// repository; empty when neither has it.
cv::Mat photo(const std::string& name);

// The same photo resized to `size` (cubic) and converted by
// `colorConversion` when given (cv::COLOR_BGR2RGB); empty when missing.
cv::Mat photoAt(const std::string& name, cv::Size size, int colorConversion = -1);

// Every JPEG of the shared set, sorted by name; empty without the set.
std::vector<std::filesystem::path> sharedPhotos();

// A folder under the temporary folder holding every fixture photo (the
// shared set, else the copies in the repository) enlarged to 12 MP (3000 x
// 4000) and written as a phone's camera writes it (JPEG quality 92), made
// once; empty when there are no photos.
std::filesystem::path cameraPhotoFolder(const std::string& name);

}  // namespace benchfixtures
