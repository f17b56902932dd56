#pragma once
// Registers the capture screens (the review) and installs the photo-library
// picker as the base screens' album opener; the signature screens come too.
void installCaptureScreens();
