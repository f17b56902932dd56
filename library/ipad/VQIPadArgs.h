#pragma once
// Values handed between the iPad screens through VQScreenMakers arguments:
// records as objects, lists as arrays, an index path as [section, row],
// sections as a list of [key, [items]] pairs.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/model/VQPublicLists.h"
#include "platform/uikit/TableView.h"
#include "shell/VQPlaceholderScreens.h"
#include "shell/ui/VQScreenMakers.h"

namespace VQIPadArgs {

const foundation::Value& arg(const VQScreenMakers::Args& args, const std::string& key);

template <class T>
std::shared_ptr<T> object(const VQScreenMakers::Args& args, const std::string& key) {
    return arg(args, key).objectAs<T>();
}
template <class T>
std::vector<std::shared_ptr<T>> objects(const VQScreenMakers::Args& args, const std::string& key) {
    std::vector<std::shared_ptr<T>> out;
    for (auto& v : arg(args, key).array())
        if (auto o = v.objectAs<T>()) out.push_back(o);
    return out;
}
VQListItems items(const VQScreenMakers::Args& args, const std::string& key);
std::optional<uikit::IndexPath> indexPath(const VQScreenMakers::Args& args, const std::string& key);
VQSectionDic sections(const VQScreenMakers::Args& args, const std::string& key);

template <class T>
foundation::Array toArray(const std::vector<std::shared_ptr<T>>& items) {
    foundation::Array out;
    for (auto& i : items) out.push_back(foundation::Value(i));
    return out;
}
foundation::Array toArray(const std::vector<VQSectionKey>& keys);
foundation::Value toValue(const std::optional<uikit::IndexPath>& ip);
foundation::Array toArray(const VQSectionDic& dic);

}  // namespace VQIPadArgs

// PLACEHOLDER of a screen another piece of work builds, hosted or pushed by
// the iPad library screens while no maker is registered under its class
// name: it shows the name and keeps the arguments it was given.
class VQIPadPlaceholderVC : public VQPlaceholderVC {
public:
    VQIPadPlaceholderVC(std::string name, VQScreenMakers::Args given)
        : name_(std::move(name)), args(std::move(given)) {}
    std::string className() const override { return name_; }
    // The installed screen of that name, else this placeholder.
    static uikit::ViewControllerPtr make(const std::string& name, const VQScreenMakers::Args& args);

private:
    std::string name_;

public:
    VQScreenMakers::Args args;
};
