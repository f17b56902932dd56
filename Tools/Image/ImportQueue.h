#pragma once
// The workers imported pictures are decoded and encoded on, off the main
// loop: a few threads (at most four, one core left to the main loop, and
// below its priority), their results handed back with
// dispatch_async(mainQueue(), ...). The pool stops at exit before OpenCV's
// statics go, so no picture is still being worked on then.
// An import is work nobody confirmed until its pages are reviewed: the
// close does not wait for it.
#include "platform/foundation/Dispatch.h"

foundation::Queue& importQueue();
// The app closes: the pictures not yet started are dropped, later ones too,
// and nobody waits for those under way. How many were queued or under way.
int stopImportsForExit();
