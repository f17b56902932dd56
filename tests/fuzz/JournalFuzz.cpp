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

#include <sqlite3.h>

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
    // A journal of more rows than one slice goes on at each call, as it
    // would in the main loop's later turns.
    for (int slice = 0; slice < 8; ++slice) cloud::MirroredStoreJournal::importNow();
    foundation::RunLoop::main().runUntilIdle();
    foundation::files::removeFile(m.journals / name);
    if (m.context->hasChanges()) std::abort();  // the app's next save would carry the import's leftovers
    // Every row the import wrote has its identity: a row without one would
    // be written out again as this device's, and imported twice elsewhere.
    for (const auto& entity : m.context->model()->entities()) {
        auto* st = m.context->store()->statement(
            "SELECT COUNT(*) FROM " + coredata::PersistentStore::quoted(entity->name()) +
                " WHERE \"Z_PK\" NOT IN (SELECT PK FROM ZMIRRORROW WHERE ENTITY = ?)",
            nullptr);
        if (!st) std::abort();
        sqlite3_bind_text(st, 1, entity->name().c_str(), -1, SQLITE_TRANSIENT);
        const bool missing = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int64(st, 0) != 0;
        sqlite3_reset(st);
        if (missing) std::abort();
    }
    return 0;
}
