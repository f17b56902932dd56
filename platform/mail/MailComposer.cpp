/*
 * Turns a message into .eml text and stores it as a new file, beside the process-wide mail
 * settings. writeEml makes the folder, gets the text through renderEml, which passes the current
 * sender to the eml module, and then claims a free name and writes. The settings can be read and
 * changed from several threads: the flag is atomic, the sender string sits behind a mutex.
 */
#include "platform/mail/MailComposer.h"

#include "platform/foundation/Plugin.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace mail {
namespace {

std::atomic<bool> gCanSend{true};
std::mutex gFromMutex;
std::string gFrom = "Lumadoc <lumadoc@localhost>";

}  // namespace

bool MailAccount::canSendMail() { return gCanSend.load(); }
void MailAccount::setCanSendMail(bool on) { gCanSend = on; }
std::string MailAccount::fromAddress() {
    std::lock_guard lock(gFromMutex);
    return gFrom;
}
void MailAccount::setFromAddress(const std::string& from) {
    std::lock_guard lock(gFromMutex);
    gFrom = from;
}

std::string renderEml(const Message& m) {
    std::string why;
    const auto* module = foundation::plugin<EmlTable>("eml", &why);
    // Without the module the text is empty, which writeEml takes as failure before it creates a
    // file.
    return module ? module->renderEml(m, MailAccount::fromAddress()) : std::string();
}

std::optional<std::filesystem::path> writeEml(const Message& message, const std::filesystem::path& folder,
                                              std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        if (error) *error = ec.message();
        return std::nullopt;
    }
    const std::string text = renderEml(message);
    if (text.empty()) {
        if (error) *error = "the message could not be put together";
        return std::nullopt;
    }
    char stamp[32];
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    for (int n = 1; n < 10000; ++n) {
        auto path = folder / (std::string(stamp) + "-" + std::to_string(n) + ".eml");
        // O_EXCL makes the check and the creation one step, so two writers cannot get the same
        // file. If <stamp>-1.eml exists, EEXIST leads on to <stamp>-2.eml; another error ends the
        // search.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            if (error) *error = std::strerror(errno);
            return std::nullopt;
        }
        size_t done = 0;
        bool ok = true;
        while (done < text.size()) {
            // A write may take only part: after 4096 of 10000 bytes the next call offers the
            // remaining 5904.
            ssize_t w = ::write(fd, text.data() + done, text.size() - done);
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            done += size_t(w);
        }
        // close can report a write error that write itself did not.
        if (::close(fd) != 0) ok = false;
        if (!ok) {
            if (error) *error = std::strerror(errno);
            // A half-written message must not stay in the folder; passing ec keeps a failed
            // removal from throwing.
            std::filesystem::remove(path, ec);
            return std::nullopt;
        }
        return path;
    }
    if (error) *error = "no free file name";
    return std::nullopt;
}

}  // namespace mail
