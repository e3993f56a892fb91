#include "engine/telemetry/computerid.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace ZB50;

namespace {

// The system's adapter list is replaced for the test's duration.
class ComputerIdTest : public ::testing::Test {
protected:
    void TearDown() override { SetAdapterAddressSource({}); }

    void UseAddress(std::vector<uint8_t> bytes) {
        SetAdapterAddressSource([bytes = std::move(bytes)](uint8_t(&address)[kComputerIdSourceBytes]) {
            std::memset(address, 0, sizeof address);
            std::size_t i = 0;
            for (uint8_t byte : bytes)
                address[i++] = byte;
            return true;
        });
    }
    void UseNoAdapter() {
        SetAdapterAddressSource([](uint8_t(&)[kComputerIdSourceBytes]) { return false; });
    }

    // 16 characters: pair i is one of 32 codes from the low base and one of
    // 8 codes from the high base plus i.
    static void ExpectWellFormed(const std::string& id) {
        ASSERT_EQ(id.size(), 16u) << id;
        for (int i = 0; i < 8; ++i) {
            const int low = id[std::size_t(2 * i)] - kComputerIdLowBase;
            const int high = id[std::size_t(2 * i + 1)] - kComputerIdHighBase - i;
            EXPECT_TRUE(low >= 0 && low < 32) << id;
            EXPECT_TRUE(high >= 0 && high < 8) << id;
        }
    }
};

TEST_F(ComputerIdTest, AFixedAddressGivesTheSameIdEveryTime) {
    UseAddress({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
    const std::string id = MakeComputerId().c_str();
    // 00 1a 2b 3c 4d 5e and copies of 3c 4d, each byte XOR its successor.
    EXPECT_EQ(id, "[aRcXcRgTeCiRjNj");
    EXPECT_EQ(std::string(MakeComputerId().c_str()), id);
    ExpectWellFormed(id);

    // Bytes past the sixth never count.
    UseAddress({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0xFF, 0xEE});
    EXPECT_EQ(std::string(MakeComputerId().c_str()), id);

    UseAddress({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5F});
    const std::string other = MakeComputerId().c_str();
    EXPECT_NE(other, id);
    ExpectWellFormed(other);
}

TEST_F(ComputerIdTest, WithoutAnAdapterEachRunGetsAFreshId) {
    UseNoAdapter();
    const std::string first = MakeComputerId().c_str();
    const std::string second = MakeComputerId().c_str();
    EXPECT_NE(first, second);
    ExpectWellFormed(first);
    ExpectWellFormed(second);
}

TEST_F(ComputerIdTest, TheSystemsAdapterGivesAWellFormedId) {
    const std::string id = MakeComputerId().c_str();
    ExpectWellFormed(id);
}

TEST(ComputerIdBytesTest, EveryByteValueStaysInItsRange) {
    for (int value = 0; value < 256; ++value) {
        const uint8_t bytes[kComputerIdSourceBytes] = {
            uint8_t(value), 0, uint8_t(255 - value), 0x55, 0xAA, 0, 0, 0};
        const std::string id = ComputerIdFromBytes(bytes).c_str();
        ASSERT_EQ(id.size(), 16u);
        for (char c : id)
            EXPECT_TRUE(c > ' ' && c < 0x7f) << id;
    }
}

} // namespace
