#pragma once
// Whether the screen is moving: an animation, a transition or a scroll
// running out holds it in motion for its length on the run loop's clock.
// Frames drawn before it settles show views on their way in or out.
namespace uikit::Motion {

// The screen moves for `seconds` from now (at least).
void hold(double seconds);
bool running();
// Nothing moves any more (a fresh world in tests).
void reset();

}  // namespace uikit::Motion
