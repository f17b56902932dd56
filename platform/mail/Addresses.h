#pragma once
// Recipients as a user types them into the composer's To field: split into
// one recipient each, and told a mail address from anything else.
#include <string>
#include <vector>

namespace mail {

// The recipients of a field's text: split at commas and semicolons outside
// quotes and angle brackets, each without the spaces around it; empty
// pieces are dropped.
std::vector<std::string> splitRecipients(const std::string& text);

// Whether a recipient is a mail address, bare ("name@example.com") or with
// a display name ("Ann Lee <ann@example.com>"): a local part of the
// characters an address may hold (dots only between them), "@", and a
// domain of two labels or more (letters, digits and hyphens, or letters of
// other scripts; no hyphen at a label's ends; the last label not a number).
bool isMailAddress(const std::string& recipient);

}  // namespace mail
