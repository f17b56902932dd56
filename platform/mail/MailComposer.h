#pragma once
// Mail on Linux: a message is written as an RFC 5322 .eml file (MIME, with
// its attachments) into the app's Outbox/ folder, where the desktop's mail
// program or a script picks it up. Whether the device "can send mail" is a
// setting: on by default, off with --mail none.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mail {

struct Attachment {
    std::vector<std::uint8_t> data;
    std::string mimeType;  // "application/pdf", "image/jpeg" ...
    std::string fileName;
};

struct Message {
    std::vector<std::string> to, cc, bcc;
    std::string subject;
    std::string body;
    bool bodyIsHTML = false;
    std::vector<Attachment> attachments;
};

class MailAccount {
public:
    // Whether a mail account is set up on this device.
    static bool canSendMail();
    static void setCanSendMail(bool on);
    // The sender written into From: (a setting; "Lumadoc <lumadoc@localhost>" by default).
    static std::string fromAddress();
    static void setFromAddress(const std::string& from);
};

// The message as RFC 5322 text (CRLF line ends, MIME multipart when it has
// attachments). Header values are encoded as RFC 2047 where needed; line
// breaks in them are dropped, so no header can be injected.
std::string renderEml(const Message& message);

// The "eml" module's table (platform/foundation/Plugin.h): GMime, which
// renderEml uses, is opened with the first mail, not at every launch.
struct EmlTable {
    std::string (*renderEml)(const Message& message, const std::string& from);
};

// Writes the message into the folder (created when missing) under a fresh,
// exclusively created name "<time>-<n>.eml". The path, or nothing with the
// reason in `error`.
std::optional<std::filesystem::path> writeEml(const Message& message, const std::filesystem::path& folder,
                                              std::string* error = nullptr);

}  // namespace mail
