/*
 * Tells the user where camera or photo access is granted on this system. A localized text gets the
 * path of the remembered camera answer or of the photo folder, and an alert shows it. On a desktop
 * session, a settings program is then started as well if the desktop's name and the kind of access
 * give a command for it.
 */
#include "capture/VQAccessHelp.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "platform/camera/AccessFile.h"
#include "platform/foundation/Confinement.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/NavigationController.h"
#include "store/Localization.h"

namespace VQAccessHelp {

namespace {

// Only the first "%@" is replaced; a text without one comes back unchanged.
std::string filled(const std::string& key, const std::string& value) {
    std::string text = localizedText(key);
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// Whole items are compared, case included: "ubuntu:GNOME" names GNOME, "GNOME-Classic" alone does
// not, and an empty list names nothing.
bool namesDesktop(const std::string& list, const std::string& name) {
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ':');)
        if (item == name) return true;
    return false;
}

// The path as the user can find it from anywhere (a home given relative to
// where the app was started reads in full).
std::string shown(const std::filesystem::path& path) {
    // With an error code, absolute() does not throw; on failure the path is shown as given.
    // lexically_normal() works on the text alone, so the file need not exist yet.
    std::error_code ec;
    auto full = std::filesystem::absolute(path, ec);
    return (ec ? path : full.lexically_normal()).string();
}

}  // namespace

std::string message(Kind kind) {
    if (kind == Kind::Camera) return filled("alert_CameraAccessWhere", shown(camera::rememberedAccessFile()));
    return filled("alert_PhotosAccessWhere", shown(photos::PhotoLibrary::root()));
}

std::vector<std::string> desktopSettingsCommand(Kind kind, const std::string& currentDesktop) {
    if (kind == Kind::Camera && namesDesktop(currentDesktop, "GNOME")) return {"gnome-control-center", "camera"};
    return {};
}

void show(uikit::ViewController& presenter, Kind kind) {
    auto alert = std::make_shared<uikit::AlertController>(localizedText("alert_AccessWhere_Title"), message(kind),
                                                          uikit::AlertController::Style::Alert);
    alert->addAction(localizedText("Button_Gotit"), uikit::AlertAction::Style::Default);
    if (auto* nav = presenter.navigationController()) nav->present(alert, true);
    else presenter.present(alert, true);

    if (!foundation::desktopSessionPresent()) return;
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    // The variable may be unset, and a std::string must not be built from null; the empty string
    // leads to an empty command, so only the alert appears.
    const auto command = desktopSettingsCommand(kind, desktop ? desktop : "");
    if (command.empty()) return;
    const int pid = foundation::startProgram(command);
    if (pid <= 0) {
        foundation::Log(command.front() + " could not be started");
        return;
    }
    // Reaped in the background: the settings program runs on by itself.
    foundation::dispatch_async(foundation::globalQueue(), [pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    });
}

}  // namespace VQAccessHelp
