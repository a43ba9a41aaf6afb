// The road for large request bodies from the page to the host (see page_bodies.cc).
#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

namespace glimmet::web_extension {

// Bodies go to the web view of `page`, the one page this process shows.
void take_bodies_of(WebKitWebPage* page);

// Gives the page in `context` (the main frame of Glimmet's own page) its `__glimmetBody…` functions.
void offer_body_road(JSGlobalContextRef context);

}  // namespace glimmet::web_extension
