// The one fixed configuration of the shell: identity, the window created at
// start, the content security policy and the window host's permission set.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::shell {

struct WindowSettings {
  std::string label;
  std::string url;
  std::string title;
  double width = 0;
  double height = 0;
  double minWidth = 0;  // 0: no minimum
  double minHeight = 0;
  bool resizable = true;
  bool dragDropEnabled = true;
  bool zoomHotkeysEnabled = false;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string installMode;
};

struct ShellConfig {
  std::string displayName;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  std::string contentSecurityPolicy;
  UpdaterSettings updater;
};

// The configuration as built into the executable.
const ShellConfig& shellConfig();

// The window host's own operations, by the names the script bridge uses.
// Granted to the windows "main" and "calc" only.
std::span<const std::string_view> windowPermissions();

// True when the window with this label may call the host operation `op`.
bool hostOperationAllowed(std::string_view windowLabel, std::string_view op);

// The refusal text for a host operation called without permission.
std::string notAllowedByAcl(std::string_view op);

// The scheme and host of the application's own origin.
inline constexpr std::string_view kScheme = "velquor";
inline constexpr std::string_view kHost = "app";
inline constexpr std::string_view kOrigin = "velquor://app";

// True for an address of the application's own origin.
bool isOwnOrigin(std::string_view uri);

// Whether the web views composite their pages on the GPU. Painting them on
// the CPU is the default: the lathe view repaints a large canvas every frame
// while panning and playing, and where GL is a software renderer WebKit's
// composited canvas runs at half the frame rate of a painted one or less.
// VELQUOR_HARDWARE_ACCELERATION set to "always" or "on-demand" hands the
// choice back to WebKit on machines where compositing pays.
enum class HardwareAcceleration { Never, OnDemand, Always };
inline constexpr char kHardwareAccelerationVariable[] = "VELQUOR_HARDWARE_ACCELERATION";
// The policy named by the variable's value (null when unset); anything else is Never.
HardwareAcceleration hardwareAccelerationFrom(const char* value);

}  // namespace velquor::shell
