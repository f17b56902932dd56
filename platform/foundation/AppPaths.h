#pragma once
// Where the app keeps things: its home, and inside it Documents/, tmp/,
// Photos/, Outbox/, Shared/, the log file and, when a container is
// configured, iCloud/.
#include <filesystem>
#include <string>

namespace foundation {

class AppPaths {
public:
    // --home DIR, else $LUMADOC_HOME, else $XDG_DATA_HOME/lumadoc (~/.local/share/lumadoc).
    static std::filesystem::path resolveHome(const std::string& homeArgument);
    static void setHome(const std::filesystem::path& home);  // creates the folders
    static std::filesystem::path home();
    static std::filesystem::path documents();
    static std::filesystem::path tmp();
    static std::filesystem::path photos();
    static std::filesystem::path outbox();
    static std::filesystem::path shared();
    // "<home>/lumadoc.log": the log lines of the programs that open the home.
    static std::filesystem::path logFile();
};

}  // namespace foundation
