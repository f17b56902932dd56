#pragma once
// Reading a file that comes from outside (another device, another program):
// only a regular file, only up to a size, never waiting on a pipe or device.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace foundation::files {

// The bytes of a regular file of at most maxBytes, read without following a
// link at path and without waiting on a pipe or a device; nothing otherwise,
// with the reason in why.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                           std::string* why = nullptr);

}  // namespace foundation::files
