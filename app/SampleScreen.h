#pragma once
// The window's placeholder until the app shell lands: a sample of the UI
// platform (tabs, navigation, a grid, an alert, a status message, a text field).
#include "platform/uikit/ViewController.h"

uikit::ViewControllerPtr makeSampleRootScreen();
