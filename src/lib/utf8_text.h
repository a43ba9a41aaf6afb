// UTF-8 as the host meets it in paths and files: checked, measured in the page's UTF-16 units,
// mended for showing, and decoded from the percent-encoding of a path sent in a header.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace glimmet {

// Percent-decoding: each "%" followed by two hexadecimal digits gives one byte. Answers nothing
// for a short or non-hexadecimal escape or a result that is not UTF-8.
std::optional<std::string> percent_decode(std::string_view text);
bool is_valid_utf8(std::string_view bytes);
// The length in UTF-16 code units of the text that `bytes` decode to, a leading byte-order mark
// dropped as a decoder drops it; nothing when they are not UTF-8.
std::optional<std::size_t> utf16_length(std::string_view bytes);
// `bytes` with every sequence that is not UTF-8 replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace glimmet
