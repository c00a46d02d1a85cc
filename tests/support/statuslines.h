// Status lines among the bytes a terminal received. They go at the
// terminal's pace, so which directories are drawn depends on timing; every
// other byte does not. A status line is drawn as one write: the directory
// text, ESC [ K and a carriage return that no line feed follows. With the
// listing in a pipe it is drawn on the bottom row, kept for it by a scroll
// region: the cursor saved and moved there first, put back after; the
// region's setting and its release go with the status lines.
#pragma once

#include <string>
#include <vector>

namespace vt {

struct StatusSplit {
    std::string rest;               // every byte but the status lines
    std::vector<std::string> lines; // the status texts drawn, in order
};

StatusSplit splitStatusLines(const std::string& bytes);

// Empty when `drawn` are some of `all` in their order, the first of `all`
// among them (it is drawn at once); otherwise what is wrong.
std::string drawnFrom(const std::vector<std::string>& drawn, const std::vector<std::string>& all);

} // namespace vt
