/*
 * Finds one WebKit feature by its identifier at run time and turns it off in otherwise default
 * settings.
 */
#include "shell/page_settings.h"

#include <cstring>

namespace glimmet::shell {

WebKitSettings* new_page_settings() {
  WebKitSettings* settings = webkit_settings_new();
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); i++) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::strcmp(webkit_feature_get_identifier(feature), "AsyncOverflowScrolling") == 0)
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  // The features looked up above belong to this list, so it is released only after the loop.
  webkit_feature_list_unref(features);
  return settings;
}

}  // namespace glimmet::shell
