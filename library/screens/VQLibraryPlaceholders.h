#pragma once
// PLACEHOLDERS of the screens the library lists open that later work builds:
// search, multi-selection, the document screen and any other by name. Each
// shows its name and keeps what it was given, under the real screen's
// property names, so the lists can be tried and tested now. The library asks
// VQScreenMakers for the real screen first (see VQLibraryScreens).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/model/VQPublicLists.h"
#include "platform/uikit/TableView.h"
#include "shell/VQPlaceholderScreens.h"

class VqDoc;
class VqFolder;

// The document screen.
class VQDocDetailsPlaceholderVC : public VQPlaceholderVC {
public:
    std::string className() const override { return "VQDocDetailsVC"; }
    std::shared_ptr<VqDoc> vqDoc;
};
