#include "shell/main_window.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "lib/start_trace.h"
#include "shell/page_settings.h"

namespace glimmet::shell {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A dropped file would navigate to file://…: refused here, so the page's own drop handling
      // is all that happens.
      if (navigation_allowed(uri)) webkit_policy_decision_use(decision);
      else webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// The web view asks to close (the page's window.close(), or the driver closing its window): the
// window goes, and with it the program.
void on_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

// How long a closing window waits for the page to keep its last edits.
constexpr guint kClosingGraceMs = 2000;

// How long after its page's document arrived a window waits for the page to say that its first
// frame can be drawn, before it appears regardless.
constexpr guint kReadyWaitMs = 1000;

}  // namespace

// A window asked to close (its close button, Quit, the desktop) first tells the page, which keeps
// what it would otherwise have saved a moment later, and goes once the page has answered (or after
// a grace period, should the page not answer).
struct MainWindow::Closing {
  GtkWidget* window;  // a reference is held
  guint timer = 0;
  int holders = 2;  // the page's answer and the timer
  bool done = false;

  void finish() {
    if (!done) {
      done = true;
      gtk_widget_destroy(window);
    }
  }
  void release() {
    if (--holders == 0) {
      g_object_unref(window);
      delete this;
    }
  }
};

namespace {

// Keys reach the page through WebKit's own queue, one at a time, while a script call does not wait
// for it: on a busy machine a key typed just before Quit can still be queued when the close is
// handled. So the close first sends a marker key through the same queue, and the page, told how many
// markers it should have seen, answers once the last one has arrived, and so every key before it.
// Pause: a key every keyboard map has (WebKit names a key by the map) and the page has no use for.
constexpr guint kClosingMarkerKey = GDK_KEY_Pause;

void send_closing_marker(WebKitWebView* view) {
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(view));
  if (!shown) return;
  GdkDisplay* display = gdk_window_get_display(shown);
  GdkKeymapKey* entries = nullptr;
  gint count = 0;
  guint16 keycode = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), kClosingMarkerKey, &entries, &count)) {
    keycode = static_cast<guint16>(entries[0].keycode);
    g_free(entries);
  }
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(shown));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = kClosingMarkerKey;
    event->key.hardware_keycode = keycode;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_widget_event(GTK_WIDGET(view), event);
    gdk_event_free(event);
  }
}

gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  if (g_object_get_data(G_OBJECT(window), "glimmet-closing")) return TRUE;
  g_object_set_data(G_OBJECT(window), "glimmet-closing", GINT_TO_POINTER(1));
  auto* closing = new MainWindow::Closing{GTK_WIDGET(g_object_ref(window))};
  closing->timer = g_timeout_add(kClosingGraceMs, [](gpointer data) -> gboolean {
    auto* closing = static_cast<MainWindow::Closing*>(data);
    closing->timer = 0;
    closing->finish();
    closing->release();
    return G_SOURCE_REMOVE;
  }, closing);
  // A window closes once, so the page is to wait for the first marker.
  send_closing_marker(view);
  webkit_web_view_call_async_javascript_function(
      view,
      "if (window.__glimmetClosing) return await window.__glimmetClosing(1);"
      "if (window.__glimmetEvent) window.__glimmetEvent('closing', null);"
      "return null;",
      -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        if (value) g_object_unref(value);
        auto* closing = static_cast<MainWindow::Closing*>(data);
        if (closing->timer) {
          g_source_remove(closing->timer);
          closing->timer = 0;
          closing->release();
        }
        closing->finish();
        closing->release();
      },
      closing);
  return TRUE;
}

void toggle_fullscreen(GtkWindow* window) {
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
  if (shown && (gdk_window_get_state(shown) & GDK_WINDOW_STATE_FULLSCREEN)) gtk_window_unfullscreen(window);
  else gtk_window_fullscreen(window);
}

void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(view);
  if (title && *title) gtk_window_set_title(GTK_WINDOW(window), title);
}

// The window's icon: the page's own icon, drawn at build time at the sizes a desktop asks for
// (icon-32.png and icon-128.png). Each size is left out quietly when the page has none or it cannot
// be read.
void set_icon(GtkWindow* window, const Context& config) {
  GList* icons = nullptr;
  for (const char* name : {"/icon-32.png", "/icon-128.png"}) {
    auto found = config.files.find(name);
    if (found == config.files.end()) continue;
    auto bytes = decompress(*found->second);
    if (!bytes) continue;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) continue;
    if (gdk_pixbuf_loader_write(loader, bytes->data(), bytes->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) icons = g_list_append(icons, g_object_ref(icon));
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  if (!icons) return;
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
}

struct Slots {
  MainWindow* window;
  MainWindow** self;
  WebKitWebView** view;
};

void on_destroy(GtkWidget*, gpointer data) {
  auto* slots = static_cast<Slots*>(data);
  *slots->self = nullptr;
  *slots->view = nullptr;
  delete slots->window;
  slots->window = nullptr;
}

void free_slots(gpointer data, GClosure*) { delete static_cast<Slots*>(data); }

struct Automation {
  const Context* config;
  WebKitWebView* const* main_view;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return *static_cast<WebKitWebView* const*>(data);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* automation = static_cast<Automation*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  // The driver matches the session's browserName against this name.
  webkit_application_info_set_name(info, automation->config->product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(automation->config->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view),
                   const_cast<WebKitWebView**>(automation->main_view));
}

}  // namespace

bool navigation_allowed(const char* uri) {
  // Measured without reading past the longest allowed, and before anything else is made of it: an
  // address carrying a share link longer than the page opens goes no further.
  if (!uri || ::strnlen(uri, kLongestAddress + 1) > kLongestAddress) return false;
  std::string origin = std::string(kPageOrigin) + "/";
  return std::string_view(uri).substr(0, origin.size()) == origin;
}

MainWindow* MainWindow::create(GtkApplication* app, WebKitWebContext* context, const Context& config, bool automation,
                               MainWindow** self, WebKitWebView** view, std::function<void(const Json&)> on_menu) {
  auto* window = new MainWindow;
  window->window_ = GTK_WINDOW(gtk_application_window_new(app));

  // The page's load starts before the rest of the window is built: loading launches the web
  // process, whose start-up is most of the time to the first painted page, and it runs while this
  // process draws its icon, builds the menu bar and shows the window.
  WebKitSettings* settings = new_page_settings();
  window->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                               "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_signal_connect(window->view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(window->view_, "notify::title", G_CALLBACK(on_title_changed), window->window_);
  g_signal_connect(window->view_, "close", G_CALLBACK(on_close), window->window_);
  g_signal_connect(window->window_, "delete-event", G_CALLBACK(on_delete), window->view_);
  // Owned by the handler, so it lives exactly as long as the view can report a load.
  window->load_watch_ = new LoadWatch{window->window_, window->view_};
  g_signal_connect_data(window->view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* watch = static_cast<LoadWatch*>(data);
    if (event == WEBKIT_LOAD_COMMITTED && !watch->committed) {
      mark_start("page committed");
      watch->committed = true;
      watch->arm_fallback();
    }
    if (event != WEBKIT_LOAD_FINISHED || watch->finished) return;
    mark_start("page loaded");
    watch->finished = true;
    if (auto loaded = std::move(watch->loaded)) loaded();
  }), window->load_watch_, [](gpointer data, GClosure*) {
    auto* watch = static_cast<LoadWatch*>(data);
    if (watch->fallback) g_source_remove(watch->fallback);
    delete watch;
  }, GConnectFlags(0));
  // A page that failed to load, or whose web process ended, will say nothing: the window appears.
  g_signal_connect(window->view_, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer data) -> gboolean {
    static_cast<LoadWatch*>(data)->ready();
    return FALSE;
  }), window->load_watch_);
  g_signal_connect(window->view_, "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    static_cast<LoadWatch*>(data)->ready();
  }), window->load_watch_);

  *self = window;
  *view = window->view_;
  g_signal_connect_data(window->window_, "destroy", G_CALLBACK(on_destroy), new Slots{window, self, view},
                        free_slots, GConnectFlags(0));

  std::string page = std::string(kPageOrigin) + "/" + config.window.page;
  webkit_web_view_load_uri(window->view_, page.c_str());

  gtk_window_set_title(window->window_, config.window.title.c_str());
  gtk_window_set_default_size(window->window_, config.window.width, config.window.height);
  GdkGeometry minimum{};
  minimum.min_width = config.window.min_width;
  minimum.min_height = config.window.min_height;
  gtk_window_set_geometry_hints(window->window_, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  set_icon(window->window_, config);

  GtkWindow* gtk_window = window->window_;
  WebKitWebView* web_view = window->view_;
  window->menu_ = std::make_unique<MenuBar>(MenuHooks{
      std::move(on_menu),
      [web_view](const char* command) { webkit_web_view_execute_editing_command(web_view, command); },
      [gtk_window] { gtk_window_close(gtk_window); },
      [gtk_window] { toggle_fullscreen(gtk_window); },
  });
  gtk_window_add_accel_group(window->window_, window->menu_->accelerators());
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), window->menu_->widget(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(window->view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window->window_), column);
  // Realized, the window has its size, and the page lays out at it while the window is not yet
  // on the screen.
  gtk_widget_show_all(column);
  gtk_widget_realize(GTK_WIDGET(window->window_));
  mark_start("window made");
  return window;
}

void MainWindow::LoadWatch::present() {
  if (shown) return;
  shown = true;
  if (fallback) {
    g_source_remove(fallback);
    fallback = 0;
  }
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_present(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  mark_start("window shown");
}

void MainWindow::LoadWatch::ready() {
  is_ready = true;
  if (wanted) present();
}

void MainWindow::LoadWatch::arm_fallback() {
  if (shown || !wanted || !committed || fallback) return;
  fallback = g_timeout_add(kReadyWaitMs, [](gpointer data) -> gboolean {
    auto* watch = static_cast<LoadWatch*>(data);
    watch->fallback = 0;
    watch->present();
    return G_SOURCE_REMOVE;
  }, this);
}

void MainWindow::show_when_ready() {
  load_watch_->wanted = true;
  if (load_watch_->is_ready) load_watch_->present();
  else load_watch_->arm_fallback();
}

void MainWindow::page_ready() {
  if (!load_watch_->is_ready) mark_start("page ready");
  load_watch_->ready();
}

void MainWindow::when_loaded(std::function<void()> loaded) {
  if (load_watch_->finished) loaded();
  else load_watch_->loaded = std::move(loaded);
}

namespace {

// One wait for the view's next drawing: the drawing or the time limit, whichever comes first,
// ends it. It holds the view, so that its handler can be undone whichever ends it.
struct DrawWait {
  WebKitWebView* view;
  std::function<void()> drawn;
  gulong handler = 0;
  guint source = 0;  // the time limit, then, once drawn, the idle call that ends the wait
};

gboolean end_draw_wait(gpointer data) {
  auto* wait = static_cast<DrawWait*>(data);
  if (wait->handler) g_signal_handler_disconnect(wait->view, wait->handler);
  g_object_unref(wait->view);
  auto drawn = std::move(wait->drawn);
  delete wait;
  drawn();
  return G_SOURCE_REMOVE;
}

gboolean on_waited_draw(GtkWidget*, cairo_t*, gpointer data) {
  // The wait ends after this drawing, not inside it.
  auto* wait = static_cast<DrawWait*>(data);
  g_signal_handler_disconnect(wait->view, wait->handler);
  wait->handler = 0;
  g_source_remove(wait->source);
  wait->source = g_idle_add(end_draw_wait, wait);
  return FALSE;
}

}  // namespace

void MainWindow::after_next_draw(std::function<void()> drawn, guint at_most_ms) {
  auto* wait = new DrawWait{WEBKIT_WEB_VIEW(g_object_ref(view_)), std::move(drawn)};
  wait->handler = g_signal_connect_after(view_, "draw", G_CALLBACK(on_waited_draw), wait);
  wait->source = g_timeout_add(at_most_ms, end_draw_wait, wait);
}

bool MainWindow::bring_forward() {
  load_watch_->wanted = true;
  load_watch_->present();
  gtk_window_deiconify(window_);
  gtk_window_present(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return true;
}

void enable_automation(WebKitWebContext* context, const Context& config, WebKitWebView* const* main_view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started),
                        new Automation{&config, main_view},
                        [](gpointer data, GClosure*) { delete static_cast<Automation*>(data); }, GConnectFlags(0));
}

}  // namespace glimmet::shell
