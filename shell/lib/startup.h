// Process start-up: the configuration context built on its own thread, and
// the fatal-error exits of start-up.
#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <string_view>

#include "assets.h"
#include "config.h"

namespace velquor::shell {

inline constexpr int kFatalExitStatus = 101;
inline constexpr std::size_t kContextStackSize = 8388608;  // 8 MiB, given explicitly

// What the host needs to build the application, built once at start.
struct Context {
  const ShellConfig* config = nullptr;
  const AssetTable* assets = nullptr;
  std::string packageName;
  std::string packageVersion;
};

Context buildContext(const ShellConfig& config, const AssetTable& assets);

// Reports a fatal error on standard error with the thread's name, the source
// location and the message, then ends the process with status 101.
[[noreturn]] void fatalError(std::string_view message,
                             std::source_location where = std::source_location::current());

// Runs `build` on the thread "context-builder" with an 8 MiB stack and waits
// for it. When the thread cannot be created (or `simulateCreateFailure` is set,
// the test seam) or the build fails fatally, the process ends with status 101.
Context buildContextOnThread(const std::function<Context()>& build,
                             bool simulateCreateFailure = false);

// The fatal message when the set-up hook fails.
std::string setupHookFailure(std::string_view hookError);

}  // namespace velquor::shell
