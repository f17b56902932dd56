#pragma once
// Unsaved work belongs to the device and the run that made it. A new
// unsaved document or page is marked with this device's identifier
// ("userID") and this run's identity ("docOther5", "fileOther5"): fields
// every store, iCloud journal and backup already carries, so the marks reach
// other devices as they are. A launch clears an unsaved row only when it is
// its own leftover: its device is this one (or none, as older versions left
// rows) and its run is over: none recorded, or that run's lock in
// <home>/runs is free (the kernel drops it with the process, so a crash
// never leaves a run looking alive). Another device's capture in progress,
// or a running copy's, is never taken for a leftover.
#include <memory>
#include <string>
#include <string_view>

class VqDoc;
class VqFile;

namespace unsavedwork {

struct Owner {
    std::string device, run;
};

// This device and this run; the run begins (its lock taken) at the first
// call. Main thread (it reads the settings).
Owner thisOwner();
// Marks a new row as this device's and this run's (main thread).
void claim(VqDoc& doc);
void claim(VqFile& page);
// Whether an unsaved row marked with `device` and `run` is a leftover of
// `me` (any thread).
bool isLeftover(const Owner& me, std::string_view device, std::string_view run);
bool isLeftover(const Owner& me, const VqDoc& doc);
bool isLeftover(const Owner& me, const VqFile& page);
// This run ends: its lock is dropped and the next call to thisOwner begins
// another (a test standing a relaunch in one process).
void endRun();

}  // namespace unsavedwork
