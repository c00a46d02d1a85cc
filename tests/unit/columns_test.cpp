// Text in columns: the blanks before a right-aligned value, and the halves
// of a text shortened around "...".
#include "platform/common/columns.h"

#include <gtest/gtest.h>

TEST(Columns, PaddingBefore)
{
    struct Case {
        unsigned width, used, blanks;
    };
    const Case cases[] = {
        {12, 0, 12}, {12, 8, 4},  {8, 1, 7},
        {12, 12, 0}, {12, 17, 0}, // wider than its field: written whole, no blank
        {8, 9, 0},                // a size of 100,000,000 or more
        {0, 5, 0},                // no field at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(paddingBefore(c.width, c.used), c.blanks) << c.width << " " << c.used;
}

TEST(Columns, ElisionTable)
{
    struct Case {
        unsigned room, head, dots, tail;
    };
    const Case cases[] = {
        {0, 0, 0, 0},    {1, 0, 1, 0}, {3, 0, 3, 0},
        {4, 1, 3, 0},                                   // the start takes the odd column
        {5, 1, 3, 1},    {6, 2, 3, 1}, {39, 18, 3, 18}, // a 40-column screen, its last column free
        {79, 38, 3, 38},                                // an 80-column one
    };
    for (const Case& c : cases) {
        Elision e = elide(c.room);
        EXPECT_EQ(e.head, c.head) << c.room;
        EXPECT_EQ(e.dots, c.dots) << c.room;
        EXPECT_EQ(e.tail, c.tail) << c.room;
    }
}

// Whatever the room, the three pieces fill it exactly and the halves differ
// by at most the one odd column, which the start takes.
TEST(Columns, ElisionFillsTheRoom)
{
    for (unsigned room = 0; room < 1000; room++) {
        Elision e = elide(room);
        EXPECT_EQ(e.head + e.dots + e.tail, room) << room;
        EXPECT_LE(e.tail, e.head) << room;
        EXPECT_LE(e.head - e.tail, 1u) << room;
    }
}
