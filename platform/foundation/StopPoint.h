#pragma once
// Named points inside changes of several steps where a test can stop the
// process dead, as a crash or a power cut would: `LUMADOC_STOP_AT=NAME`
// (or `NAME:N`, the N-th time the point is passed) in the environment, or
// setStopAt in a forked child. Unset, a point costs one comparison.
#include <string>
#include <string_view>

namespace foundation {

// Kills the process with SIGKILL when this is the point asked for.
void stopPoint(std::string_view name);
// Replaces what the environment asked for ("" for none).
void setStopAt(const std::string& spec);

}  // namespace foundation
