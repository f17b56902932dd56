#pragma once
// The one way the user hears of a write of their data that failed. The
// writers (the store's saves, the page files of the file store, the settings
// file) report here, from any thread. On the main loop's next turn one
// "VQNotiWriteFailed" event is posted for every report of that turn, and
// after a failed save of the records "VQNotiDocHadChanged" before it, so the
// screens show again what is stored. The shell turns the event into one
// alert ("Alert_NotSaved").
enum class WriteFailure { Records, PageFiles, Settings };

void reportWriteFailure(WriteFailure what);
