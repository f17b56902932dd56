/*
 * Declares the function table shared by the fixture module and the loader's test.
 */
#pragma once
struct PluginFixtureTable {
    int (*twice)(int);
};
