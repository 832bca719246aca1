#pragma once
// Text rules the reader, the writer and the JSON dump share.

#include <cstdint>
#include <string_view>

namespace nrbf::detail {

// Invariant-culture decimal text as the formatter writes it: optional '-', digits, optionally
// '.' and more digits ("-12.50"); at most 64 characters, more than any Decimal needs.
inline bool isDecimalText(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (digits == 0) return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        std::size_t frac = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++frac;
        if (frac == 0) return false;
    }
    return i == t.size() && t.size() <= 64;
}

// Appends the UTF-8 form of a code point (no surrogates) to a byte or char container.
template <typename Out> void appendUtf8(Out& out, std::uint32_t cp) {
    using B = typename Out::value_type;
    if (cp < 0x80) {
        out.push_back(static_cast<B>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<B>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<B>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<B>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<B>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<B>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<B>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<B>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<B>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<B>(0x80 | (cp & 0x3F)));
    }
}

} // namespace nrbf::detail
