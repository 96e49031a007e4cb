// The command handler's dispatch and the file, dialog and link commands.
#include "commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "oserror.h"

namespace velquor::shell {

namespace fs = std::filesystem;

namespace {

// What the argument reader says it found, in the words of a typed JSON reader.
std::string foundDescription(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::object: return "map";
    case Json::value_t::array: return "sequence";
    // readArgs calls this only for values that are not strings, so a string never ends up here.
    default: return "value";
  }
}

// Reads the named text arguments in order; the first failing one ends the call.
bool readArgs(const CommandRequest& req, std::initializer_list<std::string_view> keys,
              std::vector<std::string>& out) {
  // Each failing path answers the call itself before returning false, so the caller must not
  // answer again. Values are appended in the order of the keys, which lets the caller address them
  // by index.
  for (std::string_view key : keys) {
    std::string k(key), name(req.name);
    if (!req.args) {
      req.respond(Reply::fail("command " + name + " expected a value for key " + k +
                              " but the IPC call used a bytes payload"));
      return false;
    }
    if (!req.args->is_object() || !req.args->contains(k)) {
      req.respond(Reply::fail("command " + name + " missing required key " + k));
      return false;
    }
    // The const operator[] needs an existing key; the contains test above guarantees it.
    const Json& v = (*req.args)[k];
    // Nothing is converted: the number 5 for a text argument is refused with "invalid type:
    // integer `5`, expected a string".
    if (!v.is_string()) {
      req.respond(Reply::fail("invalid args `" + k + "` for command `" + name +
                              "`: invalid type: " + foundDescription(v) + ", expected a string"));
      return false;
    }
    out.push_back(v.get<std::string>());
  }
  return true;
}

// Trailing slashes are dropped first, so "/jobs/part.nc/" gives "part.nc", while "/" alone gives
// an empty view. The result points into the caller's text and must not outlive it.
std::string_view finalComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Only the 26 ASCII capitals change, whatever the locale; the bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The system's calls end a path at its first NUL byte, so "a.key\0.nc"
// would pass a check of the whole text and open "a.key".
bool holdsNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

Reply nulInPath() { return Reply::fail("Invalid path: it contains a NUL character"); }
Reply nulInName() { return Reply::fail("Invalid file name: it contains a NUL character"); }

// Writes go only to a regular file or a new one: opening a FIFO for writing
// waits for a reader, and that wait would stop the whole program. The file is
// truncated only once the open descriptor is known to be a regular file.
Reply writeBytes(const std::string& path, std::string_view bytes) {
  if (holdsNul(path)) return nulInPath();
  struct stat st {};
  // A failing stat is let through, because the file may simply not exist yet; the open below
  // reports other causes.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return Reply::fail("Not a regular file");
  // O_NONBLOCK makes the open of a FIFO without a reader fail at once instead of waiting. O_TRUNC
  // is left out on purpose, since truncation has to wait for the descriptor check. The process
  // umask narrows the 0666 mode of a new file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return Reply::fail(osErrorText(errno));
  // Something else may have taken the path since the stat, so the type is checked again on the
  // descriptor, which can no longer change its target.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = errno;
    bool regular = S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? Reply::fail(osErrorText(e)) : Reply::fail("Not a regular file");
  }
  if (::ftruncate(fd, 0) != 0) {
    // errno is saved before close, which may overwrite it.
    int e = errno;
    ::close(fd);
    return Reply::fail(osErrorText(e));
  }
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // A signal interrupted the call before a byte was written, so the same range is tried again.
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return Reply::fail(osErrorText(e));
    }
    // write may take fewer bytes than offered; dropping just the accepted part lets the loop
    // continue with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a delayed write error only at close, so its result decides whether
  // the save succeeded.
  if (::close(fd) != 0) return Reply::fail(osErrorText(errno));
  return Reply::of(nullptr);
}

std::string tooLarge(std::uintmax_t size) {
  return "File too large (" + std::to_string(size) + " bytes, limit " + std::to_string(kReadLimit) +
         " bytes)";
}

}  // namespace

// The default answers at once with an error, so a platform without an update service still settles
// the page's call. An override may keep respond and call it later.
void Platform::checkForUpdate(std::function<void(Reply)> respond) {
  respond(Reply::fail("The update service is not part of this build"));
}

void Platform::installUpdate(std::function<void(Reply)> respond) {
  respond(Reply::fail("The update service is not part of this build"));
}

// The pointer is null for an unset variable, and it belongs to the environment, so callers must
// not free it.
const char* Platform::env(const char* name) const { return std::getenv(name); }

std::string unknownCommand(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

// Walks the text one character at a time: the lead byte fixes the length and the allowed range of
// the second byte, and later bytes need only the 10xxxxxx pattern. The narrowed ranges reject
// overlong forms, surrogates and values above U+10FFFF. For example, ED A0 80 fails because after
// ED the second byte may be at most 9F.
bool isValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size(), i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only start overlong forms of ASCII characters, so two-byte leads begin at
    // C2.
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    else return false;
    // A sequence cut off by the end of the text fails here, before the bytes behind the end are
    // read.
    if (i + len > n) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::optional<std::string> lowerExtension(std::string_view path) {
  std::string_view name = finalComponent(path);
  if (name.empty() || name == "." || name == ".." || name == "/") return std::nullopt;
  std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".nc" has none, while "part.old.NC" gives
  // "nc". A name ending in a dot yields an empty text rather than nullopt.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return asciiLower(name.substr(dot + 1));
}

std::string withDefaultExtension(const std::string& path, const std::string& ext) {
  // Since "part." counts as having an (empty) extension, it is returned unchanged; "part" with
  // "nc" becomes "part.nc".
  if (ext.empty() || lowerExtension(path)) return path;
  return path + "." + ext;
}

// The first variable that is set and valid UTF-8 wins. The folder is not checked for existence
// here; saveCsvToDownloads creates it when needed.
fs::path downloadsFolder(const Platform& platform) {
  for (const char* var : {"USERPROFILE", "HOME"}) {
    const char* v = platform.env(var);
    if (v && isValidUtf8(v)) return fs::path(v) / "Downloads";
  }
  return fs::path(".");
}

Reply readFileContent(const std::string& path) {
  static constexpr std::array<std::string_view, 6> accepted = {"nc", "tap", "mpf", "iso", "txt", "cnc"};
  if (holdsNul(path)) return nulInPath();
  // Only an extension outside the list is refused; a file without one, such as "O1234", goes on to
  // the checks below.
  if (std::optional<std::string> ext = lowerExtension(path)) {
    bool ok = false;
    for (std::string_view a : accepted) ok = ok || *ext == a;
    if (!ok) return Reply::fail("Unsupported file type: ." + *ext);
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Reply::fail(osErrorText(errno));
  if (!S_ISREG(st.st_mode)) return Reply::fail("Not a regular file");
  // The limit is inclusive: a file of exactly 20971520 bytes passes, one byte more fails.
  if (static_cast<std::uintmax_t>(st.st_size) > kReadLimit) return Reply::fail(tooLarge(st.st_size));

  // The path may have been swapped between the check and the open: check the
  // open descriptor again, and never block on a FIFO put in its place.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Reply::fail(osErrorText(errno));
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return Reply::fail(osErrorText(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Reply::fail("Not a regular file");
  }
  if (static_cast<std::uintmax_t>(st.st_size) > kReadLimit) {
    ::close(fd);
    return Reply::fail(tooLarge(st.st_size));
  }
  std::string text;
  // The spare byte lets the end of an unchanged file show without growing the buffer: for 100
  // bytes, the first read can fill 100 of 101 and the next returns 0.
  text.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t got = 0;
  // Read at most limit + 1 bytes, so a file that grows meanwhile is caught.
  const std::size_t cap = kReadLimit + 1;
  for (;;) {
    // A full buffer means the file grew after fstat. A buffer of 101 bytes grows to 101 * 2 + 4096
    // = 4298, and never beyond cap, at which point the loop stops.
    if (got == text.size()) {
      if (text.size() >= cap) break;
      text.resize(std::min<std::size_t>(text.size() * 2 + 4096, cap));
    }
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return Reply::fail(osErrorText(e));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Reading stops at cap, so for a file that grew past the limit the message gives 20971521 bytes,
  // not its full size.
  if (got > kReadLimit) return Reply::fail(tooLarge(got));
  text.resize(got);
  // The text travels as a JSON string, and the JSON library by default throws when it serialises
  // invalid UTF-8, so such a file is refused here.
  if (!isValidUtf8(text)) return Reply::fail("stream did not contain valid UTF-8");
  return Reply::of(std::move(text));
}

Reply writeFileContent(const std::string& path, const std::string& content) {
  return writeBytes(path, content);
}

Reply saveCsvToDownloads(const std::string& content, const std::string& filename,
                         const Platform& platform) {
  if (holdsNul(filename)) return nulInName();
  fs::path folder = downloadsFolder(platform);
  std::error_code ignored;
  fs::create_directories(folder, ignored);  // a failure shows in the write below
  // The steps below reduce the name to its last component, with both slash kinds as separators:
  // "C:report.csv" becomes "report.csv", and "../x\\a.csv" becomes "a.csv".
  std::string_view name = filename;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    name.remove_prefix(2);  // a drive prefix
  std::size_t sep = name.find_last_of("/\\");
  if (sep != std::string_view::npos) name = name.substr(sep + 1);
  // A name that is empty or only "." or ".." would write outside a file of
  // the Downloads folder.
  if (name.empty() || name == "." || name == "..")
    return Reply::fail("Invalid file name: " + filename);
  // With no slash left in the name, the join cannot replace the folder, as an absolute right-hand
  // path would.
  std::string full = (folder / std::string(name)).string();
  Reply r = writeBytes(full, content);
  if (!r.ok) return r;
  // The page receives the full path, because the name actually used may differ from the one it
  // sent.
  return Reply::of(full);
}

Reply saveFileDialog(const std::string& content, const std::string& defaultFilename,
                     const std::string& filterName, const std::string& filterExt,
                     Platform& platform) {
  // Checked before the dialog opens, so the user is not asked for a place when the call must fail
  // anyway.
  if (holdsNul(defaultFilename)) return nulInName();
  SaveDialogRequest req;
  req.defaultFilename = defaultFilename;
  req.filterName = filterName;
  req.filterExt = filterExt;
  req.startFolder = downloadsFolder(platform);
  std::optional<std::string> chosen = platform.saveDialog(req);
  // Cancelling is not an error: the call resolves with null, and a successful save resolves with
  // the path.
  if (!chosen) return Reply::of(nullptr);
  Reply r = writeBytes(*chosen, content);
  if (!r.ok) return r;
  return Reply::of(*chosen);
}

// Gathers six-bit values in groups of four and turns each full group into three bytes; a shorter
// last group is handled after the loop. On failure the text is in error and no partial output is
// returned.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text, std::string& error) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint8_t group[4];
  int have = 0;
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Padding is skipped rather than counted, so text with and without its closing "=" decodes
    // alike.
    if (c == '\n' || c == '\r' || c == '=') continue;
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else {
      error = "Invalid base64 character";
      return std::nullopt;
    }
    group[have++] = static_cast<std::uint8_t>(v);
    if (have == 4) {
      // For "TWFu" the values are 19, 22, 5 and 46, which give 19 * 4 + 1 = 77, 6 * 16 + 1 = 97
      // and 1 * 64 + 46 = 110: "Man".
      out.push_back(static_cast<std::uint8_t>(group[0] * 4 + group[1] / 16));
      out.push_back(static_cast<std::uint8_t>((group[1] % 16) * 16 + group[2] / 4));
      out.push_back(static_cast<std::uint8_t>((group[2] % 4) * 64 + group[3]));
      have = 0;
    }
  }
  // One leftover character carries only six bits, too few for a byte.
  if (have == 1) {
    error = "Invalid base64 length";
    return std::nullopt;
  }
  // Two leftover characters give one byte and three give two: "TWE=" leaves 19, 22 and 4, hence 77
  // and 97, "Ma". The unused low bits are dropped.
  if (have >= 2) out.push_back(static_cast<std::uint8_t>(group[0] * 4 + group[1] / 16));
  if (have == 3) out.push_back(static_cast<std::uint8_t>((group[1] % 16) * 16 + group[2] / 4));
  return out;
}

Reply saveBinaryFileDialog(const std::string& contentBase64, const std::string& defaultFilename,
                           const std::string& defaultDir, const std::string& filterName,
                           const std::string& filterExt, Platform& platform) {
  std::string error;
  // Decoding comes before the dialog, so damaged data fails without the user choosing a file
  // first.
  std::optional<std::vector<std::uint8_t>> bytes = base64Decode(contentBase64, error);
  if (!bytes) return Reply::fail(error);
  if (holdsNul(defaultFilename)) return nulInName();
  if (holdsNul(defaultDir)) return nulInPath();
  SaveDialogRequest req;
  req.defaultFilename = defaultFilename;
  req.filterName = filterName;
  req.filterExt = filterExt;
  std::error_code ec;
  // The overload with an error code does not throw; a folder that cannot be examined counts as
  // absent, and Downloads takes its place.
  if (!defaultDir.empty() && fs::is_directory(defaultDir, ec))
    req.startFolder = defaultDir;
  else
    req.startFolder = downloadsFolder(platform);
  std::string start = req.startFolder.string();
  // Removes the four-character Windows prefix for verbatim paths, so "\\?\C:\jobs" starts the
  // dialog in "C:\jobs". The search at position 0 matches only at the start of the text.
  if (start.rfind("\\\\?\\", 0) == 0) req.startFolder = start.substr(4);
  std::optional<std::string> chosen = platform.saveDialog(req);
  if (!chosen) return Reply::of(nullptr);
  Reply r = writeBytes(*chosen, std::string_view(reinterpret_cast<const char*>(bytes->data()),
                                                 bytes->size()));
  if (!r.ok) return r;
  return Reply::of(*chosen);
}

std::optional<std::string> linkScheme(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme = asciiLower(url.substr(0, colon));
  // A scheme must start with a letter; digits, "+", "-" and "." may only follow. The colon test
  // above ensures there is a first character to look at.
  if (scheme[0] < 'a' || scheme[0] > 'z') return std::nullopt;
  for (char c : scheme)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
      return std::nullopt;
  return scheme;
}

// The system's handler runs whatever a scheme is bound to (a file: link to a
// launcher, a script), so only web and mail links are handed to it.
Reply openUrl(const std::string& url, Platform& platform) {
  std::optional<std::string> scheme = linkScheme(url);
  if (!scheme) return Reply::fail("Not a link: only https:, http: and mailto: links can be opened");
  if (*scheme != "https" && *scheme != "http" && *scheme != "mailto")
    return Reply::fail("Links of the scheme " + *scheme + ": are not opened; only https:, http: and mailto: links are");
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return Reply::fail("Not a link (it contains a control character): only https:, http: and mailto: links can be opened");
  // openUri returns nothing, so the null answer says the link was handed over, not that it opened.
  platform.openUri(url);
  return Reply::of(nullptr);
}

Reply openFileDialog(const std::string& filterName, const std::string& filterExts,
                     Platform& platform) {
  OpenDialogRequest req;
  req.filterName = filterName;
  std::size_t pos = 0;
  // Splits the list at semicolons and skips empty parts: "nc;;tap" gives "nc" and "tap". For the
  // last part end is the text's size, so pos moves one past it and the loop ends.
  while (pos <= filterExts.size()) {
    std::size_t end = filterExts.find(';', pos);
    if (end == std::string::npos) end = filterExts.size();
    if (end > pos) req.filterExts.push_back(filterExts.substr(pos, end - pos));
    pos = end + 1;
  }
  req.startFolder = downloadsFolder(platform);
  std::optional<std::string> chosen = platform.openDialog(req);
  if (!chosen) return Reply::of(nullptr);
  // The chosen file goes through the same type, size and UTF-8 checks as a direct read, whatever
  // the dialog's filter let through.
  Reply text = readFileContent(*chosen);
  // The page cannot tell which file failed otherwise: name it before the reason.
  if (!text.ok) return Reply::fail(std::string(finalComponent(*chosen)) + ": " + text.error);
  Json out;
  out["path"] = *chosen;
  out["name"] = std::string(finalComponent(*chosen));
  out["content"] = std::move(text.value);
  return Reply::of(std::move(out));
}

// Dispatches by exact name. The indices into a follow the order of the keys given to readArgs, so
// the two must change together. A known command returns true even when its arguments were refused,
// because readArgs has already answered.
bool invokeHandler(const CommandRequest& req, Platform& platform) {
  std::vector<std::string> a;
  const std::string_view n = req.name;
  if (n == "read_file_content") {
    if (readArgs(req, {"path"}, a)) req.respond(readFileContent(a[0]));
  } else if (n == "write_file_content") {
    if (readArgs(req, {"path", "content"}, a)) req.respond(writeFileContent(a[0], a[1]));
  } else if (n == "save_csv_to_downloads") {
    if (readArgs(req, {"content", "filename"}, a))
      req.respond(saveCsvToDownloads(a[0], a[1], platform));
  } else if (n == "save_file_dialog") {
    if (readArgs(req, {"content", "defaultFilename", "filterName", "filterExt"}, a))
      req.respond(saveFileDialog(a[0], a[1], a[2], a[3], platform));
  } else if (n == "save_binary_file_dialog") {
    if (readArgs(req, {"contentBase64", "defaultFilename", "defaultDir", "filterName", "filterExt"}, a))
      req.respond(saveBinaryFileDialog(a[0], a[1], a[2], a[3], a[4], platform));
  } else if (n == "open_url") {
    if (readArgs(req, {"url"}, a)) req.respond(openUrl(a[0], platform));
  } else if (n == "open_file_dialog") {
    if (readArgs(req, {"filterName", "filterExts"}, a))
      req.respond(openFileDialog(a[0], a[1], platform));
  } else if (n == "check_for_update") {
    // respond is passed on instead of being called here, so the answer may arrive after this
    // function has returned.
    platform.checkForUpdate(req.respond);
  } else if (n == "install_update") {
    platform.installUpdate(req.respond);
  } else {
    // Nothing has been answered on this path; the caller must do it, or the page's call stays
    // open.
    return false;
  }
  return true;
}

}  // namespace velquor::shell
