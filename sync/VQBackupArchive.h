#pragma once
// The backup archive "Lumadoc.zip" in Documents: one top folder "Lumadoc/"
// holding "Data.txt" (the backup text) and the "Documents" and "Folders"
// page trees, every file AES-256 encrypted under the archive password of the
// build config and deflated. Directory entries are written too, so empty
// trees survive.
//
// A restore never unpacks into the library: it extracts into a fresh
// staging folder in Documents (same file system), checks every entry first
// (names below "Lumadoc/" only, no "..", no absolute path, no link, a cap on
// entries, written bytes against free space, compression ratio and the
// text's size), refuses an archive without "Data.txt", and then swaps the
// trees in, keeping the old ones aside until the records are in too. Any
// failure puts the old trees back and leaves the store as it was.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sync/RecordedChange.h"
#include "sync/VQBackupText.h"

class VQBackupArchive {
public:
    // The archive password of the build config; nothing when missing.
    static std::optional<std::string> archivePassword();
    // Whether AES-256 is available here.
    static bool encryptionSupported();

    // Writes the archive at `zipPath` (replacing what was there only once the
    // new one is whole) from the text and the trees below `documents`, but
    // for the files the store listed as going that no live page of the text
    // names (they go at the next launch, and the list stays here).
    // Any thread. `progress` gets 0..1 while the archive is written; once
    // `stopped` says true the writing stops, as a failure that leaves what
    // was there (sync/BackupZipping.h).
    static bool writeArchive(const std::filesystem::path& zipPath, const std::string& dataText,
                             const std::filesystem::path& documents, const std::string& password,
                             std::string* error = nullptr, std::function<void(double)> progress = nullptr,
                             std::function<bool()> stopped = nullptr);

    // The backup: the text from the store (main thread, see
    // VQBackupText::dataText) is passed in; builds "Lumadoc.zip" in Documents.
    // Call from a background queue (the backup's worker, BackupZipping.h).
    static bool backupData(const std::string& dataText, std::string* error = nullptr,
                           std::function<bool()> stopped = nullptr);

    struct Limits {
        std::uint64_t maxEntries = 200000;
        std::uint64_t maxTextBytes = 256ull << 20;
        // Above this expansion an entry of more than 1 MB is refused.
        double maxRatio = 200;
        // Kept free on the file system after extraction.
        std::uint64_t reserveBytes = 16ull << 20;
        // Extracting threads that write around the page cache, on top of
        // one thread per core that writes through it. None by default: on a
        // quiet machine the extra thread's direct writes made a restore
        // slower (0.56-0.58x of 7-Zip's time against 0.44-0.49x without);
        // only on a machine loaded by other work did one help.
        unsigned directWriters = 0;
    };
    static Limits& limits();

    // Extracts `zipPath` into `destination` (which must not exist) after
    // checking every entry; false with the reason on any refusal.
    static bool extractChecked(const std::filesystem::path& zipPath, const std::filesystem::path& destination,
                               const std::string& password, std::string* error = nullptr);

    // Restores the library from "Lumadoc.zip" in Documents. Main thread.
    // The archive is removed afterwards either way. An archive that lacks
    // pages its text names is refused before anything is replaced, with an
    // error starting with kMissingPagesError.
    //
    // The restore is the user's change made now (VQBackupText::applyRestore):
    // the rows it changes are dated now, so with iCloud on what it restores
    // comes back on every device, and what the backup lacks stays, with its
    // page files taken over from the library's own trees. With iCloud on the
    // pass after an import is then owed: the restored pages go up to the
    // iCloud folder.
    //
    // The documents tree is shared with the Wi-Fi transfer page: what the
    // library does not own there (files at its top, directories not named
    // for a document) is the user's, and moves from the replaced tree into
    // the restored one, never over anything (a clash takes a numbered name).
    static bool restoreData(std::string* error = nullptr);
    static constexpr const char* kMissingPagesError = "the archive lacks pages its index names";

    // The pages a text names that the extracted top folder ("Lumadoc/") does
    // not hold: each saved, live page of a saved, live document, as
    // "<document key>/<page name>". A document's pages are looked for in a
    // directory named by its key, or by its name as older versions named it.
    static std::vector<std::string> missingPages(const backuptext::Parsed& parsed, const std::filesystem::path& top);

    // The swap is a recorded transaction (sync/RecordedChange.h): a restore
    // writes its record, and the rows the store holds, into its staging
    // folder before it moves the first tree. At launch (main
    // thread, store open, before the sweep) a staging folder holding one is
    // finished (trees moved in, rows written), or, when its rows cannot be
    // written, the old trees are put back with the old rows. Staging folders
    // that never began a swap are removed. A restore finished or undone
    // takes the downloaded archive with it.
    using Unfinished = recordedchange::Outcome;
    static Unfinished finishUnfinishedRestore();
};
