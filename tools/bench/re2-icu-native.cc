// Native side of the RE2 and ICU benchmarks: runs one pattern over one text with Debian's libre2
// or libicu, as a run of the module does it (every match with its groups, or a global
// replacement), and prints the best time of several rounds.
//
//   re2-icu-native re2|icu PATTERN-FILE TEXT-FILE FLAGS ROUNDS [REPLACEMENT-FILE] [TIME-LIMIT]
//     ->  "<milliseconds> <matches>"
// RE2 reads its files as UTF-8, ICU as UTF-16LE. FLAGS are the flavor's flag letters.
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include <re2/re2.h>
#include <unicode/regex.h>

#include "native-harness.h"

static bool has(const std::string &flags, char letter) { return flags.find(letter) != std::string::npos; }

static long run_re2(const std::string &pattern, const std::string &text, const std::string &flags, const std::string *rewrite) {
  RE2::Options options;
  options.set_max_mem(8 << 20);
  options.set_log_errors(false);
  options.set_case_sensitive(!has(flags, 'i'));
  options.set_dot_nl(has(flags, 's'));
  RE2 re((has(flags, 'm') ? "(?m)" : "") + pattern, options);
  if (!re.ok()) return -1;
  if (rewrite != nullptr) {
    std::string copy = text;
    return RE2::GlobalReplace(&copy, re, *rewrite);
  }
  int groups = re.NumberOfCapturingGroups();
  std::vector<re2::StringPiece> spans(groups + 1);
  re2::StringPiece subject(text);
  size_t position = 0;
  const char *previous_end = nullptr;
  long matches = 0;
  while (re.Match(subject, position, subject.size(), RE2::UNANCHORED, spans.data(), groups + 1)) {
    if (spans[0].empty() && spans[0].data() == previous_end) {
      if (position >= subject.size()) break;
      // One character on.
      do position++;
      while (position < subject.size() && (subject[position] & 0xc0) == 0x80);
      continue;
    }
    matches++;
    position = spans[0].data() + spans[0].size() - subject.data();
    previous_end = spans[0].data() + spans[0].size();
  }
  return matches;
}

static long run_icu(const std::string &pattern, const std::string &text, const std::string &flags, const std::string *rewrite,
                    int32_t time_limit) {
  uint32_t bits = (has(flags, 'i') ? UREGEX_CASE_INSENSITIVE : 0) | (has(flags, 'm') ? UREGEX_MULTILINE : 0) |
                  (has(flags, 's') ? UREGEX_DOTALL : 0);
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse_error;
  icu::UnicodeString source((const UChar *)pattern.data(), (int32_t)(pattern.size() / 2));
  std::unique_ptr<icu::RegexPattern> re(icu::RegexPattern::compile(source, bits, parse_error, status));
  if (U_FAILURE(status)) return -1;
  icu::UnicodeString subject(false, (const UChar *)text.data(), (int32_t)(text.size() / 2));
  std::unique_ptr<icu::RegexMatcher> matcher(re->matcher(subject, status));
  matcher->setTimeLimit(time_limit, status);
  long matches = 0;
  if (rewrite != nullptr) {
    icu::UnicodeString replacement((const UChar *)rewrite->data(), (int32_t)(rewrite->size() / 2));
    icu::UnicodeString out;
    while (matcher->find(status)) {
      matcher->appendReplacement(out, replacement, status);
      matches++;
    }
    matcher->appendTail(out);
  } else {
    int32_t groups = matcher->groupCount();
    while (matcher->find(status)) {
      for (int32_t g = 0; g <= groups; g++) matcher->start(g, status);
      matches++;
    }
  }
  return U_FAILURE(status) ? -2 : matches;
}

int main(int argc, char **argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: %s re2|icu PATTERN-FILE TEXT-FILE FLAGS ROUNDS [REPLACEMENT-FILE] [TIME-LIMIT]\n", argv[0]);
    return 2;
  }
  const std::string engine = argv[1], pattern = read_file(argv[2]), text = read_file(argv[3]), flags = argv[4];
  const int rounds = atoi(argv[5]);
  const std::string rewrite = argc > 6 && argv[6][0] ? read_file(argv[6]) : "";
  const int32_t time_limit = argc > 7 ? atoi(argv[7]) : 0;
  double best = 1e300;
  long matches = 0;
  for (int round = 0; round < rounds; round++) {
    double started = milliseconds();
    matches = engine == "re2" ? run_re2(pattern, text, flags, argc > 6 && argv[6][0] ? &rewrite : nullptr)
                              : run_icu(pattern, text, flags, argc > 6 && argv[6][0] ? &rewrite : nullptr, time_limit);
    best = std::min(best, milliseconds() - started);
  }
  printf("%.3f %ld\n", best, matches);
  return 0;
}
