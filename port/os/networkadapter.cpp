/*
 * Walks the getifaddrs list once and copies the first usable link-layer address into a zeroed,
 * fixed-size buffer.
 */
#include "port/os/networkadapter.h"

#include <algorithm>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

namespace port::os {

bool FirstAdapterAddress(uint8_t (&address)[kAdapterAddressBytes]) {
    std::memset(address, 0, sizeof address);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        // An interface can be listed without an address, so the null test must precede the family
        // read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        // Tunnels and the like have no hardware address to speak of.
        if (link->sll_halen == 0) continue;
        // A 6-byte Ethernet address leaves the last two bytes zero; a longer one is cut at 8.
        const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof address);
        std::memcpy(address, link->sll_addr, length);
        found = true;
    }
    freeifaddrs(list);
    return found;
}

} // namespace port::os
