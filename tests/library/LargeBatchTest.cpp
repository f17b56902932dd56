// Moving and deleting a thousand documents a slice per turn of the main
// loop: the batch takes several turns and ends where one-by-one work would
// (the same free names, every page file beside its row, the store and the
// directories agreeing), and a crash between a slice's directory moves and
// its save loses no page.

#include <fstream>
#include <limits>
#include <map>
#include <set>

#include "library/model/VQInTurns.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/StopPoint.h"
#include "store/LaunchSweep.h"
#include "tests/filestore/FileStoreFixture.h"
#include "tests/support/KilledChild.h"

namespace files = foundation::files;
namespace fs = std::filesystem;

namespace {

constexpr size_t kBatch = 1000;

class LargeBatchTest : public FileStoreFixture {
protected:
    LargeBatchTest() {
        buildTree();
        picture = (home.documents() / "picture.jpg").string();
        auto bytes = jpeg(20, 30);
        std::ofstream(picture, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Saved documents with one page each, in one save; the page's three
    // files are hard links to one small picture.
    std::vector<std::shared_ptr<VqDoc>> seed(size_t count, const std::shared_ptr<VqFolder>& in,
                                             const std::function<std::string(size_t)>& nameOf) {
        std::vector<std::shared_ptr<VqDoc>> out;
        for (size_t i = 0; i < count; ++i) {
            auto d = insert<VqDoc>();
            d->setDocPk(VQUserClass::getUniqueUUID());
            d->setName(nameOf(i));
            d->setIsSave(true);
            if (in) {
                d->setDocFk(in->folderPk());
                d->setDoc_folder(in);
            }
            auto p = insert<VqFile>();
            const std::string name = "2024031509" + std::to_string(100000 + i) + ".jpg";
            p->setFilePk(VQUserClass::getUniqueUUID());
            p->setFileFk(d->docPk());
            p->setFile_doc(d);
            p->setName(name);
            p->setFileOriginImageName(".original_" + name);
            p->setFilePlaceholderName(".placeholder_" + name);
            p->setFileOrder(1);
            p->setIsCover(true);
            p->setIsSave(true);
            out.push_back(d);
        }
        EXPECT_TRUE(dm()->save());
        for (auto& d : out) {
            files::createDirectories(d->docAbsolutePath());
            for (auto& p : d->doc_file())
                for (auto& path : {p->fileImagePath(), p->fileOriginImagePath(), p->filePlaceholderImagePath()})
                    fs::create_hard_link(picture, path);
        }
        return out;
    }

    std::vector<std::shared_ptr<VqDoc>> liveDocsAt(const std::string& level) {
        std::vector<std::shared_ptr<VqDoc>> out;
        auto found = dm()->dataArrayFromTableName(
            "VqDoc", coredata::Predicate::withFormat("docFk == %@ && isDelete != '1'", {level}));
        for (auto& r : found.value_or(DataManager::ObjectList{})) out.push_back(std::dynamic_pointer_cast<VqDoc>(r));
        return out;
    }

    // Runs the main loop a turn at a time until `finished`; the number of turns.
    static size_t turnsUntil(const bool& finished) {
        size_t turns = 0;
        while (!finished && turns < 100000) {
            foundation::RunLoop::main().runUntilIdle();
            ++turns;
        }
        return turns;
    }

    // The level's directory holds exactly the directories of its live
    // documents, each with its pages' files.
    void expectLevelAgrees(const std::shared_ptr<VqFolder>& level) {
        const std::string key = level ? level->folderPk() : "";
        const std::string base = level ? level->folderPath() : VQUserClass::DocumentPath();
        std::set<std::string> rowsSay, diskHas;
        for (auto& d : liveDocsAt(key)) {
            rowsSay.insert(d->docPk());
            EXPECT_EQ(d->docAbsolutePath(), base + "/" + d->docPk());
            for (auto& p : d->files())
                for (auto& path : {p->fileImagePath(), p->fileOriginImagePath(), p->filePlaceholderImagePath()})
                    EXPECT_TRUE(exists(path)) << path;
        }
        std::error_code ec;
        for (auto& e : fs::directory_iterator(base, ec))
            if (e.is_directory() && e.path().filename() != "sub_Folder") diskHas.insert(e.path().filename().string());
        EXPECT_EQ(rowsSay, diskHas);
    }

    std::string picture;
};

TEST_F(LargeBatchTest, AThousandDocumentsMoveInTurnsToWhatOneByOneGives) {
    struct Case {
        const char* what;
        bool toTop;                                   // else into Receipts
        size_t alreadyThere;                          // documents the destination holds besides its own
        std::function<std::string(size_t)> there;     // their names
        std::function<std::string(size_t)> moving;    // the moving documents' names
    } cases[] = {
        {"to a large level", true, 3000, [](size_t i) { return "Invoice " + std::to_string(i); },
         [](size_t i) { return "Letter " + std::to_string(i); }},
        {"to a small folder", false, 0, nullptr, [](size_t i) { return "Bank " + std::to_string(i); }},
        {"names collide", false, 40,  // numbered names, and names that only contain one
         [](size_t i) {
             const std::string n = std::to_string(i);
             switch (i % 4) {
                 case 0: return "Taxi(" + n + ")";
                 case 1: return "Scan(" + n + ")";
                 case 2: return "Taxi(" + n + ") ";
                 default: return "Scan(2)(" + n + ")";
             }
         },
         [](size_t i) { return i % 3 == 0 ? std::string("Taxi") : i % 3 == 1 ? "Scan(2)" : "Scan"; }},
    };
    int n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++n;
        auto source = folder("From " + std::to_string(n));
        auto destination = c.toTop ? nullptr : folder("To " + std::to_string(n));
        const std::string key = destination ? destination->folderPk() : "";
        if (c.alreadyThere) seed(c.alreadyThere, destination, c.there);
        auto moving = seed(kBatch, source, c.moving);

        // The names the documents would get moved one by one, each seeing those before it.
        std::vector<std::string> level;
        for (auto& d : liveDocsAt(key)) level.push_back(d->name());
        std::vector<std::string> expected;
        for (auto& d : moving) {
            expected.push_back(VQUserClass::uniqueSiblingName(level, d->name()));
            level.push_back(expected.back());
        }
        std::vector<std::string> keys, oldPaths;
        for (auto& d : moving) keys.push_back(d->docPk()), oldPaths.push_back(d->docAbsolutePath());

        bool finished = false;
        VQMoveCopy::Report report;
        inturns::moveDocs(moving, destination, [&](VQMoveCopy::Report r) {
            report = r;
            finished = true;
        });
        EXPECT_GE(turnsUntil(finished), 4u);
        EXPECT_TRUE(finished);
        EXPECT_EQ(report.done, kBatch);
        EXPECT_EQ(report.failed, 0u);

        reopen();
        auto landed = liveDocsAt(key);
        std::map<std::string, std::string> nameOf;
        std::set<std::string> names;
        for (auto& d : landed) {
            nameOf[d->docPk()] = d->name();
            names.insert(d->name());
        }
        EXPECT_EQ(names.size(), landed.size()) << "names at the level are unique";
        for (size_t i = 0; i < kBatch; ++i) {
            EXPECT_EQ(nameOf[keys[i]], expected[i]) << i;
            EXPECT_FALSE(exists(oldPaths[i])) << i;
        }
        EXPECT_TRUE(liveDocsAt(source->folderPk()).empty());
        auto rowOf = [&](const std::shared_ptr<VqFolder>& f) -> std::shared_ptr<VqFolder> {
            if (!f) return nullptr;
            return std::dynamic_pointer_cast<VqFolder>(
                dm()->dataArrayFromTableName("VqFolder", coredata::Predicate::withFormat("folderPk == %@", {f->folderPk()}))
                    ->front());
        };
        expectLevelAgrees(rowOf(destination));
        expectLevelAgrees(rowOf(source));
        EXPECT_EQ(launchSweep().recovered, 0u);
    }
}

TEST_F(LargeBatchTest, AThousandDocumentsAndAFolderDeleteInTurns) {
    auto moving = seed(kBatch, work, [](size_t i) { return "Receipt " + std::to_string(i); });
    auto doomed = folder("Doomed");
    auto inDoomed = seed(3, doomed, [](size_t i) { return "Old " + std::to_string(i); });
    VQListItems items(moving.begin(), moving.begin() + kBatch / 2);
    items.push_back(doomed);
    items.insert(items.end(), moving.begin() + kBatch / 2, moving.end());
    std::vector<std::string> directories;
    for (auto& d : moving) directories.push_back(d->docAbsolutePath());
    for (auto& d : inDoomed) directories.push_back(d->docAbsolutePath());
    directories.push_back(doomed->folderPath());

    bool finished = false;
    inturns::deleteItems(items, [&] { finished = true; });
    EXPECT_GE(turnsUntil(finished), 4u);

    reopen();
    EXPECT_EQ(liveDocsAt(work->folderPk()).size(), 1u);  // the folder's own document stays
    for (auto& dir : directories) EXPECT_FALSE(exists(dir)) << dir;
    auto livePages = dm()->dataArrayFromTableName("VqFile", coredata::Predicate::withFormat("isDelete != '1'"));
    EXPECT_EQ(livePages->size(), 6u);  // the small tree's
    expectLevelAgrees(work);
    expectLevelAgrees(nullptr);
    EXPECT_EQ(launchSweep().recovered, 0u);
}

// A child process moves the batch in slices and dies right before the save
// of a slice; the next launch finds every document's pages where its row
// says, the saved slices at the destination and the rest where they were.
TEST_F(LargeBatchTest, ACrashBeforeASlicesSaveLosesNoPage) {
    auto moving = seed(kBatch, work, [](size_t i) { return "Plan " + std::to_string(i); });
    std::vector<std::string> keys;
    for (auto& d : moving) keys.push_back(d->docPk());
    constexpr size_t kSlice = 300;

    moving.clear();
    ASSERT_TRUE(testsupport::killedInChild([] { DataManager::resetSharedInstance(); },  // the child opens the store itself
                                           [&] {
                                               foundation::setStopAt("move-docs-directories-moved:3");
                                               std::vector<std::shared_ptr<VqDoc>> docs;
                                               for (auto& d : liveDocsAt(work->folderPk()))
                                                   if (d->docPk() != workDoc->docPk()) docs.push_back(d);
                                               VQMoveCopy::DocsMove move(docs, nullptr);
                                               while (!move.step(std::numeric_limits<double>::infinity(), kSlice)) {
                                               }
                                           }));

    reopen();
    auto report = launchSweep();
    EXPECT_EQ(report.outcome, SweepReport::Outcome::Swept);
    EXPECT_EQ(report.recovered, 0u);
    EXPECT_EQ(liveDocsAt("").size(), 1 + 2 * kSlice);  // the top document and two saved slices
    EXPECT_EQ(liveDocsAt(work->folderPk()).size(), 1 + kBatch - 2 * kSlice);
    expectLevelAgrees(nullptr);
    expectLevelAgrees(work);
}

}  // namespace
