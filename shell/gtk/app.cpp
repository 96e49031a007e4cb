// Start-up of the editor: the context on its own thread, the set-up hook with
// the log facility, the shared web context serving the embedded documents,
// the main window and the event loop until the last window closes.
#include "app.h"

#include <cstdlib>
#include <iostream>

#include "builder.h"
#include "host.h"
#include "log.h"

namespace velquor::shell {

namespace {

const char* env(const char* name) { return std::getenv(name); }

void finishWithError(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Every request on the application's origin goes through the same resolver
// and response builder as the development server.
void onSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!isOwnOrigin(uri ? uri : "")) {
    finishWithError(request, std::string("not an address of the application: ") + (uri ? uri : ""));
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  const Context& ctx = host().context;
  ServeResult r = serve(*ctx.assets, ctx.config->contentSecurityPolicy, path ? path : "/");
  if (!r.response) {
    logRecord(LogLevel::Error, r.error);
    finishWithError(request, r.error);
    return;
  }
  auto* body = new std::string(std::move(r.response->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); },
                                             body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, r.response->mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", r.response->mime.c_str());
  if (r.response->contentSecurityPolicy)
    soup_message_headers_append(headers, "Content-Security-Policy",
                                r.response->contentSecurityPolicy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// One web context for every window, with persistent website data, so all
// windows share local storage and its change events across restarts.
WebKitWebContext* makeWebContext(const ShellConfig& config) {
  std::filesystem::path data = appDataFolder(env("XDG_DATA_HOME"), env("HOME"), config.identifier);
  const char* xdgCache = env("XDG_CACHE_HOME");
  std::filesystem::path cache =
      (xdgCache && *xdgCache == '/' ? std::filesystem::path(xdgCache)
                                    : std::filesystem::path(env("HOME") ? env("HOME") : "") / ".cache") /
      config.identifier;
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", (data / "webview").c_str(), "base-cache-directory",
      (cache / "webview").c_str(), nullptr);
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(web, std::string(kScheme).c_str(), onSchemeRequest,
                                         nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kScheme).c_str());
  return web;
}

// The windows carry the application's icon from the embedded documents.
void setDefaultIcon(const Context& ctx) {
  const Asset* icon = ctx.assets->find("/app-icon.png");
  if (!icon) return;
  std::optional<std::string> png = brotliDecompress(icon->compressed, icon->size);
  if (!png) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_default_icon(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

// The set-up hook: adds the log facility (level Warn, standard output and
// the size-limited file in the log folder).
std::string setupApp(const ShellConfig& config) {
  std::string error;
  std::optional<Logger> logger =
      buildLogFacility(logFolder(env("XDG_DATA_HOME"), env("HOME"), config.identifier), error);
  if (!logger) return error;
  installLogger(std::move(*logger));
  return {};
}

}  // namespace

int runApplication(int argc, char** argv) {
  const ShellConfig& config = shellConfig();
  AppBuilder builder;
  // The documents use no key-value store; the update commands are the
  // command handler's. The list keeps the plugins' places for the host.
  builder.plugin({"store", nullptr}).plugin({"updater", nullptr});
  builder.setup([&] { return setupApp(config); });

  host().arguments.assign(argv, argv + argc);
#ifdef VQ_TEST_SEAMS
  const char* failSeam = env("VELQUOR_TEST_FAIL_CONTEXT_THREAD");
  const bool failContextThread = failSeam && *failSeam;
#else
  const bool failContextThread = false;
#endif
  host().context = buildContextOnThread(
      [&] { return buildContext(config, embeddedAssets()); }, failContextThread);

  if (!gtk_init_check(&argc, &argv))
    fatalError(
        "running the application failed: no display could be opened (DISPLAY or "
        "WAYLAND_DISPLAY); `velquor --serve PORT` serves the editor to a browser instead");

  if (std::string hookError = builder.start(); !hookError.empty())
    fatalError(setupHookFailure(hookError));

  removeStaleUpdates();
  host().platform = makeGtkPlatform();
  host().web = makeWebContext(config);
  installDownloads(host().web);
  setDefaultIcon(host().context);
  for (const WindowSettings& w : config.windows)
    if (!createWindow(w)) fatalError("running the application failed: cannot create window " + w.label);

  gtk_main();
  // A transfer still running when the last window closed is abandoned.
  stopUpdates();
  return 0;
}

}  // namespace velquor::shell
