// lumadoc: until the window exists, prints its version and where its home is.
#include <cstdio>
#include <string>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Bundle.h"

int main(int argc, char** argv) {
    std::string home;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--home" && i + 1 < argc) home = argv[++i];
        else if (a.rfind("--home=", 0) == 0) home = a.substr(7);
    }
    auto dir = foundation::AppPaths::resolveHome(home);
    foundation::AppPaths::setHome(dir);
    auto& bundle = foundation::Bundle::main();
    std::printf("%s %s\n", bundle.objectForInfoDictionaryKey("CFBundleDisplayName").asString().c_str(),
                bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").asString().c_str());
    std::printf("home: %s\n", dir.c_str());
    return 0;
}
