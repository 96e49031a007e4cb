// The command handler and the program's own commands: the file commands,
// the save dialogs and the link command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::shell {

using Json = nlohmann::ordered_json;

// A command's answer: a JSON value that resolves the document's call, or an
// error text that rejects it.
struct Reply {
  bool ok = true;
  Json value;
  std::string error;
  static Reply of(Json v) { return {true, std::move(v), {}}; }
  static Reply fail(std::string e) { return {false, nullptr, std::move(e)}; }
};

inline constexpr std::uintmax_t kReadLimit = 20971520;  // bytes, inclusive

struct SaveDialogRequest {
  std::string title = "Save file";
  std::string defaultFilename;
  std::string filterName;
  std::string filterExt;
  std::filesystem::path startFolder;
};

struct OpenDialogRequest {
  std::string title = "Open file";
  std::string filterName;
  std::vector<std::string> filterExts;
  std::filesystem::path startFolder;
};

// What the commands need from the desktop; the GTK adapter implements it,
// the tests script it.
class Platform {
 public:
  virtual ~Platform() = default;
  // The chosen path (with the default extension appended when typed without
  // one), or nullopt when cancelled or the dialog could not be shown.
  virtual std::optional<std::string> saveDialog(const SaveDialogRequest& request) = 0;
  virtual std::optional<std::string> openDialog(const OpenDialogRequest& request) = 0;
  // Opens a link with the system's handler without waiting for it.
  virtual void openUri(const std::string& url) = 0;
  // The update commands answer later, from the update service.
  virtual void checkForUpdate(std::function<void(Reply)> respond);
  virtual void installUpdate(std::function<void(Reply)> respond);
  virtual const char* env(const char* name) const;
};

struct CommandRequest {
  std::string_view name;
  const Json* args = nullptr;  // nullptr: the call carried raw bytes
  std::function<void(Reply)> respond;
};

// Runs a known command and answers through `respond`; false for an unknown
// name (the caller rejects it with unknownCommand).
bool invokeHandler(const CommandRequest& request, Platform& platform);
std::string unknownCommand(std::string_view name);

// The commands, for the handler and the tests.
Reply readFileContent(const std::string& path);
Reply writeFileContent(const std::string& path, const std::string& content);
Reply saveCsvToDownloads(const std::string& content, const std::string& filename,
                         const Platform& platform);
Reply saveFileDialog(const std::string& content, const std::string& defaultFilename,
                     const std::string& filterName, const std::string& filterExt,
                     Platform& platform);
Reply saveBinaryFileDialog(const std::string& contentBase64, const std::string& defaultFilename,
                           const std::string& defaultDir, const std::string& filterName,
                           const std::string& filterExt, Platform& platform);
Reply openUrl(const std::string& url, Platform& platform);
Reply openFileDialog(const std::string& filterName, const std::string& filterExts,
                     Platform& platform);

// The lower-cased scheme of a link ("https" of "HTTPS://x"); nullopt when
// the text does not begin with one.
std::optional<std::string> linkScheme(std::string_view url);

// USERPROFILE, then HOME (each when set and valid UTF-8) joined with
// "Downloads"; otherwise ".".
std::filesystem::path downloadsFolder(const Platform& platform);

// The extension of a path's final component, lower-cased; nullopt without one.
std::optional<std::string> lowerExtension(std::string_view path);

// `path` with "." + ext appended when its final component has no extension.
std::string withDefaultExtension(const std::string& path, const std::string& ext);

// Strict standard Base64: line feeds, carriage returns and "=" are skipped
// anywhere; any other byte outside the alphabet fails.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text, std::string& error);

bool isValidUtf8(std::string_view s);

}  // namespace velquor::shell
