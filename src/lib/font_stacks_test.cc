#include "lib/font_stacks.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <set>

namespace glimmet {
namespace {

// A system with these families and no others.
FamilyPresence having(std::set<std::string, std::less<>> families) {
  return [families = std::move(families)](std::string_view family) { return families.count(family) > 0; };
}

TEST(FontStacks, KeepOnlyThePresentFamiliesAndTheGenericOnes) {
  struct Case {
    std::string_view list;
    std::string_view kept;
  };
  const Case cases[] = {
      {R"(ui-monospace, "SF Mono", Menlo, Consolas, "DejaVu Sans Mono", "Liberation Mono", monospace)",
       R"("DejaVu Sans Mono", "Liberation Mono", monospace)"},
      {R"(system-ui, -apple-system, "Segoe UI", Cantarell, DejaVu   Sans, sans-serif)",
       R"(system-ui, Cantarell, DejaVu   Sans, sans-serif)"},
      // Quoted, a generic keyword is a family's name like any other.
      {R"("monospace", 'Cantarell', serif)", R"('Cantarell', serif)"},
      {R"("Say \"Hi\"", serif)", R"(serif)"},
      // Names read as CSS reads them: escapes undone, the words of an unquoted name joined by one space.
      {R"('Dot\'s Mono', "Dots Mono", monospace)", R"('Dot\'s Mono', monospace)"},
      {R"(Noto   Sans, "Noto  Sans", serif)", R"(Noto   Sans, serif)"},
      // Nothing left: the list stays whole rather than void the declaration.
      {R"("SF Mono", Menlo)", R"("SF Mono", Menlo)"},
      // Lists that can't be read stay as written.
      {R"(var(--fallback), Menlo)", R"(var(--fallback), Menlo)"},
      {R"("SF Mono, Menlo)", R"("SF Mono, Menlo)"},
      {R"(Menlo,, serif)", R"(Menlo,, serif)"},
      {R"(inherit)", R"(inherit)"},
  };
  auto present = having({"DejaVu Sans Mono", "Liberation Mono", "Cantarell", "DejaVu Sans", "Dot's Mono", "Noto Sans"});
  // A system with a family of that name has it like any other.
  EXPECT_EQ(present_font_stack("ui-monospace, Menlo, monospace", having({"ui-monospace"})), "ui-monospace, monospace");
  // ui-sans-serif is the desktop's font, as system-ui is.
  EXPECT_EQ(present_font_stack("ui-sans-serif, ui-serif, serif", having({})), "ui-sans-serif, serif");
  for (const auto& [list, kept] : cases) EXPECT_EQ(present_font_stack(list, present), kept) << list;
}

TEST(FontStacks, RewriteOnlyTheStackDeclarations) {
  const std::string css =
      ":root {\n  --sans: system-ui, \"Segoe UI\", Cantarell, sans-serif;\n"
      "  --mono: Menlo, \"DejaVu Sans Mono\", monospace;\n  --monospaced: Menlo;\n}\n"
      "body { font: 14px var(--sans); }\n"
      ".dark{--mono:Menlo,monospace}\n"
      ".logo { content: \"--mono: Menlo;\"; font: bold 22px var(--mono); }\n";
  const std::string expected =
      ":root {\n  --sans: system-ui, Cantarell, sans-serif; --sans-declared: system-ui, \"Segoe UI\", Cantarell, sans-serif;\n"
      "  --mono: \"DejaVu Sans Mono\", monospace; --mono-declared: Menlo, \"DejaVu Sans Mono\", monospace;\n"
      "  --monospaced: Menlo;\n}\n"
      "body { font: 14px var(--sans); }\n"
      ".dark{--mono:monospace; --mono-declared: Menlo,monospace}\n"
      ".logo { content: \"--mono: Menlo;\"; font: bold 22px var(--mono); }\n";
  EXPECT_EQ(with_present_font_stacks(css, having({"Cantarell", "DejaVu Sans Mono"})), expected);
  EXPECT_EQ(with_present_font_stacks("p { color: red }", having({})), "p { color: red }");
  // A stack with every family present stays as it is, with nothing beside it.
  EXPECT_EQ(with_present_font_stacks(":root { --sans: Cantarell, sans-serif; }", having({"Cantarell"})),
            ":root { --sans: Cantarell, sans-serif; }");
}

TEST(FontStacks, AskFontconfigAsTheWebViewDoes) {
  // Whatever this system has for monospace is a family it has.
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("monospace"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcChar8* family = nullptr;
  if (!match || FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch) {
    if (match) FcPatternDestroy(match);
    GTEST_SKIP() << "this system has no fonts";
  }
  std::string installed(reinterpret_cast<const char*>(family));
  FcPatternDestroy(match);
  EXPECT_TRUE(fontconfig_has_family(installed)) << installed;
  EXPECT_TRUE(fontconfig_has_family(installed)) << "asked again, from the answers kept";
  // Fontconfig always finds some font; a family that isn't installed is still missing.
  EXPECT_FALSE(fontconfig_has_family("Glimmet No Such Family 7f3a"));
}

}  // namespace
}  // namespace glimmet
