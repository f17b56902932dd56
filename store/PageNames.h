#pragma once
// The one naming rule of page files, for new pages, copies, moves and every
// rewrite of a page: the local time "yyyyMMddHHmmss", the page-size digit
// (the settings row's defaultPdfSize), the page's own order in three digits
// (VQUserClass::ImageName), ".jpg". Its siblings are the same name behind
// ".original_", ".placeholder_" and ".crop_".
#include <cstdint>
#include <string>

#include "platform/foundation/Date.h"

namespace pagenames {

std::string pageFileName(foundation::Date time, std::int64_t pageSize, std::int64_t order);

// The first name by the rule, from now on, that neither a page nor any
// sibling takes in the directory. A clash (a page of the same order named in
// the same second) takes the next second: the order digits stay the page's
// own. Main thread (it reads the page-size setting).
std::string freePageName(const std::string& dir, std::int64_t order);

}  // namespace pagenames
