// The settings file (Documents/DefaultSet.plist, XML or binary property
// list): read through the app's settings, and parsed and written as a
// property list on its own. A file that cannot be used is set aside; nothing
// may crash.
#include <cstdint>
#include <string>

#include "platform/foundation/AppPaths.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/PropertyList.h"
#include "store/VQUserDefaults.h"
#include "tests/fuzz/FuzzHome.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace files = foundation::files;
    fuzzing::home();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (auto value = foundation::propertyListFromBytes(bytes)) foundation::xmlPropertyList(*value);

    const auto documents = foundation::AppPaths::documents();
    files::createDirectories(documents);
    const auto path = documents / "DefaultSet.plist";
    files::removeFile(path);
    if (!fuzzing::writeInput(path, data, size)) return 0;
    VQUserDefaults::GetDataforKey("MUUIDStr");
    // Start the next input from a clean folder (the set-aside copies too).
    if (auto names = files::listDirectory(documents))
        for (const auto& name : *names) files::removeFile(documents / name);
    return 0;
}
