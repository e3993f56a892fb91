/*
 * Checks that a local time is packed into one decimal number, year first.
 */
#include "port/os/localtime.h"

#include <ctime>
#include <gtest/gtest.h>

namespace {

TEST(LocalDateNumberTest, WritesTheLocalDateAsYearMonthDay) {
    struct Case {
        int year, month, day;
        int number;
    } const cases[] = {{2026, 12, 14, 20261214}, {2027, 1, 1, 20270101}, {2024, 2, 29, 20240229}};
    for (const Case& c : cases) {
        std::tm parts{};
        parts.tm_year = c.year - 1900;
        parts.tm_mon = c.month - 1;
        parts.tm_mday = c.day;
        // Noon leaves room on both sides, so an hour's daylight-saving shift cannot change the
        // date.
        parts.tm_hour = 12;
        parts.tm_isdst = -1;
        EXPECT_EQ(port::LocalDateNumber(std::mktime(&parts)), c.number);
    }
}

} // namespace
