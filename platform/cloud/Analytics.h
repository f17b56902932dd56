#pragma once
// Analytics and crash reporting. Events are written as lines to a log file
// of the app's home; nothing leaves the machine.
#include <filesystem>
#include <map>
#include <string>

namespace cloud {

class Analytics {
public:
    // Starts the service writing to `logFile` for the app identifier of the build.
    static void configure(const std::filesystem::path& logFile, const std::string& appID);
    static bool isConfigured();
    // One line per event: time, name and parameters.
    static void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters = {});
    static std::filesystem::path logFile();
    static void reset();  // tests
};

}  // namespace cloud
