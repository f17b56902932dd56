#pragma once
// The default notification centre: named events with a payload, posted
// synchronously on the posting thread. Observers unregister through an RAII
// token or by owner; both are safe during a post.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

namespace foundation {

struct Notification {
    std::string name;
    Value object;  // nothing, a record, or a dictionary of values
};

using NotificationHandler = std::function<void(const Notification&)>;

class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(ObserverToken&&) noexcept = default;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ~ObserverToken();
    void reset();  // stops observing now
    explicit operator bool() const { return entry_ != nullptr; }

private:
    friend class NotificationCenter;
    struct Entry;
    explicit ObserverToken(std::shared_ptr<Entry> e) : entry_(std::move(e)) {}
    std::shared_ptr<Entry> entry_;
};

class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    // Observes while the token lives.
    [[nodiscard]] ObserverToken addObserver(const std::string& name, NotificationHandler handler);
    // Observes while owner lives, or until removeObserver(owner).
    void addObserver(const std::weak_ptr<const void>& owner, const std::string& name, NotificationHandler handler);
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& name);

    void post(const std::string& name, const Value& object = {});
    size_t observerCount(const std::string& name) const;

    NotificationCenter();
    ~NotificationCenter();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace foundation
