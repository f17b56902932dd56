// lumadoc: prints its version, home and log file, then starts the app in a
// window the size of the chosen device, or runs a script of UI steps headless.
// The app's log lines go to the home's log file (and with --verbose to stderr
// too); the terminal carries only what the user must read.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/FolderArgument.h"
#include "platform/foundation/HomeLock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Memory.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MailComposer.h"
#include "platform/render/ScriptDriver.h"
#include "platform/render/WindowHost.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Window.h"
#include "platform/vision/TextRecognizer.h"
#include "shell/AppDelegate.h"
#include "shell/AppMain.h"
#include "store/DataManager.h"
#include "app/InstallScreens.h"
#include "platform/camera/Camera.h"
#include "platform/photos/PhotoLibrary.h"

// Fontconfig and Pango keep caches for the life of the process (sanitizer builds).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libpangocairo-1.0.so\n"
           "leak:libcairo.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:librsvg-2.so\nleak:libSDL2\n"
           "leak:libX11\nleak:libdbus\n";
}
// Those suppressions are the program's own, known ones: not worth a table on stderr at every exit.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

const char* kUsage =
    "usage: lumadoc [--home DIR] [--device iphone|iphone-se|ipad] [--scale N] [--icloud DIR]\n"
    "               [--tracking authorized|denied|restricted|not-determined] [--mail none]\n"
    "               [--camera sample|sample:moving|none|/dev/videoN|FILE|DIR]\n"
    "               [--camera-access authorized|denied|restricted|not-determined]\n"
    "               [--photos DIR] [--photos-access authorized|denied|restricted|not-determined]\n"
    "               [--headless --script FILE] [--verbose]\n";

// The options that take a value, as "--name VALUE" or "--name=VALUE".
const char* const kValueOptions[] = {"--home",   "--device",        "--script", "--icloud",        "--tracking",
                                     "--camera", "--camera-access", "--photos", "--photos-access", "--mail",
                                     "--scale"};

// A script is a short text file of steps; anything larger is no script.
constexpr std::uintmax_t kMaxScriptBytes = 4u << 20;

void printHeadlessHint() {
    std::fprintf(stderr,
                 "lumadoc: no display (DISPLAY and WAYLAND_DISPLAY are not set), so no window can open.\n"
                 "Run it headless with a script of UI steps instead:\n"
                 "  lumadoc --headless --script FILE [--device iphone|iphone-se|ipad] [--scale N]\n"
                 "A script has one step a line: tap X Y | tap \"TEXT\" | drag X1 Y1 X2 Y2 | type TEXT |\n"
                 "  key return | wait SECONDS | screenshot FILE.png\n");
}

// The program's own script step, camera unplug|plug|reset: the camera goes
// away or comes back, or the media services restart under the session.
std::optional<std::string> cameraStepProblem(const std::vector<std::string>& args) {
    if (!args.empty() && (args[0] == "unplug" || args[0] == "plug" || args[0] == "reset")) return std::nullopt;
    return std::string("unplug, plug or reset");
}

}  // namespace

int main(int argc, char** argv) {
    // Log lines wait for the home's log file, which is opened once the home is held.
    foundation::holdLogUntilFile();
    foundation::memory::keepLargeBuffersBetweenUses();
    uikit::prepareFonts();
    // Text recognition runs one engine per worker thread; the engine's own
    // OpenMP threads would only oversubscribe the cores (and spin while they
    // wait). OpenMP reads its limit when it loads, which is when the text
    // module opens at the first recognition, long after this.
    setenv("OMP_THREAD_LIMIT", "1", 0);
    std::string device = "iphone", script, tracking, photosAccess, mailAccount;
    // Given or not: an empty value given names no folder, where none given
    // means the default.
    std::optional<std::string> home, icloud, photosDir;
    camera::CameraOptions cameraOptions;
    double scale = 0;
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (std::find(std::begin(kValueOptions), std::end(kValueOptions), a) != std::end(kValueOptions) &&
            i + 1 >= argc) {
            std::fprintf(stderr, "lumadoc: %s needs a value\n%s", a.c_str(), kUsage);
            return 2;
        }
        auto value = [&](const std::string& name, auto& out) {
            if (a == name) {
                out = argv[++i];
                return true;
            }
            if (a.rfind(name + "=", 0) == 0) {
                out = a.substr(name.size() + 1);
                return true;
            }
            return false;
        };
        std::string v;
        if (value("--home", home)) continue;
        if (value("--device", device)) continue;
        if (value("--script", script)) continue;
        if (value("--icloud", icloud)) continue;
        if (value("--tracking", tracking)) continue;
        if (value("--camera", cameraOptions.source)) continue;
        if (value("--camera-access", v)) {
            cameraOptions.access = camera::authorizationStatusNamed(v);
            if (!cameraOptions.access) {
                std::fprintf(stderr, "lumadoc: --camera-access takes authorized, denied, restricted or not-determined\n%s", kUsage);
                return 2;
            }
            continue;
        }
        if (value("--photos", photosDir)) continue;
        if (value("--photos-access", photosAccess)) continue;
        if (value("--mail", mailAccount)) {
            // --mail none: no mail account is set up on this device.
            if (mailAccount != "none" && mailAccount != "default") {
                std::fprintf(stderr, "lumadoc: --mail takes none or default\n%s", kUsage);
                return 2;
            }
            mail::MailAccount::setCanSendMail(mailAccount != "none");
            continue;
        }
        if (value("--scale", v)) {
            char* end = nullptr;
            scale = std::strtod(v.c_str(), &end);
            if (!end || *end || !(scale > 0 && scale <= 4)) {
                std::fprintf(stderr, "lumadoc: --scale takes a number above 0 and up to 4\n%s", kUsage);
                return 2;
            }
            continue;
        }
        if (a == "--headless") {
            headless = true;
            continue;
        }
        if (a == "--verbose") {
            foundation::setLogEcho(true);
            continue;
        }
        if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        std::fprintf(stderr, "lumadoc: unknown argument %s\n%s", a.c_str(), kUsage);
        return 2;
    }

    std::optional<photos::AuthorizationStatus> photoAccess;
    if (!photosAccess.empty() && !(photoAccess = photos::authorizationStatusFromString(photosAccess))) {
        std::fprintf(stderr, "lumadoc: --photos-access takes authorized, denied, restricted or not-determined\n%s",
                     kUsage);
        return 2;
    }
    auto profile = uikit::DeviceProfile::named(device);
    if (!profile) {
        std::fprintf(stderr, "lumadoc: unknown device %s (iphone, iphone-se or ipad)\n%s", device.c_str(), kUsage);
        return 2;
    }
    if (headless && script.empty()) {
        std::fprintf(stderr, "lumadoc: --headless needs --script FILE\n%s", kUsage);
        return 2;
    }
    // Every option is checked before anything is written: a mistyped one makes no home.
    std::string scriptText;
    if (headless) {
        std::string why;
        auto text = foundation::files::readText(script, kMaxScriptBytes, foundation::files::Links::follow, &why);
        if (!text) {
            std::fprintf(stderr, "lumadoc: cannot read the script %s: %s\n", script.c_str(), why.c_str());
            return 2;
        }
        scriptText = std::move(*text);
        // The whole script is checked before the home is made: a step the
        // driver does not know, or one whose words are not what it takes,
        // is refused here rather than after a run that wrote the home.
        if (auto bad = render::ScriptDriver::check(scriptText, {{"camera", cameraStepProblem}})) {
            std::fprintf(stderr, "lumadoc: %s:%d: %s\n", script.c_str(), bad->line, bad->error.c_str());
            return 2;
        }
    }
    // Without a display no window can open: the hint, before any home is made.
    if (!headless && !render::WindowHost::displayConfigured()) {
        printHeadlessHint();
        return 2;
    }
    const auto dir = home ? std::filesystem::path(*home) : foundation::AppPaths::resolveHome("");
    std::vector<std::string> appArgs{"--home", dir.string(), "--device", device};
    if (icloud) appArgs.insert(appArgs.end(), {"--icloud", *icloud});
    if (!tracking.empty()) appArgs.insert(appArgs.end(), {"--tracking", tracking});
    AppOptions appOptions;
    std::string optionError;
    if (!parseAppOptions(appArgs, appOptions, optionError)) {
        std::fprintf(stderr, "lumadoc: %s\n%s", optionError.c_str(), kUsage);
        return 2;
    }
    // The folders it is given, every other input checked: each one a
    // folder, or made now. A home that holds a library may be read-only (a
    // library on a read-only disk opens read-only); any other must be
    // writable.
    // A run that ends here takes back the folders it made.
    std::vector<std::filesystem::path> made;
    auto unusable = [&made](const std::string& what, const std::filesystem::path& path, foundation::FolderUse use) {
        std::vector<std::filesystem::path> madeHere;
        auto problem = foundation::prepareFolder(what, path, use, &madeHere);
        made.insert(made.end(), madeHere.begin(), madeHere.end());
        if (problem) std::fprintf(stderr, "lumadoc: %s\n", problem->c_str());
        return problem.has_value();
    };
    using foundation::FolderUse;
    if ((icloud && unusable("--icloud", *icloud, FolderUse::Write)) ||
        (photosDir && unusable("--photos", *photosDir, FolderUse::Read)) ||
        unusable(home ? "--home" : "the home", dir, DataManager::holdsLibrary(dir) ? FolderUse::Read : FolderUse::Write)) {
        foundation::removeMadeFolders(made);
        return 2;
    }
    // One running copy per home: a second one says so and ends before it
    // writes anything in the home.
    if (auto refused = foundation::HomeLock::refusal(dir, "lumadoc")) {
        foundation::removeMadeFolders(made);
        if (!headless && render::WindowHost::displayConfigured()) render::WindowHost::showMessage("Lumadoc", *refused);
        return kExitHomeInUse;
    }
    foundation::AppPaths::setHome(dir);
    foundation::logToFile(foundation::AppPaths::logFile());
    // The text engine's own messages go to the log, not the terminal.
    vision::TesseractEngine::sendMessagesTo(foundation::AppPaths::tmp() / "text-engine.log");
    auto& bundle = foundation::Bundle::main();
    std::printf("%s %s\n", bundle.objectForInfoDictionaryKey("CFBundleDisplayName").asString().c_str(),
                bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").asString().c_str());
    std::printf("home: %s\n", dir.c_str());
    std::printf("log: %s\n", foundation::AppPaths::logFile().c_str());
    std::fflush(stdout);

    // The photo library: <home>/Photos unless --photos names a folder.
    if (photosDir) photos::PhotoLibrary::setRoot(*photosDir);
    if (photoAccess) photos::PhotoLibrary::setAuthorizationStatus(*photoAccess);

    uikit::DeviceProfile::setCurrent(*profile);
    cameraOptions.sceneAspect = profile->screenSize.width / profile->screenSize.height;
    camera::setOptions(cameraOptions);

    auto& loop = foundation::RunLoop::main();
    loop.bindToCurrentThread();
    if (headless) foundation::Clock::useVirtual(foundation::Clock::now());

    installScreens();
    int status = 0;
    auto app = AppStart(appOptions, &status);
    if (!app) return status;  // the launch stopped the app
    // The app runs (a script, or the window) and closes; its objects are let
    // go when this returns, and the process ends without waiting for the
    // work the close stopped.
    const int rc = [&] {
        auto window = app->window;
        if (headless) {
            render::ScriptDriver driver(window, scale > 0 ? scale : 1);
            driver.addStep("camera", [](const std::vector<std::string>& args) -> std::optional<std::string> {
                if (auto problem = cameraStepProblem(args)) return problem;
                if (args[0] == "reset") camera::CaptureSession::resetMediaServicesForTests();
                else camera::CaptureDevice::setConnectedForTests(args[0] == "plug");
                return std::nullopt;
            });
            auto result = driver.runText(scriptText);
            for (auto& shot : result.screenshots) std::printf("screenshot: %s\n", shot.c_str());
            AppStop(app);
            if (!result.ok) {
                foundation::Tell(script + ":" + std::to_string(result.line) + ": " + result.error);
                return 1;
            }
            std::printf("script done: %d steps\n", result.steps);
            return 0;
        }
        render::WindowHost::Options options;
        options.scale = scale > 0 ? scale : (profile->idiom == uikit::Idiom::Pad ? 0.6 : 1.0);
        options.title = "Lumadoc — " + profile->model;
        std::string error;
        const int shown = render::WindowHost::run(window, options, &error);
        AppStop(app);
        if (shown != 0) {
            foundation::Tell("could not open a window: " + error);
            printHeadlessHint();
        }
        return shown;
    }();
    app.reset();
    AppExit(rc);
}
