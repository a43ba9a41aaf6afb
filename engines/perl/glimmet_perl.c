// Glue between the Perl interpreter and the page: starts an interpreter, evaluates the package
// Glimmet (Glimmet.pm, carried in the module as glimmet_source) and hands the page's texts to its
// routines through package variables.
//
// Exports:
//   pl_alloc(n) / pl_free(p)     module memory for the caller's texts
//   pl_compile(pattern, length, flags, length)
//                                number of groups; the output holds the group names, one line
//                                per name: the name, a tab, the numbers of its groups joined
//                                with "," and a line feed
//   pl_find(text, length, all, limit, replacement or 0, its length)
//                                0; the output holds the matches (Glimmet.pm)
//   pl_replaced()                the output, now holding the pieces of the last replacing find
//   pl_out() / pl_out_length()   the output, zero-terminated UTF-8, and its byte length
//   pl_message()                 the message, zero-terminated
//
// The interpreter cannot recover from a die here: setjmp always answers 0 and longjmp traps
// (include/setjmp.h), so every die ends the call with a trap once the die hook has copied its
// message. The caller then starts a fresh instance.
#include "EXTERN.h"
#include "perl.h"
#include "XSUB.h"

#include "glimmet_source.h"

#include <time.h>

#define EXPORT(name) __attribute__((export_name(#name)))

enum { MESSAGE_BYTES = 4096 };

static PerlInterpreter *interpreter;
static char message[MESSAGE_BYTES];
static char *output;
static size_t output_length;

void glimmet_match_step(void) {
  static unsigned steps;
  if ((++steps & 0xffff) == 0) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
  }
}

_Noreturn void longjmp(jmp_buf buffer, int value) {
  (void)buffer;
  (void)value;
  __builtin_trap();
}

static void set_message(const char *text, size_t length) {
  if (length > MESSAGE_BYTES - 1) length = MESSAGE_BYTES - 1;
  memcpy(message, text, length);
  message[length] = 0;
}

static void set_output(const char *text, size_t length) {
  char *copy = realloc(output, length + 1);
  if (copy == NULL) __builtin_trap();
  memcpy(copy, text, length);
  copy[length] = 0;
  output = copy;
  output_length = length;
}

static void set_output_sv(pTHX_ SV *sv) {
  STRLEN length;
  const char *text = SvPVutf8(sv, length);
  set_output(text, length);
}

// The die hook: keeps the text of the die's first argument.
XS(glimmet_die) {
  dXSARGS;
  if (items > 0) {
    STRLEN length;
    const char *text = SvPVutf8(ST(0), length);
    set_message(text, length);
  }
  XSRETURN_EMPTY;
}

static void xs_init(pTHX) { newXS("Glimmet::die", glimmet_die, __FILE__); }

static void start(void) {
  static char empty[] = "", stdin_program[] = "-";
  static char *arguments[] = {empty, stdin_program, NULL};
  interpreter = perl_alloc();
  perl_construct(interpreter);
  dTHXa(interpreter);
  PL_exit_flags |= PERL_EXIT_DESTRUCT_END;
  perl_parse(interpreter, xs_init, 2, arguments, NULL);
  SV *source = newSVpvn_flags((const char *)glimmet_source, sizeof glimmet_source, SVs_TEMP);
  eval_sv(source, G_DISCARD | G_VOID);
  // Perl's die handler, as $SIG{__DIE__} = \&Glimmet::die would set it (this build has no %SIG).
  PL_diehook = newRV_inc((SV *)get_cv("Glimmet::die", 0));
}

// Sets a package variable of Glimmet to a text, as characters when it holds any byte above 0x7F.
static void set_text(pTHX_ const char *name, const char *text, size_t length) {
  SV *sv = get_sv(name, GV_ADD);
  sv_setpvn(sv, text == NULL ? "" : text, length);
  // The flag stays from the last text unless cleared: an ASCII text after one with other
  // characters would be searched as UTF-8, whose offsets Perl counts from the start every time.
  SvUTF8_off(sv);
  for (size_t k = 0; k < length; k++) {
    if ((unsigned char)text[k] > 0x7F) {
      SvUTF8_on(sv);
      break;
    }
  }
  SvSETMAGIC(sv);
}

// Calls a routine of the package without arguments. The routine's call takes a mark off the
// mark stack even then, so one is pushed first.
static void call(pTHX_ const char *routine) {
  dSP;
  PUSHMARK(SP);
  call_pv(routine, G_DISCARD | G_NOARGS | G_EVAL);
}

EXPORT(pl_alloc) void *pl_alloc(size_t length) { return malloc(length); }
EXPORT(pl_free) void pl_free(void *pointer) { free(pointer); }
EXPORT(pl_out) const char *pl_out(void) { return output == NULL ? "" : output; }
EXPORT(pl_out_length) size_t pl_out_length(void) { return output_length; }

EXPORT(pl_message) const char *pl_message(void) {
  if (message[0] == 0 && interpreter != NULL) {
    dTHXa(interpreter);
    SV *error = get_sv("@", 0);
    if (error != NULL && SvTRUE(error)) {
      STRLEN length;
      const char *text = SvPVutf8(error, length);
      set_message(text, length);
    }
  }
  return message;
}

EXPORT(pl_compile) int pl_compile(const char *pattern, size_t pattern_length, const char *flags, size_t flags_length) {
  if (interpreter == NULL) start();
  dTHXa(interpreter);
  message[0] = 0;
  set_text(aTHX_ "Glimmet::pattern", pattern, pattern_length);
  set_text(aTHX_ "Glimmet::flags", flags, flags_length);
  call(aTHX_ "Glimmet::compile");

  REGEXP *re = SvRX(get_sv("Glimmet::re", 0));
  if (re == NULL) __builtin_trap();
  struct regexp *compiled = ReANY(re);
  int groups = (int)RXp_NPARENS(compiled);
  sv_setiv(get_sv("Glimmet::groups", GV_ADD), groups);

  SV *names = sv_2mortal(newSVpvs(""));
  HV *table = RXp_PAREN_NAMES(compiled);
  if (table != NULL) {
    hv_iterinit(table);
    HE *entry;
    while ((entry = hv_iternext(table)) != NULL) {
      SV *name = hv_iterkeysv(entry);
      SV *numbers = HeVAL(entry);
      const I32 *list = (const I32 *)SvPVX(numbers);
      sv_catsv(names, name);
      for (IV k = 0; k < SvIVX(numbers); k++) sv_catpvf(names, "%c%d", k == 0 ? '\t' : ',', (int)list[k]);
      sv_catpvs(names, "\n");
    }
  }
  set_output_sv(aTHX_ names);
  return groups;
}

EXPORT(pl_find) int pl_find(const char *text, size_t text_length, int all, int limit, const char *replacement, size_t replacement_length) {
  dTHXa(interpreter);
  message[0] = 0;
  set_text(aTHX_ "Glimmet::text", text, text_length);
  sv_setiv(get_sv("Glimmet::all", GV_ADD), all);
  sv_setiv(get_sv("Glimmet::limit", GV_ADD), limit);
  if (replacement == NULL) {
    call(aTHX_ "Glimmet::find");
  } else {
    set_text(aTHX_ "Glimmet::repl", replacement, replacement_length);
    call(aTHX_ "Glimmet::replace");
  }
  set_output_sv(aTHX_ get_sv("Glimmet::out", GV_ADD));
  return 0;
}

EXPORT(pl_replaced) const char *pl_replaced(void) {
  dTHXa(interpreter);
  set_output_sv(aTHX_ get_sv("Glimmet::replaced", GV_ADD));
  return pl_out();
}
