// The page's font stacks, trimmed to the families this system has before the page's style sheet
// reaches the web view.
//
// WebKitGTK asks fontconfig for each family of a stack in turn, for every size and weight the page
// draws in, until one is found; each question costs it a millisecond or two, found or not. The
// stacks name fonts for every desktop (Segoe UI, SF Mono, Menlo, Consolas…), so on Linux most
// questions find nothing: about sixty of them on the way to the first frame, most of a tenth of a
// second of the page's thread. A family the system lacks changes nothing the page draws, neither
// the chosen font nor the fallback for a missing character, so dropping it draws the same page.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace glimmet {

// Whether the system has a font family: answered as WebKit's font manager answers it.
using FamilyPresence = std::function<bool(std::string_view family)>;

// The list without the families `present` says are missing. The generic families the engine
// resolves itself (sans-serif, monospace, system-ui…) are always kept, and so is a list that can't
// be read.
std::string present_font_stack(std::string_view list, const FamilyPresence& present);

// The style sheet with the value of each declaration of the custom properties `--sans` and `--mono`
// trimmed by present_font_stack, the rest of it byte for byte. A trimmed declaration is followed
// by one of `--sans-declared` or `--mono-declared` with the whole list, for what the page writes
// to be read on other systems (a diagram saved as SVG).
std::string with_present_font_stacks(std::string_view css, const FamilyPresence& present);

// Fontconfig's answer, as WebKit's font manager reads it: the best match for the family, after the
// system's substitutions, must be the family itself or one the configuration binds to it strongly
// (an alias with binding "same" or "strong"), and its file must be readable. Thread-safe; each
// family is asked once per process.
bool fontconfig_has_family(std::string_view family);

}  // namespace glimmet
