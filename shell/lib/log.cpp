// The log facility with its single size-limited file.
#include "log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <iostream>

#include "oserror.h"

namespace velquor::shell {

namespace fs = std::filesystem;

// With the identifier "a.b", "/data" gives "/data/a.b", while a null, empty or relative value with
// the home "/home/u" gives "/home/u/.local/share/a.b".
fs::path appDataFolder(const char* xdgDataHome, const char* home, std::string_view identifier) {
  fs::path base;
  // The XDG rule: a relative value is invalid and ignored.
  if (xdgDataHome && *xdgDataHome == '/')
    base = xdgDataHome;
  else
    base = fs::path(home ? home : "") / ".local" / "share";
  return base / std::string(identifier);
}

fs::path logFolder(const char* xdgDataHome, const char* home, std::string_view identifier) {
  return appDataFolder(xdgDataHome, home, identifier) / "logs";
}

std::optional<LogFile> LogFile::open(const fs::path& file, std::string& error,
                                     std::uintmax_t limit) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) {
    error = osErrorText(ec);
    return std::nullopt;
  }
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = osErrorText(errno);
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = osErrorText(errno);
    ::close(fd);
    return std::nullopt;
  }
  // The count starts from the existing length, since records are appended to what an earlier run
  // left.
  std::uintmax_t size = static_cast<std::uintmax_t>(st.st_size);
  if (size >= limit) {
    // A full file from an earlier run is replaced by a new one.
    if (::ftruncate(fd, 0) != 0) {
      error = osErrorText(errno);
      ::close(fd);
      return std::nullopt;
    }
    size = 0;
  }
  return LogFile(file, fd, size, limit);
}

LogFile::LogFile(LogFile&& o) noexcept
    : path_(std::move(o.path_)), fd_(o.fd_), size_(o.size_), limit_(o.limit_) {
  // The descriptor now belongs to the new object; left in the source, it would be closed by the
  // source's destructor as well.
  o.fd_ = -1;
}

LogFile::~LogFile() {
  if (fd_ >= 0) ::close(fd_);
}

void LogFile::write(std::string_view record) {
  if (fd_ < 0) return;
  // At a limit of 40000 and a size of 39950, a 100-byte record begins a new file, while a 50-byte
  // one still fits exactly. An empty file is not replaced, since that would gain no room.
  if (size_ > 0 && size_ + record.size() > limit_) {
    // Keep one file only: delete it and begin a new one, never move it aside.
    ::close(fd_);
    ::unlink(path_.c_str());
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    size_ = 0;
    // A failed reopen leaves the descriptor negative, so later records return at the top and reach
    // standard output only.
    if (fd_ < 0) return;
  }
  const char* p = record.data();
  std::size_t left = record.size();
  // The system may take only part of a record. The size grows by what was really written, so it
  // stays right when a later part fails.
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
    size_ += static_cast<std::uintmax_t>(n);
  }
}

namespace {

std::string_view levelName(LogLevel l) {
  switch (l) {
    case LogLevel::Error: return "ERROR";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Info: return "INFO";
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Trace: return "TRACE";
  }
  return "?";
}

// Created on first use, so it does not depend on the order in which static objects are built, and
// empty until installLogger fills it.
std::optional<Logger>& globalLogger() {
  static std::optional<Logger> logger;
  return logger;
}

}  // namespace

void Logger::log(LogLevel level, std::string_view message) {
  // A lower number is more severe: with the filter at Warn (2), Error (1) passes and Info (3) is
  // dropped.
  if (!enabled(level)) return;
  char stamp[32] = "";
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  // When the local time cannot be determined the stamp stays empty and the record is still
  // written.
  if (::localtime_r(&now, &tm)) std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &tm);
  std::string line = std::string(stamp) + "[velquor][" + std::string(levelName(level)) + "] " +
                     std::string(message) + "\n";
  std::cout << line << std::flush;
  if (file_) file_->write(line);
}

std::optional<Logger> buildLogFacility(const fs::path& folder, std::string& error) {
  std::optional<LogFile> file = LogFile::open(folder / "velquor.log", error);
  if (!file) return std::nullopt;
  return Logger(LogLevel::Warn, std::move(file));
}

// Uses emplace because LogFile cannot be move-assigned. A second call destroys the earlier logger,
// which closes its file.
void installLogger(Logger logger) { globalLogger().emplace(std::move(logger)); }

void logRecord(LogLevel level, std::string_view message) {
  if (globalLogger()) globalLogger()->log(level, message);
}

}  // namespace velquor::shell
