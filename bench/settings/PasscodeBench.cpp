// The passcode check runs on the main thread when the lock screen or the
// passcode screen judges an entry: it must stay well under 300 ms.
#include <benchmark/benchmark.h>

#include "settings/VQPasscode.h"

static void BM_PasscodeCheck(benchmark::State& state) {
    const auto stored = VQPasscode::hash("1234");
    for (auto _ : state) benchmark::DoNotOptimize(VQPasscode::verify("1234", stored));
    state.SetLabel("goal < 300 ms per check");
}
BENCHMARK(BM_PasscodeCheck)->Unit(benchmark::kMillisecond);

static void BM_PasscodeHash(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(VQPasscode::hash("1234"));
}
BENCHMARK(BM_PasscodeHash)->Unit(benchmark::kMillisecond);
