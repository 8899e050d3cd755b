// short_string.h - texts with an explicit length of at most 255 characters.
//
// Assignment copies; Append keeps at most 255 characters; Delete from a
// position beyond the length changes nothing; IntToText gives the decimal
// text of an integer without leading spaces or zeros.
#pragma once

#include <cstdint>

constexpr int kShortStringMax = 255;

struct TShortString {
    uint8_t Length = 0;
    char Chars[kShortStringMax] = {};

    // Character at 1-based position p (1..Length).
    char At(int p) const { return Chars[p - 1]; }
};

// The text of a zero-terminated string, cut at 255 characters.
inline TShortString MakeShortString(const char* text) {
    TShortString s;
    while (text[s.Length] != 0 && s.Length < kShortStringMax) {
        s.Chars[s.Length] = text[s.Length];
        ++s.Length;
    }
    return s;
}

// Appends `tail`, keeping at most 255 characters.
inline void Append(TShortString& s, const TShortString& tail) {
    for (int i = 0; i < tail.Length && s.Length < kShortStringMax; ++i)
        s.Chars[s.Length++] = tail.Chars[i];
}
inline void Append(TShortString& s, const char* tail) { Append(s, MakeShortString(tail)); }

// Deletes `count` characters from 1-based position p; nothing when p is
// beyond the length (or below 1), and no more than there are.
inline void Delete(TShortString& s, int p, int count) {
    if (p < 1 || p > s.Length || count <= 0) return;
    const int available = s.Length - (p - 1);
    const int n = count < available ? count : available;
    for (int i = p - 1; i + n < s.Length; ++i) s.Chars[i] = s.Chars[i + n];
    s.Length = static_cast<uint8_t>(s.Length - n);
}

// Decimal text of v: an optional "-", then the digits.
inline TShortString IntToText(int32_t v) {
    char digits[12];
    int n = 0;
    uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    TShortString s;
    if (v < 0) s.Chars[s.Length++] = '-';
    while (n > 0) s.Chars[s.Length++] = digits[--n];
    return s;
}
