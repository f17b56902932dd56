/*
 * Finds the one IPv4 address to offer to other devices. wifiAddress() takes a new snapshot of the
 * interfaces on each call and searches it in the order the system lists them, so nothing is cached
 * and a changed network shows at the next call. Wireless hardware is told by its entries under
 * /sys/class/net and the default route is read from /proc/net/route, so both steps rest on Linux.
 */
#include "platform/net/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <fstream>
#include <sstream>
#include <vector>

#include <cstdlib>
#include "platform/foundation/Files.h"

namespace net {
namespace {

struct Candidate {
    std::string name;
    std::string ipv4;
    bool up = false;
    bool loopback = false;
};

std::vector<Candidate> readInterfaces() {
    std::vector<Candidate> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (auto* a = list; a; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr; one with two IPv4 addresses gives
        // two candidates.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name) continue;
        char text[INET_ADDRSTRLEN] = {};
        auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
        out.push_back({a->ifa_name, text, (a->ifa_flags & IFF_UP) != 0, (a->ifa_flags & IFF_LOOPBACK) != 0});
    }
    freeifaddrs(list);
    return out;
}

bool isWireless(const std::string& name) {
    return foundation::files::exists("/sys/class/net/" + name + "/wireless") ||
           foundation::files::exists("/sys/class/net/" + name + "/phy80211");
}

// The interface of the default IPv4 route, from the kernel's routing table.
std::string defaultRouteInterface() {
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);  // heading
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string name, destination;
        if (fields >> name >> destination && destination == "00000000") return name;
    }
    return {};
}

}  // namespace

std::optional<InterfaceAddress> wifiAddress() {
    auto all = readInterfaces();
    auto usable = [](const Candidate& c) { return c.up && !c.loopback; };
    // An empty variable counts as unset. The named interface may be loopback but must be up, and
    // nothing else is tried when it is not found.
    if (const char* wanted = std::getenv("LUMADOC_WIFI_INTERFACE"); wanted && *wanted) {
        for (const auto& c : all)
            if (c.name == wanted && c.up) return InterfaceAddress{c.name, c.ipv4};
        return std::nullopt;
    }
    for (const auto& c : all)
        if (usable(c) && isWireless(c.name)) return InterfaceAddress{c.name, c.ipv4};
    auto route = defaultRouteInterface();
    for (const auto& c : all)
        if (usable(c) && c.name == route) return InterfaceAddress{c.name, c.ipv4};
    return std::nullopt;
}

}  // namespace net
