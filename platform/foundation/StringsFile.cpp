/*
 * Reads a .strings table in one pass: parse() alternates skipBlanks, token and expect over a
 * shared position i_, and each helper leaves i_ just after what it took. A syntax error anywhere
 * gives up the whole table, so callers never get part of one.
 */
#include "platform/foundation/StringsFile.h"

#include "platform/foundation/Files.h"

namespace foundation {
namespace {

class Parser {
public:
    explicit Parser(const std::string& t) : s_(t) {}

    std::optional<StringsTable> parse() {
        StringsTable out;
        // A UTF-8 byte order mark is skipped, or it would be taken for the start of the first key.
        if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) i_ = 3;
        for (;;) {
            if (!skipBlanks()) return std::nullopt;
            if (i_ >= s_.size()) return out;
            auto key = token();
            if (!key || !skipBlanks() || !expect('=') || !skipBlanks()) return std::nullopt;
            auto value = token();
            if (!value || !skipBlanks() || !expect(';')) return std::nullopt;
            // A key given twice keeps its last value.
            out[*key] = *value;
        }
    }

private:
    bool expect(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    // Blanks and comments; false on an unterminated comment.
    bool skipBlanks() {
        for (;;) {
            while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
            // compare throws when i_ is past the end, so i_ may reach size() but never go beyond
            // it.
            if (s_.compare(i_, 2, "/*") == 0) {
                auto end = s_.find("*/", i_ + 2);
                if (end == std::string::npos) return false;
                i_ = end + 2;
            } else if (s_.compare(i_, 2, "//") == 0) {
                auto end = s_.find('\n', i_);
                i_ = end == std::string::npos ? s_.size() : end + 1;
            } else {
                return true;
            }
        }
    }

    // Three bytes are enough, since four hex digits reach 0xFFFF at most. U+00E9 takes the middle
    // branch and becomes C3 A9.
    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) out += static_cast<char>(cp);
        else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Takes a quoted string or a bare word. A bare word may hold '/' and ':', so in a//b the
    // slashes are part of the word and start no comment; a comment after a bare word needs a blank
    // before it.
    std::optional<std::string> token() {
        if (i_ >= s_.size()) return std::nullopt;
        std::string out;
        if (s_[i_] != '"') {  // bare word
            while (i_ < s_.size() && (isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_' || s_[i_] == '.' ||
                                      s_[i_] == '-' || s_[i_] == '$' || s_[i_] == '/' || s_[i_] == ':'))
                out += s_[i_++];
            if (out.empty()) return std::nullopt;
            return out;
        }
        ++i_;
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return std::nullopt;
            char e = s_[i_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'U':
                case 'u': {
                    if (i_ + 4 > s_.size()) return std::nullopt;
                    // stoul throws when no hex digit comes first; parseStrings catches that and
                    // returns nothing.
                    unsigned cp = std::stoul(s_.substr(i_, 4), nullptr, 16);
                    i_ += 4;
                    appendUtf8(out, cp);
                    break;
                }
                default: out += e;  // \" \\ \' and any other escaped character
            }
        }
        if (!expect('"')) return std::nullopt;
        return out;
    }

    // Held by reference: the text must outlive the parser.
    const std::string& s_;
    size_t i_ = 0;
};

}  // namespace

std::optional<StringsTable> parseStrings(const std::string& text) {
    try {
        return Parser(text).parse();
    } catch (...) {  // a malformed \U escape
        return std::nullopt;
    }
}

// The result is empty both when no text could be read and when the text is malformed; callers
// cannot tell the two apart.
std::optional<StringsTable> loadStringsFile(const std::filesystem::path& path) {
    auto text = files::readText(path, kMaxStringsFileBytes);
    if (!text) return std::nullopt;
    return parseStrings(*text);
}

}  // namespace foundation
