// Windows on the shared web context: creation, navigation limited to the
// application's origin, permissions, events to the documents, test seams.
#include <cstdlib>
#include <iostream>

#include "host.h"
#include "log.h"

namespace velquor::shell {

namespace {


// Decides by address alone whether a window may go there. The part after "blob:" is tested as an
// address of its own, so a blob made by this origin passes and one made by another origin does
// not.
bool allowedNavigation(std::string_view uri) {
  if (isOwnOrigin(uri)) return true;
  // Printouts are written into blank frames; blob addresses of our own origin
  // carry downloads made by the documents.
  if (uri == "about:blank" || uri == "about:srcdoc") return true;
  constexpr std::string_view blob = "blob:";
  // substr clamps a short address, so the comparison fails for it. The second substr runs only
  // after the prefix has matched, which keeps its start within the string.
  return uri.substr(0, blob.size()) == blob && isOwnOrigin(uri.substr(blob.size()));
}

// WebKit asks here before a navigation, before a new window and again when a response arrives.
// TRUE means the decision has been answered here; FALSE leaves it to WebKit's default handling.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // A blob: of our own origin may be fetched (a download the document made)
    // but never shown in place of the document: a page could otherwise
    // replace the editor with a document of its own and no way back.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // Only the response that would become the window's own document is examined. Subresources and
    // the contents of frames go on to the default handling.
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    std::string_view u = uri ? uri : "";
    if (u.substr(0, 5) != "blob:" && u.substr(0, 5) != "data:") return FALSE;
    testLog("navigation-refused " + w->label + " " + std::string(u));
    logRecord(LogLevel::Warn, "navigation to " + std::string(u) + " refused");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The navigation and new-window types both carry a navigation decision, so one cast serves the
  // two. Responses have returned above.
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  std::string_view u = uri ? uri : "";
  // Windows stay on the application's origin; a link to elsewhere goes
  // through open_url, and new windows come only from the host's operation.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !allowedNavigation(u)) {
    testLog("navigation-refused " + w->label + " " + std::string(u));
    logRecord(LogLevel::Warn, "navigation to " + std::string(u) + " refused");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// Grants clipboard access to a view showing the application's own origin and denies other
// requests. A view without an address yet is tested as an empty string. TRUE is right in both
// branches, because the request has been answered either way.
gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  const char* uri = webkit_web_view_get_uri(view);
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) && isOwnOrigin(uri ? uri : ""))
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

#ifdef VQ_TEST_SEAMS
// Changes only ASCII letters, whatever the locale: "main-2" becomes "MAIN-2".
std::string upperLabel(std::string_view label) {
  std::string out(label);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Takes over the label string that onLoadChanged allocated and frees it first, so the early return
// below leaks nothing. A copy of the label travels with the script rather than the window, which
// may be closed before the result arrives.
void onTestEvalDone(GObject* source, GAsyncResult* result, gpointer data) {
  std::string label = *static_cast<std::string*>(data);
  delete static_cast<std::string*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                        result, &error);
  if (!value) {
    testLog("eval-error " + label + " " + (error ? error->message : "?"));
    if (error) g_error_free(error);
    return;
  }
  // A result with no JSON form, such as undefined, gives null here, and g_free accepts that.
  char* json = jsc_value_to_json(value, 0);
  testLog("eval " + label + " " + (json ? json : "undefined"));
  g_free(json);
  g_object_unref(value);
}
#endif

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  // The signal comes several times during one load; only the last stage is of interest. WebKit
  // reports it after a failed load too, so the log line below does not prove success.
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  testLog("load-finished " + w->label + " " + (uri ? uri : ""));
#ifdef VQ_TEST_SEAMS
  // Test seam: VELQUOR_TEST_EVAL_<LABEL> (VELQUOR_TEST_EVAL for "main") is the
  // body of an async function run in the document; its result is logged.
  std::string var = "VELQUOR_TEST_EVAL_" + upperLabel(w->label);
  // The variable for this label wins; the general one is read only for "main" when the specific
  // one is unset.
  const char* body = std::getenv(var.c_str());
  if (!body && w->label == "main") body = std::getenv("VELQUOR_TEST_EVAL");
  if (!body || !testLogEnabled()) return;
  webkit_web_view_call_async_javascript_function(view, body, -1, nullptr, nullptr, nullptr, nullptr,
                                                 onTestEvalDone, new std::string(w->label));
#endif
}

}  // namespace

// Asks the question and turns the button into an action; the caller carries that action out. Both
// a close request and a restart for an update come through here. Without a prompt there is nothing
// to ask, and the answer is Close.
CloseAction askUnsavedWork(HostWindow& window) {
  HostWindow* w = &window;
  if (!w->closePrompt) return CloseAction::Close;
  const ClosePrompt& p = *w->closePrompt;
  GtkWidget* ask = gtk_message_dialog_new(GTK_WINDOW(w->window), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                          GTK_BUTTONS_NONE, "%s", p.title.c_str());
  // The texts are passed as arguments to "%s", so a percent sign in a file name or translation is
  // shown and not read as a format.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(ask), "%s", p.message.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(ask), p.cancel.c_str(), GTK_RESPONSE_CANCEL, p.discard.c_str(),
                         GTK_RESPONSE_REJECT, p.save.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  // Pressing Enter at once picks Cancel, the choice that loses no work.
  gtk_dialog_set_default_response(GTK_DIALOG(ask), GTK_RESPONSE_CANCEL);
  testLog("close-prompt " + w->label);
  // This runs a nested main loop: page messages and idle jobs are still handled while the dialog
  // is open. The prompt can therefore change meanwhile, which is why closeAction below gets the
  // window's current prompt and p is not used again.
  const int r = gtk_dialog_run(GTK_DIALOG(ask));
  gtk_widget_destroy(ask);
  // Stays empty when the dialog is dismissed without a button, for example with Escape;
  // closeAction is told so and decides.
  std::optional<CloseAnswer> answer;
  if (r == GTK_RESPONSE_ACCEPT) answer = CloseAnswer::Save;
  else if (r == GTK_RESPONSE_REJECT) answer = CloseAnswer::Discard;
  else if (r == GTK_RESPONSE_CANCEL) answer = CloseAnswer::Cancel;
  return closeAction(w->closePrompt, answer);
}

namespace {

// A close request (the title bar's close, the window manager) of a window whose
// document holds unsaved work asks first: Save / Discard / Cancel.
gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  // TRUE keeps the window open. FALSE lets GTK destroy it, which then leads to onDestroy.
  auto* w = static_cast<HostWindow*>(data);
  if (!w->closePrompt) return FALSE;
  switch (askUnsavedWork(*w)) {
    case CloseAction::Close:
      testLog("close-prompt-answer " + w->label + " discard");
      return FALSE;
    case CloseAction::SaveThenClose:
      testLog("close-prompt-answer " + w->label + " save");
      // The save happens in the document, so the window has to stay open for now. The flag records
      // that a close is waiting for it, as updateAfterSave does for a restart.
      w->closeAfterSave = true;
      emitEvent(*w, kCloseSaveEvent, nullptr);
      return TRUE;
    case CloseAction::Keep:
      testLog("close-prompt-answer " + w->label + " cancel");
      return TRUE;
  }
  return TRUE;
}

// Erasing the list entry frees the HostWindow, so the label is logged first and w must not be used
// after the loop. Code that destroys several windows has to copy their widgets beforehand, as
// preExitCleanup does, because this handler changes the list under it.
void onDestroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  testLog("window-closed " + w->label);
  auto& list = host().windows;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == w) {
      list.erase(it);
      break;
    }
  // The process ends when the last window has closed, whichever it was.
  if (list.empty()) gtk_main_quit();
}

}  // namespace

// The one shared state of the shell, built on the first call.
Host& host() {
  static Host h;
  return h;
}

// The program a user runs has no test seams: only the test build reads them.
bool testLogEnabled() {
#ifdef VQ_TEST_SEAMS
  // The variable is read once, so a later change has no effect. An empty value counts as off.
  static const bool on = [] {
    const char* v = std::getenv("VELQUOR_TEST_LOG");
    return v && *v;
  }();
  return on;
#else
  return false;
#endif
}

// endl flushes line by line, so a test reading through a pipe sees an event when it happens.
void testLog(std::string_view line) {
  if (testLogEnabled()) std::cout << "vq-test: " << line << std::endl;
}

// Leading slashes are dropped so that exactly one follows the origin: "settings.html" and
// "//settings.html" give the same address, and an empty path gives the root.
std::string ownUrl(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(kOrigin) + "/" + std::string(path);
}

// Returns null when no window has the label. The pointer holds only until that window is
// destroyed, so look it up again after anything that may close windows.
HostWindow* findWindow(std::string_view label) {
  for (auto& w : host().windows)
    if (w->label == label) return w.get();
  return nullptr;
}

// Builds the view, puts it in a window, connects the handlers, lists the window and only then
// loads the page. The signal handlers keep the raw pointer w; it stays good when the list grows,
// because the list moves the owning pointers and not the HostWindow itself.
HostWindow* createWindow(const WindowSettings& s) {
  auto owned = std::make_unique<HostWindow>();
  HostWindow* w = owned.get();
  w->label = s.label;
  w->content = webkit_user_content_manager_new();
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, std::getenv("VELQUOR_DEVTOOLS") != nullptr);
  // Page console output would share stdout with the test lines, so it is switched on only together
  // with them.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, testLogEnabled());
  switch (hardwareAccelerationFrom(std::getenv(kHardwareAccelerationVariable))) {
    case HardwareAcceleration::Never:
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
      break;
    case HardwareAcceleration::OnDemand:
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND);
      break;
    case HardwareAcceleration::Always:
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
      break;
  }
  // The context and the content manager can be given only at construction, hence g_object_new with
  // properties instead of setters afterwards.
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host().web,
                                         "user-content-manager", w->content, "settings", settings,
                                         nullptr));
  g_object_unref(settings);
  g_object_unref(w->content);  // the view holds it

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w->window), s.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w->window), static_cast<int>(s.width),
                              static_cast<int>(s.height));
  gtk_window_set_resizable(GTK_WINDOW(w->window), s.resizable);
  // One minimum is enough to set the hint; the other then stays 0 and does not limit its
  // direction.
  if (s.minWidth > 0 || s.minHeight > 0) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(s.minWidth);
    hints.min_height = static_cast<int>(s.minHeight);
    gtk_window_set_geometry_hints(GTK_WINDOW(w->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));

  // All of this comes before the load at the end, so that the first navigation already passes
  // through onDecidePolicy and its end reaches onLoadChanged.
  installBridge(*w);
  if (s.dragDropEnabled) installDropHandling(*w);
  installPrintHandling(*w);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(onDecidePolicy), w);
  g_signal_connect(w->view, "permission-request", G_CALLBACK(onPermissionRequest), w);
  g_signal_connect(w->view, "load-changed", G_CALLBACK(onLoadChanged), w);
  g_signal_connect(w->window, "delete-event", G_CALLBACK(onDeleteEvent), w);
  g_signal_connect(w->window, "destroy", G_CALLBACK(onDestroy), w);

  host().windows.push_back(std::move(owned));
  gtk_widget_show_all(w->window);
  gtk_window_present(GTK_WINDOW(w->window));
  testLog("window-created " + w->label);
  webkit_web_view_load_uri(w->view, ownUrl(s.url).c_str());
  return w;
}

// Calls the page's _emit with the name and payload as JSON literals, for example
// _emit("saved",null). The && makes it do nothing in a document without that object. Invalid UTF-8
// is replaced, since dump would otherwise throw. The script runs later and its result is not
// awaited.
void emitEvent(HostWindow& w, std::string_view event, const Json& payload) {
  std::string script = "window.__VELQUOR__&&window.__VELQUOR__._emit(" +
                       Json(std::string(event)).dump(-1, ' ', false, Json::error_handler_t::replace) +
                       "," + payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
  testLog("event " + w.label + " " + std::string(event) + " " +
          payload.dump(-1, ' ', false, Json::error_handler_t::replace));
  webkit_web_view_evaluate_javascript(w.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace velquor::shell
