/*
 * Passes posts, observers and removals on to the default notification centre, where a post and an
 * observer meet by name; the object given to addObserver() is dropped, so it filters nothing.
 */
#include "store/VQNotification.h"

void VQNotification::PostNotificationWithName(const std::string& name, const foundation::Value& object) {
    foundation::NotificationCenter::defaultCenter().post(name, object);
}

void VQNotification::addObserver(const std::weak_ptr<const void>& observer, foundation::NotificationHandler handler,
                                 const std::string& name, const foundation::Value& /*object: always nothing here*/) {
    foundation::NotificationCenter::defaultCenter().addObserver(observer, name, std::move(handler));
}

void VQNotification::removeObserver(const void* observer) {
    foundation::NotificationCenter::defaultCenter().removeObserver(observer);
}
