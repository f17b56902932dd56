#pragma once
// The app's entry: options from the command line, the application object's
// start-up (home, device, iCloud container, tracking answer, the launch on
// the main run loop, becoming active), the window handed to a host (the
// desktop window or a scripted headless run), and the way out (the app goes
// to the background when its window closes).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud/TrackingManager.h"
#include "platform/uikit/Window.h"

struct AppOptions {
    std::string home;                            // --home DIR
    std::string device = "iphone";               // --device iphone|iphone-se|ipad
    std::optional<std::filesystem::path> icloud; // --icloud DIR: the iCloud container
    // --tracking authorized|denied|restricted|not-determined: the answer to
    // the tracking-permission prompt.
    std::optional<cloud::TrackingManager::Status> tracking;
    std::vector<std::string> rest;               // arguments for the host
};

// Reads the options above; others are kept in `rest`. False with a message
// for a value that is missing or not understood.
bool parseAppOptions(const std::vector<std::string>& args, AppOptions& options, std::string& error);

class AppDelegate;

// The exit status of a copy started on a home another copy holds: it says
// so and ends having written nothing in the home.
inline constexpr int kExitHomeInUse = 3;

// Shows the window until the app ends; returns the exit status.
using AppWindowHost = std::function<int(const std::shared_ptr<uikit::Window>& window)>;

// Sets up the process, runs the launch, hands the window to the host and,
// when the host returns, sends the app to the background. Returns the
// process's exit status (1 when the launch stopped the app, 2 for a bad option,
// kExitHomeInUse when another copy runs on the home).
int AppMain(const AppOptions& options, const AppWindowHost& host);

// The same steps without a host, for scripted runs and tests: everything up
// to the app being active. Nothing when the launch stopped the app
// (`exitStatus` says how it must end).
std::shared_ptr<AppDelegate> AppStart(const AppOptions& options, int* exitStatus = nullptr);
// The app's way out: it resigns active and goes to the background, stops
// the work nobody confirmed (text recognition, imports, a backup being
// zipped, transfers) and finishes what the user confirmed, all within
// kCloseSeconds. The log says how long it took ("close: 0.042 s (text
// recognition of 39 pages stopped; import of 0 pictures stopped; zipping of
// 0 backups stopped)").
void AppStop(const std::shared_ptr<AppDelegate>& delegate);
inline constexpr double kCloseSeconds = 4;
// After AppStop, once the app's objects are let go: the process ends with
// `status` without waiting for the work the close stopped (its threads may
// still be finishing a page or a picture; nothing joins them, and no
// static the process holds is torn down under them). What the user
// confirmed is written by then: the store is closed, the terminal flushed,
// the home let go. Sanitizer builds check for leaks first.
[[noreturn]] void AppExit(int status);
