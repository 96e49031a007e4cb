// The log facility: a level filter, standard output and one size-limited file
// in the application's log folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velquor::shell {

enum class LogLevel { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

inline constexpr std::uintmax_t kLogFileLimit = 40000;  // bytes, decimal

// The application's per-user folder: $XDG_DATA_HOME (else ~/.local/share),
// then the identifier.
std::filesystem::path appDataFolder(const char* xdgDataHome, const char* home,
                                    std::string_view identifier);

// The application's log folder: the per-user folder's "logs".
std::filesystem::path logFolder(const char* xdgDataHome, const char* home,
                                std::string_view identifier);

// One log file that never grows past the limit: when a write would take a
// non-empty file past it, the file is deleted and begun anew first.
class LogFile {
 public:
  // Opens (creating the folder) or returns the system's error text.
  static std::optional<LogFile> open(const std::filesystem::path& file, std::string& error,
                                     std::uintmax_t limit = kLogFileLimit);
  LogFile(LogFile&& other) noexcept;
  LogFile& operator=(LogFile&&) = delete;
  ~LogFile();

  void write(std::string_view record);
  std::uintmax_t size() const { return size_; }

 private:
  LogFile(std::filesystem::path path, int fd, std::uintmax_t size, std::uintmax_t limit)
      : path_(std::move(path)), fd_(fd), size_(size), limit_(limit) {}
  std::filesystem::path path_;
  int fd_ = -1;
  std::uintmax_t size_ = 0;
  std::uintmax_t limit_ = kLogFileLimit;
};

class Logger {
 public:
  Logger(LogLevel max, std::optional<LogFile> file) : max_(max), file_(std::move(file)) {}
  // Written to standard output and the file when `level` passes the filter.
  void log(LogLevel level, std::string_view message);
  bool enabled(LogLevel level) const { return static_cast<int>(level) <= static_cast<int>(max_); }

 private:
  LogLevel max_;
  std::optional<LogFile> file_;
};

// The set-up hook's log facility: level Warn, the file "velquor.log" in the
// log folder. Fails with the system's error text.
std::optional<Logger> buildLogFacility(const std::filesystem::path& folder, std::string& error);

// The process-wide logger, once the set-up hook has added it; records before
// that are lost.
void installLogger(Logger logger);
void logRecord(LogLevel level, std::string_view message);

}  // namespace velquor::shell
