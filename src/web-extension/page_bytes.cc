// The web process's half of the road for large answers.
//
// A custom scheme's answer reaches the page 8 KB at a time, each piece its own turn of the host's
// main loop and its own message to the web process. A command's large raw answer (a document's
// bytes, a batch of a folder's files) goes another way instead: the host puts the bytes in a
// sealed memory file and sends its descriptor to this page in one message; here the file is read
// into an ArrayBuffer, on a thread of its own, and handed to the page. The page still asked
// through the scheme, whose handler made every check; the scheme's answer only names the message
// that carries the bytes.
//
// The page learns that this road exists from `window.__glimmetBytesRoad`, and takes each delivery
// through its own `window.__glimmetBytes(id, buffer)`. Only the main frame of Glimmet's own page
// gets either, or the road the other way (page_bodies.cc).
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include "page_bodies.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr const char kPagePrefix[] = "glimmet://localhost/";
constexpr const char kMessageName[] = "glimmet-bytes";

bool is_own_page(WebKitFrame* frame) {
  const char* uri = frame ? webkit_frame_get_uri(frame) : nullptr;
  return uri && std::strncmp(uri, kPagePrefix, sizeof kPagePrefix - 1) == 0;
}

// Asks for the whole 2 MB pages inside `bytes` (`size` long) to be backed by huge pages: a fresh
// large buffer is otherwise backed page by 4 KB page as it is first written, and on a virtual
// machine each such fault costs several times the copy of the page itself. Only a wish: where the
// pages were already touched, or huge pages are off, nothing changes.
void prefer_huge_pages(std::uint8_t* bytes, std::size_t size) {
  constexpr std::uintptr_t huge = 2u << 20;
  auto begin = (reinterpret_cast<std::uintptr_t>(bytes) + huge - 1) & ~(huge - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(bytes) + size) & ~(huge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Backs the whole pages inside `bytes` (`size` long) with memory in one call, where the copy into
// them would otherwise stop at each page it first writes: on a virtual machine each such stop costs
// about as much again as the page's setting up itself. Pages already backed are left as they are,
// and their contents are never changed; a kernel without the call (before Linux 5.14) just
// refuses it.
void back_pages(std::uint8_t* bytes, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  auto begin = (reinterpret_cast<std::uintptr_t>(bytes) + page - 1) & ~(page - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(bytes) + size) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

// Reads the whole memory file `fd` into `bytes` (its size); false when it can't.
bool read_whole(int fd, std::uint8_t* bytes, std::size_t size) {
  prefer_huge_pages(bytes, size);
  back_pages(bytes, size);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A delivery on its way to the page: the buffer made on the main thread, which a worker thread
// fills from the memory file while the page goes on; the page gets it once it is whole.
struct Delivery {
  JSGlobalContextRef context;
  JSObjectRef buffer;
  std::uint8_t* bytes;
  std::size_t size;
  int fd;
  guint64 id;
};

void read_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* delivery = static_cast<Delivery*>(data);
  // Only the buffer's memory is touched here, never the engine: the buffer is protected and not
  // yet in the page's reach, and the engine never moves a buffer's bytes.
  g_task_return_boolean(task, delivery->size == 0 || read_whole(delivery->fd, delivery->bytes, delivery->size));
}

// Back on the main thread: hands the filled buffer to the page through its `__glimmetBytes`.
void on_read(GObject*, GAsyncResult* result, gpointer data) {
  auto* delivery = static_cast<Delivery*>(data);
  ::close(delivery->fd);
  JSGlobalContextRef context = delivery->context;
  if (g_task_propagate_boolean(G_TASK(result), nullptr)) {
    JSValueRef exception = nullptr;
    JSStringRef name = JSStringCreateWithUTF8CString("__glimmetBytes");
    JSValueRef receive = JSObjectGetProperty(context, JSContextGetGlobalObject(context), name, &exception);
    JSStringRelease(name);
    if (receive && JSValueIsObject(context, receive) && JSObjectIsFunction(context, JSValueToObject(context, receive, nullptr))) {
      JSValueRef arguments[] = {JSValueMakeNumber(context, static_cast<double>(delivery->id)), delivery->buffer};
      JSObjectCallAsFunction(context, JSValueToObject(context, receive, nullptr), nullptr, 2, arguments, &exception);
    }
  }
  JSValueUnprotect(context, delivery->buffer);
  JSGlobalContextRelease(context);
  delete delivery;
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), kMessageName) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(t)")) || !fds ||
      g_unix_fd_list_get_length(fds) != 1) {
    return TRUE;
  }
  guint64 id = 0;
  g_variant_get(parameters, "(t)", &id);
  int fd = g_unix_fd_list_get(fds, 0, nullptr);
  if (fd < 0) return TRUE;
  // Both deprecated for pages whose frames live in several processes; this page has one frame.
  // JavaScriptCore's C API rather than a JSCContext: one made for the page's own world from here
  // upsets the automation's evaluation in that world.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  JSGlobalContextRef context = is_own_page(frame) ? webkit_frame_get_javascript_global_context(frame) : nullptr;
#pragma GCC diagnostic pop
  if (!context) {
    ::close(fd);
    return TRUE;
  }
  // The page's buffer is one of the engine's own: one over a mapping of the file would need the
  // engine's cage for such buffers turned off, which the web process refuses. So the file's bytes
  // are read into it, one copy, on a thread of its own: read here, a 49 MB file held the page for
  // a tenth of a second.
  struct stat info {};
  JSValueRef exception = nullptr;
  JSObjectRef made = nullptr;
  void* bytes = nullptr;
  if (::fstat(fd, &info) == 0 && info.st_size >= 0) {
    made = JSObjectMakeTypedArray(context, kJSTypedArrayTypeUint8Array, static_cast<std::size_t>(info.st_size), &exception);
    bytes = made ? JSObjectGetTypedArrayBytesPtr(context, made, &exception) : nullptr;
  }
  JSObjectRef buffer = made ? JSObjectGetTypedArrayBuffer(context, made, &exception) : nullptr;
  if (!buffer || (!bytes && info.st_size > 0)) {
    ::close(fd);
    return TRUE;
  }
  JSValueProtect(context, buffer);
  auto* delivery = new Delivery{JSGlobalContextRetain(context), buffer, static_cast<std::uint8_t*>(bytes),
                                static_cast<std::size_t>(info.st_size), fd, id};
  GTask* task = g_task_new(nullptr, nullptr, on_read, delivery);
  g_task_set_task_data(task, delivery, nullptr);
  g_task_run_in_thread(task, read_in_thread);
  g_object_unref(task);
  return TRUE;
}

void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame) || !is_own_page(frame)) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(frame);
#pragma GCC diagnostic pop
  JSStringRef name = JSStringCreateWithUTF8CString("__glimmetBytesRoad");
  JSObjectSetProperty(context, JSContextGetGlobalObject(context), name, JSValueMakeBoolean(context, true),
                      kJSPropertyAttributeNone, nullptr);
  JSStringRelease(name);
  glimmet::web_extension::offer_body_road(context);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
  glimmet::web_extension::take_bodies_of(page);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
