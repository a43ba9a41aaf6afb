#include "shell/page_settings.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>
#include <string>

namespace glimmet::shell {
namespace {

// Whether `settings` has the feature named `identifier` on; fails the test when this WebKit has no
// feature of that name (it was renamed, and the setting would silently do nothing).
bool feature_enabled(WebKitSettings* settings, const char* identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  bool found = false;
  bool enabled = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features); i++) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::strcmp(webkit_feature_get_identifier(feature), identifier) != 0) continue;
    found = true;
    enabled = webkit_settings_get_feature_enabled(settings, feature);
  }
  webkit_feature_list_unref(features);
  EXPECT_TRUE(found) << "no WebKit feature " << identifier;
  return enabled;
}

TEST(PageSettings, ScrollableBoxesScrollOnThePagesThreadAndOtherFeaturesKeepTheirDefaults) {
  // WebKit's settings reach GTK's style machinery, which needs a display.
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  WebKitSettings* page = new_page_settings();
  WebKitSettings* defaults = webkit_settings_new();
  EXPECT_TRUE(feature_enabled(defaults, "AsyncOverflowScrolling"));
  EXPECT_FALSE(feature_enabled(page, "AsyncOverflowScrolling"));
  for (const char* kept : {"AsyncFrameScrolling", "AcceleratedCompositing"})
    EXPECT_EQ(feature_enabled(page, kept), feature_enabled(defaults, kept)) << kept;
  g_object_unref(defaults);
  g_object_unref(page);
}

}  // namespace
}  // namespace glimmet::shell
