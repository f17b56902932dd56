#pragma once
// Registers the capture screens: the camera the scan button opens (and the
// screens that open it by name).
void installCaptureScreens();
