// The ICU engine's side of the module boundary: ICU's data, one compiled RegexPattern, and the
// exports (prefix ic_) that the adapter in icu.ts calls. Pointers are 32-bit offsets into module
// memory; strings are UTF-16 units with explicit lengths, exactly the page's own.
//
// The module holds one compiled pattern at a time and is entered by one caller at a time.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "unicode/regex.h"
#include "unicode/udata.h"
#include "unicode/unistr.h"
#include "unicode/utypes.h"

#define EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace {

enum : int32_t { TOO_LONG = -2, FAILED = -3 };

// ICU's time limit for each find, in its own unit (10,000 steps of its match engine); the adapter
// sets it with ic_set_time_limit.
int32_t time_limit = 3000;

std::unique_ptr<icu::RegexPattern> compiled;
int32_t group_count = 0;
UErrorCode last_status = U_ZERO_ERROR;
int32_t error_offset = -1;
std::vector<int32_t> out;
// The last replaced text, made as ICU's own replaceAll makes it (appendReplacement per match, then
// appendTail), and where each match's piece lies in it. Both keep their room from run to run.
icu::UnicodeString replaced;
std::vector<int32_t> spans;

int32_t fail(UErrorCode status) {
  last_status = status;
  return FAILED;
}

}  // namespace

EXPORT("ic_alloc") void *ic_alloc(uint32_t bytes) { return malloc(bytes); }

EXPORT("ic_free") void ic_free(void *pointer) { free(pointer); }

EXPORT("ic_set_data") int32_t ic_set_data(const void *data) {
  UErrorCode status = U_ZERO_ERROR;
  // Everything ICU reads comes from this package: it never looks for files.
  udata_setFileAccess(UDATA_ONLY_PACKAGES, &status);
  udata_setCommonData(data, &status);
  last_status = status;
  return U_FAILURE(status) ? static_cast<int32_t>(status) : 0;
}

EXPORT("ic_set_time_limit") void ic_set_time_limit(int32_t units) { time_limit = units; }

EXPORT("ic_compile") int32_t ic_compile(const UChar *pattern, uint32_t length, uint32_t flags) {
  compiled.reset();
  error_offset = -1;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse_error = {};
  icu::UnicodeString source(pattern, static_cast<int32_t>(length));
  std::unique_ptr<icu::RegexPattern> re(icu::RegexPattern::compile(source, flags, parse_error, status));
  if (U_FAILURE(status)) {
    last_status = status;
    error_offset = parse_error.offset;
    return -1;
  }
  // Only a matcher tells the group count.
  std::unique_ptr<icu::RegexMatcher> probe(re->matcher(status));
  if (U_FAILURE(status)) {
    last_status = status;
    return -1;
  }
  last_status = U_ZERO_ERROR;
  group_count = probe->groupCount();
  compiled = std::move(re);
  return group_count;
}

EXPORT("ic_group_number") int32_t ic_group_number(const UChar *name, uint32_t length) {
  if (!compiled) return -1;
  UErrorCode status = U_ZERO_ERROR;
  int32_t number = compiled->groupNumberFromName(icu::UnicodeString(name, static_cast<int32_t>(length)), status);
  return U_FAILURE(status) ? -1 : number;
}

// The walk: at most `limit` matches (-1: all), each match's start and end and its groups' in `out`;
// with a template the replaced text too (ic_replaced), with each piece's start and end in it
// (ic_spans). `unit_limit` (-1: none) caps the replaced text's length in UTF-16 units.
EXPORT("ic_find")
int32_t ic_find(const UChar *subject, uint32_t length, int32_t limit, const UChar *templ,
                uint32_t template_length, int64_t unit_limit) {
  out.clear();
  spans.clear();
  replaced.remove();
  last_status = U_ZERO_ERROR;
  if (!compiled) return 0;
  // Read-only aliases: ICU reads the page's units in place for the matcher's whole life.
  const icu::UnicodeString input(false, subject, static_cast<int32_t>(length));
  const icu::UnicodeString replacement(false, templ != nullptr ? templ : u"", templ != nullptr ? static_cast<int32_t>(template_length) : 0);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
  if (U_FAILURE(status)) return fail(status);
  matcher->setTimeLimit(time_limit, status);
  if (U_FAILURE(status)) return fail(status);

  const int32_t groups = group_count;
  int32_t count = 0;
  int32_t previous_end = 0;
  while (limit != 0 && matcher->find(status)) {
    for (int32_t g = 0; g <= groups; g++) {
      out.push_back(matcher->start(g, status));
      out.push_back(matcher->end(g, status));
    }
    const int32_t start = matcher->start(status);
    const int32_t end = matcher->end(status);
    if (templ != nullptr) {
      // appendReplacement adds the stretch since the previous match, then the expansion.
      const int32_t stretch = start > previous_end ? start - previous_end : 0;
      const int32_t piece_start = replaced.length() + stretch;
      matcher->appendReplacement(replaced, replacement, status);
      if (U_FAILURE(status)) return fail(status);
      spans.push_back(piece_start);
      spans.push_back(replaced.length());
      if (unit_limit >= 0 && replaced.length() + static_cast<int64_t>(length - end) > unit_limit) {
        out.clear();
        spans.clear();
        replaced.remove();
        return TOO_LONG;
      }
    }
    previous_end = end;
    count++;
    if (limit > 0 && count >= limit) break;
  }
  if (U_FAILURE(status)) return fail(status);
  if (templ != nullptr) matcher->appendTail(replaced);
  return count;
}

EXPORT("ic_out") const int32_t *ic_out(void) { return out.data(); }

EXPORT("ic_out_length") uint32_t ic_out_length(void) { return static_cast<uint32_t>(out.size()); }

EXPORT("ic_spans") const int32_t *ic_spans(void) { return spans.data(); }

EXPORT("ic_replaced") const UChar *ic_replaced(void) { return replaced.getBuffer(); }

EXPORT("ic_replaced_length") uint32_t ic_replaced_length(void) { return static_cast<uint32_t>(replaced.length()); }

EXPORT("ic_error_name") const char *ic_error_name(void) { return u_errorName(last_status); }

EXPORT("ic_error_offset") int32_t ic_error_offset(void) { return error_offset; }
