#include "engine/platform/keyedhash.h"
#include "tests/support/collidingkeys.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unordered_set>

using namespace ZB50;

namespace {

// The largest bucket of a set holding keys.
template <class Hash>
std::size_t LargestBucket(const std::vector<std::string>& keys) {
    std::unordered_set<std::string, Hash> set(keys.begin(), keys.end());
    EXPECT_EQ(set.size(), keys.size());
    std::size_t largest = 0;
    for (std::size_t b = 0; b < set.bucket_count(); ++b)
        largest = std::max(largest, set.bucket_size(b));
    return largest;
}

} // namespace

// The keys the tests and the sweep use against the readers' tables are
// distinct and share one value of the standard hash: every insert into a
// table under it walks all the keys before.
TEST(KeyedHashTest, CollidingKeysShareOneStandardHash) {
    for (const auto& [prefix, suffix] : {std::pair<std::string, std::string>{"", ""}, {"FLASH_00", "-x"}}) {
        const std::vector<std::string> keys = zbtest::CollidingKeys(1000, prefix, suffix);
        EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
        std::set<std::size_t> values;
        for (const std::string& key : keys)
            values.insert(std::hash<std::string>{}(key));
        EXPECT_EQ(values.size(), 1u) << prefix;
        EXPECT_EQ(LargestBucket<std::hash<std::string>>(keys), keys.size()) << prefix;
    }
}

// Under the keyed hash the same keys spread over the buckets as any keys do.
TEST(KeyedHashTest, SpreadsKeysThatShareOneStandardHash) {
    const std::vector<std::string> keys = zbtest::CollidingKeys(4096);
    std::set<std::size_t> values;
    for (const std::string& key : keys)
        values.insert(TKeyedHash{}(key));
    EXPECT_EQ(values.size(), keys.size());
    // Random placement of 4096 keys puts a dozen in a bucket at the very most.
    EXPECT_LT(LargestBucket<TKeyedHash>(keys), 24u);
}

TEST(KeyedHashTest, EqualBytesHashAlike) {
    const std::string text("node\0id", 7);
    EXPECT_EQ(KeyedHash(text), KeyedHash(std::string_view(text)));
    EXPECT_EQ(KeyedHash(""), KeyedHash(std::string_view()));
    EXPECT_NE(KeyedHash(text), KeyedHash("node"));
    EXPECT_NE(KeyedHash("a"), KeyedHash("b"));
}
