// fake-cloud --port P --root DIR: serves the stand-in Dropbox and Google
// Drive services on 127.0.0.1:P, keeping stored files under DIR.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/FakeCloudServer.h"

int main(int argc, char** argv) {
    int port = 8765;
    std::string root;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--port") port = std::atoi(argv[i + 1]);
        else if (a == "--root") root = argv[i + 1];
    }
    if (root.empty() || port <= 0) {
        std::fprintf(stderr, "usage: fake-cloud --port P --root DIR\n");
        return 2;
    }
    testsupport::FakeCloudServer server(root);
    server.echo = true;
    std::printf("fake cloud on http://127.0.0.1:%d, files under %s\n", port, root.c_str());
    std::fflush(stdout);
    return server.listen(port) ? 0 : 1;
}
