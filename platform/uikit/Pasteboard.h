#pragma once
// The general pasteboard: one text, kept in memory (what a headless run and
// the tests read back).
#include <string>

namespace uikit {

class Pasteboard {
public:
    static Pasteboard& general();
    void setString(std::string text);
    const std::string& string() const { return text_; }

private:
    std::string text_;
};

}  // namespace uikit
