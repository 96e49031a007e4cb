// Start-up exits, the log facility's size rule and the configuration values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "builder.h"
#include "config.h"
#include "log.h"
#include "startup.h"

using namespace velquor::shell;
namespace fs = std::filesystem;

namespace {

// Tests the start-up path: building the context on its own thread, ending with code 101 on fatal
// errors, the log file's size rule and filter, and the fixed configuration values with their
// permission checks. Tests that write logs begin with an emptied scratch folder, named after the
// process id so that parallel runs do not meet. Cases that end the process run in a child, so the
// test runner survives them.
fs::path scratchDir(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("vq-shell-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Startup, ContextIsBuiltOnItsOwnThreadWithEightMiB) {
  std::string threadName;
  std::size_t stack = 0;
  // The lambda runs on the new thread and looks at that thread from inside; the locals it fills by
  // reference are read only after the call has returned with the context.
  Context c = buildContextOnThread([&] {
    char name[32] = "";
    pthread_getname_np(pthread_self(), name, sizeof name);
    threadName = name;
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    return buildContext(shellConfig(), embeddedAssets());
  });
  // Linux allows 15 characters plus the ending zero byte in a thread name, and this name uses all
  // 15, so a longer one could not be set.
  EXPECT_EQ(threadName, "context-builder");
  // 8 MiB is 8 * 1024 * 1024 = 8388608 bytes.
  EXPECT_EQ(stack, 8388608u);
  EXPECT_EQ(c.packageName, "Velquor CNC Editor");
  EXPECT_EQ(c.packageVersion, "1.5.8");
}

TEST(StartupDeathTest, ThreadThatCannotStartEndsWith101) {
  // The second argument forces the thread start to fail; the expected text is a regular
  // expression, hence the escaped parentheses.
  EXPECT_EXIT(buildContextOnThread([] { return Context{}; }, true), testing::ExitedWithCode(101),
              "unable to create thread with 8MiB stack: Resource temporarily unavailable "
              "\\(os error 11\\)");
}

TEST(StartupDeathTest, FailingBuildEndsWith101) {
  EXPECT_EXIT(buildContextOnThread([]() -> Context { throw std::runtime_error("boom"); }),
              testing::ExitedWithCode(101),
              "thread 'context-builder' failed fatally at .*\nboom\n"
              "building the configuration context failed fatally");
}

TEST(StartupDeathTest, LogFolderUnderAFileFailsTheSetUpHook) {
  fs::path dir = scratchDir("hook");
  std::ofstream(dir / "file") << "x";
  // A regular file stands where a folder is needed, so creating anything below it fails with
  // ENOTDIR, error 20, even for root, whom permission bits would not stop.
  fs::path folder = logFolder((dir / "file").c_str(), "/nonexistent", "com.dravelin.velquor");
  std::string error;
  EXPECT_FALSE(buildLogFacility(folder, error));
  EXPECT_EQ(error, "Not a directory (os error 20)");
  EXPECT_EXIT(fatalError(setupHookFailure(error)), testing::ExitedWithCode(101),
              "Failed to setup app: error encountered during setup hook: Not a directory "
              "\\(os error 20\\)");
}

TEST(Log, FolderFollowsXdgDataHome) {
  EXPECT_EQ(logFolder("/data", "/home/u", "com.dravelin.velquor"),
            fs::path("/data/com.dravelin.velquor/logs"));
  EXPECT_EQ(logFolder(nullptr, "/home/u", "com.dravelin.velquor"),
            fs::path("/home/u/.local/share/com.dravelin.velquor/logs"));
  // A relative value is treated like an unset one, as the XDG base directory rules ask, so the
  // result does not depend on the working folder.
  EXPECT_EQ(logFolder("relative", "/home/u", "id"), fs::path("/home/u/.local/share/id/logs"));
}

TEST(Log, FileIsBegunAnewBeforeAWriteWouldPassTheLimit) {
  fs::path dir = scratchDir("rotate");
  fs::path file = dir / "logs" / "velquor.log";
  std::string error;
  {
    // scratchDir made only the parent, so open has to create the missing logs folder too.
    std::optional<LogFile> f = LogFile::open(file, error);
    ASSERT_TRUE(f) << error;
    // 39990 + 10 = 40000 reaches the limit without passing it. Sizes are read while the file is
    // open, so each write must reach the file at once.
    f->write(std::string(39990, 'a'));
    f->write(std::string(10, 'b'));  // exactly 40000: still fits
    EXPECT_EQ(fs::file_size(file), 40000u);
    f->write("c");  // would pass the limit: the file starts again
    EXPECT_EQ(readAll(file), "c");
    f->write(std::string(50000, 'd'));  // too big on its own: alone in a begun file
    EXPECT_EQ(fs::file_size(file), 50000u);
    f->write("e");
  }
  // Nothing was moved aside: only the one file exists.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "logs"), fs::directory_iterator{}), 1);
  EXPECT_EQ(readAll(file), std::string("e"));
}

TEST(Log, ExistingFileIsAppendedToUnlessFull) {
  fs::path dir = scratchDir("append");
  std::string error;
  std::ofstream(dir / "small.log") << "old\n";
  std::ofstream(dir / "full.log") << std::string(40000, 'x');
  {
    auto small = LogFile::open(dir / "small.log", error);
    auto full = LogFile::open(dir / "full.log", error);
    // 4 + 4 = 8 bytes stay far below the limit, while 40000 + 4 would pass it, so only the second
    // file loses its old text.
    small->write("new\n");
    full->write("new\n");
  }
  EXPECT_EQ(readAll(dir / "small.log"), "old\nnew\n");
  EXPECT_EQ(readAll(dir / "full.log"), "new\n");
}

TEST(Log, OnlyWarningsAndErrorsPassTheFilter) {
  fs::path dir = scratchDir("level");
  std::string error;
  std::optional<Logger> logger = buildLogFacility(dir, error);
  ASSERT_TRUE(logger) << error;
  testing::internal::CaptureStdout();
  logger->log(LogLevel::Info, "info-record");
  logger->log(LogLevel::Debug, "debug-record");
  logger->log(LogLevel::Warn, "warn-record");
  logger->log(LogLevel::Error, "error-record");
  std::string out = testing::internal::GetCapturedStdout();
  std::string file = readAll(dir / "velquor.log");
  for (const std::string& text : {out, file}) {
    EXPECT_EQ(text.find("info-record"), std::string::npos);
    EXPECT_EQ(text.find("debug-record"), std::string::npos);
    EXPECT_NE(text.find("[WARN] warn-record"), std::string::npos);
    EXPECT_NE(text.find("[ERROR] error-record"), std::string::npos);
  }
}

TEST(Config, ValuesAndPermissionsByLabel) {
  const ShellConfig& c = shellConfig();
  EXPECT_EQ(c.identifier, "com.dravelin.velquor");
  ASSERT_EQ(c.windows.size(), 1u);
  EXPECT_EQ(c.windows[0].label, "main");
  EXPECT_EQ(c.windows[0].url, "index.html");
  EXPECT_EQ(c.windows[0].title, "Velquor CNC Editor by Dravelin");
  EXPECT_EQ(c.windows[0].width, 1400.0);
  EXPECT_EQ(c.windows[0].height, 900.0);
  EXPECT_EQ(c.updater.installMode, "passive");
  for (const char* label : {"main", "calc"})
    EXPECT_TRUE(hostOperationAllowed(label, "plugin:app|version")) << label;
  // Labels are compared exactly: a different case or an empty label gets no permission.
  for (const char* label : {"isotol", "setupsheet", "Main", ""})
    EXPECT_FALSE(hostOperationAllowed(label, "plugin:app|version")) << label;
  EXPECT_FALSE(hostOperationAllowed("main", "plugin:window|close"));
  EXPECT_EQ(notAllowedByAcl("plugin:app|version"), "Command plugin:app|version not allowed by ACL");
}

TEST(Config, OwnOrigin) {
  EXPECT_TRUE(isOwnOrigin("velquor://app/index.html"));
  EXPECT_TRUE(isOwnOrigin("velquor://app"));
  // This and the apple case begin with all the characters of the own origin, so a plain prefix
  // test would accept them; the origin must end there or be followed by a slash.
  EXPECT_FALSE(isOwnOrigin("velquor://app.evil/x"));
  EXPECT_FALSE(isOwnOrigin("https://example.com/"));
  EXPECT_FALSE(isOwnOrigin("velquor://apple/"));
}

TEST(Config, HardwareAccelerationFromTheVariable) {
  EXPECT_EQ(hardwareAccelerationFrom(nullptr), HardwareAcceleration::Never);
  EXPECT_EQ(hardwareAccelerationFrom(""), HardwareAcceleration::Never);
  EXPECT_EQ(hardwareAccelerationFrom("always"), HardwareAcceleration::Always);
  EXPECT_EQ(hardwareAccelerationFrom("on-demand"), HardwareAcceleration::OnDemand);
  // Matching is case-sensitive, and an unknown value falls back to Never, just like an unset or
  // empty variable.
  EXPECT_EQ(hardwareAccelerationFrom("ALWAYS"), HardwareAcceleration::Never);
  EXPECT_EQ(hardwareAccelerationFrom("1"), HardwareAcceleration::Never);
}

TEST(Builder, LaterPluginOfTheSameNameReplacesTheEarlier) {
  std::vector<std::string> ran;
  AppBuilder b;
  // The second store takes the first one's place in the order, so it still runs before updater,
  // and the replaced callback does not run at all.
  b.plugin({"store", [&] { ran.push_back("store-1"); }})
      .plugin({"updater", [&] { ran.push_back("updater"); }})
      .plugin({"store", [&] { ran.push_back("store-2"); }})
      .setup([&] {
        ran.push_back("setup");
        return std::string("hook failed");
      });
  ASSERT_EQ(b.plugins().size(), 2u);
  EXPECT_EQ(b.start(), "hook failed");
  EXPECT_EQ(ran, (std::vector<std::string>{"store-2", "updater", "setup"}));
}

// The documents post bug reports to the origin in config/endpoints.json; the
// connection policy must admit exactly that origin, or every report fails.
TEST(Config, ConnectionPolicyAdmitsTheReportOrigin) {
  std::ifstream in(std::string(VQ_SOURCE_DIR) + "/config/endpoints.json");
  ASSERT_TRUE(in) << "config/endpoints.json";
  const auto endpoints = nlohmann::json::parse(in);
  const std::string origin = endpoints.at("reportOrigin").get<std::string>();
  const std::string& csp = shellConfig().contentSecurityPolicy;
  const auto from = csp.find("connect-src ");
  ASSERT_NE(from, std::string::npos);
  // If the directive is the last one, find gives npos and the length becomes huge; substr cuts it
  // at the end of the text.
  const std::string directive = csp.substr(from, csp.find(';', from) - from);
  // Blanks on both sides make this a whole-word match, so an origin that is only the beginning of
  // a longer one does not count; the added blank lets the last entry match.
  EXPECT_NE((directive + " ").find(" " + origin + " "), std::string::npos) << directive;
}
