#pragma once
// A list of paths kept in a file of Documents, one path a line relative to
// Documents (whole when outside it), "-" before a path struck off (the last
// line of a path counts); each line reaches the disk before the call
// returns, and a line cut short by a crash names nothing. Lines only ever go
// on the end, so a list read whole can be forgotten up to what was read.
#include <cstdint>
#include <string>
#include <vector>

class PathList {
public:
    // `fileName`: the list's file in Documents.
    explicit PathList(std::string fileName) : fileName_(std::move(fileName)) {}

    // Any thread. False when the list could not be written.
    bool record(const std::vector<std::string>& paths) const;
    void strikeOff(const std::vector<std::string>& paths) const;
    // The listed paths, whole and in the order first listed; `length` gets
    // how much of the list was read.
    std::vector<std::string> recorded(std::uintmax_t* length = nullptr) const;
    // Empties the list.
    void forget() const;
    // Forgets the first `length` bytes, as `recorded` read them: paths listed
    // since then stay listed.
    void forget(std::uintmax_t length) const;

private:
    bool append(const std::vector<std::string>& paths, const char* mark) const;
    std::string fileName_;
};
