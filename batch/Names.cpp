#include "Names.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace zenovaris {

namespace {

std::string Reason(int error) { return std::error_code(error, std::generic_category()).message(); }

// Returns the length of the valid UTF-8 sequence at the start of `text`, or 0. Overlong forms,
// surrogates and values past U+10FFFF are invalid.
std::size_t Utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, value = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, value = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, value = lead & 0x07;
    else return 0;
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

bool ValidUtf8(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t length = Utf8SequenceLength(text);
        if (length == 0) return false;
        text.remove_prefix(length);
    }
    return true;
}

// A control character in a name would become a line break, or worse, once the sheet is shown
// in the window's sheet box; a tab is kept as typed.
bool HoldsControlCharacter(std::string_view line)
{
    for (const char c : line)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == '\x7F') return true;
    // U+2028 and U+2029, the line and paragraph separators.
    return line.find("\xE2\x80\xA8") != std::string_view::npos || line.find("\xE2\x80\xA9") != std::string_view::npos;
}

}  // namespace

std::variant<NameList, NamesError> ReadNames(const std::string& path)
{
    const auto failure = [&](const std::string& reason) {
        return NamesError{"cannot read the names file \"" + path + "\": " + reason};
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure(Reason(errno));
    struct Closer {
        int Fd;
        ~Closer() { ::close(Fd); }
    } closer{fd};

    // Read as a stream, a line at a time, so a file with no end (a device, a pipe) is stopped by
    // the limits or its first bad line, not by the memory it would take.
    NameList list;
    std::string line;
    long long lineNumber = 1;
    std::size_t total = 0;
    const auto endLine = [&]() -> std::optional<NamesError> {
        std::string_view text = line;
        if (lineNumber == 1 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        if (text.ends_with('\r')) text.remove_suffix(1);
        if (text.find('\r') != std::string_view::npos)
            return failure("line " + std::to_string(lineNumber) +
                           " holds a carriage return (CR) that ends no line; names are one per line, with LF or CRLF breaks");
        if (!ValidUtf8(text)) return failure("line " + std::to_string(lineNumber) + " is not UTF-8 text");
        if (HoldsControlCharacter(text))
            return failure("line " + std::to_string(lineNumber) + " holds a control character");
        if (!text.empty()) {
            if (list.Names.size() >= kMaxNames)
                return failure("it holds more than " + std::to_string(kMaxNames) + " names, the most a names file may hold");
            list.Names.emplace_back(text);
        }
        line.clear();
        ++lineNumber;
        return std::nullopt;
    };
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failure(Reason(errno));
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
        if (total > kMaxNamesBytes) return failure("it is larger than 1 GiB, the most a names file may hold");
        std::string_view chunk(buffer, static_cast<std::size_t>(got));
        while (!chunk.empty()) {
            if (line.empty()) {  // empty lines, passed over in one step
                const std::size_t breaks = std::min(chunk.find_first_not_of('\n'), chunk.size());
                lineNumber += static_cast<long long>(breaks);
                chunk.remove_prefix(breaks);
                if (chunk.empty()) break;
            }
            const std::size_t end = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, end);
            // A control character is told at once; a CR waits for the end of its line.
            for (const char c : piece)
                if (c != '\r' && c != '\t' && (static_cast<unsigned char>(c) < 0x20 || c == '\x7F'))
                    return failure("line " + std::to_string(lineNumber) + " holds a control character");
            line.append(piece);
            if (end == std::string_view::npos) break;
            chunk.remove_prefix(end + 1);
            if (auto error = endLine()) return *error;
        }
    }
    if (!line.empty())
        if (auto error = endLine()) return *error;
    if (list.Names.empty()) return failure("it holds no names");
    return list;
}

std::string NameFor(const NameList& names, long long number)
{
    if (names.Names.empty()) return "Character " + std::to_string(number);
    return names.Names[static_cast<std::size_t>((number - 1) % static_cast<long long>(names.Names.size()))];
}

}  // namespace zenovaris
