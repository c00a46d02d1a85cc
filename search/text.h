// Fixed-capacity texts: a length and the characters, never allocated.
// Storing more than a text holds keeps only its first characters.
#pragma once

template <unsigned CAPACITY> struct Text {
    unsigned length;
    char chars[CAPACITY];
};

// Appends what fits; reports whether all of it did.
template <unsigned CAPACITY>
bool textAppend(Text<CAPACITY>& text, const char* chars, unsigned length)
{
    bool whole = length <= CAPACITY - text.length;
    if (!whole)
        length = CAPACITY - text.length;
    for (unsigned i = 0; i < length; i++)
        text.chars[text.length + i] = chars[i];
    text.length += length;
    return whole;
}

template <unsigned CAPACITY> bool textSet(Text<CAPACITY>& text, const char* chars, unsigned length)
{
    text.length = 0;
    return textAppend(text, chars, length);
}

template <unsigned CAPACITY> bool textEndsWith(const Text<CAPACITY>& text, char c)
{
    return text.length > 0 && text.chars[text.length - 1] == c;
}
