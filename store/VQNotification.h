#pragma once
// Posting and observing the app's named events on the default centre.
// Event names: "VQNotiDocHadChanged", "VQNotiSettingHasChanged",
// "VQFolderHasChange", "SortHadChange", "clickAdd", "ChangeRightContentType",
// "leftContentSelectDoc_iPad", "iPad_LeftViewChange", "iPad_SliderBarChange", ...
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"

class VQNotification {
public:
    // Every observer runs on the posting thread before this returns.
    static void PostNotificationWithName(const std::string& name, const foundation::Value& object = {});
    // The observer is held weakly: once it is gone it receives nothing more.
    static void addObserver(const std::weak_ptr<const void>& observer, foundation::NotificationHandler handler,
                            const std::string& name, const foundation::Value& object = {});
    static void removeObserver(const void* observer);
};
