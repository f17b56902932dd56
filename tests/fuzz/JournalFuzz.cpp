// The iCloud journals other devices leave in the container folder: each
// input is one journal file of another device, read into a mirrored store
// of the app's model. Bad journals and bad records are skipped; nothing may
// crash, and the import never keeps unsaved changes that would block the
// next one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "platform/cloud/ICloudContainer.h"
#include "platform/cloud/MirroredStoreJournal.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/PersistentStore.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "store/RecordsModel.h"
#include "tests/fuzz/FuzzHome.h"

namespace {

struct Mirror {
    std::filesystem::path journals;
    std::shared_ptr<coredata::ManagedObjectContext> context;
};

Mirror& mirror() {
    static Mirror* m = [] {
        auto* made = new Mirror;
        const auto& home = fuzzing::home();
        const auto container = home / "container";
        made->journals = container / ".mirror" / "OTHER-DEVICE";
        foundation::files::createDirectories(made->journals);
        cloud::ICloudContainer::setContainerPath(container);
        coredata::Error error;
        auto store = coredata::PersistentStore::open(home / "Mirror.sqlite", LumadocModel(), &error);
        if (!store) std::abort();
        made->context = coredata::ManagedObjectContext::make(LumadocModel(), store);
        cloud::MirroredStoreJournal::attach(made->context, "THIS-DEVICE", LumadocPathAttributes(), 0);
        return made;
    }();
    return *m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& m = mirror();
    // Every input is the next journal of the other device (journals already
    // read are not read again).
    static long long sequence = 0;
    char name[32];
    std::snprintf(name, sizeof name, "%012lld.json", ++sequence);
    if (!fuzzing::writeInput(m.journals / name, data, size)) std::abort();
    cloud::MirroredStoreJournal::importNow();
    foundation::RunLoop::main().runUntilIdle();
    foundation::files::removeFile(m.journals / name);
    if (m.context->hasChanges()) std::abort();  // the app's next save would carry the import's leftovers
    return 0;
}
