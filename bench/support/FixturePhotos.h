#pragma once
// The fixture photos of the benchmarks: the full-size phone photos of
// tests/fixtures/phone-photos, else their scaled copies in tests/fixtures/photos.
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace benchfixtures {

// The folder of the full-size phone photos; empty when there is none.
std::filesystem::path phonePhotosDir();

// The photo by file name (BGR), full size or else scaled; empty when neither
// folder has it.
cv::Mat photo(const std::string& name);

// The same photo resized to `size` (cubic) and converted by
// `colorConversion` when given (cv::COLOR_BGR2RGB); empty when missing.
cv::Mat photoAt(const std::string& name, cv::Size size, int colorConversion = -1);

// Every full-size phone photo, sorted by name.
std::vector<std::filesystem::path> phonePhotos();

// A folder under the temporary folder holding every fixture photo (full
// size, else the scaled copies) enlarged to 12 MP (3000 x
// 4000) and written as a phone's camera writes it (JPEG quality 92), made
// once; empty when there are no photos.
std::filesystem::path cameraPhotoFolder(const std::string& name);

}  // namespace benchfixtures
