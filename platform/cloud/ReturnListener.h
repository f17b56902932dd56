#pragma once
// The listener of the clients' sign-ins for the browser's return.
#include <memory>
#include <string>

#include "platform/net/OAuth.h"

namespace cloud {

// A one-shot listener on 127.0.0.1 for a sign-in's browser return: the return
// is delivered (deliverReturnLink) as the link `linkPrefix` followed by the
// return's query. Null when it cannot listen.
std::unique_ptr<net::LoopbackListener> listenForReturn(const std::string& linkPrefix);

}  // namespace cloud
