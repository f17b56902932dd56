#pragma once
// Seeds a library for tests and reviewers: folders, documents with real page
// images, stars and dates, written through the store's own operations.
//
//   seed-library --home H [--photos DIR] [--days-ago N]
//                [--folder NAME[@PARENT]]... [--doc NAME[@FOLDER]:PAGES[:star]]...
//
// --days-ago N dates the folders and documents that follow it N days back
// (0 again: now). A PARENT or FOLDER is the name of a folder made earlier in
// the same run or already in the store. Pages are drawn pages, or the JPEG
// photos of --photos DIR in turn.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace seedtool {

struct Step {
    enum class Kind { Folder, Doc } kind = Kind::Folder;
    std::string name;
    std::string parent;  // folder name, "" for the top level
    int pages = 0;
    bool star = false;
    int daysAgo = 0;
};

struct Options {
    std::filesystem::path home;
    std::optional<std::filesystem::path> photos;
    std::vector<Step> steps;
    bool help = false;  // --help: the usage is wanted, nothing else is done
};

// The usage text.
extern const char* const kUsage;

// Reads the command line (without the program name); nothing and a message on error.
std::optional<Options> parse(const std::vector<std::string>& args, std::string* error);

// The first folder a step names (PARENT or FOLDER) that neither an earlier
// --folder of the run makes nor `stored` knows, as a message; nothing when
// every one is found.
std::optional<std::string> missingFolder(const Options& options,
                                         const std::function<bool(const std::string& name)>& stored);

// Runs the steps on the store of the home already set up (AppPaths). Prints a
// line on `out` for everything it made and its errors on `err`; false when a
// step failed (the rest still runs).
bool run(const Options& options, std::ostream& out, std::ostream& err);

// Whether the store of the home set up holds a live folder of that name.
bool storedFolder(const std::string& name);

// The drawn page image (JPEG bytes) for a document's page.
std::vector<unsigned char> drawnPage(const std::string& title, int page, int pages);

}  // namespace seedtool
