// Unique names: "Scan", "Scan(1)", "Scan(2)"... Two rules: the record rule
// fills the lowest free number among sibling records; the directory rule adds
// one more than the highest number found among the directory's entries.
// Both check that what they return is really free.
#include <algorithm>
#include <set>

#include "platform/foundation/Files.h"
#include "store/VQUserClass.h"

namespace files = foundation::files;

namespace {

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

bool allDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Decimal digits to a number; nothing when it does not fit.
std::optional<std::int64_t> parseNumber(const std::string& digits) {
    // Eighteen digits always fit in a signed 64-bit integer, whose maximum has nineteen, so
    // std::stoll cannot throw here.
    if (!allDigits(digits) || digits.size() > 18) return std::nullopt;
    return std::stoll(digits);
}

std::string numbered(const std::string& base, std::int64_t n) { return base + "(" + std::to_string(n) + ")"; }

}  // namespace

// Strips blanks and parentheses wherever they stand, so "(2)" becomes "2", but "(1)(2)" becomes
// "12".
std::string VQUserClass::returnFinal(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '(' && c != ')') out += c;
    return out;
}

// Cuts at the first "(" and only when the name ends in ")": "Scan(1)(2)" gives "Scan", while
// "Scan(1) old" stays whole. What is inside need not be a number, "Report (a)" gives "Report "
// with its blank, and "(1)" gives an empty base.
std::string VQUserClass::nameBase(const std::string& name) {
    if (contains(name, "(") && contains(name, ")") && !name.empty() && name.back() == ')') return name.substr(0, name.find('('));
    return name;
}

// Zero stands for the bare name, so a result of 0 means no number is needed. "Scan", "Scan(1)" and
// "Scan(3)" take 0, 1 and 3, which gives 2.
std::int64_t VQUserClass::findInterspaceWithPathArray(const std::vector<std::string>& names, const std::string& name) {
    std::string base = nameBase(name);
    // With one trailing blank dropped, "Report (1)" and "Report(1)" count against the same base.
    if (!base.empty() && base.back() == ' ') base.pop_back();
    std::set<std::int64_t> taken;
    for (const auto& n : names) {
        if (!contains(n, base)) continue;
        std::string rest = n;
        // An empty base is found at position 0 forever, so erasing it would never end.
        if (!base.empty())
            for (size_t at; (at = rest.find(base)) != std::string::npos;) rest.erase(at, base.size());
        // What remains must be digits only: "My Scan(1)" leaves "My1" and takes no number.
        rest = returnFinal(rest);
        if (rest.empty()) taken.insert(0);
        else if (auto v = parseNumber(rest)) taken.insert(*v);
    }
    std::int64_t gap = 0;
    while (taken.count(gap)) ++gap;
    return gap;
}

// A numbered proposal is reduced to its base first, so "Scan(1)" beside a lone "Scan(1)" comes
// back as "Scan".
std::string VQUserClass::uniqueSiblingName(const std::vector<std::string>& liveSiblingNames, const std::string& proposed,
                                           const std::string& directoryToCheck) {
    auto takenOnDisk = [&](const std::string& candidate) {
        if (directoryToCheck.empty()) return false;
        return files::exists(std::filesystem::path(directoryToCheck) / folderDirectoryName(candidate));
    };
    auto taken = [&](const std::string& candidate) {
        return std::find(liveSiblingNames.begin(), liveSiblingNames.end(), candidate) != liveSiblingNames.end() ||
               takenOnDisk(candidate);
    };
    auto matching = [&](const std::string& name) {
        std::vector<std::string> out;
        for (const auto& n : liveSiblingNames)
            if (n == name || contains(n, name + "(")) out.push_back(n);
        return out;
    };
    if (matching(proposed).empty() && !takenOnDisk(proposed)) return proposed;

    std::string base = nameBase(proposed);
    std::int64_t n = findInterspaceWithPathArray(matching(base), base);
    // The gap comes from sibling names alone. If "Scan" exists only on disk, n is 0 and the loop
    // below moves on to "Scan(1)".
    std::string candidate = n > 0 ? numbered(base, n) : base;
    while (taken(candidate)) candidate = numbered(base, ++n);
    return candidate;
}

VQUserClass::SiblingNames::SiblingNames(const std::vector<std::string>& liveSiblingNames) {
    all_.reserve(liveSiblingNames.size());
    for (const auto& n : liveSiblingNames) add(n);
}

void VQUserClass::SiblingNames::add(const std::string& name) {
    // A repeated name is not listed a second time in numbered_.
    if (all_.insert(name).second && contains(name, "(")) numbered_.push_back(name);
}

// The order may differ from the sibling list, which is harmless because the numbers are gathered
// in a set.
std::vector<std::string> VQUserClass::SiblingNames::matching(const std::string& name) const {
    std::vector<std::string> out;
    if (all_.contains(name)) out.push_back(name);
    for (const auto& n : numbered_)
        if (n != name && contains(n, name + "(")) out.push_back(n);
    return out;
}

// Reserves nothing: the caller must add() the result before asking again, or the same name can
// come back.
std::string VQUserClass::SiblingNames::freeName(const std::string& proposed) const {
    if (matching(proposed).empty()) return proposed;
    std::string base = nameBase(proposed);
    std::int64_t n = findInterspaceWithPathArray(matching(base), base);
    std::string candidate = n > 0 ? numbered(base, n) : base;
    while (all_.contains(candidate)) candidate = numbered(base, ++n);
    return candidate;
}

// The number goes after the whole last component, with no reduction to a base: a taken "Scan(1)"
// becomes "Scan(1)(2)". Nothing is created, so the name is free only as of the check.
std::string VQUserClass::ReturnNewName(const std::string& path) {
    auto slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto entries = contentsOfDirectoryAtPath(dir);
    // The listing leaves some entries out, so the disk is asked as well.
    auto onDisk = [&](const std::string& candidate) { return files::exists(std::filesystem::path(dir) / candidate); };
    if (std::find(entries.begin(), entries.end(), name) == entries.end() && !onDisk(name)) return name;

    std::int64_t highest = 0;
    for (const auto& e : entries) {
        if (!contains(e, name)) continue;
        auto open = e.find('('), close = open == std::string::npos ? open : e.find(')', open);
        if (open == std::string::npos || close == std::string::npos) continue;
        // Only the first parenthesis pair counts, and text such as "(old)" is skipped. "Scan(1)"
        // and "Scan(3)" lead to 4, leaving the gap at 2 unfilled.
        if (auto v = parseNumber(e.substr(open + 1, close - open - 1))) highest = std::max(highest, *v);
    }
    std::int64_t n = highest + 1;
    std::string candidate = numbered(name, n);
    while (onDisk(candidate)) candidate = numbered(name, ++n);
    return candidate;
}

std::string VQUserClass::ReturnNewPath(const std::string& path) {
    auto slash = path.rfind('/');
    // Keeps the slash, so the directory part is returned unchanged; a path without one yields just
    // the name.
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return dir + ReturnNewName(path);
}
