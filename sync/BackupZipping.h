#pragma once
// The backup's archive is zipped on a worker of its own, as work nobody
// confirmed yet (foundation::Work::Unconfirmed): a backup is done only once
// its archive is uploaded, which the close stops too, and the archive can
// always be zipped again from the library. It is written beside its name
// ("<archive>.part") and takes the name only when whole, so stopping it
// loses nothing: the close stops the zipping without waiting for it and
// removes the partial file, the archive already there (one an earlier
// upload left to be tried again) stays whole, and the backup is as if it
// had not been started.
#include <filesystem>
#include <functional>

namespace backupzipping {

// Where `archive` is written until it is whole.
std::filesystem::path partialOf(const std::filesystem::path& archive);

// True once the close stopped the zipping: the writer stops at the next
// entry and removes what it wrote.
using Stopped = std::function<bool()>;

// Zips `archive` on the backup's worker: `zip` writes it, asking `stopped`
// as it goes. Nothing runs once the close has stopped the zipping.
void start(const std::filesystem::path& archive, std::function<void(const Stopped& stopped)> zip);

// The close: the zipping queued is dropped, the one under way is told to
// stop and nobody waits for it, and its partial file is removed. How many
// backups were queued or being zipped.
int stopForExit();

// At launch: the partial file of `archive` a killed run left.
void removeLeftOver(const std::filesystem::path& archive);

}  // namespace backupzipping
