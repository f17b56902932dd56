#pragma once
// Joining PDF files through libqpdf, which lives in the "pdfjoin" module
// (platform/foundation/Plugin.h): qpdf and its TLS chain are opened when a
// document is first exported as one PDF, not at every launch.
#include <string>
#include <vector>

namespace pdfjoin {

// The module's table. join() writes the pages of every readable input, in
// order and as they are (no stream is decoded), to `out`; an input that
// cannot be read is skipped. Each skip and a failure add a line to `log`.
struct Table {
    bool (*join)(const std::vector<std::string>& inputs, const std::string& out, std::vector<std::string>* log);
};

}  // namespace pdfjoin
