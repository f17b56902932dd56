/*
 * Builds a library of folders and documents from command-line steps. parse turns the arguments
 * into an ordered list, missingFolder can check the parent names before anything is written, and
 * run hands the list to a Seeder that creates the rows and page images through the store. Order
 * matters: a date setting applies to the steps after it, and a parent must be in the store already
 * or be made by an earlier step. The Seeder moves the process-wide clock for each step and puts it
 * back at the end.
 */
#include "scripts/tools/SeedLibrary.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <ostream>

#include "platform/coredata/Predicate.h"
#include "platform/coreimage/PictureHeader.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "store/DataManager.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"
#include "store/VqFolder.h"

namespace seedtool {
namespace {

// The limit of six digits keeps std::stoi in range, with 999999 as the largest value. A sign fails
// the digit test, so the result is never negative. On failure *out keeps its old value.
bool toInt(const std::string& s, int* out) {
    if (s.empty() || s.size() > 6 || !std::all_of(s.begin(), s.end(), ::isdigit)) return false;
    *out = std::stoi(s);
    return true;
}

// "NAME@PARENT": the part after the last "@" names the parent.
void splitAt(const std::string& text, std::string* name, std::string* parent) {
    // "A@B@C" gives the name "A@B" and the parent "C". A leading "@" does not separate, so "@B" is
    // a name without a parent, and "A@" gives "A" at the top level.
    auto at = text.rfind('@');
    if (at == std::string::npos || at == 0) {
        *name = text;
        parent->clear();
    } else {
        *name = text.substr(0, at);
        *parent = text.substr(at + 1);
    }
}

// A folder that cannot be opened gives an empty list through the error code, and makeDoc then
// draws its pages instead.
std::vector<std::vector<unsigned char>> photoPages(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(dir, ec)) {
        auto ext = e.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".jpg" || ext == ".jpeg") paths.push_back(e.path());
    }
    // Directory order is unspecified, so sorting makes runs repeatable. The order is that of the
    // characters: "10.jpg" comes before "2.jpg".
    std::sort(paths.begin(), paths.end());
    std::vector<std::vector<unsigned char>> out;
    for (auto& p : paths) {
        auto bytes = foundation::files::readBytes(p, coreimage::kMaxPictureFileBytes);
        if (bytes && !bytes->empty()) out.emplace_back(bytes->begin(), bytes->end());
    }
    return out;
}

// Rows marked "1" in isDelete do not count. If several live folders share the name, the first row
// returned is taken.
std::shared_ptr<VqFolder> liveFolderNamed(const std::string& name) {
    auto rows = DataManager::shareInstance()->dataArrayFromTableName(
        "VqFolder", coredata::Predicate::withFormat("name == %@ && isDelete != %@", {name, "1"}));
    if (!rows || rows->empty()) return nullptr;
    return std::dynamic_pointer_cast<VqFolder>(rows->front());
}

// Carries out the steps of one run. It keeps references to the options and both streams, so these
// must outlive it.
class Seeder {
public:
    Seeder(const Options& o, std::ostream& out, std::ostream& err) : options_(o), out_(out), err_(err) {
        // The photos are read into memory once, before the first step, and shared by all
        // documents.
        if (o.photos) photos_ = photoPages(*o.photos);
    }

    bool run() {
        bool ok = true;
        // The clock is left as it was found: a caller on a virtual clock (a
        // test) keeps it, at the time it stood at.
        const bool wasVirtual = foundation::Clock::isVirtual();
        // Read before the clock is moved, so every step counts from the same moment. Steps dated 3
        // and 1 days back lie 3 and 1 days before now, not 3 and 4.
        const foundation::Date realNow = foundation::Clock::now();
        for (const auto& step : options_.steps) {
            // Everything a step writes (rows and page names) carries its date.
            foundation::Clock::useVirtual(realNow.addingSeconds(-86400.0 * step.daysAgo));
            bool done = step.kind == Step::Kind::Folder ? makeFolder(step) : makeDoc(step);
            // The step has already run when the results are combined, so an earlier failure does
            // not keep later steps from being tried.
            ok = ok && done;
        }
        if (wasVirtual) foundation::Clock::useVirtual(realNow);
        else foundation::Clock::useReal();
        return ok;
    }

private:
    std::shared_ptr<VqFolder> folderNamed(const std::string& name) {
        // Folders of this run take precedence over stored ones with the same name.
        if (auto it = made_.find(name); it != made_.end()) return it->second;
        return liveFolderNamed(name);
    }

    // An empty parent name succeeds and leaves *parent null, which the callers treat as the top
    // level. False means that a parent was named but not found, and the error has been printed.
    bool resolveParent(const Step& step, std::shared_ptr<VqFolder>* parent) {
        if (step.parent.empty()) return true;
        *parent = folderNamed(step.parent);
        if (!*parent) err_ << "error: no folder named \"" << step.parent << "\" for \"" << step.name << "\"\n";
        return *parent != nullptr;
    }

    bool makeFolder(const Step& step) {
        std::shared_ptr<VqFolder> parent;
        if (!resolveParent(step, &parent)) return false;
        std::string fk = parent ? parent->folderPk() : "";
        std::string name = VQUserClass::returnFolderNameWithFk(fk, step.name);
        auto folder = VQUserClass::searchFolder(fk, name);
        if (!folder) return false;
        auto stamp = foundation::Clock::now();
        folder->setName(name);
        // The parent is recorded twice, as a key and as an object reference; a change to one needs
        // the same change to the other.
        folder->setFolderFk(fk);
        if (parent) folder->setFather_folder(parent);
        folder->setCreateDate(stamp);
        folder->setModifyDate(stamp);
        folder->setIsSave(true);
        folder->setIsDelete("0");
        folder->setUserID(VQUserClass::deviceIdentifier());
        folder->setFolderPk(VQUserClass::getUniqueUUID());
        std::string path = folder->folderPath();
        if (!path.empty()) VQUserClass::CreatePath(path);
        if (!DataManager::shareInstance()->save()) return unsaved("folder", name);
        // The key is the name the step asked for, not the one returnFolderNameWithFk gave, because
        // later steps refer to the folder by the name on the command line. It is entered only
        // after the save has succeeded.
        made_[step.name] = folder;
        out_ << "folder \"" << name << "\" " << folder->folderPk() << " in \"" << (parent ? parent->name() : "")
             << "\" " << relative(path) << "\n";
        return true;
    }

    bool makeDoc(const Step& step) {
        std::shared_ptr<VqFolder> folder;
        if (!resolveParent(step, &folder)) return false;
        std::string fk = folder ? folder->folderPk() : "";
        auto dm = DataManager::shareInstance();
        auto doc = std::dynamic_pointer_cast<VqDoc>(dm->insertObjectByTableName("VqDoc"));
        if (!doc) return false;
        auto stamp = foundation::Clock::now();
        doc->setDocPk(VQUserClass::getUniqueUUID());
        doc->setName(VQUserClass::returnNameWithFk(fk, step.name));
        doc->setDocFk(fk);
        if (folder) doc->setDoc_folder(folder);
        doc->setCreateDate(stamp);
        doc->setModifyDate(stamp);
        doc->setIsSave(true);
        doc->setIsDelete("0");
        doc->setIsStar(step.star);
        doc->setUserID(VQUserClass::deviceIdentifier());
        // The document is saved before its pages, so a page that fails later does not undo it.
        if (!dm->save()) return unsaved("document", doc->name());
        int written = 0;
        for (int i = 1; i <= step.pages; ++i) {
            // The photo counter runs on from one document to the next. With three photos, a
            // document of two pages takes the first and second, and the next document starts with
            // the third and then returns to the first.
            std::vector<unsigned char> bytes =
                photos_.empty() ? drawnPage(step.name, i, step.pages) : photos_[nextPhoto_++ % photos_.size()];
            std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
            auto file = VQUserClass::SaveFileDataWithFolder(folder, data, doc, data, true, i);
            // A page that was not stored is passed over and the rest are still tried; the lower
            // count makes the step fail at the end.
            if (!file) continue;
            file->setFilePk(VQUserClass::getUniqueUUID());
            file->setFileFk(doc->docPk());
            file->setFile_doc(doc);
            file->setIsSave(true);
            file->setIsDelete("0");
            file->setIsCover(i == 1);
            file->setUserID(VQUserClass::deviceIdentifier());
            if (dm->save()) ++written;
        }
        out_ << "doc \"" << doc->name() << "\" " << doc->docPk() << " in \"" << (folder ? folder->name() : "")
             << "\" " << written << " pages" << (step.star ? " starred" : "") << " " << relative(doc->docAbsolutePath())
             << "\n";
        // A document with 0 pages succeeds, as 0 pages were asked for and written.
        return written == step.pages;
    }

    // Only what the store kept is printed as made.
    bool unsaved(const std::string& kind, const std::string& name) {
        err_ << "error: the " << kind << " \"" << name << "\" could not be saved\n";
        return false;
    }

    std::string relative(const std::string& path) const {
        // Works on the text of the paths alone: with the home "/tmp/h", "/tmp/h/Docs/a" becomes
        // "Docs/a". The result is empty when no relative form exists, for example between an
        // absolute and a relative path, and then the path is printed unchanged.
        auto rel = std::filesystem::path(path).lexically_relative(options_.home);
        return rel.empty() ? path : rel.string();
    }

    const Options& options_;
    std::ostream& out_;
    std::ostream& err_;
    std::vector<std::vector<unsigned char>> photos_;
    size_t nextPhoto_ = 0;
    std::map<std::string, std::shared_ptr<VqFolder>> made_;
};

}  // namespace

const char* const kUsage =
    "usage: seed-library --home H [--photos DIR] [--days-ago N] [--folder NAME[@PARENT]]...\n"
    "                    [--doc NAME[@FOLDER]:PAGES[:star]]...\n";

// Stops at the first error. The current number of days is copied into each step as it is read, so
// a later --days-ago leaves earlier steps alone.
std::optional<Options> parse(const std::vector<std::string>& args, std::string* error) {
    Options o;
    int days = 0;
    auto fail = [&](const std::string& m) -> std::optional<Options> {
        if (error) *error = m;
        return std::nullopt;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            // Returns before the check for --home, so help needs no other argument.
            o.help = true;
            return o;
        }
        if (a != "--home" && a != "--photos" && a != "--days-ago" && a != "--folder" && a != "--doc")
            return fail("unknown argument " + a);
        // Unknown names were refused above, so an unknown last argument is reported as unknown and
        // not as lacking a value.
        if (i + 1 >= args.size()) return fail(a + " needs a value");
        const std::string& v = args[++i];
        if (a == "--home") {
            o.home = v;
        } else if (a == "--photos") {
            std::error_code ec;
            if (!std::filesystem::is_directory(v, ec)) return fail("--photos needs a folder of JPEG photos, got " + v);
            o.photos = v;
        } else if (a == "--days-ago") {
            if (!toInt(v, &days)) return fail("--days-ago needs a whole number of days");
        } else if (a == "--folder") {
            Step s;
            s.kind = Step::Kind::Folder;
            s.daysAgo = days;
            splitAt(v, &s.name, &s.parent);
            if (s.name.empty()) return fail("--folder needs a name");
            o.steps.push_back(s);
        } else if (a == "--doc") {
            // NAME[@FOLDER]:PAGES[:star]
            Step s;
            s.kind = Step::Kind::Doc;
            s.daysAgo = days;
            std::string head = v;
            // "Trip:3:star" sets the star and leaves "Trip:3". The size test keeps a bare ":star"
            // from being cut to nothing; it then fails the page count check.
            if (head.size() > 5 && head.ends_with(":star")) {
                s.star = true;
                head.resize(head.size() - 5);
            }
            // The last colon separates the pages, so a name may contain colons: "A:B@Work:3" gives
            // the name "A:B", the folder "Work" and 3 pages.
            auto colon = head.rfind(':');
            if (colon == std::string::npos || !toInt(head.substr(colon + 1), &s.pages))
                return fail("--doc needs NAME[@FOLDER]:PAGES[:star], got " + v);
            splitAt(head.substr(0, colon), &s.name, &s.parent);
            if (s.name.empty()) return fail("--doc needs a name");
            o.steps.push_back(s);
        } else {
            return fail("unknown argument " + a);
        }
    }
    if (o.home.empty()) return fail("--home is required");
    return o;
}

// Goes through the steps in run order without creating anything. A step's parent is checked before
// its own name is added, so a folder cannot serve as its own parent. The callback is asked only
// about names that no earlier step makes.
std::optional<std::string> missingFolder(const Options& options,
                                         const std::function<bool(const std::string& name)>& stored) {
    std::set<std::string> made;
    for (const auto& step : options.steps) {
        if (!step.parent.empty() && !made.count(step.parent) && !stored(step.parent))
            return "no folder named \"" + step.parent + "\" for \"" + step.name + "\"";
        if (step.kind == Step::Kind::Folder) made.insert(step.name);
    }
    return std::nullopt;
}

bool run(const Options& options, std::ostream& out, std::ostream& err) { return Seeder(options, out, err).run(); }

bool storedFolder(const std::string& name) { return liveFolderNamed(name) != nullptr; }

std::vector<unsigned char> drawnPage(const std::string& title, int page, int pages) {
    // A sheet of paper: a tinted heading band, the title, lines of "text".
    const int w = 600, h = 800;
    cv::Mat img(h, w, CV_8UC3, cv::Scalar(250, 250, 250));
    // OpenCV stores 8-bit hues as 0 to 179, hence the remainder by 180. The hue depends on the
    // title alone, so all pages of a document share one colour.
    unsigned hue = static_cast<unsigned>(std::hash<std::string>{}(title) % 180);
    // cvtColor works on images, so a single pixel carries the colour from HSV to BGR.
    cv::Mat band(1, 1, CV_8UC3, cv::Scalar(hue, 120, 220));
    cv::cvtColor(band, band, cv::COLOR_HSV2BGR);
    cv::rectangle(img, {0, 0, w, 120}, cv::Scalar(band.at<cv::Vec3b>(0, 0)), cv::FILLED);
    std::string ascii;
    for (unsigned char c : title) ascii += c < 128 ? char(c) : '?';
    cv::putText(img, ascii.substr(0, 24), {40, 80}, cv::FONT_HERSHEY_SIMPLEX, 1.4, cv::Scalar(40, 40, 40), 3);
    // Draws 16 bars, from y = 170 to y = 680. Their lengths run from 301 to 520, so they end at x
    // = 560 at the latest and keep a right margin of 40. Since n + page is hashed, each page shows
    // the pattern of the page before it moved up by one row.
    for (int y = 170, n = 0; y < h - 90; y += 34, ++n) {
        int len = w - 80 - int((std::hash<std::string>{}(title + std::to_string(n + page)) % 220));
        cv::rectangle(img, {40, y, len, 10}, cv::Scalar(170, 170, 170), cv::FILLED);
    }
    cv::putText(img, std::to_string(page) + " / " + std::to_string(pages), {w / 2 - 40, h - 40},
                cv::FONT_HERSHEY_SIMPLEX, 0.9, cv::Scalar(90, 90, 90), 2);
    std::vector<unsigned char> jpeg;
    cv::imencode(".jpg", img, jpeg, {cv::IMWRITE_JPEG_QUALITY, 85});
    return jpeg;
}

}  // namespace seedtool
