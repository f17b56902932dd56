#pragma once
// Screens of the libraries above the shell (capture, editing, library,
// documents, export, sync, settings) register a maker here under their class
// name at start-up; the shells and other screens make them by that name, so a
// lower library never includes a higher one. While nothing is registered
// under a name, make() returns null; makeOrPlaceholder() then gives a named
// placeholder (VQNamedPlaceholderVC) that records the arguments.
#include <functional>
#include <memory>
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

// A result block that travels in screen arguments as an object: containers
// hand it on unchanged, and the hosted screen's maker takes the block back.
// Each block type is its own holder type, so one result is never taken for
// another.
template <class B>
struct VQResultHolder : foundation::Object {
    using Block = B;
    explicit VQResultHolder(Block b) : block(std::move(b)) {}
    Block block;

    static foundation::Value wrap(Block b) { return foundation::Value(std::make_shared<VQResultHolder>(std::move(b))); }
    // The block carried under key, else an empty one.
    static Block from(const VQScreenMakers::Args& args, const std::string& key) {
        auto it = args.find(key);
        if (it == args.end()) return {};
        auto holder = it->second.template objectAs<VQResultHolder>();
        return holder ? holder->block : Block{};
    }
};
