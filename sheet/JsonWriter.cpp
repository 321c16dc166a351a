#include "JsonWriter.h"

#include <charconv>
#include <cstdint>

namespace zenovaris {

JsonWriter& JsonWriter::Number(int value)
{
    Separate();
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
    return *this;
}

namespace {

// How many bytes follow a lead byte, and the range the first of them must lie in, so that only
// well-formed UTF-8 passes (no overlong forms, no surrogates, nothing above U+10FFFF). A lead of
// 0 needs nothing more; -1 is no lead at all.
struct Lead {
    int More;
    std::uint8_t Low, High;
};

Lead LeadOf(std::uint8_t byte)
{
    if (byte < 0x80) return {0, 0, 0};
    if (byte >= 0xC2 && byte <= 0xDF) return {1, 0x80, 0xBF};
    if (byte == 0xE0) return {2, 0xA0, 0xBF};
    if (byte == 0xED) return {2, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF) return {2, 0x80, 0xBF};
    if (byte == 0xF0) return {3, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3) return {3, 0x80, 0xBF};
    if (byte == 0xF4) return {3, 0x80, 0x8F};
    return {-1, 0, 0};
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

// The JSON library's own escaping, written out here because the library's writer is a quarter of
// the page's module: the same short escapes, \u00xx for other control characters, every other
// character as it is, and U+FFFD for each byte where a sequence stops being UTF-8 (that byte read
// again when it might begin a character of its own), as the library's "replace" handler does.
// The tests hold the two to the same bytes.
std::string JsonWriter::Quoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        const Lead lead = LeadOf(byte);
        if (lead.More == 0) {
            switch (byte) {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (byte <= 0x1F) {
                    constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += static_cast<char>(byte);
                }
            }
            ++i;
            continue;
        }
        if (lead.More < 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // A lead byte: the character is kept whole, or a U+FFFD stands for what was read of it and
        // the byte that broke it is read again.
        std::size_t next = i + 1;
        bool whole = true;
        for (int k = 0; k < lead.More; ++k, ++next) {
            if (next >= text.size()) {
                whole = false;
                break;
            }
            const auto follower = static_cast<std::uint8_t>(text[next]);
            const std::uint8_t low = k == 0 ? lead.Low : 0x80, high = k == 0 ? lead.High : 0xBF;
            if (follower < low || follower > high) {
                whole = false;
                break;
            }
        }
        if (whole) {
            out.append(text.substr(i, next - i));
        } else {
            out += kReplacement;
        }
        i = next;
    }
    out += '"';
    return out;
}

}  // namespace zenovaris
