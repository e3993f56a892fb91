#include "port/os/networkadapter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

// The address reported is one of the machine's interfaces' hardware
// addresses as the kernel lists them, and never the loopback's.
TEST(NetworkAdapterTest, ReportsAnAddressOfARealInterface) {
    uint8_t address[port::os::kAdapterAddressBytes];
    std::memset(address, 0xAA, sizeof address);
    if (!port::os::FirstAdapterAddress(address)) {
        for (uint8_t byte : address)
            EXPECT_EQ(byte, 0); // cleared even when nothing was found
        GTEST_SKIP() << "no network interface with a hardware address here";
    }
    std::set<std::string> known;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", ec)) {
        if (entry.path().filename() == "lo") continue;
        std::ifstream in(entry.path() / "address");
        std::string text;
        if (std::getline(in, text)) known.insert(text);
    }
    char text[3 * 6];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", address[0], address[1], address[2],
                  address[3], address[4], address[5]);
    EXPECT_EQ(known.count(text), 1u) << text;
}

} // namespace
