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

// An operation whose failure has an alert of its own (one that says what
// failed and what stayed as it was) holds the reports made on its thread
// while it runs, so that one failure is told once. Ended with
// toldByOwnAlert(), they are only logged ("VQNotiDocHadChanged" still
// follows a failed save of the records); otherwise they are posted, when it
// ends, as any report is. Holds nest: an inner one that ends without its own
// alert hands its reports to the one around it.
class WriteFailuresHeld {
public:
    WriteFailuresHeld();
    ~WriteFailuresHeld();
    WriteFailuresHeld(const WriteFailuresHeld&) = delete;
    WriteFailuresHeld& operator=(const WriteFailuresHeld&) = delete;

    // The operation failed and its own alert tells the user.
    void toldByOwnAlert() { told_ = true; }

private:
    friend void reportWriteFailure(WriteFailure what);
    WriteFailuresHeld* outer_;
    bool told_ = false;
    bool held_ = false;     // a report came in
    bool records_ = false;  // a save of the records was among them
};
