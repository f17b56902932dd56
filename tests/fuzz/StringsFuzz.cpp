// The text tables of the bundle (.strings): any bytes either parse or are
// refused, never crash.
#include <cstdint>
#include <string>

#include "platform/foundation/StringsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    foundation::parseStrings(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
