#pragma once
// The share sheet's button rules and its summary line, apart from the views so
// that every case can be checked on its own.
#include <cstdint>
#include <string>

struct ShareRuleInput {
    int pages = 0, docs = 0, folders = 0;  // ticked items by kind
    bool zipOn = false;                    // the main panel's zip switch
    bool isEmail = false, isPage = false;
    std::uint64_t format = 0;              // 0 PDF, 1 JPEG
    int systemMajorVersion = 16;
};

struct ShareButtonStates {
    bool email = true, print = true, fax = true, more = true, save = true, send = true;
    // The zip switch of the current mode: forced on and locked when a folder is ticked.
    bool zipForcedOn = false;
    bool zipEnabled = true;
};

ShareButtonStates shareButtonRules(const ShareRuleInput& in);

// "2 Pages & 1 Doc & 1 Folder" (" 和 " in Chinese); "" when nothing is ticked.
std::string shareSummary(int pages, int docs, int folders);

// The options line, every part as its choice is named in the app's language:
// "PDF/Business Card/Original", "PDF/法律文书/原始大小" or "JPEG/Small".
std::string shareOptionsLine(std::uint64_t format, std::uint64_t pageStyle, std::uint64_t sizeStyle);

// A size style's name in the app's language (0 Original, 1 Medium, 2 Small;
// Original outside those): its row in the options and the options line.
std::string shareSizeStyleTitle(std::uint64_t sizeStyle);
