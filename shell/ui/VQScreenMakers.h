#pragma once
// Screens of the libraries above the shell (capture, editing, library,
// documents, export, sync, settings) register a maker here under their class
// name at start-up; the shells and other screens make them by that name, so a
// lower library never includes a higher one. While nothing is registered
// under a name, make() returns null; makeOrPlaceholder() then gives a named
// placeholder (VQNamedPlaceholderVC) that records the arguments.
#include <functional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/uikit/ViewController.h"

class VQScreenMakers {
public:
    // What the caller hands the new screen (records travel as objects).
    using Args = foundation::Dictionary;
    using Maker = std::function<uikit::ViewControllerPtr(const Args& args)>;

    // Registers (or, with an empty maker, removes) the maker of a screen.
    static void set(const std::string& className, Maker maker);
    static bool has(const std::string& className);
    // A new screen of that class, or null when none is registered.
    static uikit::ViewControllerPtr make(const std::string& className, const Args& args = {});
    // The registered screen, else a VQNamedPlaceholderVC of that name.
    static uikit::ViewControllerPtr makeOrPlaceholder(const std::string& className, const Args& args = {});
};
