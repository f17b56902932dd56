/*
 * Keeps a table from a controller's address to its weakly held transitioning delegate, and builds
 * the context that an animator receives. The address serves purely as a key and is not
 * dereferenced here, so forgetTransitioningDelegate has to run when a controller goes, before a
 * new one can reuse the address. A context shares ownership of the container and both controllers
 * for as long as it lives itself.
 */
#include "platform/uikit/Transition.h"

#include <map>

namespace uikit {

namespace {

std::map<const ViewController*, std::weak_ptr<ViewControllerTransitioningDelegate>>& delegates() {
    static std::map<const ViewController*, std::weak_ptr<ViewControllerTransitioningDelegate>> m;
    return m;
}

// The finishing step runs once.
class TransitionContext : public ContextTransitioning {
public:
    TransitionContext(ViewPtr container, ViewControllerPtr from, ViewControllerPtr to, bool presenting,
                      std::function<void()> finish)
        : container_(std::move(container)), from_(std::move(from)), to_(std::move(to)), presenting_(presenting),
          finish_(std::move(finish)) {}
    ViewPtr containerView() const override { return container_; }
    ViewControllerPtr fromViewController() const override { return from_; }
    ViewControllerPtr toViewController() const override { return to_; }
    bool isPresenting() const override { return presenting_; }
    // The flag is not read, so true and false run the same step. The step is moved out before the
    // call, so a nested completeTransition from inside it finds nothing left to run.
    void completeTransition(bool) override {
        if (!finish_) return;
        auto f = std::move(finish_);
        finish_ = nullptr;
        f();
    }

private:
    ViewPtr container_;
    ViewControllerPtr from_, to_;
    bool presenting_;
    std::function<void()> finish_;
};

}  // namespace

void setTransitioningDelegate(const ViewController& vc, std::weak_ptr<ViewControllerTransitioningDelegate> delegate) {
    delegates()[&vc] = std::move(delegate);
}

std::shared_ptr<ViewControllerTransitioningDelegate> transitioningDelegate(const ViewController& vc) {
    auto it = delegates().find(&vc);
    // Null means either no entry or a delegate that has since gone.
    return it == delegates().end() ? nullptr : it->second.lock();
}

void forgetTransitioningDelegate(const ViewController* vc) { delegates().erase(vc); }

std::shared_ptr<ContextTransitioning> makeTransitionContext(ViewPtr container, ViewControllerPtr from,
                                                            ViewControllerPtr to, bool presenting,
                                                            std::function<void()> finish) {
    return std::make_shared<TransitionContext>(std::move(container), std::move(from), std::move(to), presenting,
                                               std::move(finish));
}

}  // namespace uikit
