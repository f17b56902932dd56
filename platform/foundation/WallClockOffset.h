#pragma once
// A wall clock that runs ahead of or behind the others (tests of devices
// whose clocks differ): seconds added to Clock::now(), never to
// Clock::monotonic(), so timers keep their pace. 0 unless set.
namespace foundation {

void setWallClockOffset(double seconds);

}  // namespace foundation
