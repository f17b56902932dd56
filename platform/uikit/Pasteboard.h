#pragma once
// The general pasteboard: one text, kept in memory (what a headless run and
// the tests read back) and, while a window runs, also handed to the
// desktop's clipboard through the sink the window installs.
#include <functional>
#include <string>

namespace uikit {

class Pasteboard {
public:
    static Pasteboard& general();
    void setString(std::string text);
    const std::string& string() const { return text_; }
    // The desktop clipboard (SDL's in a window); none headless.
    using Sink = std::function<void(const std::string&)>;
    void setSystemSink(Sink sink) { sink_ = std::move(sink); }

private:
    std::string text_;
    Sink sink_;
};

}  // namespace uikit
