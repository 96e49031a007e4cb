// The window host shared by the GTK adapters: the one web context, the open
// windows by label, events to the documents and the test log.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "close_prompt.h"
#include "commands.h"
#include "config.h"
#include "print_page.h"
#include "startup.h"

namespace velquor::shell {

struct DropState;

struct HostWindow {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  DropState* drop = nullptr;
  // Set by the document while it holds unsaved work: asked on a close request.
  std::optional<ClosePrompt> closePrompt;
  // The user chose Save in that question: the window closes once the document
  // reports its work saved.
  bool closeAfterSave = false;
  // The same for the restart after an update: it goes ahead once the
  // document reports its work saved.
  bool updateAfterSave = false;
  // The page the document's next printout asks for (set_print_page).
  std::optional<PrintPage> printPage;
};

// The event a window's document gets when the user chose Save in the close
// question; the document saves and then closes its window itself.
inline constexpr const char* kCloseSaveEvent = "velquor://close-save-requested";

struct Host {
  Context context;
  WebKitWebContext* web = nullptr;
  std::vector<std::unique_ptr<HostWindow>> windows;
  std::unique_ptr<Platform> platform;
  std::vector<std::string> arguments;  // as the process was started, for the restart after an update
};

Host& host();

HostWindow* findWindow(std::string_view label);
// Creates a window on the shared web context; its document is `url`, a path
// of the application's own origin.
HostWindow* createWindow(const WindowSettings& settings);

// Delivers an event to a window's document (its listeners registered through
// the bridge receive it).
void emitEvent(HostWindow& window, std::string_view event, const Json& payload);

// Lines for the window tests, on standard output when VELQUOR_TEST_LOG is set.
bool testLogEnabled();
void testLog(std::string_view line);

// Adapters set up per window.
void installBridge(HostWindow& window);
void installDropHandling(HostWindow& window);
void installPrintHandling(HostWindow& window);
std::unique_ptr<Platform> makeGtkPlatform();
void installDownloads(WebKitWebContext* web);

// The unsaved-work question of a close request (Save / Discard / Cancel) and
// what the answer means for the window.
CloseAction askUnsavedWork(HostWindow& window);

// The document's report after Save in the question before an update's
// restart: saved restarts, otherwise the update is left undone.
void finishUpdateAfterSave(bool saved);

// The update commands, run on worker threads; stopUpdates ends their
// transfers and waits for them (when the last window has closed).
void startUpdateCheck(std::function<void(Reply)> respond);
void startUpdateInstall(std::function<void(Reply)> respond);
void stopUpdates();
// Removes what downloads killed midway left beside the executable.
void removeStaleUpdates();

// "velquor://app/" + path, for a path given by a document or the configuration.
std::string ownUrl(std::string_view path);

}  // namespace velquor::shell
