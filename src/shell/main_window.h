// The window `main` and its web view: the page's origin, the navigation lock, the window title
// that follows the page's, the window's first appearance, and hand-over of the view to
// WebKitWebDriver.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <memory>

#include "lib/config.h"
#include "shell/menu.h"

namespace glimmet::shell {

// The longest address the main view goes to: the page's own address and a share link in its
// fragment, which holds at most 2,000,000 characters.
inline constexpr std::size_t kLongestAddress = 2'000'000 + 4'096;

// Only pages of the page's own origin, at addresses no longer than `kLongestAddress`, may be shown
// in the main view.
bool navigation_allowed(const char* uri);

class MainWindow {
 public:
  // Makes the window, its menu bar (empty until the page sends its menus) and its web view, and
  // starts loading the page. `self` and `view` are set now and cleared when the window is
  // destroyed (closing it ends the program). `on_menu` gets the action of each page item chosen.
  static MainWindow* create(GtkApplication* app, WebKitWebContext* context, const Context& config, bool automation,
                            MainWindow** self, WebKitWebView** view, std::function<void(const Json&)> on_menu);
  // Shows the window once its page can be drawn: when the page says so (`page_ready`), or a moment
  // after the page's document arrived should it not, or at once when the page failed to load.
  // Until then the window is realized at its size, so the page lays out as it will be shown, but
  // not on the screen: a window that appears before its page has anything to draw stands empty.
  void show_when_ready();
  // The page has made what its first frame shows: the window appears now, if it was to.
  void page_ready();
  // Closes the window as its close button does: the page is told first, then the window goes.
  void close() { gtk_window_close(window_); }
  // Unminimizes the window, then gives it the keyboard focus. Always true while it exists.
  bool bring_forward();
  MenuBar& menu() { return *menu_; }
  // Calls `loaded` once, the first time the page has finished loading.
  void when_loaded(std::function<void()> loaded);
  // Calls `drawn` once the window next draws its view (the frame the web process handed it), or
  // after `at_most_ms` should it not draw by then (a minimized window draws nothing).
  void after_next_draw(std::function<void()> drawn, guint at_most_ms);

  struct Closing;
  // What the view's loading tells the window: the first finished load, and when to appear.
  struct LoadWatch {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    bool finished = false;
    std::function<void()> loaded;
    bool wanted = false;    // show_when_ready was called
    bool is_ready = false;  // the page can be drawn, or will never say so
    bool committed = false;
    bool shown = false;
    guint fallback = 0;  // shows the window should the page never say it is ready
    void present();
    void ready();
    void arm_fallback();
  };

 private:
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<MenuBar> menu_;
  LoadWatch* load_watch_ = nullptr;  // owned by the view's load handler
};

// Lets WebKitWebDriver drive the program: the driver's session is told the application's name and
// version and gets the main web view as its browsing context.
void enable_automation(WebKitWebContext* context, const Context& config, WebKitWebView* const* main_view);

}  // namespace glimmet::shell
