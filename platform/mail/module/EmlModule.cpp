// The eml module: GMime behind the table of platform/mail/MailComposer.h.
#include "platform/foundation/Plugin.h"
#include "platform/mail/MailComposer.h"

#include <gmime/gmime.h>

#include <mutex>

namespace {

using mail::Attachment;
using mail::Message;

// GMime must be initialised before its first use; call_once makes concurrent first renders wait
// until one of them has done it.
void initGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Header text without line breaks (a recipient or subject from outside must
// not start a header of its own).
std::string oneLine(const std::string& s) {
    // Each break character becomes one space, so CR LF between two words leaves two spaces and the
    // length stays the same.
    std::string out;
    for (char c : s) out += (c == '\r' || c == '\n') ? ' ' : c;
    return out;
}

void addAddresses(GMimeMessage* msg, GMimeAddressType type, const std::vector<std::string>& list) {
    for (const auto& a : list) {
        auto text = oneLine(a);
        if (text.empty()) continue;
        // One entry may hold several comma-separated addresses, which is why a whole list is
        // parsed and appended. An entry that yields no list adds nothing, and the loop goes on.
        InternetAddressList* parsed = internet_address_list_parse(nullptr, text.c_str());
        if (parsed) {
            internet_address_list_append(g_mime_message_get_addresses(msg, type), parsed);
            g_object_unref(parsed);
        }
    }
}

// The caller owns the returned part and must unref it.
GMimePart* textPart(const Message& m) {
    GMimePart* body = GMIME_PART(g_mime_text_part_new_with_subtype(m.bodyIsHTML ? "html" : "plain"));
    g_mime_text_part_set_text(GMIME_TEXT_PART(body), m.body.c_str());
    return body;
}

GMimePart* attachmentPart(const Attachment& a) {
    auto type = a.mimeType.empty() ? std::string("application/octet-stream") : oneLine(a.mimeType);
    // "image/jpeg" splits at index 5 into "image" and "jpeg"; a type without a slash becomes
    // application/octet-stream.
    auto slash = type.find('/');
    std::string major = slash == std::string::npos ? "application" : type.substr(0, slash);
    std::string minor = slash == std::string::npos ? "octet-stream" : type.substr(slash + 1);
    GMimePart* part = g_mime_part_new_with_type(major.c_str(), minor.c_str());
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(a.data.data()), a.data.size());
    // DEFAULT says that the bytes in the stream are not encoded yet; the base64 set on the part
    // below is applied when the message is written out.
    GMimeDataWrapper* content = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
    g_mime_part_set_content(part, content);
    // The part holds its own reference to the content, and the content to the stream, so the local
    // ones can go.
    g_object_unref(content);
    g_object_unref(stream);
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    if (!a.fileName.empty()) g_mime_part_set_filename(part, oneLine(a.fileName).c_str());
    g_mime_object_set_disposition(GMIME_OBJECT(part), "attachment");
    return part;
}

// Builds a tree of GMime objects, prints it to text and frees it. When GMime gives no text the
// result is an empty string, not an exception.
std::string renderEml(const Message& m, const std::string& from) {
    initGMime();
    GMimeMessage* msg = g_mime_message_new(TRUE);
    addAddresses(msg, GMIME_ADDRESS_TYPE_FROM, {from});
    addAddresses(msg, GMIME_ADDRESS_TYPE_TO, m.to);
    addAddresses(msg, GMIME_ADDRESS_TYPE_CC, m.cc);
    addAddresses(msg, GMIME_ADDRESS_TYPE_BCC, m.bcc);
    g_mime_message_set_subject(msg, oneLine(m.subject).c_str(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(msg, now);
    g_date_time_unref(now);
    char* id = g_mime_utils_generate_message_id("lumadoc.localhost");
    g_mime_message_set_message_id(msg, id);
    g_free(id);

    GMimePart* body = textPart(m);
    // Without attachments the text part is the whole body. Otherwise it goes first into a
    // multipart/mixed, and the attachments follow in their given order.
    if (m.attachments.empty()) {
        g_mime_message_set_mime_part(msg, GMIME_OBJECT(body));
    } else {
        GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
        g_mime_multipart_add(mixed, GMIME_OBJECT(body));
        for (const auto& a : m.attachments) {
            GMimePart* part = attachmentPart(a);
            g_mime_multipart_add(mixed, GMIME_OBJECT(part));
            g_object_unref(part);
        }
        g_mime_message_set_mime_part(msg, GMIME_OBJECT(mixed));
        g_object_unref(mixed);
    }
    // The message or the multipart has its own reference by now, so on both paths this drops only
    // the one from textPart.
    g_object_unref(body);

    GMimeFormatOptions* options = g_mime_format_options_clone(nullptr);
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    char* text = g_mime_object_to_string(GMIME_OBJECT(msg), options);
    std::string out = text ? text : "";
    // The text was allocated by GLib and is already copied into out, so it goes back through
    // g_free.
    g_free(text);
    g_mime_format_options_free(options);
    g_object_unref(msg);
    return out;
}

const mail::EmlTable kTable{renderEml};

}  // namespace

// The name here must match the "eml" that MailComposer.cpp asks the plugin loader for.
LUMADOC_PLUGIN_ENTRY(eml, kTable)
