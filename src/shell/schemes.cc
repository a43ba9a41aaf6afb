#include "shell/schemes.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/body_reads.h"
#include "lib/engine_scheme.h"
#include "lib/font_stacks.h"
#include "lib/main_loop.h"
#include "lib/packed_answer.h"
#include "lib/page_bodies.h"

namespace glimmet::shell {
namespace {

constexpr int kEngineThreads = 8;
constexpr int kPageThreads = 4;
// Threads that read command bodies sent with their requests: each read is a copy out of memory.
constexpr int kBodyThreads = 2;
// The message that carries a raw answer's memory file to the page's web process.
constexpr const char* kBytesMessage = "glimmet-bytes";
// The message that carries a request body's memory file from the page's web process, and the
// header of the request that then names it by the ticket the reply gave.
constexpr const char* kBodyMessage = "glimmet-body";
constexpr const char* kBodyHeader = "x-glimmet-body";
constexpr const char* kBodyLost = "The request’s bytes were lost on their way.";

// The bodies handed over by the main view's web process (main thread only).
PageBodies& page_bodies() {
  static PageBodies bodies;
  return bodies;
}

// Hands `body` (a byte vector or a string) to WebKit without copying it again.
template <typename Body>
void finish(WebKitURISchemeRequest* request, int status, std::string_view content_type,
            const std::vector<std::pair<std::string, std::string>>& headers, Body body) {
  auto* owned = new Body(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<Body*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  // The content type goes among the headers too: WebKit shows the page only those.
  if (!content_type.empty()) {
    std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    soup_message_headers_replace(soup_headers, "Content-Type", type.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void finish_text(WebKitURISchemeRequest* request, int status, std::string_view text) {
  finish(request, status, "text/plain; charset=utf-8", {}, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string unescape(const char* text) {
  gchar* raw = g_uri_unescape_string(text, nullptr);
  std::string result = raw ? raw : "";
  g_free(raw);
  return result;
}

// The page scheme's state, alive as long as the web context.
struct PageScheme {
  const Context* config;
  const Dispatcher* dispatcher;
  WebKitWebView* const* main_view;
  GThreadPool* pool;
  BodyReads bodies;
};

bool from_main_page(const PageScheme& scheme, WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (!view || view != *scheme.main_view) return false;
  const char* shown = webkit_web_view_get_uri(view);
  std::string origin = std::string(kPageOrigin) + "/";
  return shown && std::string_view(shown).substr(0, origin.size()) == origin;
}

// Sends a raw answer's memory file to the page that asked, in one message its web process's
// extension receives, and answers the request with the number that message carries. The request
// came from the main page (checked before the command ran), so the file goes to that page alone.
void deliver_memory_file(WebKitURISchemeRequest* request, int fd) {
  static std::atomic<guint64> last{0};
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  GUnixFDList* fds = g_unix_fd_list_new();
  GError* error = nullptr;
  if (!view || g_unix_fd_list_append(fds, fd, &error) < 0) {
    g_clear_error(&error);
    g_object_unref(fds);
    finish_text(request, 400, "The answer couldn’t be handed to the page.");
    return;
  }
  guint64 id = ++last;
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(kBytesMessage, g_variant_new("(t)", id), fds);
  g_object_unref(fds);
  webkit_web_view_send_message_to_page(view, message, nullptr, nullptr, nullptr);
  std::string ticket = std::to_string(id);
  finish(request, 200, "application/x-glimmet-bytes", {}, std::vector<std::uint8_t>(ticket.begin(), ticket.end()));
}

void answer_command(WebKitURISchemeRequest* request, Answer& answer) {
  if (!answer.ok) {
    finish_text(request, 400, answer.error);
    return;
  }
  if (answer.memory_file) {
    deliver_memory_file(request, *answer.memory_file);
    return;
  }
  answer.write_body();
  std::string_view type = answer.packed ? "application/zlib" : answer.raw ? "application/octet-stream" : "application/json";
  finish(request, 200, type, {}, std::move(*answer.body));
}

void dispatch_command(const PageScheme& scheme, WebKitURISchemeRequest* request, std::string command,
                      std::map<std::string, std::string> headers, std::vector<std::uint8_t> body) {
  auto made = make_call(std::move(command), std::move(headers), std::move(body));
  if (auto* failure = std::get_if<std::string>(&made)) {
    finish_text(request, 400, *failure);
    return;
  }
  Call call = std::move(std::get<Call>(made));
  g_object_ref(request);
  scheme.dispatcher->dispatch(std::move(call), [request](Answer answer) {
    answer_command(request, answer);
    g_object_unref(request);
  });
}

void handle_command(PageScheme& scheme, WebKitURISchemeRequest* request, std::string_view path) {
  if (!from_main_page(scheme, request)) {
    finish_text(request, 403, "Commands are answered only for Glimmet’s own page.");
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::string_view(method) != "POST") {
    finish_text(request, 405, "Commands are sent with POST.");
    return;
  }
  std::string command = unescape(std::string(path.substr(kCommandPrefix.size())).c_str());
  if (!scheme.dispatcher->has(command)) {
    finish_text(request, 400, unknown_command_message(command));
    return;
  }
  std::map<std::string, std::string> headers;
  if (SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        soup_headers,
        [](const char* name, const char* value, gpointer data) {
          gchar* lower = g_ascii_strdown(name, -1);
          (*static_cast<std::map<std::string, std::string>*>(data))[lower] = value;
          g_free(lower);
        },
        &headers);
  }
  if (auto named = headers.find(kBodyHeader); named != headers.end()) {
    auto ticket = parse_body_ticket(named->second);
    int fd = ticket ? page_bodies().release(*ticket) : -1;
    if (fd < 0) {
      finish_text(request, 400, kBodyLost);
      return;
    }
    // Its bytes are copied out of the memory file off the main thread, as a body sent with the
    // request is read.
    g_object_ref(request);
    scheme.bodies.read_file(fd, [&scheme, request, command = std::move(command), headers = std::move(headers)](
                                    std::optional<std::vector<std::uint8_t>> body) mutable {
      if (body) dispatch_command(scheme, request, std::move(command), std::move(headers), std::move(*body));
      else finish_text(request, 400, kBodyLost);
      g_object_unref(request);
    });
    return;
  }
  // A body sent with the request is read off the main thread; the command goes on once it is whole.
  g_object_ref(request);
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  scheme.bodies.read(stream, [&scheme, request, command = std::move(command), headers = std::move(headers)](std::vector<std::uint8_t> body) mutable {
    dispatch_command(scheme, request, std::move(command), std::move(headers), std::move(body));
    g_object_unref(request);
  });
  if (stream) g_object_unref(stream);
}

// A page file is decompressed on the pool (an engine module is megabytes) and answered on the
// main thread, where WebKit lives.
struct PageJob {
  const PageFile* file;
  const Context* config;
  WebKitURISchemeRequest* request;  // owned reference
  std::optional<std::vector<std::uint8_t>> bytes;
};

gboolean finish_page_job(gpointer data) {
  std::unique_ptr<PageJob> job(static_cast<PageJob*>(data));
  if (job->bytes) {
    finish(job->request, 200, job->file->content_type,
           {{"Content-Security-Policy", job->config->content_security_policy}, {"X-Content-Type-Options", "nosniff"}},
           std::move(*job->bytes));
  } else {
    finish_text(job->request, 500, "The page's file is damaged");
  }
  g_object_unref(job->request);
  return G_SOURCE_REMOVE;
}

// The style sheet's font stacks name only the families this system has (see lib/font_stacks.h).
constexpr std::string_view kStyleSheet = "/styles.css";

std::vector<std::uint8_t> with_present_fonts(const std::vector<std::uint8_t>& css) {
  std::string text = with_present_font_stacks(
      std::string_view(reinterpret_cast<const char*>(css.data()), css.size()), fontconfig_has_family);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

void run_page_job(gpointer data, gpointer) {
  auto* job = static_cast<PageJob*>(data);
  job->bytes = decompress(*job->file);
  if (job->bytes && job->file->path == kStyleSheet) job->bytes = with_present_fonts(*job->bytes);
  run_on_main_loop(finish_page_job, job);
}

// Asks fontconfig about the style sheet's families on a thread of its own as the program starts,
// so that the answers are in by the time the page asks for the sheet.
void ask_about_fonts_early(const Context& config) {
  auto found = config.files.find(kStyleSheet);
  if (found == config.files.end()) return;
  g_thread_unref(g_thread_new("font-stacks", [](gpointer data) -> gpointer {
    if (auto css = decompress(*static_cast<const PageFile*>(data))) with_present_fonts(*css);
    return nullptr;
  }, const_cast<PageFile*>(found->second)));
}

void serve_page_file(const PageScheme& scheme, WebKitURISchemeRequest* request, const char* raw_path) {
  std::string path = unescape(raw_path);
  if (path.empty() || path == "/") path = "/index.html";
  auto found = scheme.config->files.find(path);
  if (found == scheme.config->files.end()) {
    finish_text(request, 404, "Not found");
    return;
  }
  auto* job = new PageJob{found->second, scheme.config, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), {}};
  g_thread_pool_push(scheme.pool, job, nullptr);
}

// A body's memory file from the main view's web process: kept, and its ticket sent back in the
// reply. Only for the main view showing Glimmet's own page, and only a sealed file.
gboolean on_view_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  if (std::string_view(webkit_user_message_get_name(message)) != kBodyMessage) return FALSE;
  auto* main_view = static_cast<WebKitWebView* const*>(data);
  const char* shown = webkit_web_view_get_uri(view);
  std::string origin = std::string(kPageOrigin) + "/";
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  guint64 ticket = 0;
  if (view == *main_view && shown && std::string_view(shown).substr(0, origin.size()) == origin && fds &&
      g_unix_fd_list_get_length(fds) == 1) {
    int fd = g_unix_fd_list_get(fds, 0, nullptr);
    if (fd >= 0 && is_sealed_body(fd)) {
      ticket = page_bodies().keep(fd);
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  webkit_user_message_send_reply(message, webkit_user_message_new(kBodyMessage, g_variant_new("(t)", ticket)));
  return TRUE;
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& scheme = *static_cast<PageScheme*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string_view view = path ? path : "";
  if (view.substr(0, kCommandPrefix.size()) == kCommandPrefix) {
    handle_command(scheme, request, view);
  } else {
    serve_page_file(scheme, request, path ? path : "/");
  }
}

// The engine scheme: each request is read on the pool and answered back on the main context.
struct EngineScheme {
  std::filesystem::path resource_dir;
  GThreadPool* pool;
};

struct EngineJob {
  const EngineScheme* scheme;
  WebKitURISchemeRequest* request;  // owned reference
  std::string path;
  SchemeResponse response;
};

gboolean finish_engine_job(gpointer data) {
  std::unique_ptr<EngineJob> job(static_cast<EngineJob*>(data));
  auto& r = job->response;
  std::string type;
  std::vector<std::pair<std::string, std::string>> headers;
  for (auto& [name, value] : r.headers) {
    if (name == "Content-Type") type = value;
    else headers.emplace_back(name, value);
  }
  finish(job->request, r.status, type, headers, std::move(r.body));
  g_object_unref(job->request);
  return G_SOURCE_REMOVE;
}

void run_engine_job(gpointer data, gpointer) {
  auto* job = static_cast<EngineJob*>(data);
  job->response = serve_engine_file(job->scheme->resource_dir, job->path);
  run_on_main_loop(finish_engine_job, job);
}

void on_engine_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* scheme = static_cast<EngineScheme*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto* job = new EngineJob{scheme, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), path ? path : "", {}};
  g_thread_pool_push(scheme->pool, job, nullptr);
}

}  // namespace

void register_scheme_security(WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {"glimmet", "engine"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

void register_page_scheme(WebKitWebContext* context, const Context& config, const Dispatcher& dispatcher,
                          WebKitWebView* const* main_view) {
  auto* scheme = new PageScheme{&config, &dispatcher, main_view,
                                g_thread_pool_new(run_page_job, nullptr, kPageThreads, FALSE, nullptr),
                                BodyReads(kBodyThreads)};
  ask_about_fonts_early(config);
  webkit_web_context_register_uri_scheme(context, "glimmet", on_page_request, scheme, [](gpointer p) {
    auto* s = static_cast<PageScheme*>(p);
    g_thread_pool_free(s->pool, TRUE, TRUE);
    delete s;
  });
}

void take_page_bodies(WebKitWebView* view, WebKitWebView* const* main_view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_view_message), const_cast<WebKitWebView**>(main_view));
}

void use_web_extensions(WebKitWebContext* context, const std::filesystem::path& resource_dir) {
  std::error_code error;
  std::filesystem::path folder = resource_dir / "web-extensions";
  if (resource_dir.empty() || !std::filesystem::is_directory(folder, error)) return;
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
}

void register_engine_scheme(WebKitWebContext* context, std::filesystem::path resource_dir) {
  auto* scheme = new EngineScheme{std::move(resource_dir),
                                  g_thread_pool_new(run_engine_job, nullptr, kEngineThreads, FALSE, nullptr)};
  webkit_web_context_register_uri_scheme(context, "engine", on_engine_request, scheme, [](gpointer p) {
    auto* s = static_cast<EngineScheme*>(p);
    g_thread_pool_free(s->pool, TRUE, TRUE);
    delete s;
  });
}

}  // namespace glimmet::shell
