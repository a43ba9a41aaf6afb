// The web view's two custom schemes.
//
// `glimmet://localhost/` serves the embedded page (decompressed, with its content type and the
// content-security policy) and, under /__ipc/<command>, answers the page's commands through the
// dispatcher: 200 with JSON, or 400 with the failure sentence as plain text. Commands are answered
// only for the main web view showing a page of that origin.
//
// `engine://localhost/` serves the hosted engines' files from the resource folder, each request
// read on a worker thread of a bounded pool and answered on the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

#include "lib/config.h"
#include "lib/dispatcher.h"

namespace glimmet::shell {

// Marks both schemes secure and CORS-enabled; call before the context makes its first web view.
void register_scheme_security(WebKitWebContext* context);

// `main_view` is read at every command request; only that view's page may call commands.
void register_page_scheme(WebKitWebContext* context, const Context& config, const Dispatcher& dispatcher,
                          WebKitWebView* const* main_view);

// Loads the web process's extension from the folder `web-extensions` in `resource_dir` when it is
// there: through it a command's large raw answer reaches the page as one memory file rather than in
// 8 KB pieces of the scheme. Without it the page asks for, and gets, the scheme's answers alone.
// Call before the context makes its first web view.
void use_web_extensions(WebKitWebContext* context, const std::filesystem::path& resource_dir);

// Takes the request bodies that `view`'s web process hands over as sealed memory files (see
// `lib/page_bodies.h`), while `view` is the main view showing Glimmet's own page; a command
// request then names its body by the header `x-glimmet-body`. Call once the view is made.
void take_page_bodies(WebKitWebView* view, WebKitWebView* const* main_view);

void register_engine_scheme(WebKitWebContext* context, std::filesystem::path resource_dir);

}  // namespace glimmet::shell
