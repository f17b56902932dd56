#pragma once
// Custom presentation transitions: a controller names a transitioning
// delegate; animated presentations and dismissals of that controller ask it
// for an animator, which gets the container the presented view lives in and
// ends the transition by calling completeTransition.
#include <memory>

#include "platform/uikit/ViewController.h"

namespace uikit {

class ContextTransitioning {
public:
    virtual ~ContextTransitioning() = default;
    virtual ViewPtr containerView() const = 0;
    virtual ViewControllerPtr fromViewController() const = 0;
    virtual ViewControllerPtr toViewController() const = 0;
    virtual bool isPresenting() const = 0;
    virtual void completeTransition(bool finished) = 0;
};

class ViewControllerAnimatedTransitioning {
public:
    virtual ~ViewControllerAnimatedTransitioning() = default;
    using ContextPtr = std::shared_ptr<ContextTransitioning>;
    virtual double transitionDuration(const ContextPtr& context) = 0;
    // Keep the context (it is shared) until completeTransition is called.
    virtual void animateTransition(const ContextPtr& context) = 0;
};
using AnimatedTransitioningPtr = std::shared_ptr<ViewControllerAnimatedTransitioning>;

// Null answers keep the standard transition.
class ViewControllerTransitioningDelegate {
public:
    virtual ~ViewControllerTransitioningDelegate() = default;
    virtual AnimatedTransitioningPtr animationControllerForPresentedController(ViewController& presented,
                                                                              ViewController& presenting,
                                                                              ViewController& source) {
        return nullptr;
    }
    virtual AnimatedTransitioningPtr animationControllerForDismissedController(ViewController& dismissed) {
        return nullptr;
    }
};

// The controller's transitioning delegate (held weakly; cleared when the controller goes).
void setTransitioningDelegate(const ViewController& vc, std::weak_ptr<ViewControllerTransitioningDelegate> delegate);
std::shared_ptr<ViewControllerTransitioningDelegate> transitioningDelegate(const ViewController& vc);

// Presentation support (ViewController.cpp).
void forgetTransitioningDelegate(const ViewController* vc);
std::shared_ptr<ContextTransitioning> makeTransitionContext(ViewPtr container, ViewControllerPtr from,
                                                            ViewControllerPtr to, bool presenting,
                                                            std::function<void()> finish);

}  // namespace uikit
