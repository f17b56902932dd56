/*
 * Creates uniquely named temporary folders and deletes them with their contents on destruction;
 * one kind also becomes the app's home.
 */
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <string>

#include "platform/foundation/AppPaths.h"

namespace testsupport {
namespace {
std::filesystem::path makeTemp(const char* prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp rewrites the X's in place, so the buffer must be writable.
    char* made = ::mkdtemp(tmpl.data());
    return made ? std::filesystem::path(made) : std::filesystem::path();
}
}  // namespace

TempHome::TempHome() : path_(makeTemp("lumadoc-home-")) { foundation::AppPaths::setHome(path_); }

TempHome::~TempHome() {
    // Passing an error_code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TempDir::TempDir() : path_(makeTemp("lumadoc-dir-")) {}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace testsupport
