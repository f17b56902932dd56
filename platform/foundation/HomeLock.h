#pragma once
// One running copy per home: the home folder itself, held with flock for the
// life of the process (or of the tool that opened the home). The lock is on
// the folder, not on a file in it, so removing or replacing "<home>/.lock"
// never frees the home; that file only carries the holder's process id for
// the second copy's message. The kernel drops the lock when the process
// ends, however it ends, so a crash never leaves the home locked. The lock is
// taken before anything is written in the home: only the home folder itself
// and the id file are made first.
#include <filesystem>
#include <optional>
#include <string>

namespace foundation {

class HomeLock {
public:
    enum class Outcome {
        Held,        // this process holds the home (taken now, or earlier)
        InUse,       // another process holds it
        Unlockable,  // the home folder cannot be opened or locked: run without it
    };
    struct Result {
        Outcome outcome = Outcome::Unlockable;
        long holder = 0;     // InUse: the process that holds the home, when it wrote its id
        std::string reason;  // Unlockable: why
    };

    // Takes the home's lock, or says who holds it. A process holds one home:
    // asking again for the same home answers Held, asking for another one
    // first lets the earlier one go.
    static Result acquire(const std::filesystem::path& home);
    // Lets the home go (tools that open a home for a moment; tests).
    static void release();
    // "Lumadoc is already running on the home H (process N). ..."
    static std::string inUseMessage(const std::filesystem::path& home, const Result& result);
    // For the programs that open a home: takes it, or, when another process
    // holds it, says so on stderr ("PROGRAM: ...") and gives the message.
    static std::optional<std::string> refusal(const std::filesystem::path& home, const std::string& program);
};

}  // namespace foundation
