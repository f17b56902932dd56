// fake-cloud --port P --root DIR: serves the stand-in Dropbox and Google
// Drive services on 127.0.0.1:P, keeping stored files under DIR.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/FolderArgument.h"
#include "tests/support/FakeCloudServer.h"

namespace {

const char* kUsage =
    "usage: fake-cloud --port P --root DIR\n"
    "Serves a stand-in Dropbox and Google Drive on 127.0.0.1:P, stored files under DIR.\n";

// Exit code 2 marks a wrong command line or an unusable root, while 1 means that the server could
// not listen or that serving failed.
int usage(const std::string& problem) {
    std::fprintf(stderr, "fake-cloud: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

}  // namespace

// Nothing is created until all arguments have been checked, and the address is printed only after
// the port is bound, so a script can wait for that line before it connects.
int main(int argc, char** argv) {
    int port = 8765;
    std::string root;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        if (a != "--port" && a != "--root") return usage("unknown argument " + a);
        if (i + 1 >= argc) return usage(a + " needs a value");
        std::string v = argv[++i];
        if (a == "--root") {
            root = v;
            continue;
        }
        char* end = nullptr;
        const long p = std::strtol(v.c_str(), &end, 10);
        // A character left at end refuses "80x". An empty value needs its own test because strtol
        // then stops at the terminator. A number too large for long comes back as the largest long
        // and fails the upper limit.
        if (v.empty() || *end || p <= 0 || p > 65535) return usage("--port takes a port number from 1 to 65535");
        port = static_cast<int>(p);
    }
    if (root.empty()) return usage("--root is required");
    std::vector<std::filesystem::path> made;
    if (auto problem = foundation::prepareFolder("--root", root, foundation::FolderUse::Write, &made)) {
        std::fprintf(stderr, "fake-cloud: %s\n", problem->c_str());
        return 2;
    }
    testsupport::FakeCloudServer server(root);
    server.echo = true;
    if (!server.bind(port)) {
        // A start that fails leaves nothing: the root goes if it was made here.
        foundation::removeMadeFolders(made);
        std::fprintf(stderr, "fake-cloud: cannot listen on 127.0.0.1:%d (in use by another program?)\n", port);
        return 1;
    }
    std::printf("fake cloud on http://127.0.0.1:%d, files under %s\n", port, root.c_str());
    // Output to a pipe is buffered, so without the flush a waiting program might not see the line
    // while serve is running.
    std::fflush(stdout);
    return server.serve() ? 0 : 1;
}
