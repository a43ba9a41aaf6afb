// The floor of the program's start, for tools/bench/startup.mjs: the least a WebKitGTK window can
// do to show a page from a custom scheme. One window of the program's size, one web view with a
// web context and a website-data manager of its own (in the folders given), the scheme `glimmet`
// registered as secure and serving a one-line page, painted on the CPU as the program paints. It
// shows the window at once and runs until it is killed. Under GLIMMET_START_TRACE it writes the
// marks the program writes for the same steps ("glimmet-start STEP MICROSECONDS" on standard error,
// the real-time clock), so that each span of the program's start can be set beside the floor's.
// Given a page folder, the scheme serves that folder's files instead (its index.html first): the
// floor of a page that runs code of its own, whose marks ("glimmet: STEP") it writes as "page STEP"
// once one says the page is made.
//
//   bare-window DATA-FOLDER CACHE-FOLDER [PAGE-FOLDER]
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><meta charset=utf-8><title>Floor</title>"
    "<body style='margin:0;padding:24px;font:32px sans-serif;background:#fff;color:#123'>"
    "<p>Glimmet: one line of text, painted.</p>";

static void mark(const char* step, gint64 microseconds) {
  if (g_getenv("GLIMMET_START_TRACE")) {
    fprintf(stderr, "glimmet-start %s %lld\n", step, (long long)microseconds);
    fflush(stderr);
  }
}

// The page's navigation start, on the real-time clock: its time origin, read once it has loaded.
static void on_origin(GObject* view, GAsyncResult* result, gpointer data) {
  (void)data;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, NULL);
  if (!value) return;
  if (jsc_value_is_number(value)) mark("page navigation", (gint64)(jsc_value_to_double(value) * 1000));
  g_object_unref(value);
}

// The page's own marks, named "glimmet: STEP", as lines "STEP\tMILLISECONDS" on the real-time
// clock: asked for once the page has loaded, they are answered once a mark says the page is made
// ("glimmet: … made"), or three seconds later. A page's module scripts can run after its load.
static const char kPageMarks[] =
    "const made = () => performance.getEntriesByType('mark').some((m) => m.name.startsWith('glimmet: ') && m.name.endsWith(' made'));"
    "for (let waited = 0; !made() && waited < 3000; waited += 10) await new Promise((done) => setTimeout(done, 10));"
    "return performance.getEntriesByType('mark').filter((m) => m.name.startsWith('glimmet: '))"
    "  .map((m) => m.name.slice(9) + '\\t' + (performance.timeOrigin + m.startTime)).join('\\n');";

static void on_page_marks(GObject* view, GAsyncResult* result, gpointer data) {
  (void)data;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, NULL);
  if (!value) return;
  char* text = jsc_value_to_string(value);
  char** lines = g_strsplit(text, "\n", -1);
  for (char** line = lines; *line; line++) {
    char* tab = strchr(*line, '\t');
    if (!tab) continue;
    *tab = '\0';
    char* step = g_strconcat("page ", *line, NULL);
    mark(step, (gint64)(g_ascii_strtod(tab + 1, NULL) * 1000));
    g_free(step);
  }
  g_strfreev(lines);
  g_free(text);
  g_object_unref(value);
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) mark("page committed", g_get_real_time());
  if (event != WEBKIT_LOAD_FINISHED) return;
  mark("page loaded", g_get_real_time());
  webkit_web_view_evaluate_javascript(view, "performance.timeOrigin", -1, NULL, NULL, NULL, on_origin, NULL);
  // A page folder's page runs code of its own, whose marks say when it is made.
  if (data) {
    webkit_web_view_call_async_javascript_function(view, kPageMarks, -1, NULL, NULL, NULL, NULL, on_page_marks, NULL);
  }
}

static const char* media_type(const char* path) {
  if (g_str_has_suffix(path, ".js")) return "text/javascript";
  if (g_str_has_suffix(path, ".css")) return "text/css";
  return "text/html";
}

// The one-line page, or with a page folder the file the request names in it.
static void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const char* folder = data;
  const char* path = webkit_uri_scheme_request_get_path(request);
  char* body = NULL;
  gsize length = 0;
  if (!folder) {
    body = g_strdup(kPage);
    length = sizeof kPage - 1;
  } else if (path && path[0] == '/' && !strstr(path, "..")) {
    char* file = g_build_filename(folder, path, NULL);
    if (!g_file_get_contents(file, &body, &length, NULL)) body = NULL;
    g_free(file);
  }
  if (!body) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page file: %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(body, (gssize)length, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)length, media_type(path ? path : ""));
  g_object_unref(stream);
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    g_printerr("usage: bare-window DATA-FOLDER CACHE-FOLDER [PAGE-FOLDER]\n");
    return 1;
  }
  mark("host entered", g_get_real_time());
  // The program's own painting choice (see src/shell/application.cc).
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  gtk_init(NULL, NULL);
  mark("display opened", g_get_real_time());
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", argv[1],
                                                                   "base-cache-directory", argv[2], NULL);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "glimmet");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "glimmet");
  webkit_web_context_register_uri_scheme(context, "glimmet", on_request, argc == 4 ? argv[3] : NULL, NULL);
  mark("web context made", g_get_real_time());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), argc == 4 ? argv[3] : NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "glimmet://localhost/index.html");
  gtk_widget_show_all(window);
  mark("window shown", g_get_real_time());
  gtk_main();
  return 0;
}
