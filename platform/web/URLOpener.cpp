/*
 * Records a URL as one log entry and, when the environment or an override permits it, also passes
 * it to the xdg-open program. The record comes first and decides the result: if it fails, nothing
 * is started and the completion gets false. A program that cannot be started is only logged, and
 * the result stays true.
 */
#include "platform/web/URLOpener.h"

#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Handoff.h"
#include "platform/foundation/Confinement.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace web {
namespace {

std::atomic<int> gLaunch{-1};  // -1 decide by the environment

bool launchesDesktop() {
    int v = gLaunch.load();
    if (v >= 0) return v == 1;
    return foundation::desktopSessionPresent();
}

bool hasScheme(const std::string& url, const char* scheme) { return url.rfind(scheme, 0) == 0; }

bool startXdgOpen(const std::string& url) {
    const int pid = foundation::startProgram({"xdg-open", url});
    if (pid <= 0) return false;
    // Reaped in the background: xdg-open returns once the desktop has the URL.
    foundation::dispatch_async(foundation::globalQueue(), [pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    });
    return true;
}

}  // namespace

// After one call the environment is no longer asked, as nothing sets the value back to -1.
void URLOpener::setLaunchesDesktop(bool on) { gLaunch = on ? 1 : 0; }

void URLOpener::open(const std::string& url, std::function<void(bool)> completion) {
    bool ok = false;
    // One line per URL: no line break may come from the URL itself.
    if (!url.empty() && foundation::noteHandoff("open-url " + url)) {
        ok = true;
        const bool desktopURL = hasScheme(url, "http://") || hasScheme(url, "https://") ||
                                hasScheme(url, "file://") || hasScheme(url, "mailto:");
        if (ok && desktopURL && launchesDesktop() && !startXdgOpen(url))
            foundation::Log("xdg-open could not be started");
    }
    if (completion)
        foundation::dispatch_async(foundation::mainQueue(), [completion = std::move(completion), ok] { completion(ok); });
}

}  // namespace web
