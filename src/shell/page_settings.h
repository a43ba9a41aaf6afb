// The settings of the web view that shows the page.
//
// WebKit scrolls each scrollable box of a page on the compositor by default, which gives the box's
// content a layer of its own, painted into tiles of its own. The page's editors are such boxes: a
// test text of a hundred short lines, more than its editor shows, cost the web process about 15 MB
// that way. Scrolled on the page's main thread instead, a box is painted with the page, into the
// tiles the page has anyway. The editors redraw their lines on that thread as they scroll in any
// case.
#pragma once

#include <webkit2/webkit2.h>

namespace glimmet::shell {

// New settings for the page's web view (a new reference, for the caller to release): WebKit's
// defaults, with scrollable boxes scrolled on the page's main thread.
WebKitSettings* new_page_settings();

}  // namespace glimmet::shell
