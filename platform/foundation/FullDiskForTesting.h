#pragma once
// A full disk for tests that cannot fill or mount one: while one of these is
// alive, every write of the file layer (Files.h: new files, atomic writes,
// new directories) under `root` fails with ENOSPC, and the record stores kept
// there refuse their saves as SQLite does on a full disk. Removing and
// renaming still work, as they do on a full disk.
#include <filesystem>

namespace foundation::files {

class FullDiskForTesting {
public:
    explicit FullDiskForTesting(std::filesystem::path root);
    ~FullDiskForTesting();
    FullDiskForTesting(const FullDiskForTesting&) = delete;
    FullDiskForTesting& operator=(const FullDiskForTesting&) = delete;

private:
    std::filesystem::path root_;
};

// Whether a write at path lies on such a disk (any thread).
bool isOnFullDiskForTesting(const std::filesystem::path& path);

}  // namespace foundation::files
