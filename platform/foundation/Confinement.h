#pragma once
// Where the program may reach beyond itself. Under tests (the environment
// sets LUMADOC_CONFINED) it may connect only to this machine's loopback and
// start only the stand-in programs a test put in the temporary folder: an
// attempt at anything else is a fault of the test or of the code, so the
// program says what it tried and aborts, which fails the test whatever it
// checks. Outside tests every address and program is allowed.
#include <optional>
#include <string>
#include <vector>

namespace foundation {

class Confinement {
public:
    static bool active();
    // True for 127.0.0.0/8, ::1 and "localhost".
    static bool isLoopbackHost(const std::string& host);
    // Checks a connection to the host (a name or a numeric address) before
    // it is made; `what` says who asks. Aborts when confined and not loopback.
    static void checkHost(const std::string& host, const std::string& what);
    // The same for the host of an http(s) URL; other schemes pass.
    static void checkURL(const std::string& url, const std::string& what);
    // Checks a program about to be started (its resolved path and arguments).
    // Aborts when confined and the program is not a test's own stand-in.
    static void checkProgram(const std::string& program, const std::vector<std::string>& args);
    // Tests: confine or free this process whatever the environment says.
    static void setActiveForTests(bool on);
};

// Whether hand-overs go to the desktop (the browser, xdg-open): a display is
// configured and the clock is real. Scripted runs and tests only record them.
bool desktopSessionPresent();

// The first executable named `program` in the folders of PATH, or nothing.
std::optional<std::string> findOnPath(const std::string& program);

// Starts a program with these arguments (argv[0] is found on PATH when it
// has no slash), without a shell, after the confinement check. Standard
// output goes to `outputFd` and standard error to `errorFd` when they are
// not -1, else to nowhere (error) or where ours goes (output).
// The process id, or -1 with errno saying why when it could not be started.
int startProgram(const std::vector<std::string>& argv, int outputFd = -1, int errorFd = -1);

}  // namespace foundation
