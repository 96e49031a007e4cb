// The update commands on worker threads, so the windows stay responsive
// during the check and the download. Replies, progress events and the
// restart reach the windows only through the GTK main loop.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "host.h"
#include "log.h"
#include "updater.h"

namespace velquor::shell {

namespace {

constexpr const char* kProgressEvent = "velquor://update-download-progress";

struct Workers {
  std::atomic<bool> cancel{false};
  std::vector<std::thread> threads;
};

Workers& workers() {
  static Workers w;
  return w;
}

// Runs `f` on the GTK main loop.
void onMainLoop(std::function<void()> f) {
  auto* job = new std::function<void()>(std::move(f));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// The settings from the configuration, or in the test build from the JSON
// file named by VELQUOR_TEST_UPDATER (`endpoints`, `pubkey`, `caFile`,
// `downloadDeadlineFloorSeconds`).
bool buildRequest(UpdateRequest& r, std::string& error) {
  const ShellConfig& config = *host().context.config;
  r.settings = config.updater;
  r.currentVersion = config.version;
  r.arguments = host().arguments;
  r.cancel = &workers().cancel;
  // The log belongs to the main loop's thread.
  r.log = [](LogLevel level, std::string message) {
    onMainLoop([level, message] { logRecord(level, message); });
  };
#ifndef VQ_TEST_SEAMS
  (void)error;
  return true;
#else
  const char* seam = std::getenv("VELQUOR_TEST_UPDATER");
  if (!seam || !*seam) return true;
  std::ifstream in(seam);
  Json j = Json::parse(in, nullptr, false);
  if (!j.is_object() || !j.contains("endpoints") || !j["endpoints"].is_array() ||
      !j.contains("pubkey") || !j["pubkey"].is_string()) {
    error = std::string("VELQUOR_TEST_UPDATER: ") + seam + " holds no endpoints and pubkey";
    return false;
  }
  r.settings.endpoints.clear();
  for (const Json& e : j["endpoints"])
    if (e.is_string()) r.settings.endpoints.push_back(e.get<std::string>());
  r.settings.pubkey = j["pubkey"].get<std::string>();
  if (j.contains("caFile") && j["caFile"].is_string()) r.caFile = j["caFile"].get<std::string>();
  // A short deadline, so a window test sees it pass.
  if (j.contains("downloadDeadlineFloorSeconds") && j["downloadDeadlineFloorSeconds"].is_number_integer())
    r.limits.downloadDeadlineFloorSeconds = j["downloadDeadlineFloorSeconds"].get<long>();
  return true;
#endif
}

void spawn(std::function<void()> work) { workers().threads.emplace_back(std::move(work)); }

// The latest running total of one download; the main loop emits only the
// newest when it gets round to it.
struct ProgressSlot {
  std::atomic<std::uint64_t> received{0};
  std::atomic<std::int64_t> declared{-1};
  std::atomic<bool> scheduled{false};
};

void emitProgress(const std::shared_ptr<ProgressSlot>& slot) {
  slot->scheduled.store(false);
  Json payload;
  payload["chunkLength"] = slot->received.load();
  std::int64_t declared = slot->declared.load();
  payload["contentLength"] = declared < 0 ? Json(nullptr) : Json(declared);
  for (auto& w : host().windows) emitEvent(*w, kProgressEvent, payload);
}

// What the process does before it ends after the last window has closed:
// the windows (and with them their web views) are destroyed.
void preExitCleanup() {
  workers().cancel.store(true);
  std::vector<GtkWidget*> open;
  for (auto& w : host().windows) open.push_back(w->window);
  for (GtkWidget* w : open) gtk_widget_destroy(w);
  std::cout.flush();
  std::cerr.flush();
}

}  // namespace

void startUpdateCheck(std::function<void(Reply)> respond) {
  UpdateRequest r;
  std::string error;
  if (!buildRequest(r, error)) return respond(Reply::fail(error));
  spawn([r, respond] {
    Reply reply = checkForUpdateCommand(r);
    onMainLoop([respond, reply] { respond(reply); });
  });
}

namespace {

// A verified package waiting for the answer to the unsaved-work question.
struct PendingRestart {
  UpdateRequest request;
  std::function<void(Reply)> respond;
  std::shared_ptr<StagedUpdate> staged;
};

std::optional<PendingRestart>& pendingRestart() {
  static std::optional<PendingRestart> p;
  return p;
}

void installAndRestart(const PendingRestart& p) {
  if (std::string e = installStaged(*p.staged, p.request.fileOps); !e.empty()) {
    p.respond(Reply::fail(e));
    return;
  }
  const UpdateRequest& r = p.request;
  if (::access(r.executable.c_str(), X_OK) != 0) {
    p.respond(Reply::fail("the new executable cannot be run: " + r.executable.string()));
    return;
  }
  testLog("update-restart " + r.executable.string());
  std::string failure = restartApplication(r.executable, r.arguments, preExitCleanup);
  // The windows are gone; the process ends as after the last one closed.
  logRecord(LogLevel::Error, "update: restart failed: " + failure);
  gtk_main_quit();
}

// Cancel keeps the program running as it was: the package is removed and the
// page's call answers null, so its dialog offers the update again.
void leaveUndone(const PendingRestart& p) {
  discardStaged(*p.staged);
  testLog("update-cancelled");
  p.respond(Reply::of(nullptr));
}

// The restart ends the program like closing its window, so unsaved work gets
// the same question first; the executable is replaced only once it is answered.
void askBeforeRestart(PendingRestart p) {
  HostWindow* main = findWindow("main");
  if (!main || !main->closePrompt) return installAndRestart(p);
  switch (askUnsavedWork(*main)) {
    case CloseAction::Close:
      testLog("close-prompt-answer main discard");
      return installAndRestart(p);
    case CloseAction::Keep:
      testLog("close-prompt-answer main cancel");
      return leaveUndone(p);
    case CloseAction::SaveThenClose:
      testLog("close-prompt-answer main save");
      main->updateAfterSave = true;
      pendingRestart() = std::move(p);
      emitEvent(*main, kCloseSaveEvent, nullptr);
      return;
  }
}

}  // namespace

void finishUpdateAfterSave(bool saved) {
  std::optional<PendingRestart> p = std::move(pendingRestart());
  pendingRestart().reset();
  if (!p) return;
  if (saved) {
    if (HostWindow* main = findWindow("main")) main->closePrompt.reset();
    installAndRestart(*p);
  } else {
    leaveUndone(*p);
  }
}

void startUpdateInstall(std::function<void(Reply)> respond) {
  UpdateRequest r;
  std::string error;
  if (!buildRequest(r, error)) return respond(Reply::fail(error));
  r.executable = executablePath(r);
  if (r.executable.empty()) return respond(Reply::fail("the running executable cannot be found"));
  auto slot = std::make_shared<ProgressSlot>();
  r.onProgress = [slot](std::uint64_t received, std::optional<std::uint64_t> declared) {
    slot->received.store(received);
    slot->declared.store(declared ? static_cast<std::int64_t>(*declared) : -1);
    if (!slot->scheduled.exchange(true)) onMainLoop([slot] { emitProgress(slot); });
  };
  spawn([r, respond] {
    auto staged = std::make_shared<StagedUpdate>();
    Reply reply = stageUpdate(r, *staged);
    if (!reply.ok) {
      onMainLoop([respond, reply] { respond(reply); });
      return;
    }
    onMainLoop([r, respond, staged] { askBeforeRestart({r, respond, staged}); });
  });
}

void removeStaleUpdates() {
  UpdateRequest r;
  std::filesystem::path exe = executablePath(r);
  if (!exe.empty()) removeStaleUpdateFiles(exe);
}

void stopUpdates() {
  workers().cancel.store(true);
  for (std::thread& t : workers().threads)
    if (t.joinable()) t.join();
  workers().threads.clear();
}

}  // namespace velquor::shell
