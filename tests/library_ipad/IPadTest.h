#pragma once
// The iPad shell launched on a fresh home with the library's screens
// installed, and helpers to present, find and tap screens.
#include "library/InstallLibraryScreens.h"
#include "library/ipad/VQIPadArgs.h"
#include "library/ipad/VQPopContentVC_iPad.h"
#include "platform/uikit/NavigationController.h"
#include "shell/iPadShell.h"
#include "shell/ui/VQScreenMakers.h"
#include "store/VQNotification.h"
#include "tests/shell/ShellTest.h"

class IPadTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        useDevice(uikit::DeviceProfile::ipad());
        installLibraryScreens();
    }
    void TearDown() override {
        for (const char* name : {"RecentVC", "AllScanVC", "VQPopContentVC_iPad", "VQLeftContentVC_iPad",
                                 "VQSelectVC_iPad", "VQMoveVC_iPad"})
            VQScreenMakers::set(name, nullptr);
        ShellTest::TearDown();
    }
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
        if (!from) from = window().rootViewController().get();
        from->present(pop, false);
        idle();
        return pop;
    }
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
        window().tap(v->convertPoint(v->bounds().center(), nullptr));
        idle();
    }
    // The first view of that class in the tree, front to back.
    template <class T>
    static std::shared_ptr<T> findView(uikit::View& root) {
        const auto& subs = root.subviews();
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
            if (auto t = std::dynamic_pointer_cast<T>(*it)) return t;
            if (auto t = findView<T>(**it)) return t;
        }
        return nullptr;
    }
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
    std::shared_ptr<VQControllerClass> registry;
    std::shared_ptr<mainController_iPad> main;
};
