#pragma once
// File operations every writer of the app's tree goes through: one checked
// path join, exclusive create, rename without replace and atomic write.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace foundation::files {

namespace fs = std::filesystem;

// A single path component that can never leave its directory: not empty,
// not "." or "..", no "/" and no NUL.
bool isSafeComponent(std::string_view name);

// root / name, or nothing when the name is unsafe or the result would not
// stay under root.
std::optional<fs::path> checkedJoin(const fs::path& root, std::string_view name);
// root / a / b / ..., every component checked.
std::optional<fs::path> checkedJoin(const fs::path& root, std::initializer_list<std::string_view> names);
// The same as text: "" when dir is "" or the name is unsafe.
std::string checkedJoinString(const std::string& dir, std::string_view name);
// True when path lies inside root (lexically, after normalisation), root itself excluded.
bool isInside(const fs::path& root, const fs::path& path);

// Writes a new file; fails when anything already exists at path.
bool createExclusive(const fs::path& path, std::span<const std::uint8_t> bytes);
bool createExclusive(const fs::path& path, std::string_view bytes);
// Moves from to to; fails when to already exists (never replaces).
bool renameNoReplace(const fs::path& from, const fs::path& to);
// Writes a new file as one step (temp file, fsync, rename without replace):
// fails when anything already exists at path, and never leaves half a file.
bool atomicCreate(const fs::path& path, std::span<const std::uint8_t> bytes);
// Replaces path's content as one step: temp file, fsync, rename, directory fsync.
// Writes all `size` bytes to an open descriptor, again after interruptions.
bool writeAll(int fd, const void* bytes, size_t size);

bool atomicWrite(const fs::path& path, std::span<const std::uint8_t> bytes);
bool atomicWrite(const fs::path& path, std::string_view bytes);

// Whether a read follows a symbolic link at the path itself. Files that come
// through a folder another device or program writes (the iCloud journals)
// are read with Links::refuse; the app's own tree, the bundle and the
// user's photos follow links as any other program would.
enum class Links { follow, refuse };

// The whole of a regular file of at most maxBytes. Anything else reads as
// nothing, with the reason in why: a directory, a FIFO or device (never
// waited on), a file larger than maxBytes (also one that grows past it while
// it is read), a link when links are refused, a file that cannot be opened.
// The cap is the caller's: the most it will ever hold of such a file.
std::optional<std::string> readText(const fs::path& path, std::uintmax_t maxBytes, Links links = Links::follow,
                                    std::string* why = nullptr);
std::optional<std::vector<std::uint8_t>> readBytes(const fs::path& path, std::uintmax_t maxBytes,
                                                   Links links = Links::follow, std::string* why = nullptr);

bool exists(const fs::path& path);
bool isDirectory(const fs::path& path);
bool isRegularFile(const fs::path& path);
bool createDirectories(const fs::path& path);
// A new directory in parent (which exists), named prefix and six characters
// no other entry there has; nothing when it cannot be made.
std::optional<fs::path> createUniqueDirectory(const fs::path& parent, std::string_view prefix);
bool removeFile(const fs::path& path);    // a file or empty directory; true when gone afterwards
bool removeAll(const fs::path& path);     // true when gone afterwards
std::optional<std::uintmax_t> fileSize(const fs::path& path);
// Names in a directory (not recursive), sorted; nothing when it cannot be read.
std::optional<std::vector<std::string>> listDirectory(const fs::path& path);
// The same with each entry's kind as the directory lists it (a link is not followed).
struct DirectoryEntry {
    std::string name;
    bool isDirectory = false;
};
std::optional<std::vector<DirectoryEntry>> listDirectoryEntries(const fs::path& path);

}  // namespace foundation::files
