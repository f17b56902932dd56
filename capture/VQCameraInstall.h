#pragma once
// Registers the camera screens: the camera the scan button opens (and the
// screens that open it by name).
void installCameraScreens();
