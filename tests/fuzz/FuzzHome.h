#pragma once
// A temporary app home shared by every input of one fuzz run (made on first
// use, removed at exit), with the main run loop bound to this thread.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/foundation/RunLoop.h"
#include "tests/support/TempHome.h"

namespace fuzzing {

inline const std::filesystem::path& home() {
    static testsupport::TempHome* made = [] {
        foundation::RunLoop::main().bindToCurrentThread();
        return new testsupport::TempHome();
    }();
    static struct Remover {
        ~Remover() { delete made; }
    } remover;
    return made->path();
}

// Writes an input as a new file, without the sync to disk the app's own
// writes make (thousands of inputs a second).
inline bool writeInput(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

}  // namespace fuzzing
