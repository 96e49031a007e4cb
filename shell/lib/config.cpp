// The configuration values compiled into the executable.
#include "config.h"

#include <algorithm>
#include <array>

namespace velquor::shell {

namespace {

ShellConfig makeConfig() {
  ShellConfig c;
  c.displayName = "Velquor CNC Editor";
  c.version = "1.5.8";
  c.identifier = "com.dravelin.velquor";
  WindowSettings main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Velquor CNC Editor by Dravelin";
  main.width = 1400.0;
  main.height = 900.0;
  c.windows.push_back(main);
  // WebKit compiles WebAssembly only with 'wasm-unsafe-eval'; the web-font
  // origins stay listed although the monospace font is served from 'self',
  // since the stylesheet may still name them when built for the web.
  c.contentSecurityPolicy =
      "default-src 'self'; "
      "script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval'; "
      "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
      "font-src 'self' https://fonts.gstatic.com; "
      "img-src 'self' data:; "
      "connect-src 'self' ipc: http://ipc.localhost " VQ_REPORT_ORIGIN "; "
      "object-src 'none'; "
      "frame-src 'none'; "
      "base-uri 'self'; "
      "form-action 'self'";
  c.updater.endpoints = {
      "https://updates.dravelin.com/velquor/releases/latest/download/latest.json"};
  c.updater.pubkey =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDQ0N0Y5MkE1QjNDNkQ3RTgKUldUb"
      "zE4YXpwWkovUkZGdzRzVXRVWU9sWlNNTkF1N2pTQnVhUndzaGVXdmU1WlJSZFFWbW5BSU0K";
  c.updater.installMode = "passive";
  return c;
}

// Only the operations the documents use exist in this host; the rest of the
// permission set has no operation behind it.
constexpr std::array<std::string_view, 12> kPermissions = {
    "plugin:app|name",
    "plugin:app|version",
    "plugin:app|identifier",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:webview|create_webview_window",
    "plugin:window|get_all_windows",
    "plugin:window|set_focus",
    "plugin:window|title",
    "plugin:window|is_visible",
};

}  // namespace

const ShellConfig& shellConfig() {
  static const ShellConfig config = makeConfig();
  return config;
}

std::span<const std::string_view> windowPermissions() { return kPermissions; }

bool hostOperationAllowed(std::string_view windowLabel, std::string_view op) {
  if (windowLabel != "main" && windowLabel != "calc") return false;
  return std::find(kPermissions.begin(), kPermissions.end(), op) != kPermissions.end();
}

std::string notAllowedByAcl(std::string_view op) {
  return "Command " + std::string(op) + " not allowed by ACL";
}

bool isOwnOrigin(std::string_view uri) {
  constexpr std::string_view prefix = "velquor://app";
  if (uri.substr(0, prefix.size()) != prefix) return false;
  if (uri.size() == prefix.size()) return true;
  char next = uri[prefix.size()];
  return next == '/' || next == '?' || next == '#';
}

HardwareAcceleration hardwareAccelerationFrom(const char* value) {
  const std::string_view v = value ? value : "";
  if (v == "always") return HardwareAcceleration::Always;
  if (v == "on-demand") return HardwareAcceleration::OnDemand;
  return HardwareAcceleration::Never;
}

}  // namespace velquor::shell
