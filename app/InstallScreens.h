#pragma once
// Registers every screen maker of the libraries above the shell (see
// shell/ui/VQScreenMakers.h) before the launch makes its first screen.
void installScreens();
