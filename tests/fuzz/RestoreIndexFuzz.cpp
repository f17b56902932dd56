// The restore's index check: a "Data.txt" (the input up to a line
// "==tree==") against an extracted archive whose page files are the lines
// after it ("<directory>/<file>", under Documents). Every page the check
// calls missing must be one it can name, and once the named files are
// there, only pages whose names can be no file stay missing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/Files.h"
#include "sync/VQBackupArchive.h"
#include "sync/VQBackupText.h"
#include "tests/fuzz/FuzzHome.h"

namespace files = foundation::files;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto top = fuzzing::home() / "restore-index" / "Lumadoc";
    std::filesystem::remove_all(top.parent_path());
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kTree = "\n==tree==\n";
    const auto split = input.find(kTree);
    const std::string_view text = input.substr(0, split);
    auto parsed = backuptext::parse(text, backuptext::Kind::Data);
    if (!parsed) return 0;

    auto place = [&](std::string_view dir, std::string_view name) {
        if (!files::isSafeComponent(dir) || !files::isSafeComponent(name)) return;
        files::createDirectories(top / "Documents" / std::string(dir));
        fuzzing::writeInput(top / "Documents" / std::string(dir) / std::string(name), data, 0);
    };
    if (split != std::string_view::npos) {
        std::string_view tree = input.substr(split + kTree.size());
        for (int lines = 0; !tree.empty() && lines < 64; ++lines) {
            auto end = tree.find('\n');
            auto line = tree.substr(0, end);
            tree = end == std::string_view::npos ? std::string_view() : tree.substr(end + 1);
            if (auto slash = line.find('/'); slash != std::string_view::npos)
                place(line.substr(0, slash), line.substr(slash + 1));
        }
    }
    auto missing = VQBackupArchive::missingPages(*parsed, top);
    if (missing.size() > parsed->files.size()) std::abort();
    for (const auto& m : missing) {
        auto slash = m.find('/');
        if (slash == std::string::npos) std::abort();
        place(m.substr(0, slash), m.substr(slash + 1));
    }
    for (const auto& m : VQBackupArchive::missingPages(*parsed, top)) {
        auto slash = m.find('/');
        if (files::isSafeComponent(m.substr(0, slash)) && files::isSafeComponent(m.substr(slash + 1))) std::abort();
    }
    return 0;
}
