// The report of a failed write, as both hosts write it.
#include "platform/common/failure_line.h"

#include <gtest/gtest.h>

#include <string>

// Formats each code and place into a buffer and compares the exact bytes, line ending included.
TEST(FailureLine, CodeAndPlace)
{
    struct Case {
        int code;
        FailPlace place;
        const char* line;
    };
    const Case cases[] = {
        {101, PLACE_LISTING_BUFFER, "Runtime error 101 at 0001:0001.\r\n"},
        {103, PLACE_LISTING_LINE, "Runtime error 103 at 0001:0002.\r\n"},
        {101, PLACE_CONSOLE, "Runtime error 101 at 0002:0001.\r\n"},
        {5, PLACE_CONSOLE, "Runtime error 005 at 0002:0001.\r\n"}, // three digits always
    };
    for (const Case& c : cases) {
        char line[FAILURE_LINE_MAX];
        unsigned n = formatFailureLine(c.code, c.place, line);
        // The string is built from the returned length, so a wrong count fails here and no
        // terminating NUL is relied on.
        EXPECT_EQ(std::string(line, n), c.line) << c.code;
    }
}
