/*
 * Cuts the text of a recipient field into single recipients and judges by syntax alone whether one
 * is a mail address. Splitting does not judge: a piece that is no address is still returned, and
 * the caller tests each one. The test strips a display name if there is one, then checks the part
 * before the last "@" and each label of the domain. Lengths count bytes, and bytes from 0x80 up
 * pass as letters of other scripts.
 */
#include "platform/mail/Addresses.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace mail {
namespace {

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool localPart(const std::string& s) {
    if (s.empty() || s.size() > 64 || s.front() == '.' || s.back() == '.' || s.find("..") != std::string::npos)
        return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) {
        // strchr also finds the closing null of its list, so c is tested first to keep a null byte
        // out.
        return std::isalnum(c) || c >= 0x80 || (c && std::strchr("!#$%&'*+/=?^_`{|}~.-", c));
    });
}

bool domainLabel(const std::string& s) {
    if (s.empty() || s.size() > 63 || s.front() == '-' || s.back() == '-') return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c >= 0x80 || c == '-'; });
}

bool bareAddress(const std::string& s) {
    const auto at = s.rfind('@');
    if (at == std::string::npos || s.size() > 254 || !localPart(s.substr(0, at))) return false;
    const std::string domain = s.substr(at + 1);
    std::vector<std::string> labels;
    for (size_t from = 0;;) {
        const auto dot = domain.find('.', from);
        // Empty labels are kept, so that "example..com" and "example.com." fail in domainLabel.
        labels.push_back(domain.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    if (labels.size() < 2 || !std::all_of(labels.begin(), labels.end(), domainLabel)) return false;
    const std::string& last = labels.back();
    return !std::all_of(last.begin(), last.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

std::vector<std::string> splitRecipients(const std::string& text) {
    std::vector<std::string> out;
    std::string piece;
    bool quoted = false;
    int angle = 0;
    auto flush = [&] {
        if (auto t = trimmed(piece); !t.empty()) out.push_back(t);
        piece.clear();
    };
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == '<') ++angle;
        else if (!quoted && c == '>' && angle > 0) --angle;
        if (!quoted && angle == 0 && (c == ',' || c == ';')) flush();
        else piece += c;
    }
    flush();
    return out;
}

bool isMailAddress(const std::string& recipient) {
    const std::string r = trimmed(recipient);
    // Of a display name only line breaks and angle brackets are checked, so a break has to be
    // caught here, before the name is cut off.
    if (r.find_first_of("\r\n") != std::string::npos) return false;
    if (r.empty() || r.back() != '>') return bareAddress(r);
    // "Name <address>": the name holds no angle brackets of its own.
    const auto open = r.rfind('<');
    if (open == std::string::npos) return false;
    const std::string name = r.substr(0, open);
    if (name.find_first_of("<>") != std::string::npos) return false;
    return bareAddress(r.substr(open + 1, r.size() - open - 2));
}

}  // namespace mail
