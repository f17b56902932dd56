/*
 * Keeps a list of observer entries and calls the matching handlers on the posting thread. One
 * mutex guards the list, but handlers run outside it on a snapshot, so a handler may post, add or
 * remove observers itself. Ending an observation only clears an entry's alive flag; the entry
 * leaves the list at the next add or remove, which both prune.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace foundation {

// Shared by the list, the token and any running post, so it outlives its removal from the list.
// The flag is atomic because a token clears it without taking the mutex.
struct ObserverToken::Entry {
    std::string name;
    NotificationHandler handler;
    std::weak_ptr<const void> owner;
    // The owner's address, kept apart from the weak pointer so that an entry can still be matched
    // once the owner has expired.
    const void* ownerKey = nullptr;
    bool hasOwner = false;
    std::atomic<bool> alive{true};
};

struct NotificationCenter::Impl {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<ObserverToken::Entry>> entries;

    // The caller must hold the mutex.
    void prune() {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const auto& e) {
                                         return !e->alive || (e->hasOwner && e->owner.expired());
                                     }),
                      entries.end());
    }
};

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        // Ends the observation this token held before it takes over the other one.
        reset();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

ObserverToken::~ObserverToken() { reset(); }

void ObserverToken::reset() {
    if (entry_) entry_->alive = false;
    entry_.reset();
}

NotificationCenter::NotificationCenter() : impl_(std::make_shared<Impl>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never deleted, so it can still be used while other static objects are being destroyed.
    static NotificationCenter* c = new NotificationCenter();
    return *c;
}

ObserverToken NotificationCenter::addObserver(const std::string& name, NotificationHandler handler) {
    auto e = std::make_shared<ObserverToken::Entry>();
    e->name = name;
    e->handler = std::move(handler);
    std::lock_guard lock(impl_->mutex);
    impl_->prune();
    impl_->entries.push_back(e);
    return ObserverToken(e);
}

void NotificationCenter::addObserver(const std::weak_ptr<const void>& owner, const std::string& name,
                                     NotificationHandler handler) {
    auto e = std::make_shared<ObserverToken::Entry>();
    e->name = name;
    e->handler = std::move(handler);
    e->owner = owner;
    // Null when the owner is already gone; such an entry is never called and goes at the next
    // prune.
    e->ownerKey = owner.lock().get();
    e->hasOwner = true;
    std::lock_guard lock(impl_->mutex);
    impl_->prune();
    impl_->entries.push_back(e);
}

void NotificationCenter::removeObserver(const void* owner) {
    std::lock_guard lock(impl_->mutex);
    for (auto& e : impl_->entries)
        if (e->hasOwner && e->ownerKey == owner) e->alive = false;
    impl_->prune();
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
    std::lock_guard lock(impl_->mutex);
    for (auto& e : impl_->entries)
        if (e->hasOwner && e->ownerKey == owner && e->name == name) e->alive = false;
    impl_->prune();
}

void NotificationCenter::post(const std::string& name, const Value& object) {
    std::vector<std::shared_ptr<ObserverToken::Entry>> snapshot;
    {
        // The lock ends with this block, before any handler runs. An observer added during the
        // post is not in the snapshot and first hears the next one.
        std::lock_guard lock(impl_->mutex);
        for (const auto& e : impl_->entries)
            if (e->name == name) snapshot.push_back(e);
    }
    Notification n{name, object};
    for (const auto& e : snapshot) {
        if (!e->alive) continue;  // removed by an earlier observer of this post
        if (e->hasOwner) {
            auto keep = e->owner.lock();  // the owner stays alive while it handles the post
            if (!keep) continue;
            e->handler(n);
        } else {
            e->handler(n);
        }
    }
}

size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard lock(impl_->mutex);
    size_t n = 0;
    // Dead entries can linger until a prune, so they are filtered out here.
    for (const auto& e : impl_->entries)
        if (e->name == name && e->alive && (!e->hasOwner || !e->owner.expired())) ++n;
    return n;
}

}  // namespace foundation
