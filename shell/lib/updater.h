// The update service: the release manifest from the configured endpoint,
// semantic-version precedence, the package download with running totals,
// the minisign check against the configured key, and on Linux the in-place
// replacement of the executable followed by a restart.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "config.h"
#include "log.h"

namespace velquor::shell {

// Transfer limits. A stalled server must not hold the update dialog, which
// cannot be closed while an installation runs.
struct UpdateLimits {
  long connectTimeoutMs = 15000;    // TCP and TLS handshake
  long manifestTimeoutMs = 30000;   // the whole manifest request
  long lowSpeedBytesPerSecond = 1024;  // the download is aborted below this average...
  long lowSpeedSeconds = 30;           // ...over this many seconds
  long maxRedirects = 10;
  // Far above any release: a server cannot fill the disk or hold the
  // download for ever. The package goes to a file beside the executable as it
  // arrives, so memory stays flat whatever its size.
  std::uint64_t maxPackageBytes = 512ull << 20;
  // The whole download's deadline: this floor, or the time the larger of the
  // declared and the received size takes at the rate below.
  long downloadDeadlineFloorSeconds = 600;
  std::uint64_t downloadDeadlineBytesPerSecond = 50 * 1024;
  std::size_t maxAnswerBytes = 16u << 20;  // a manifest or an error page
};

// The file operations of the install, replaceable so tests can make them fail.
struct InstallFileOps {
  ssize_t (*write)(int fd, const void* data, std::size_t size) = nullptr;  // null: ::write
  int (*rename)(const char* from, const char* to) = nullptr;               // null: ::rename
};

struct UpdateRequest {
  UpdaterSettings settings;
  std::string currentVersion;
  std::string caFile;  // trust anchors in place of the system's store (tests); empty: the system's
  UpdateLimits limits;
  std::filesystem::path executable;  // the file replaced; empty: the running executable
  std::vector<std::string> arguments;  // the arguments the process was started with, argv[0] first
  // Running totals of the package download (bytes so far, declared length).
  std::function<void(std::uint64_t received, std::optional<std::uint64_t> declared)> onProgress;
  const std::atomic<bool>* cancel = nullptr;  // set: transfers end at once
  // Records of the check; null: the process's log (from the thread that owns it).
  std::function<void(LogLevel, std::string)> log;
  InstallFileOps fileOps;
};

struct UpdateInfo {
  std::string version;
  std::string body;
  std::optional<std::string> date;
};

struct Release {
  UpdateInfo info;
  std::string url;
  std::string signature;
};

// The platform key the manifest's `platforms` is searched for.
std::string updatePlatformKey();

// The check: the newest release when it is newer than the running version,
// nullopt when there is none; throws UpdateError with the text for the page.
std::optional<Release> checkRelease(const UpdateRequest& request);

struct UpdateError {
  std::string message;
};

// check_for_update: an UpdateInfo record or null.
Reply checkForUpdateCommand(const UpdateRequest& request);

// A verified package waiting beside the executable it replaces. Its
// descriptor stays open and locked, so a starting program does not take it
// for the leftover of a download that was killed.
struct StagedUpdate {
  std::filesystem::path file;
  std::filesystem::path executable;
  int fd = -1;
  StagedUpdate() = default;
  StagedUpdate(const StagedUpdate&) = delete;
  StagedUpdate& operator=(const StagedUpdate&) = delete;
  StagedUpdate(StagedUpdate&& o) noexcept : file(std::move(o.file)), executable(std::move(o.executable)), fd(o.fd) {
    o.fd = -1;
  }
  ~StagedUpdate();
};

// install_update up to the replacement: checks again, streams the package
// into a file beside the executable while hashing it, and verifies it.
// Ok (null) means `staged` holds the verified package.
Reply stageUpdate(const UpdateRequest& request, StagedUpdate& staged);
// Renames the staged package over the executable; empty on success, else the
// error text with the executable as it was.
std::string installStaged(StagedUpdate& staged, const InstallFileOps& ops = {});
// Removes the staged package; the executable stays as it was.
void discardStaged(StagedUpdate& staged);

// Removes the packages of downloads that were killed before they finished
// (".<name>.update-*" beside the executable that no running download holds).
void removeStaleUpdateFiles(const std::filesystem::path& executable);

// install_update up to the restart: stageUpdate, then installStaged.
// Ok (null) means the new executable is in place.
Reply downloadAndInstall(const UpdateRequest& request);

// Runs `cleanup`, marks every descriptor above 2 close-on-exec and executes
// `executable` with `arguments`. Returns only on failure, with its text.
std::string restartApplication(const std::filesystem::path& executable,
                               const std::vector<std::string>& arguments,
                               const std::function<void()>& cleanup);

// The file an install replaces: the request's, else the running executable
// (empty when it cannot be found).
std::filesystem::path executablePath(const UpdateRequest& request);

// downloadAndInstall, then restartApplication: answers only on failure.
Reply installUpdateCommand(const UpdateRequest& request, const std::function<void()>& cleanup);

// The record's compact JSON, members in the order version, body, date.
std::string serializeUpdateInfo(const UpdateInfo& info);
Json updateInfoJson(const UpdateInfo& info);

// Semantic versions: parse (nullopt and `error` on a malformed text) and
// precedence (negative, zero, positive); build metadata does not count.
struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
};
std::optional<SemVer> parseSemVer(std::string_view text, std::string& error);
int compareSemVer(const SemVer& a, const SemVer& b);

// An RFC 3339 timestamp in the date text of UpdateInfo
// ("2026-10-01 8:00:00.0 +00:00:00"); nullopt and `error` when malformed.
std::optional<std::string> formatPubDate(std::string_view rfc3339, std::string& error);

// The minisign check of `data` against the base64 public-key setting and the
// base64 signature file; empty on success, else the error text.
std::string verifyMinisign(std::string_view data, std::string_view pubkeyBase64,
                           std::string_view signatureBase64);

// Whether `data` is an executable of this build's ELF class and machine.
bool isCompatibleExecutable(std::string_view data);

// The reason phrase of an HTTP status ("<unknown status code>" without one).
std::string_view httpReasonPhrase(long status);

}  // namespace velquor::shell
