// Status lines told apart from the rest of a terminal's bytes.
#include "statuslines.h"

#include <regex>

namespace vt {

namespace {

// The bottom row's forms: its status line, the region that keeps it (a row
// made below the cursor first), and the region given back (the row cleared,
// and after a resize what lies below the cursor).
const std::regex BOTTOM_STATUS("\x1b"
                               "7\x1b\\[[0-9]+;1H([^\r\n\x1b]*)\x1b\\[K\r\x1b"
                               "8");
const std::regex BOTTOM_ROW("\x1b"
                            "D\x1b"
                            "M\x1b"
                            "7\x1b\\[1;[0-9]+r\x1b"
                            "8"
                            "|\x1b"
                            "7(\x1b\\[[0-9]+;1H\x1b\\[K)?\x1b\\[r\x1b"
                            "8(\x1b\\[J)?");

StatusSplit splitBottomRow(const std::string& bytes)
{
    StatusSplit s;
    std::string rest = std::regex_replace(bytes, BOTTOM_ROW, "");
    size_t copied = 0;
    for (std::sregex_iterator m(rest.begin(), rest.end(), BOTTOM_STATUS), end; m != end; ++m) {
        s.rest.append(rest, copied, static_cast<size_t>(m->position()) - copied);
        s.lines.push_back((*m)[1].str());
        copied = static_cast<size_t>(m->position() + m->length());
    }
    s.rest.append(rest, copied, std::string::npos);
    return s;
}

} // namespace

StatusSplit splitStatusLines(const std::string& bytes)
{
    if (std::regex_search(bytes, BOTTOM_STATUS))
        return splitBottomRow(bytes);
    static const std::string END = "\x1b[K\r";
    // A resize's clearing of the rows from the cursor's down, before the text.
    static const std::string BELOW = "\x1b"
                                     "D\x1b"
                                     "M\x1b[K\x1b"
                                     "7\x1b"
                                     "E\x1b[J\x1b"
                                     "8";
    StatusSplit s;
    size_t copied = 0;
    for (size_t at = bytes.find(END); at != std::string::npos; at = bytes.find(END, at + 1)) {
        size_t after = at + END.size();
        // The program's own lines end with ESC [ K and a line break (CR LF,
        // or CR CR LF after the terminal's output processing).
        if (bytes.compare(after, 1, "\n") == 0 || bytes.compare(after, 2, "\r\n") == 0)
            continue;
        size_t begin = bytes.find_last_of("\r\n", at == 0 ? 0 : at - 1);
        begin = begin == std::string::npos || at == 0 ? 0 : begin + 1;
        if (begin < copied)
            begin = copied;
        if (bytes.compare(begin, BELOW.size(), BELOW) == 0)
            begin += BELOW.size();
        s.rest.append(bytes, copied, begin - copied);
        s.lines.push_back(bytes.substr(begin, at - begin));
        copied = after;
    }
    s.rest.append(bytes, copied, std::string::npos);
    return s;
}

std::string drawnFrom(const std::vector<std::string>& drawn, const std::vector<std::string>& all)
{
    if (all.empty())
        return drawn.empty() ? "" : "status lines drawn where none were due";
    if (drawn.empty() || drawn[0] != all[0])
        return "the first status line (" + all[0] + ") was not drawn first";
    size_t next = 0;
    for (const std::string& d : drawn) {
        while (next < all.size() && all[next] != d)
            next++;
        if (next == all.size())
            return "status line " + d + " is none of the walk's, or out of order";
        next++;
    }
    return "";
}

} // namespace vt
