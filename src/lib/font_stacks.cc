#include "lib/font_stacks.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>

namespace glimmet {
namespace {

// The custom properties that hold the page's font stacks, and the suffix of those that keep a
// trimmed stack's whole list.
constexpr std::array<std::string_view, 2> kStackProperties = {"--sans", "--mono"};
constexpr std::string_view kDeclaredSuffix = "-declared";

// Unquoted, these name no family but ask the engine for one of its own: system-ui and
// ui-sans-serif are the desktop's font. WebKitGTK has no fonts of its own for the other ui-
// families (ui-monospace…) and asks fontconfig for them by name, like any other family, so they
// are not among these.
constexpr std::array<std::string_view, 14> kGenericFamilies = {
    "serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui", "ui-sans-serif", "math", "emoji", "fangsong",
    // CSS-wide keywords, which a declaration may hold in place of a list.
    "inherit", "initial", "unset", "revert"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string lowered(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// One entry of a family list: its text as written, and the family it names.
struct Entry {
  std::string_view written;
  std::string family;
  bool generic = false;
};

// The entries of a family list, or nothing when it holds anything but quoted strings and runs of
// identifiers separated by commas (a var(), an escape in an identifier, an unclosed quote).
std::optional<std::vector<Entry>> entries_of(std::string_view list) {
  std::vector<Entry> entries;
  std::size_t at = 0;
  while (true) {
    while (at < list.size() && is_space(list[at])) ++at;
    std::size_t begin = at;
    Entry entry;
    if (at < list.size() && (list[at] == '"' || list[at] == '\'')) {
      char quote = list[at++];
      while (at < list.size() && list[at] != quote) {
        if (list[at] == '\\') {
          if (++at == list.size()) return std::nullopt;
        }
        entry.family += list[at++];
      }
      if (at == list.size()) return std::nullopt;
      ++at;
    } else {
      // Identifiers separated by white space name one family, the identifiers joined by one space.
      std::size_t words = 0;
      while (at < list.size() && list[at] != ',') {
        if (is_space(list[at])) {
          ++at;
          continue;
        }
        if (!is_identifier_char(list[at])) return std::nullopt;
        if (words++ > 0) entry.family += ' ';
        while (at < list.size() && is_identifier_char(list[at])) entry.family += list[at++];
      }
      if (words == 0) return std::nullopt;
      entry.generic = words == 1 && std::find(kGenericFamilies.begin(), kGenericFamilies.end(), lowered(entry.family)) !=
                                        kGenericFamilies.end();
    }
    entry.written = trimmed(list.substr(begin, at - begin));
    entries.push_back(std::move(entry));
    while (at < list.size() && is_space(list[at])) ++at;
    if (at == list.size()) return entries;
    if (list[at] != ',') return std::nullopt;
    ++at;
  }
}

// Where the value of a declaration of `property` begins at or after `from`, or npos.
std::size_t next_declaration(std::string_view css, std::string_view property, std::size_t from) {
  for (std::size_t at = css.find(property, from); at != std::string_view::npos; at = css.find(property, at + 1)) {
    // The whole property name, at the start of a declaration: not var(--mono), not --monospace.
    bool starts = at == 0 || is_space(css[at - 1]) || css[at - 1] == '{' || css[at - 1] == ';';
    std::size_t after = at + property.size();
    if (!starts || (after < css.size() && is_identifier_char(css[after]))) continue;
    while (after < css.size() && is_space(css[after])) ++after;
    if (after < css.size() && css[after] == ':') return after + 1;
  }
  return std::string_view::npos;
}

// Where a declaration's value ends: its semicolon or the block's closing brace, outside quotes.
std::size_t value_end(std::string_view css, std::size_t at) {
  char quote = 0;
  for (; at < css.size(); ++at) {
    char c = css[at];
    if (quote) {
      if (c == '\\') ++at;
      else if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';' || c == '}') {
      return at;
    }
  }
  return at;
}

bool ask_fontconfig(const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  // The families the substitution bound strongly: every one up to the last with a binding other
  // than weak. The rest are the configuration's defaults, which the font manager doesn't accept
  // for a named family.
  std::vector<std::string> accepted;
  std::size_t strong = 0;
  FcValue value;
  FcValueBinding binding;
  for (int i = 0; FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
    accepted.emplace_back(value.type == FcTypeString ? reinterpret_cast<const char*>(value.u.s) : "");
    if (binding != FcValueBindingWeak) strong = accepted.size();
  }
  accepted.resize(strong);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  bool found = false;
  FcChar8* name = nullptr;
  for (int i = 0; !found && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    for (const std::string& wanted : accepted) {
      if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(wanted.c_str())) == 0) found = true;
    }
  }
  FcChar8* file = nullptr;
  found = found && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
          ::access(reinterpret_cast<const char*>(file), R_OK) == 0;
  FcPatternDestroy(match);
  return found;
}

}  // namespace

std::string present_font_stack(std::string_view list, const FamilyPresence& present) {
  auto entries = entries_of(list);
  if (!entries) return std::string(list);
  std::string kept;
  for (const Entry& entry : *entries) {
    if (!entry.generic && !present(entry.family)) continue;
    if (!kept.empty()) kept += ", ";
    kept += entry.written;
  }
  // With nothing left the declaration would be void and the page would inherit another font.
  return kept.empty() ? std::string(list) : kept;
}

std::string with_present_font_stacks(std::string_view css, const FamilyPresence& present) {
  // The values to replace, in the order they appear: where each begins, where it ends, whose it is.
  std::map<std::size_t, std::pair<std::size_t, std::string_view>> values;
  for (std::string_view property : kStackProperties) {
    for (std::size_t at = next_declaration(css, property, 0); at != std::string_view::npos;
         at = next_declaration(css, property, at)) {
      values[at] = {value_end(css, at), property};
    }
  }
  std::string result;
  result.reserve(css.size());
  std::size_t copied = 0;
  for (const auto& [begin, value_of] : values) {
    const auto& [end, property] = value_of;
    std::string_view value = css.substr(begin, end - begin);
    std::string_view list = trimmed(value);
    std::size_t list_begin = begin + static_cast<std::size_t>(list.data() - value.data());
    result.append(css.substr(copied, list_begin - copied));
    std::string kept = present_font_stack(list, present);
    result += kept;
    // The whole list stays at hand for what is made to be read on other systems.
    if (kept != list) result.append("; ").append(property).append(kDeclaredSuffix).append(": ").append(list);
    copied = list_begin + list.size();
  }
  result.append(css.substr(copied));
  return result;
}

bool fontconfig_has_family(std::string_view family) {
  // Never destroyed: the thread that asks as the program starts may still be asking as it ends.
  static auto* mutex = new std::mutex;
  static auto* answers = new std::map<std::string, bool, std::less<>>;
  {
    std::lock_guard lock(*mutex);
    if (auto found = answers->find(family); found != answers->end()) return found->second;
  }
  std::string name(family);
  bool has = ask_fontconfig(name);
  std::lock_guard lock(*mutex);
  answers->emplace(std::move(name), has);
  return has;
}

}  // namespace glimmet
