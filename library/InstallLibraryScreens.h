#pragma once
// Registers the library's screens with VQScreenMakers (Recent and All Scans
// in place of the shell's placeholders) and tells the list builder how to
// see the iPad pop-over.
void installLibraryScreens();
