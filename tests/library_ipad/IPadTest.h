/*
 * Gives the iPad tests a launched shell and the steps they share: a test writes its rows, calls
 * launchPad, then presents and taps through the window. SetUp chooses the iPad profile and
 * registers the library's screens, and TearDown takes the makers out again. The row helpers save
 * to the shared store at once, so rows made before the launch are there when the panes first load.
 * `registry` and `main` are null until launchPad has run, so whatever reads them has to come after
 * it.
 */
#pragma once
// The iPad shell launched on a fresh home with the library's screens
// installed, and helpers to present, find and tap screens.
#include <fstream>
#include <sstream>

#include "library/InstallLibraryScreens.h"
#include "scripts/tools/SeedLibrary.h"
#include "platform/coredata/Predicate.h"
#include "platform/foundation/Files.h"
#include "platform/uikit/HUD.h"
#include "library/ipad/VQIPadArgs.h"
#include "library/ipad/VQPopContentVC_iPad.h"
#include "platform/uikit/NavigationController.h"
#include "shell/iPadShell.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/VQNotification.h"
#include "tests/shell/ShellTest.h"

// Launching is left to the test and not done in SetUp, so that rows, settings and the device
// profile can be prepared first.
class IPadTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        useDevice(uikit::DeviceProfile::ipad());
        // The makers have to be registered before launchPad, since the shell builds its screens
        // through them by name.
        installLibraryScreens();
    }
    void TearDown() override {
        // The makers sit in a static table that outlives the fixture. Clearing them keeps these
        // screens out of later tests that run without the library.
        for (const char* name : {"RecentVC", "AllScanVC", "VQPopContentVC_iPad", "VQLeftContentVC_iPad",
                                 "VQSelectVC_iPad", "VQMoveVC_iPad"})
            VQScreenMakers::set(name, nullptr);
        ShellTest::TearDown();
    }
    // The registry is read after the launch, because that is what fills in MainVC. A failed ASSERT
    // leaves this helper but not the calling test.
    void launchPad() {
        ASSERT_TRUE(launch());
        registry = VQControllerClass::instance();
        main = registry->MainVC;
        ASSERT_TRUE(main);
    }
    // Presents a container as the callers do (over full screen, no animation).
    std::shared_ptr<VQPopContentVC_iPad> present(const VQScreenMakers::Args& args,
                                                 uikit::ViewController* from = nullptr) {
        auto pop = std::dynamic_pointer_cast<VQPopContentVC_iPad>(VQScreenMakers::make("VQPopContentVC_iPad", args));
        EXPECT_TRUE(pop);
        if (!pop) return nullptr;
        // Without a presenter the window's root controller presents.
        if (!from) from = window().rootViewController().get();
        from->present(pop, false);
        idle();
        return pop;
    }
    // Closing is asked for by notification, with `object` passed along, and time then moves on by
    // 0.8 seconds in two steps.
    static void dismissPop(const foundation::Value& object = {}) {
        VQNotification::PostNotificationWithName("popContentDismiss", object);
        advance(0.4);
        advance(0.4);
    }
    static foundation::Value typeObject(int type) {
        foundation::Dictionary d;
        d["contentType"] = foundation::Value(std::int64_t(type));
        return foundation::Value(d);
    }
    void tapView(const std::shared_ptr<uikit::View>& v) {
        ASSERT_TRUE(v);
        // The touch goes in through the window at the view's centre, in window coordinates, so
        // hit-testing decides which view gets it.
        window().tap(v->convertPoint(v->bounds().center(), nullptr));
        idle();
    }
    // The first view of that class in the tree, front to back.
    template <class T>
    static std::shared_ptr<T> findView(uikit::View& root) {
        const auto& subs = root.subviews();
        // Later subviews lie in front, hence the reverse walk. A child is tested before its own
        // subtree, `root` itself is not a candidate, and no match gives null.
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
            if (auto t = std::dynamic_pointer_cast<T>(*it)) return t;
            if (auto t = findView<T>(**it)) return t;
        }
        return nullptr;
    }
    // A saved folder with its directory, made now, inside `parent` when given.
    std::shared_ptr<VqFolder> folder(const std::string& name, const std::shared_ptr<VqFolder>& parent = nullptr) {
        auto f = savedFolder(VQUserClass::getUniqueUUID(), name);
        if (parent) {
            // Key and object are both set, as the store keeps the parent in both forms.
            f->setFolderFk(parent->folderPk());
            f->setFather_folder(parent);
        }
        auto now = foundation::Clock::now();
        f->setCreateDate(now);
        f->setModifyDate(now);
        // Comes after the parent is set, because a nested folder's directory lies below its
        // parent's.
        VQUserClass::CreatePath(f->folderPath());
        dm()->save();
        return f;
    }
    // A saved document, inside `in` when given, made and last changed that
    // many days ago (or now).
    std::shared_ptr<VqDoc> doc(const std::string& name, double modifiedDaysAgo,
                               const std::shared_ptr<VqFolder>& in = nullptr) {
        auto d = savedDoc(VQUserClass::getUniqueUUID(), name, in);
        // Days become seconds, so 3 puts the document 259,200 seconds back. Both dates get the
        // same moment, and sorting by either gives the same order.
        auto t = foundation::Clock::now().addingSeconds(-modifiedDaysAgo * 86400);
        d->setCreateDate(t);
        d->setModifyDate(t);
        dm()->save();
        return d;
    }
    // Lets a test name a folder without giving an age.
    std::shared_ptr<VqDoc> doc(const std::string& name, const std::shared_ptr<VqFolder>& in = nullptr) {
        return doc(name, 0, in);
    }
    // Adds a page row and writes no image file; seed() is the helper for pages with files. Order 3
    // gives the name "p3.jpg".
    std::shared_ptr<VqFile> page(const std::shared_ptr<VqDoc>& doc, std::int64_t order) {
        auto f = insert<VqFile>();
        f->setFilePk(VQUserClass::getUniqueUUID());
        f->setFileFk(doc->docPk());
        f->setFile_doc(doc);
        f->setName("p" + std::to_string(order) + ".jpg");
        f->setFileOrder(order);
        f->setIsSave(true);
        dm()->save();
        return f;
    }
    // Seeds the launched app's library (folders and documents with real pages).
    bool seed(std::vector<std::string> args) {
        // The fixture's own home is passed, so the seeder writes where the launched app reads.
        args.insert(args.begin(), {"--home", home.path().string()});
        std::string error;
        auto options = seedtool::parse(args, &error);
        EXPECT_TRUE(options) << error;
        if (!options) return false;
        std::ostringstream out;
        return seedtool::run(*options, out, out);
    }
    template <class T>
    static std::shared_ptr<T> named(const std::string& name) {
        auto rows = dm()->dataArrayFromTableName(
            T::kEntityName, coredata::Predicate::withFormat("name == %@ && isDelete != %@", {name, "1"}));
        // A failed fetch and no match both give null; with several matches the first is taken.
        if (!rows || rows->empty()) return nullptr;
        return std::dynamic_pointer_cast<T>(rows->front());
    }
    static std::string hudText() {
        auto& l = uikit::ProgressHUD::shared().statusLabel();
        // No label gives an empty text, so callers can compare without a null check.
        return l ? l->text() : "";
    }
    std::shared_ptr<VQControllerClass> registry;
    std::shared_ptr<mainController_iPad> main;
};
