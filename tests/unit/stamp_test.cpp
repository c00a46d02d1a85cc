// Packing host times into DOS stamps and decoding them.
#include "platform/common/stamp.h"
#include "platform/dirsearch.h"

#include <gtest/gtest.h>

#include <stdlib.h>

static std::string fields(uint32_t stamp)
{
    StampFields f = decodeStamp(stamp);
    char text[40];
    snprintf(text, sizeof text, "%u-%u-%u %u:%u:%u", f.year, f.month, f.day, f.hour, f.minute,
             f.second);
    return text;
}

TEST(Stamp, PackAndDecode)
{
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        time_t t;
        const char* shown;
    };
    const Case cases[] = {
        {315532800, "1980-1-1 0:0:0"}, // the first DOS second
        {315532799, "1980-1-1 0:0:0"}, // before 1980: clamped
        {-1000000000, "1980-1-1 0:0:0"},
        {1000000001, "2001-9-9 1:46:40"},    // odd seconds lose one
        {4354819199, "2107-12-31 23:59:58"}, // the last DOS time
        {4354819200, "2107-12-31 23:59:58"}, // after 2107: clamped
        {253402300799, "2107-12-31 23:59:58"},
        // Years whose number overflows an int once 1900 is added: the last
        // ones the C library can tell still come after 2107.
        {67768036160140800, "2107-12-31 23:59:58"}, // 1 January 2147485547
        {67768036191676799, "2107-12-31 23:59:58"}, // its last second
        {67768036191676800, "2107-12-31 23:59:58"}, // beyond the C library
        {-67768040609740800, "1980-1-1 0:0:0"},     // the year -2147481748
        {-67768040609740801, "1980-1-1 0:0:0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fields(stampOfTime(c.t)), c.shown) << c.t;
}

TEST(Stamp, LocalTime)
{
    setenv("TZ", "EST5", 1);
    tzset();
    EXPECT_EQ(fields(stampOfTime(315532800 + 5 * 3600)), "1980-1-1 0:0:0");
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST(Stamp, DecodeTakesFieldsUnchecked)
{
    // Month 13, day 0, hour 31, minute 63 pass through as they are.
    uint32_t date = (5u << 9) | (13u << 5) | 0u;
    uint32_t time = (31u << 11) | (63u << 5) | 31u;
    EXPECT_EQ(fields((date << 16) | time), "1985-13-0 31:63:62");
}
