#pragma once
// The device's address on the local network, for the Wi-Fi transfer screen:
// the IPv4 address of the first interface that is up, not loopback and
// wireless; else of the interface of the default route. The environment
// variable LUMADOC_WIFI_INTERFACE names the interface to use instead.
#include <optional>
#include <string>

namespace net {

struct InterfaceAddress {
    std::string interfaceName;
    std::string ipv4;  // dotted text
};

std::optional<InterfaceAddress> wifiAddress();

}  // namespace net
