#pragma once
// Registers the iPad library screens by class name: the list panes
// ("VQLeftContentVC_iPad"), the pop-over container ("VQPopContentVC_iPad")
// and the screens it hosts that the library builds.
void installIPadLibraryScreens();
