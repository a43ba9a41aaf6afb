// The C++ engine's side of the module boundary: libc++'s std::regex (bytes) or std::wregex
// (whole characters), with the exports (prefix cx_) that the adapter in cpp.ts calls. Strings
// come in as UTF-8 with explicit lengths; offsets go out as bytes, or as code points in
// character mode.
//
// A search in byte mode may also answer ready for the page (cx_find_packed): UTF-16 offsets and
// the replaced text, made by utf16-answer.h from cx_find's output.
//
// The module has no way to unwind. Every `throw` in libc++'s <regex> lands in the
// __cxa_throw below, which keeps the regex_error's code in the error cell and traps; the adapter
// then reads the cell and starts a fresh instance.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <regex>
#include <string>
#include <typeinfo>
#include <vector>

#include "utf16-answer.h"
#include "utf8-append.h"

#define EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace {

int error_cell;
std::regex *byte_expression;
std::wregex *char_expression;
std::vector<int32_t> output;

// The exception object lives here until the trap ends the call; nothing ever catches it.
alignas(16) unsigned char exception_room[256];

void discard_expressions() {
  delete byte_expression;
  delete char_expression;
  byte_expression = nullptr;
  char_expression = nullptr;
}

// Decodes UTF-8 to code points; the adapter hands over well-formed UTF-8 (lone surrogates
// already written as U+FFFD), so a malformed byte is taken as U+FFFD alone.
std::wstring decode(const unsigned char *bytes, size_t length) {
  std::wstring out;
  out.reserve(length);
  size_t i = 0;
  while (i < length) {
    unsigned lead = bytes[i];
    size_t extra = lead < 0x80 ? 0 : lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : 3;
    if ((lead >= 0x80 && lead < 0xc0) || (extra > 0 && i + extra >= length)) {
      out.push_back(0xfffd);
      i++;
      continue;
    }
    uint32_t code = extra == 0 ? lead : lead & (0x3f >> extra);
    for (size_t k = 1; k <= extra; k++) code = (code << 6) | (bytes[i + k] & 0x3f);
    out.push_back(static_cast<wchar_t>(code));
    i += extra + 1;
  }
  return out;
}

// How many UTF-16 units a byte string becomes when the page decodes it as UTF-8, each maximal
// ill-formed subsequence giving one U+FFFD (the decoding rule of the web platform). A piece in
// byte mode may hold stray bytes of a character, so the cap must count as the page will.
int64_t decoded_units(const unsigned char *s, size_t length) {
  int64_t units = 0;
  for (size_t i = 0; i < length;) {
    uint32_t code;
    i = ua_next_character(s, i, length, &code);
    units += code >= 0x10000 ? 2 : 1;
  }
  return units;
}

// Walks a subject forward and answers the UTF-16 offset of a position in it, the way the
// adapter's offset map reads it: a position inside a character counts as the character's start.
// Positions asked for must not go backwards past the last one asked for a start.
template <class Char>
class Utf16Cursor {
 public:
  Utf16Cursor(const Char *text, size_t length) : text_(text), length_(length) {}

  int64_t at(size_t position) {
    if (position < at_) {
      at_ = 0;
      units_ = 0;
    }
    while (at_ < length_) {
      size_t step = width(at_);
      if (at_ + step > position) break;
      units_ += units(at_);
      at_ += step;
    }
    return units_;
  }

 private:
  size_t width(size_t at) const {
    if constexpr (sizeof(Char) == 1) {
      unsigned lead = static_cast<unsigned char>(text_[at]);
      size_t w = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
      return at + w > length_ ? length_ - at : w;
    } else {
      return 1;
    }
  }
  int64_t units(size_t at) const {
    if constexpr (sizeof(Char) == 1) {
      return static_cast<unsigned char>(text_[at]) >= 0xf0 ? 2 : 1;
    } else {
      return static_cast<uint32_t>(text_[at]) > 0xffff ? 2 : 1;
    }
  }

  const Char *text_;
  size_t length_;
  size_t at_ = 0;
  int64_t units_ = 0;
};

void push_piece(std::vector<std::string> &pieces, const std::string &bytes) { pieces.push_back(bytes); }

void push_piece(std::vector<std::string> &pieces, const std::wstring &chars) {
  std::string bytes;
  bytes.reserve(chars.size());
  for (wchar_t c : chars) glimmet::appendUtf8(bytes, static_cast<uint32_t>(c));
  pieces.push_back(std::move(bytes));
}

// The walk of cx_find over one subject: matches by the library's regex_iterator, each match's
// piece by its own format (not regex_replace, which in libc++ drops the character after an empty
// match), and the replaced text's length in UTF-16 units against `unit_limit`. `for_page` (bytes
// only) hands each match and piece to the answer that ua_begin started instead.
template <class Char, class Regex>
int walk(const Regex &expression, const Char *begin, size_t size, int32_t limit,
         const std::basic_string<Char> *format, int64_t unit_limit, int64_t subject_units, bool for_page = false) {
  using Iterator = std::regex_iterator<const Char *>;
  std::vector<std::string> pieces;
  Utf16Cursor<Char> cursor(begin, size);
  int64_t total = subject_units;
  int32_t count = 0;
  for (Iterator it(begin, begin + size, expression), end; it != end; ++it) {
    if (limit >= 0 && count >= limit) break;
    const auto &match = *it;
    count++;
    if constexpr (sizeof(Char) == 1) {
      if (for_page) {
        // Straight into the answer for the page, which also keeps the replaced text's length.
        ua_match(match[0].first - begin, match[0].second - begin);
        for (size_t g = 1; g < match.size(); g++) {
          if (match[g].matched) ua_group(static_cast<int32_t>(g), 0, match[g].first - begin, match[g].second - begin);
        }
        if (format == nullptr) continue;
        std::string piece = match.format(*format);
        ua_piece(reinterpret_cast<const unsigned char *>(piece.data()), piece.size());
        if (ua.too_long) return UA_TOO_LONG;
        continue;
      }
    }
    for (size_t g = 0; g < match.size(); g++) {
      if (match[g].matched) {
        output.push_back(static_cast<int32_t>(match[g].first - begin));
        output.push_back(static_cast<int32_t>(match[g].second - begin));
      } else {
        output.push_back(-1);
        output.push_back(-1);
      }
    }
    if (format != nullptr) {
      std::basic_string<Char> piece = match.format(*format);
      push_piece(pieces, piece);
      const std::string &bytes = pieces.back();
      int64_t start = cursor.at(static_cast<size_t>(match[0].first - begin));
      Utf16Cursor<Char> ahead = cursor;
      int64_t stop = ahead.at(static_cast<size_t>(match[0].second - begin));
      total += decoded_units(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()) -
               (stop - start);
      if (unit_limit >= 0 && total > unit_limit) return -2;
    }
  }
  for (const std::string &piece : pieces) {
    output.push_back(static_cast<int32_t>(piece.size()));
    size_t words = (piece.size() + 3) / 4;
    size_t first = output.size();
    output.resize(first + words, 0);
    std::memcpy(output.data() + first, piece.data(), piece.size());
  }
  return count;
}

}  // namespace

// Where libc++ throws, it asks for room for the exception object first, then hands it here.
extern "C" void *__cxa_allocate_exception(size_t size) noexcept {
  return size <= sizeof(exception_room) ? exception_room : std::malloc(size);
}

extern "C" [[noreturn]] void __cxa_throw(void *object, std::type_info *type, void (*)(void *)) {
  if (type != nullptr && *type == typeid(std::regex_error)) {
    error_cell = static_cast<std::regex_error *>(object)->code();
  }
  __builtin_trap();
}

EXPORT("cx_alloc") void *cx_alloc(uint32_t bytes) { return std::malloc(bytes); }

EXPORT("cx_free") void cx_free(void *pointer) { std::free(pointer); }

EXPORT("cx_error") int cx_error() { return error_cell; }

EXPORT("cx_out") int32_t *cx_out() { return output.data(); }

EXPORT("cx_out_length") uint32_t cx_out_length() { return static_cast<uint32_t>(output.size()); }

// The grammars by index, as libc++ names them.
static const std::regex_constants::syntax_option_type grammars[] = {
    std::regex_constants::ECMAScript, std::regex_constants::basic, std::regex_constants::extended,
    std::regex_constants::awk,        std::regex_constants::grep,  std::regex_constants::egrep,
};

EXPORT("cx_compile")
int cx_compile(const char *pattern, uint32_t length, uint32_t grammar, int icase, int multiline,
               int characters) {
  error_cell = 0;
  discard_expressions();
  if (grammar >= sizeof grammars / sizeof grammars[0]) grammar = 0;
  auto options = grammars[grammar];
  if (icase) options |= std::regex_constants::icase;
  if (multiline && grammar == 0) options |= std::regex_constants::multiline;
  if (characters) {
    std::wstring chars = decode(reinterpret_cast<const unsigned char *>(pattern), length);
    char_expression = new std::wregex(chars, options);
    return static_cast<int>(char_expression->mark_count());
  }
  byte_expression = new std::regex(pattern, pattern + length, options);
  return static_cast<int>(byte_expression->mark_count());
}

EXPORT("cx_find")
int cx_find(const char *subject, uint32_t length, int32_t limit, const char *format,
            uint32_t format_length, int64_t unit_limit) {
  output.clear();
  if (char_expression != nullptr) {
    std::wstring text = decode(reinterpret_cast<const unsigned char *>(subject), length);
    std::wstring chars = format ? decode(reinterpret_cast<const unsigned char *>(format), format_length) : L"";
    int64_t units = Utf16Cursor<wchar_t>(text.data(), text.size()).at(text.size());
    return walk<wchar_t>(*char_expression, text.data(), text.size(), limit, format ? &chars : nullptr, unit_limit, units);
  }
  if (byte_expression != nullptr) {
    std::string bytes_format = format ? std::string(format, format_length) : std::string();
    int64_t units = format ? Utf16Cursor<char>(subject, length).at(length) : 0;
    return walk<char>(*byte_expression, subject, length, limit, format ? &bytes_format : nullptr, unit_limit, units);
  }
  return 0;
}

// cx_find in byte mode, its answer ready for the page: the first `keep` matches and with a format
// the replaced text; the number of matches, or UA_TOO_LONG when the replaced text would pass
// `unit_limit` UTF-16 units.
EXPORT("cx_find_packed")
int cx_find_packed(const char *subject, uint32_t length, int32_t limit, const char *format,
                   uint32_t format_length, int64_t unit_limit, int32_t keep) {
  output.clear();
  ua_begin(reinterpret_cast<const unsigned char *>(subject), length, keep, format != nullptr, unit_limit);
  if (byte_expression != nullptr) {
    std::string bytes_format = format ? std::string(format, format_length) : std::string();
    int count = walk<char>(*byte_expression, subject, length, limit, format ? &bytes_format : nullptr, unit_limit, 0, true);
    if (count < 0) return count;
  }
  return ua_finish();
}

EXPORT("cx_answer") const int32_t *cx_answer() { return ua_summary(); }
