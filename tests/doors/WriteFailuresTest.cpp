// A write that fails says so, and the screen shows what is stored: each of
// the app's writes (rows, page files, the settings file, backup, export, and
// the changes that move files on disk before their rows, the iCloud switch)
// tried in the whole app on a home whose disk is full (FullDiskForTesting: no
// root and no mount needed). The user is told once (an operation with its own
// failure message is not followed by "Not Saved"), the store and the page
// tree hold what they held, and the screen shows the stored state, not the
// change. Screenshots go to
// $LUMADOC_SHOTS when it is set.
#include "platform/foundation/FullDiskForTesting.h"
#include "tests/doors/WholeAppTest.h"

namespace {

struct FailedWrite {
    std::string name;
    std::vector<std::string> seed;  // seed-library arguments
    std::string open;               // steps on a disk with room
    std::string act;                // steps once the disk is full
    std::string query;              // what the store or home holds, the same before and after
    std::string told;               // the message the user sees
    std::vector<std::string> shown = {};     // what the screen shows afterwards: the stored state
    std::vector<std::string> notShown = {};  // the change that was not stored
    bool backupAccount = false;
    std::string device = "iphone";
    bool iCloud = false;          // an iCloud container
    bool updatedFrom20 = false;  // a home updated from 2.0: the iCloud card shows and the switch warns first
};

const std::string kDocNames = "select group_concat(name) from (select name from VqDoc where isDelete != '1' order by name)";
const std::string kPagesPerDoc =
    "select group_concat(n) from (select d.name || ':' || count(f.filePk) as n from VqDoc d left join VqFile f "
    "on f.fileFk = d.docPk and f.isDelete != '1' where d.isDelete != '1' group by d.docPk order by d.name)";
const std::string kFolders =
    "select group_concat(n) from (select f.name || ':' || count(d.docPk) as n from VqFolder f left join VqDoc d "
    "on d.doc_folder = f.Z_PK and d.isDelete != '1' where f.isDelete != '1' group by f.Z_PK order by f.name)";
const std::vector<std::string> kThreeDocs = {"--doc", "Trip:3", "--doc", "Tour:3", "--doc", "Memo:3"};
const std::vector<std::string> kFolderOfThree = {"--folder", "Work", "--doc", "Trip@Work:3", "--doc", "Tour:3",
                                                 "--doc", "Memo:3"};
const std::string kPhoneDoc = "tap \"All Scans\"\nwait 1\ntap \"Trip\"\nwait 1\n";
const std::string kNotSaved = "Not Saved";
// The switch stays as it was and its own alert says why.
const std::string kICloudNotChanged = "iCloud Sync Not Changed";
// The switch asks first on a home that showed the Backup row; going on hides the row (a write).
const std::string kICloudSwitch = "tap \"SwitchBtn\"\nwait 1\ntap \"Continue\"\nsettle\nwait 2\n";
const std::string kICloudCardSwitch = "tap \"iCloudSwitch\"\nwait 1\ntap \"Continue\"\nsettle\nwait 2\n";

const FailedWrite kFailedWrites[] = {
    {"rename", kThreeDocs, kPhoneDoc,
     "tap \"navbar_icon_rename\"\nwait 1\ntype Renamed\ntap \"OK\"\nwait 1\n", kDocNames, kNotSaved, {"Trip"},
     {"Renamed"}},
    {"rename on iPad", kThreeDocs, "wait 1\ntap \"Trip\"\nwait 1\n",
     "tap \"navbar_icon_rename\"\nwait 1\ntype Renamed\ntap \"OK\"\nwait 1\n", kDocNames, kNotSaved, {"Trip"},
     {"Renamed"}, false, "ipad"},
    {"capture", kThreeDocs, "", "tap \"scan\"\nwait 0.5\ntap \"PhotoBtn\"\nsettle\nwait 1\n", kPagesPerDoc, kNotSaved},
    {"import", kThreeDocs, "tap \"scan\"\nwait 0.5\ntap \"imageView\"\nsettle\nwait 1\ntap \"select1\"\nwait 0.5\n",
     "tap \"Done(1)\"\nsettle\nwait 2\n", kPagesPerDoc, kNotSaved},
    {"settings row", kThreeDocs, "tap \"navbar_icon_setting\"\nwait 1\ntap \"Scan\"\nwait 1\n",
     "tap \"Open Camera In\"\nwait 1\ntap \"Single Mode\"\nwait 1\n", "select openCameraWith from Setting", kNotSaved},
    {"settings file", kThreeDocs, kPhoneDoc, "tap \"navbar_icon_view_card\"\nwait 1\n",
     "file:Documents/DefaultSet.plist", kNotSaved},
    {"export", kThreeDocs, kPhoneDoc + "tap \"Share\"\nsettle\nwait 1\n",
     "tap \"More\"\nsettle\nwait 1\n", "dir:Saved",
     "The files could not be prepared. Nothing was sent."},
    {"backup", kThreeDocs, "tap \"navbar_icon_setting\"\nwait 1\ntap \"Backup\"\nwait 1\n",
     "tap \"Back Up Now\"\nsettle\nwait 1\n", "dir:Documents", "Backup failed. Please try again.", {}, {}, true},
    // Changes that move files before their rows: the files go back when the rows cannot follow.
    {"folder rename", kFolderOfThree,
     "tap \"All Scans\"\nwait 1\ntap \"Work\"\nwait 1\ntap \"navbar_icon_more\"\nwait 1\ntap \"Rename\"\nwait 1\n",
     "type Renamed\ntap \"OK\"\nwait 1\n", kFolders, kNotSaved, {"Work"}, {"Renamed"}},
    {"move", kFolderOfThree,
     "tap \"All Scans\"\nwait 1\ntap \"Tour\"\nwait 1\ntap \"More\"\nwait 1\ntap \"Move\"\nwait 1\n",
     "tap \"Work\"\nwait 1\ntap \"saveBtn\"\nwait 1\ntap \"Save\"\nwait 2\n", kFolders, kNotSaved},
    // The iCloud switch from each place that shows it.
    {"iCloud switch in settings", kThreeDocs, "tap \"navbar_icon_setting\"\nwait 1\n", kICloudSwitch, kDocNames,
     kICloudNotChanged, {}, {}, false, "iphone", true, true},
    {"iCloud switch in settings on iPad", kThreeDocs, "wait 1\ntap \"settingsBtn\"\nwait 1\n", kICloudSwitch,
     kDocNames, kICloudNotChanged, {}, {}, false, "ipad", true, true},
    {"iCloud card in Recent", kThreeDocs, "", kICloudCardSwitch, kDocNames, kICloudNotChanged, {}, {}, false, "iphone",
     true, true},
    {"iCloud card in the iPad side pane", kThreeDocs, "", kICloudCardSwitch, kDocNames, kICloudNotChanged, {}, {},
     false, "ipad", true, true},
};

void PrintTo(const FailedWrite& write, std::ostream* os) { *os << write.name; }

std::string caseName(const testing::TestParamInfo<FailedWrite>& info) {
    std::string name = info.param.name;
    for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class WriteFailuresTest : public WholeAppTest, public testing::WithParamInterface<FailedWrite> {
protected:
    // Every file of the page tree, with its size.
    std::map<std::string, std::uintmax_t> pageTree() {
        std::map<std::string, std::uintmax_t> out;
        for (const char* top : {"Documents", "Folders"}) {
            std::error_code ec;
            const auto root = home.documents() / top;
            for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
                if (it->is_regular_file()) out[it->path().lexically_relative(root).string()] = it->file_size();
        }
        return out;
    }
    void shot(const std::string& stage) {
        if (!std::getenv("LUMADOC_SHOTS")) return;
        driver().runText("screenshot write-failure-" + caseName({GetParam(), 0}) + "-" + stage + ".png\n");
    }
};

TEST_P(WriteFailuresTest, TheUserIsToldAndTheScreenShowsWhatIsStored) {
    const FailedWrite& write = GetParam();
    ASSERT_TRUE(useDeviceNamed(write.device)) << write.device;
    seed(write.seed);
    // A picture for the photo library.
    std::filesystem::create_directories(home.path() / "Photos");
    const auto jpeg = seedtool::drawnPage("Photo", 1, 1);
    std::ofstream(home.path() / "Photos" / "photo.jpg", std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                                                         std::streamsize(jpeg.size()));
    if (write.iCloud) {
        std::filesystem::create_directories(home.path() / "iCloud");
        cloud::ICloudContainer::setContainerPath(home.path() / "iCloud");
    }
    ASSERT_TRUE(launch());
    if (write.updatedFrom20) {
        set("App_version", foundation::Value("2.0"));
        ASSERT_TRUE(relaunch());
    }
    if (write.backupAccount) { ASSERT_NO_FATAL_FAILURE(signInToBackup()); }
    ASSERT_TRUE(run(write.open, "opening"));

    const std::string before = query(write.query);
    const auto tree = pageTree();
    {
        foundation::files::FullDiskForTesting full(home.path());
        ASSERT_TRUE(run(write.act, "the write"));
        shot("failed");
    }
    EXPECT_TRUE(driver().findView(write.told)) << "the user is not told";
    // One failure, one alert: an operation that tells of its own failure is not told of again.
    if (write.told != kNotSaved) {
        EXPECT_FALSE(driver().findView(kNotSaved)) << "told twice";
    }

    EXPECT_EQ(query(write.query), before) << write.query;
    EXPECT_EQ(pageTree(), tree) << "the page tree changed";
    for (const auto& text : write.shown) EXPECT_TRUE(driver().findView(text)) << "the stored \"" << text << "\" is not shown";
    for (const auto& text : write.notShown)
        EXPECT_FALSE(driver().findView(text)) << "\"" << text << "\", which was not stored, is shown";
    // Read, the alert goes and stays away.
    if (write.told == kNotSaved && run("tap \"Got It\"\nwait 2\n", "reading the alert")) {
        EXPECT_FALSE(driver().findView(kNotSaved));
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, WriteFailuresTest, testing::ValuesIn(kFailedWrites), caseName);

}  // namespace
