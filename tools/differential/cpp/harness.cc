// Native libc++ std::regex answering differential cases (JSON lines on standard input, outcomes
// on standard output). Built with clang++-14 against Debian's libc++ 14, the release the module
// links. The grammar comes from the case's flavor; without `w` the engine works on the UTF-8
// bytes (std::regex over std::string), with `w` on code points (std::wregex over std::wstring).
// Matches come from regex_iterator; the replaced text is built from each match's own format, as
// the module does (libc++'s regex_replace drops the character after an empty match). Errors are
// worded as the adapter words them.
#include <array>
#include <regex>
#include <string>
#include <vector>

#include "jsonl.h"
#include "units.h"

static const char *const messages[] = {
    "",
    "An invalid collating element name",
    "An invalid character class name, as in [[:foo:]]",
    "An invalid escape, or a backslash at the end",
    "An invalid backreference: there is no such group",
    "Mismatched [ and ]",
    "Mismatched ( and )",
    "Mismatched { and }",
    "An invalid range in {…}, as {3,2}",
    "An invalid range in a class, as [b-a]",
    "Not enough memory for the pattern",
    "One of * ? + { with nothing before it to repeat",
    "The match is too complex for std::regex",
    "Not enough memory to finish the match (too much backtracking)",
    // libc++'s own codes past the standard's thirteen, worded as the module words them.
    "libc++ doesn’t know the grammar asked for",
    "An empty pattern, alternative or group, or a character this grammar can’t take where it stands, as ? right after ( or a ) with no ( before it",
    "std::regex met a state it doesn’t know while matching",
    "This grammar stops reading the pattern before its end: look for a ) with no ( before it, or a repetition of a repetition, as a**",
};

static bool has_flag(const dj_case &c, char letter) { return memchr(c.flags.u8, letter, c.flags.n8) != nullptr; }

static std::regex_constants::syntax_option_type grammar_of(const dj_case &c) {
  std::string flavor(c.flavor.u8, c.flavor.n8);
  using namespace std::regex_constants;
  if (flavor == "cpp-basic") return basic;
  if (flavor == "cpp-extended") return extended;
  if (flavor == "cpp-awk") return awk;
  if (flavor == "cpp-grep") return grep;
  if (flavor == "cpp-egrep") return egrep;
  return ECMAScript;
}

static std::wstring code_points(const dj_text &t) {
  std::wstring out;
  for (size_t i = 0; i < t.n16; i++) {
    uint32_t c = t.u16[i];
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < t.n16 && (t.u16[i + 1] & 0xfc00) == 0xdc00) {
      c = 0x10000 + ((c - 0xd800) << 10) + (t.u16[i + 1] - 0xdc00);
      i++;
    } else if (c >= 0xd800 && c <= 0xdfff) {
      c = 0xfffd;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

static std::string utf8(const std::wstring &text) {
  std::string out;
  for (wchar_t w : text) {
    uint32_t c = static_cast<uint32_t>(w);
    if (c < 0x80) {
      out += (char)c;
    } else if (c < 0x800) {
      out += (char)(0xc0 | (c >> 6)), out += (char)(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      out += (char)(0xe0 | (c >> 12)), out += (char)(0x80 | ((c >> 6) & 0x3f)), out += (char)(0x80 | (c & 0x3f));
    } else {
      out += (char)(0xf0 | (c >> 18)), out += (char)(0x80 | ((c >> 12) & 0x3f)), out += (char)(0x80 | ((c >> 6) & 0x3f)),
          out += (char)(0x80 | (c & 0x3f));
    }
  }
  return out;
}

static std::string utf8(const std::string &bytes) { return bytes; }

// Runs one case on std::basic_regex<Char>; `offset` maps the engine's offsets to UTF-16. The
// replaced text is put together as the page does: on characters, the subject's own units between
// matches and each match's format decoded from UTF-8; on bytes, the subject's bytes between
// matches and each match's format, decoded at once.
template <class Char, class Offset>
static void run(const dj_case &c, const std::basic_string<Char> &pattern, const std::basic_string<Char> &text,
                const std::basic_string<Char> &format, Offset offset) {
  auto options = grammar_of(c);
  if (has_flag(c, 'i')) options |= std::regex_constants::icase;
  if (has_flag(c, 'm') && (options & ~std::regex_constants::icase) == std::regex_constants::ECMAScript)
    options |= std::regex_constants::multiline;
  std::vector<std::vector<long>> rows;
  std::vector<std::string> pieces;
  std::vector<std::pair<size_t, size_t>> spans;  // each match in the engine's own offsets
  try {
    std::basic_regex<Char> re(pattern, options);
    using Iterator = std::regex_iterator<typename std::basic_string<Char>::const_iterator>;
    for (Iterator it(text.begin(), text.end(), re), end; it != end; ++it) {
      const auto &m = *it;
      std::vector<long> row;
      for (size_t g = 0; g < m.size(); g++) {
        row.push_back(m[g].matched ? offset(m[g].first - text.begin()) : -1);
        row.push_back(m[g].matched ? offset(m[g].second - text.begin()) : -1);
      }
      rows.push_back(row);
      spans.emplace_back(m[0].first - text.begin(), m[0].second - text.begin());
      if (c.has_replacement) pieces.push_back(utf8(m.format(format)));
      if (!has_flag(c, 'g')) break;
    }
  } catch (const std::regex_error &e) {
    int code = e.code();
    const char *message = code >= 1 && code <= 17 ? messages[code] : "std::regex failed";
    dj_out_error_utf8(c.id, message, strlen(message));
    return;
  }
  dj_out_begin(c.id);
  for (const auto &row : rows) dj_out_match(row.data(), row.size());
  if (c.has_replacement && sizeof(Char) == 1) {
    std::string bytes;
    std::vector<std::array<size_t, 3>> copies;
    size_t last = 0;
    for (size_t k = 0; k < spans.size(); k++) {
      if (spans[k].first > last) {
        copies.push_back({bytes.size(), last, spans[k].first - last});
        bytes.append(c.text.u8 + last, spans[k].first - last);
      }
      bytes += pieces[k];
      last = spans[k].second;
    }
    if (last < c.text.n8) {
      copies.push_back({bytes.size(), last, c.text.n8 - last});
      bytes.append(c.text.u8 + last, c.text.n8 - last);
    }
    dj_units replaced = {};
    dj_units_add_replaced(&replaced, &c.text, bytes.data(), bytes.size(), reinterpret_cast<const size_t(*)[3]>(copies.data()), copies.size());
    dj_out_replaced_utf16(replaced.units, replaced.length);
    free(replaced.units);
  } else if (c.has_replacement) {
    dj_units replaced = {};
    size_t last = 0;
    for (size_t k = 0; k < rows.size(); k++) {
      size_t start = (size_t)rows[k][0];
      if (start > last) dj_units_add(&replaced, c.text.u16 + last, start - last);
      dj_units_add_utf8(&replaced, pieces[k].data(), pieces[k].size());
      last = (size_t)rows[k][1];
    }
    if (last < c.text.n16) dj_units_add(&replaced, c.text.u16 + last, c.text.n16 - last);
    dj_out_replaced_utf16(replaced.units, replaced.length);
    free(replaced.units);
  }
  dj_out_end();
}

int main() {
  dj_case c = {};
  while (dj_read_case(&c)) {
    if (has_flag(c, 'w')) {
      std::wstring text = code_points(c.text);
      std::vector<long> map;  // code point → UTF-16 offset
      long at = 0;
      for (wchar_t w : text) {
        map.push_back(at);
        at += static_cast<uint32_t>(w) > 0xffff ? 2 : 1;
      }
      map.push_back(at);
      run<wchar_t>(c, code_points(c.pattern), text, code_points(c.replacement), [&](long i) { return map[i]; });
    } else {
      run<char>(c, std::string(c.pattern.u8, c.pattern.n8), std::string(c.text.u8, c.text.n8),
                std::string(c.replacement.u8, c.replacement.n8), [&](long b) { return (long)dj_utf16_offset(&c.text, b); });
    }
  }
  return 0;
}
