/*
 * Marks unsaved rows with an owner and later decides whether that owner is gone, taking a held
 * file lock as the sign of life. The run kept in current() starts in thisOwner(), which both
 * claim() overloads go through, and lasts until endRun(). isLeftover() works from the Owner it is
 * given and does not read current().
 */
#include "store/UnsavedWork.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <optional>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UUID.h"
#include "store/VQUserClass.h"
#include "store/VqDoc.h"
#include "store/VqFile.h"

namespace files = foundation::files;

namespace unsavedwork {
namespace {

struct Run {
    std::string id;
    int fd = -1;  // holds the run's lock while the process lives
};
std::optional<Run>& current() {
    static std::optional<Run> run;
    return run;
}

std::filesystem::path runsDirectory() { return foundation::AppPaths::home() / "runs"; }

// Whether the run's lock is free (its process is gone); a free run's file is
// removed. A run whose file is missing is over.
bool runIsOver(const std::string& id) {
    // The id becomes part of a path, so anything but a plain component is turned away before a
    // file is opened or removed.
    if (!files::isSafeComponent(id)) return true;
    const auto path = runsDirectory() / id;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Only a missing file shows that the run is over. Any other failure, such as a denied
    // permission, counts the run as alive and its rows are kept.
    if (fd < 0) return errno == ENOENT;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free) files::removeFile(path);
    ::close(fd);
    return free;
}

// The sweep comes before this run's own file is created, so it meets only the files of other runs.
Run beginRun() {
    Run run{foundation::makeUUIDString()};
    files::createDirectories(runsDirectory());
    // The files of runs that are over go.
    if (auto names = files::listDirectory(runsDirectory()))
        for (const auto& name : *names) runIsOver(name);
    const auto path = runsDirectory() / run.id;
    run.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (run.fd < 0 || ::flock(run.fd, LOCK_EX | LOCK_NB) != 0)
        foundation::Log("this run's lock could not be taken in " + runsDirectory().string());
    return run;
}

}  // namespace

Owner thisOwner() {
    if (!current()) current() = beginRun();
    return {VQUserClass::deviceIdentifier(), current()->id};
}

void claim(VqDoc& doc) {
    auto me = thisOwner();
    doc.setUserID(me.device);
    doc.setDocOther5(me.run);
}

void claim(VqFile& page) {
    auto me = thisOwner();
    page.setUserID(me.device);
    page.setFileOther5(me.run);
}

bool isLeftover(const Owner& me, std::string_view device, std::string_view run) {
    if (!device.empty() && device != me.device) return false;  // another device's
    if (run.empty()) return true;                              // no run recorded: an earlier version's
    // This run is recognised by its id alone, without going to the lock.
    if (run == me.run) return false;
    return runIsOver(std::string(run));
}

bool isLeftover(const Owner& me, const VqDoc& doc) { return isLeftover(me, doc.userID(), doc.docOther5()); }

bool isLeftover(const Owner& me, const VqFile& page) { return isLeftover(me, page.userID(), page.fileOther5()); }

void endRun() {
    auto& run = current();
    if (!run) return;
    if (run->fd >= 0) {
        // The file goes while the lock is still held; closing the descriptor then drops the lock.
        files::removeFile(runsDirectory() / run->id);
        ::close(run->fd);
    }
    run.reset();
}

}  // namespace unsavedwork
