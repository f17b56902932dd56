// A module for the loader's test: a table of one function.
#include "platform/foundation/Plugin.h"
#include "tests/foundation/PluginFixture.h"

namespace {
int twice(int v) { return 2 * v; }
const PluginFixtureTable kTable{twice};
}  // namespace

LUMADOC_PLUGIN_ENTRY(fixture, kTable)
