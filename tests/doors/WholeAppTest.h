#pragma once
// The whole app in a test: every screen registered, the real shell, a seeded
// library, a camera that sees one still frame of the built-in scene, and the
// script steps of a headless run; what the store and the home hold is read
// back with queries.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "app/InstallScreens.h"
#include "platform/camera/Camera.h"
#include "platform/coreimage/Codecs.h"
#include "platform/render/ScriptDriver.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/ScrollView.h"
#include "scripts/tools/SeedLibrary.h"
#include "tests/shell/ShellTest.h"

class WholeAppTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        uikit::TextMeasurer::setCurrent(uikit::TextMeasurer::makePango());
        installScreens();
    }
    void TearDown() override {
        driver_.reset();
        if (delegate) VQWebTransferServer::webServer()->stop();
        ShellTest::TearDown();
        camera::setOptions({});
    }

    // The device a row names, with the still camera for it; false when no
    // device has that name.
    bool useDeviceNamed(const std::string& name) {
        auto profile = uikit::DeviceProfile::named(name);
        if (!profile) return false;
        useDevice(*profile);
        useStillCamera(*profile);
        return true;
    }

    // The camera sees the built-in scene through a folder holding one of its
    // frames: the photo is then taken at the frame's size, not rendered and
    // processed at twenty million pixels, which the capture tests cover.
    void useStillCamera(const uikit::DeviceProfile& device) {
        static std::map<std::string, std::vector<std::uint8_t>> frames;  // by device
        auto& png = frames[device.name];
        if (png.empty()) {
            const auto screen = device.screenSize;
            camera::SampleScene scene(false, screen.width / screen.height);
            std::string error;
            cv::Mat frame;
            ASSERT_TRUE(scene.open(error) && scene.frameAt(0, frame)) << error;
            ASSERT_TRUE(coreimage::codecs::encode(".png", frame, png));
        }
        const auto dir = home.path() / "camera";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::ofstream(dir / "page.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
        camera::CameraOptions options;
        options.source = dir.string();
        camera::setOptions(options);
    }

    void seed(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--home", home.path().string()};
        all.insert(all.end(), args.begin(), args.end());
        std::string error;
        auto options = seedtool::parse(all, &error);
        ASSERT_TRUE(options) << error;
        std::ostringstream quiet;
        ASSERT_TRUE(seedtool::run(*options, quiet, quiet)) << quiet.str();
        // The app opens the stores afresh, as at a launch.
        foundation::drainForTests();
        DataManager::resetSharedInstance();
    }

    // A home updated from a version before 2.1 (its Backup row shows),
    // signed in to a Dropbox account, launched again.
    void signInToBackup() {
        auto setting = VQUserClass::Setting();
        ASSERT_TRUE(setting);
        setting->setBackupType("dropbox");
        setting->setDropboxEmail("me@example.com");
        dm()->save();
        set("App_version", foundation::Value("2.0"));
        ASSERT_TRUE(relaunch());
    }

    render::ScriptDriver& driver() {
        if (!driver_) {
            driver_ = std::make_unique<render::ScriptDriver>(delegate->window, 1);
            const char* shots = std::getenv("LUMADOC_SHOTS");
            driver_->outputDirectory = shots ? std::filesystem::path(shots) : home.path();
        }
        return *driver_;
    }
    // Runs steps; false (with the failure recorded) when one fails.
    bool run(const std::string& steps, const std::string& stage) {
        auto result = driver().runText(steps);
        idle();
        EXPECT_TRUE(result.ok) << stage << ", line " << result.line << ": " << result.error;
        return result.ok;
    }
    // The view showing `text` is on screen and a tap at its centre lands on it
    // (not on a screen or bar drawn over it, not outside the window).
    testing::AssertionResult reachable(const std::string& text) {
        auto v = driver().findView(text);
        if (!v) return testing::AssertionFailure() << "nothing shows \"" << text << "\"";
        const auto p = v->convertPoint(v->bounds().center(), nullptr);
        if (!window().bounds().contains(p))
            return testing::AssertionFailure() << "\"" << text << "\" lies outside the window at " << p.x << "," << p.y;
        // A label or image takes no touches (a tap goes to what lies beneath
        // it): it is reachable when nothing lies over it, as a tap would find
        // it if it took them.
        const bool passesTouches = !v->isUserInteractionEnabled();
        v->setUserInteractionEnabled(true);
        auto hit = window().hitTest(p);
        v->setUserInteractionEnabled(!passesTouches);
        for (auto* h = hit.get(); h; h = h->superviewRaw())
            if (h == v.get()) return testing::AssertionSuccess();
        // A label or image inside the control a tap reaches.
        for (auto* a = v->superviewRaw(); a; a = a->superviewRaw())
            if (a == hit.get() && dynamic_cast<uikit::Control*>(a)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "a tap on \"" << text << "\" lands on "
                                           << (hit ? hit->className() + " " + hit->accessibilityIdentifier : "nothing");
    }

    // Where the views of the window's screens lie, in window points: each
    // screen's own view and every view a script names (its identifier),
    // leaving out what scrolls (cells move with the content).
    std::map<std::string, std::string> viewFrames() {
        std::map<std::string, std::string> out;
        auto frameOf = [&](const uikit::View& v) {
            const auto f = v.convertRect(v.bounds(), nullptr);
            std::ostringstream s;
            s << std::lround(f.minX()) << "," << std::lround(f.minY()) << " " << std::lround(f.width()) << "x"
              << std::lround(f.height());
            return s.str();
        };
        std::function<void(uikit::ViewController&, const std::string&)> screens = [&](uikit::ViewController& vc,
                                                                                     const std::string& path) {
            const std::string name = path + "/" + vc.className();
            if (vc.isViewLoaded() && vc.view()->window() && !vc.view()->isHidden()) out[name] = frameOf(*vc.view());
            for (auto& c : vc.childViewControllers()) screens(*c, name);
            if (auto p = vc.presentedViewController()) screens(*p, name + "^");
        };
        if (auto root = window().rootViewController()) screens(*root, "");
        std::function<void(const uikit::View&)> named = [&](const uikit::View& v) {
            if (v.isHidden() || v.alpha() <= 0.01 || dynamic_cast<const uikit::ScrollView*>(&v)) return;
            if (!v.accessibilityIdentifier.empty()) out["#" + v.accessibilityIdentifier] += frameOf(v) + ";";
            for (auto& s : v.subviews()) named(*s);
        };
        named(window());
        return out;
    }
    // A query of the store; "default:KEY" a value of the settings file,
    // "file:PATH" the text of a file of the home,
    // "dir:PATH" the names in a folder of the home,
    // "pagefiles:" the ends of the page files' names (see pageFiles).
    std::string query(const std::string& sql) {
        if (sql == "pagefiles:") return pageFiles();
        if (sql.rfind("file:", 0) == 0) {
            std::ifstream in(home.path() / sql.substr(5), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }
        if (sql.rfind("default:", 0) == 0) return setting(sql.substr(8)).asString();
        if (sql.rfind("dir:", 0) == 0) {
            std::string names;
            std::error_code ec;
            for (auto it = std::filesystem::directory_iterator(home.path() / sql.substr(4), ec);
                 !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
                names += it->path().filename().string() + "\n";
            return names;
        }
        sqlite3* db = nullptr;
        std::string out;
        const auto path = home.documents() / "Lumadoc.sqlite";
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return "(no store)";
        }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                if (!out.empty()) out += "\n";
                auto* t = sqlite3_column_text(st, 0);
                out += t ? reinterpret_cast<const char*>(t) : "";
            }
        } else {
            out = std::string("(") + sqlite3_errmsg(db) + ")";
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    // Every page file of the document tree (no sibling), by the end of its
    // name: the page-size digit and the order digits ("1002.jpg"), sorted.
    // A rewrite adds one file with the page's own digits; the older file
    // stays until the next launch.
    std::string pageFiles() {
        std::vector<std::string> ends;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(home.documents(), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const auto name = it->path().filename().string();
            if (!it->is_regular_file() || name.empty() || name[0] == '.' || name.size() < 18) continue;
            if (name.compare(name.size() - 4, 4, ".jpg") != 0) continue;
            ends.push_back(name.substr(name.size() - 8));
        }
        std::sort(ends.begin(), ends.end());
        std::string out;
        for (const auto& e : ends) out += (out.empty() ? "" : ",") + e;
        return out;
    }

private:
    std::unique_ptr<render::ScriptDriver> driver_;
};
