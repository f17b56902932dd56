// The backup texts ("Data.txt" and "iCloudData.txt"): parsed as both kinds,
// and a text that parses is applied to the store of a temporary home. The
// value escaping must give back every value it was handed.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/Dispatch.h"
#include "sync/VQBackupText.h"
#include "tests/fuzz/FuzzHome.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::home();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto escaped = backuptext::escapeValue(text);
    for (auto separator : {backuptext::kSectionSeparator, backuptext::kRecordSeparator, backuptext::kFieldTerminator})
        if (escaped.find(separator) != std::string::npos) std::abort();
    if (backuptext::unescapeValue(escaped) != text) std::abort();

    for (auto kind : {backuptext::Kind::Data, backuptext::Kind::ICloud})
        if (backuptext::parse(text, kind)) VQBackupText::applyText(text, kind);
    foundation::RunLoop::main().runUntilIdle();
    return 0;
}
