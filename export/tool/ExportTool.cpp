// lumadoc-export: runs the share sheet's export staging on a library from the
// command line and copies what it staged into an output folder. For tests and
// reviewers (scripts/tools/export); the app never runs it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "export/VQShareStaging.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/HomeLock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/FolderArgument.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "store/DataManager.h"
#include "store/Setting.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFolder.h"

namespace fs = std::filesystem;

namespace {

const char* kUsage =
    "usage: lumadoc-export --home DIR [--doc NAME]... [--folder NAME]... --format pdf|jpeg\n"
    "                      [--page-size 0-5] [--size 0-2] [--zip] --out DIR\n"
    "Stages the named documents and folders (every live one of each name, in the order given)\n"
    "as the share sheet does and copies the staged files into --out.\n";

// Returns the exit code for bad arguments, so main can report a problem and leave in a single
// return statement. The text goes to stderr, while --help prints the same usage to stdout and
// exits with 0.
int usage(const std::string& problem) {
    std::fprintf(stderr, "lumadoc-export: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// Accepts exactly one digit from 0 to max and leaves out untouched otherwise. With max 5, "3"
// gives 3, while "6", "10", "-1" and an empty text are refused. A max above 9 would need a
// different length check.
bool parseIndex(const std::string& text, std::uint64_t max, std::uint64_t& out) {
    if (text.size() != 1 || text[0] < '0' || static_cast<std::uint64_t>(text[0] - '0') > max) return false;
    out = static_cast<std::uint64_t>(text[0] - '0');
    return true;
}

// Gives every record of the table with this exact name that is saved and not marked deleted, in
// the order the table returns them. Names need not be unique, so several may come back. No row
// list, or no match, gives an empty vector, which main treats as an unknown name.
template <class T>
std::vector<std::shared_ptr<T>> liveNamed(const std::string& table, const std::string& name) {
    std::vector<std::shared_ptr<T>> out;
    auto rows = DataManager::shareInstance()->dataArrayFromTableName(table);
    if (!rows) return out;
    for (const auto& row : *rows)
        if (auto item = std::dynamic_pointer_cast<T>(row); item && item->name() == name && item->isDelete() != "1" &&
                                                            item->isSave())
            out.push_back(item);
    return out;
}

}  // namespace

// Checks the arguments and the home before touching the store, then collects the records, stages
// them and copies the result. Exit codes: 0 done, 1 staging or copying failed, 2 bad arguments, an
// unusable folder, no library or an unknown name, 3 refused by the home lock.
int main(int argc, char** argv) {
    std::string home, format, out;
    std::vector<std::pair<bool, std::string>> wanted;  // (is folder, name) in the order given
    VQShareStaging staging;
    bool pageStyleGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--zip") {
            staging.compressSwitchOn = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        if (a != "--home" && a != "--out" && a != "--doc" && a != "--folder" && a != "--format" &&
            a != "--page-size" && a != "--size")
            return usage("unknown argument " + a);
        if (i + 1 >= argc) return usage(a + " needs a value");
        // The next argument is taken as the value whatever it looks like, so "--doc --zip" asks
        // for a document named "--zip". A repeated --home, --out or --format keeps the last value,
        // while --doc and --folder add up.
        std::string v = argv[++i];
        if (a == "--home") home = v;
        else if (a == "--out") out = v;
        else if (a == "--doc") wanted.emplace_back(false, v);
        else if (a == "--folder") wanted.emplace_back(true, v);
        else if (a == "--format") format = v;
        else if (a == "--page-size") {
            if (!parseIndex(v, 5, staging.selectPageStyle)) return usage("--page-size takes 0 to 5");
            // Zero is a valid page size, so the value alone cannot show whether the option was
            // given.
            pageStyleGiven = true;
        } else if (a == "--size") {
            if (!parseIndex(v, 2, staging.selectSizeStyle)) return usage("--size takes 0 to 2");
        }
    }
    if (home.empty() || out.empty()) return usage("--home and --out are required");
    if (format != "pdf" && format != "jpeg") return usage("--format takes pdf or jpeg");
    if (wanted.empty()) return usage("nothing to export: give --doc or --folder");
    // The check above leaves only two formats, so anything but pdf is jpeg here.
    staging.selectFormatStyle = format == "pdf" ? 0 : 1;

    // It exports from a library that exists: a mistyped home makes none.
    const auto dir = foundation::AppPaths::resolveHome(home);
    if (!DataManager::holdsLibrary(dir)) {
        std::fprintf(stderr, "lumadoc-export: no library in %s\n", dir.c_str());
        return 2;
    }
    // It stages in the home: a folder it can write in.
    if (auto problem = foundation::prepareFolder("--home", dir, foundation::FolderUse::Write)) {
        std::fprintf(stderr, "lumadoc-export: %s\n", problem->c_str());
        return 2;
    }
    // It stages through the store: never beside a running copy of the app.
    if (foundation::HomeLock::refusal(dir, "lumadoc-export")) return 3;
    // The home has to be set before the log path, the settings and the records are asked for
    // below, since those calls are not given the folder themselves.
    foundation::AppPaths::setHome(dir);
    foundation::logToFile(foundation::AppPaths::logFile());
    foundation::RunLoop::main().bindToCurrentThread();
    if (!pageStyleGiven) staging.selectPageStyle = static_cast<std::uint64_t>(VQUserClass::Setting()->defaultPdfSize());

    for (const auto& [isFolder, name] : wanted) {
        // The size before the lookup shows whether this name added anything. One unknown name ends
        // the run before anything is staged, even when the others were found.
        size_t before = staging.selectArray.size();
        if (isFolder)
            for (auto& f : liveNamed<VqFolder>("VqFolder", name)) staging.selectArray.push_back(f);
        else
            for (auto& d : liveNamed<VqDoc>("VqDoc", name)) staging.selectArray.push_back(d);
        if (staging.selectArray.size() == before) {
            std::fprintf(stderr, "lumadoc-export: no %s named \"%s\"\n", isFolder ? "folder" : "document", name.c_str());
            return 2;
        }
    }

    // It copies into --out: a folder it can write in, or one made now,
    // before anything is staged.
    if (auto problem = foundation::prepareFolder("--out", out, foundation::FolderUse::Write)) {
        std::fprintf(stderr, "lumadoc-export: %s\n", problem->c_str());
        return 2;
    }
    if (!staging.dealSelectArray()) {
        std::fprintf(stderr, "lumadoc-export: nothing could be staged\n");
        return 1;
    }
    fs::path root = fs::path(VQUserClass::MainFilePath()) / "Lumadoc_share";  // not made again after a zip run
    for (const auto& staged : staging.AttachmentPath) {
        fs::path from(staged);
        // A staged file under root keeps its subfolders: root/A/1.jpg becomes A/1.jpg below --out.
        // A file elsewhere goes straight into --out under its file name.
        fs::path relative = foundation::files::isInside(root, from) ? from.lexically_relative(root) : from.filename();
        fs::path to = fs::path(out) / relative;
        std::error_code ec;
        // An error here is not checked by itself: if the folder is missing, the copy below fails
        // and sets ec again.
        fs::create_directories(to.parent_path(), ec);
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            std::fprintf(stderr, "lumadoc-export: cannot copy %s: %s\n", staged.c_str(), ec.message().c_str());
            return 1;
        }
        // Only the copied paths go to stdout, one per line, so a script can read them apart from
        // the error messages.
        std::printf("%s\n", to.c_str());
    }
    DataManager::resetSharedInstance();
    return 0;
}
