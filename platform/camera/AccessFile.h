#pragma once
// The file of the app's home that holds the camera answer remembered from
// the prompt ("authorized" or "denied"): where the user grants or takes back
// the app's camera access on this system.
#include <filesystem>

namespace camera {

std::filesystem::path rememberedAccessFile();

}  // namespace camera
