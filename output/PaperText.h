#pragma once

#include <string>
#include <string_view>

// The text pango is handed: valid UTF-8 without NUL bytes. Each byte that does not start a
// valid sequence, and each NUL, becomes U+FFFD, so a broken name still prints on its line
// rather than stopping the layout.
std::string PrintableText(std::string_view text);

// The sheet without the line breaks after its last line (CRLF, LF or CR).
std::string_view TrimTrailingBreaks(std::string_view text);
