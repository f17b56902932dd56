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

// The installed screen of that name for an iPad library screen to host or
// push, else a named placeholder with a Cancel button, so it can be left
// from the pop-over panel: it goes back one screen, closes what presented it,
// or closes the panel.
uikit::ViewControllerPtr VQIPadScreen(const std::string& name, const VQScreenMakers::Args& args);
