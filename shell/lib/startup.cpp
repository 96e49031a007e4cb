// The context-builder thread and the fatal exits of start-up.
#include "startup.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <iostream>
#include <optional>

#include "oserror.h"

namespace velquor::shell {

namespace {

std::string currentThreadName() {
  char name[32] = "";
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return "<unnamed>";
  return std::string(name);
}

// The source path from the repository's shell folder on, not the build
// machine's absolute path.
std::string_view shortFile(std::string_view file) {
  // "/build/x/shell/lib/startup.cpp" becomes "shell/lib/startup.cpp". The last match counts, and
  // adding 1 drops the leading slash.
  std::size_t at = file.rfind("/shell/");
  return at == std::string_view::npos ? file : file.substr(at + 1);
}

void reportFatal(std::string_view message, const std::source_location& where) {
  std::cerr << "thread '" << currentThreadName() << "' failed fatally at "
            << shortFile(where.file_name()) << ":" << where.line() << ":\n"
            << message << std::endl;
}

// Lives on the waiting thread's stack and needs no lock: the builder writes the result before it
// ends, and the join orders the read after that. An empty result means the build failed.
struct ThreadJob {
  const std::function<Context()>* build;
  std::optional<Context> result;
};

void* contextThreadMain(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  // Set first so that a failure report carries this name. Its 15 characters are the most Linux
  // allows for a thread name.
  pthread_setname_np(pthread_self(), "context-builder");
  // An exception that left the thread's function would end the process through std::terminate,
  // without the report and the chosen exit status.
  try {
    job->result = (*job->build)();
  } catch (const std::exception& e) {
    reportFatal(e.what(), std::source_location::current());
  } catch (...) {
    reportFatal("unknown error", std::source_location::current());
  }
  return nullptr;
}

}  // namespace

// Keeps pointers to both arguments, so they must outlive the context; the name and version are
// copied.
Context buildContext(const ShellConfig& config, const AssetTable& assets) {
  Context c;
  c.config = &config;
  c.assets = &assets;
  c.packageName = config.displayName;
  c.packageVersion = config.version;
  return c;
}

void fatalError(std::string_view message, std::source_location where) {
  reportFatal(message, where);
  std::exit(kFatalExitStatus);
}

Context buildContextOnThread(const std::function<Context()>& build, bool simulateCreateFailure) {
  ThreadJob job{&build, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kContextStackSize);
  pthread_t thread{};
  // The pthread calls return their error number rather than setting errno, so rc goes straight
  // into the message. EAGAIN is what a real shortage of threads would give.
  if (rc == 0) rc = simulateCreateFailure ? EAGAIN : pthread_create(&thread, &attr, contextThreadMain, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatalError("unable to create thread with 8MiB stack: " + osErrorText(rc));
  // The job sits on this stack, so this function must not go on before the thread has ended.
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::cerr << "building the configuration context failed fatally" << std::endl;
    // Ends at once, without unwinding the start-up thread.
    ::_exit(kFatalExitStatus);
  }
  return std::move(*job.result);
}

std::string setupHookFailure(std::string_view hookError) {
  return "Failed to setup app: error encountered during setup hook: " + std::string(hookError);
}

}  // namespace velquor::shell
