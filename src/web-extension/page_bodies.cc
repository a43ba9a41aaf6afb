// The web process's half of the road for large request bodies.
//
// A body sent with a request through the page scheme is copied several times on its way to the
// host (into the request, into the message to the host, out of its stream there), each copy into
// fresh memory, whose every page costs a fault: a 49 MB project took over a second to cross, and
// the page was held while the request was made. Here the page writes a body piece by piece into a
// memory file instead, through
//
//   window.__glimmetBodyOpen()               a new body's number, 0 when none can be made;
//   window.__glimmetBodyWrite(body, bytes)   appends a Uint8Array (from the start of its buffer),
//                                             false once the body has failed;
//   window.__glimmetBodySend(body, done)     seals the file and sends its descriptor to the host
//                                             in one message; `done(ticket, digest)` gets the
//                                             ticket the host keeps it under (0 when the road
//                                             failed) and the SHA-256 of the bytes in hexadecimal;
//                                             without `done`, the body is let go unsent and
//                                             its file closed.
//
// A body is named only by a number this process issued, a whole number as `open` answered it:
// anything else (NaN, a fraction, a number never issued or already sent) names no body.
//
// so that the page never holds the whole body, and the bytes are hashed as they are written. The
// page then sends its command through the scheme as ever, naming the ticket in place of a body;
// the scheme's handler makes every check.
#include "page_bodies.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

namespace glimmet::web_extension {
namespace {

constexpr const char kMessageName[] = "glimmet-body";

// The page whose web view takes the bodies: this process shows one page.
WebKitWebPage* own_page = nullptr;

// A body being written: its memory file and the digest of what went in, until it fails or is sent.
struct Body {
  int fd = -1;
  GChecksum* digest = nullptr;
  bool failed = false;
};

std::map<std::uint64_t, Body>& bodies() {
  static std::map<std::uint64_t, Body> open;
  return open;
}

void close_body(Body& body) {
  if (body.fd >= 0) ::close(body.fd);
  if (body.digest) g_checksum_free(body.digest);
  body = Body{};
}

bool write_whole(int fd, const std::uint8_t* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A body's sending: the page's `done`, kept alive until the host has answered.
struct Sending {
  JSGlobalContextRef context;
  JSObjectRef done;
  std::string digest;
};

void finish(Sending* sending, guint64 ticket) {
  JSGlobalContextRef context = sending->context;
  JSStringRef digest = JSStringCreateWithUTF8CString(ticket ? sending->digest.c_str() : "");
  JSValueRef arguments[] = {JSValueMakeNumber(context, static_cast<double>(ticket)), JSValueMakeString(context, digest)};
  JSStringRelease(digest);
  JSObjectCallAsFunction(context, sending->done, nullptr, 2, arguments, nullptr);
  JSValueUnprotect(context, sending->done);
  JSGlobalContextRelease(context);
  delete sending;
}

void on_reply(GObject* page, GAsyncResult* result, gpointer data) {
  auto* sending = static_cast<Sending*>(data);
  guint64 ticket = 0;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), result, nullptr);
  if (reply) {
    GVariant* parameters = webkit_user_message_get_parameters(reply);
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(t)"))) g_variant_get(parameters, "(t)", &ticket);
    g_object_unref(reply);
  }
  finish(sending, ticket);
}

// The body named by a page's argument, or the end of `bodies()`: only a whole number that was
// issued names one. (NaN, compared as a key, would stand for whichever body came first.)
std::map<std::uint64_t, Body>::iterator body_of(JSContextRef context, JSValueRef value) {
  if (!JSValueIsNumber(context, value)) return bodies().end();
  double number = JSValueToNumber(context, value, nullptr);
  if (!(number >= 1 && number <= 9007199254740992.0) || std::floor(number) != number) return bodies().end();
  return bodies().find(static_cast<std::uint64_t>(number));
}

JSValueRef open_body(JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  static std::uint64_t last = 0;
  if (!own_page) return JSValueMakeNumber(context, 0);
  int fd = ::memfd_create("glimmet-body", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return JSValueMakeNumber(context, 0);
  bodies()[++last] = Body{fd, g_checksum_new(G_CHECKSUM_SHA256), false};
  return JSValueMakeNumber(context, static_cast<double>(last));
}

JSValueRef write_body(JSContextRef context, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[],
                      JSValueRef*) {
  auto found = count >= 2 ? body_of(context, arguments[0]) : bodies().end();
  if (found == bodies().end()) return JSValueMakeBoolean(context, false);
  Body* body = &found->second;
  JSObjectRef view = JSValueIsObject(context, arguments[1]) ? JSValueToObject(context, arguments[1], nullptr) : nullptr;
  if (!view || JSValueGetTypedArrayType(context, view, nullptr) != kJSTypedArrayTypeUint8Array ||
      JSObjectGetTypedArrayByteOffset(context, view, nullptr) != 0) {
    body->failed = true;
  }
  if (!body->failed) {
    std::size_t size = JSObjectGetTypedArrayByteLength(context, view, nullptr);
    auto* bytes = static_cast<const std::uint8_t*>(JSObjectGetTypedArrayBytesPtr(context, view, nullptr));
    if (size > 0 && (!bytes || !write_whole(body->fd, bytes, size))) {
      body->failed = true;
    } else if (size > 0) {
      g_checksum_update(body->digest, bytes, static_cast<gssize>(size));
    }
  }
  return JSValueMakeBoolean(context, !body->failed);
}

JSValueRef send_body(JSContextRef context, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[],
                     JSValueRef*) {
  auto found = count >= 1 ? body_of(context, arguments[0]) : bodies().end();
  if (found == bodies().end()) return JSValueMakeBoolean(context, false);
  Body* body = &found->second;
  JSObjectRef done = count >= 2 && JSValueIsObject(context, arguments[1]) ? JSValueToObject(context, arguments[1], nullptr) : nullptr;
  if (!done || !JSObjectIsFunction(context, done)) {
    // Without `done`, the body is let go unsent: its file is closed here and now.
    close_body(*body);
    bodies().erase(found);
    return JSValueMakeBoolean(context, false);
  }
  JSValueProtect(context, done);
  auto* sending = new Sending{JSGlobalContextRetain(JSContextGetGlobalContext(context)), done, g_checksum_get_string(body->digest)};
  GUnixFDList* fds = nullptr;
  if (!body->failed && ::fcntl(body->fd, F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) == 0) {
    fds = g_unix_fd_list_new();
    if (g_unix_fd_list_append(fds, body->fd, nullptr) < 0) g_clear_object(&fds);
  }
  close_body(*body);
  bodies().erase(found);
  if (!fds || !own_page) {
    if (fds) g_object_unref(fds);
    finish(sending, 0);
    return JSValueMakeBoolean(context, true);
  }
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(kMessageName, nullptr, fds);
  g_object_unref(fds);
  webkit_web_page_send_message_to_view(own_page, message, nullptr, on_reply, sending);
  return JSValueMakeBoolean(context, true);
}

void set_function(JSGlobalContextRef context, const char* name, JSObjectCallAsFunctionCallback call) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSObjectSetProperty(context, JSContextGetGlobalObject(context), key, JSObjectMakeFunctionWithCallback(context, key, call),
                      kJSPropertyAttributeNone, nullptr);
  JSStringRelease(key);
}

}  // namespace

void take_bodies_of(WebKitWebPage* page) { own_page = page; }

void offer_body_road(JSGlobalContextRef context) {
  // Bodies of a page left behind (a reload) are never sent.
  for (auto& [number, body] : bodies()) close_body(body);
  bodies().clear();
  set_function(context, "__glimmetBodyOpen", open_body);
  set_function(context, "__glimmetBodyWrite", write_body);
  set_function(context, "__glimmetBodySend", send_body);
}

}  // namespace glimmet::web_extension
