/*
 * Keeps the latest text in memory and hands the stored copy to the sink, if set.
 */
#include "platform/uikit/Pasteboard.h"

namespace uikit {

Pasteboard& Pasteboard::general() {
    static Pasteboard board;
    return board;
}

void Pasteboard::setString(std::string text) {
    text_ = std::move(text);
    if (sink_) sink_(text_);
}

}  // namespace uikit
