#include "platform/foundation/Log.h"

#include <cstdio>
#include <mutex>

namespace foundation {
namespace {
std::mutex gMutex;
std::vector<std::string>* gCapture = nullptr;
}  // namespace

void Log(const std::string& line) {
    std::lock_guard lock(gMutex);
    if (gCapture) {
        gCapture->push_back(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

LogCapture::LogCapture() {
    std::lock_guard lock(gMutex);
    gCapture = new std::vector<std::string>();
}

LogCapture::~LogCapture() {
    std::lock_guard lock(gMutex);
    delete gCapture;
    gCapture = nullptr;
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(gMutex);
    return gCapture ? *gCapture : std::vector<std::string>{};
}

bool LogCapture::contains(const std::string& fragment) const {
    for (const auto& l : lines())
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace foundation
