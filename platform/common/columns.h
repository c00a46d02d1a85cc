// Text laid out in columns, the same on every host: the blanks before a
// right-aligned value, and how a text too wide for its room keeps its start
// and its end around "...".
#pragma once

// The blanks before a value of `used` columns right-aligned in a field of
// `width`; none when the value fills the field or is wider.
inline unsigned paddingBefore(unsigned width, unsigned used)
{
    return used < width ? width - used : 0;
}

// A text shortened to `room` columns: `head` columns of its start, `dots`
// columns of "..." and `tail` columns of its end.
struct Elision {
    unsigned head, dots, tail;
};

// The start takes the odd column; a room of 3 or fewer holds only dots.
inline Elision elide(unsigned room)
{
    if (room <= 3)
        return {0, room, 0};
    unsigned kept = room - 3;
    unsigned head = (kept + 1) / 2;
    return {head, 3, kept - head};
}
