// The script bridge: a user script gives each document `window.__VELQUOR__`
// (invoke, listen); its messages reach the command handler or, with the
// permission check by window label, the window host's own operations.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "host.h"
#include "log.h"

namespace velquor::shell {

namespace {

// Replies travel as JSON text, so the members of a record keep their order;
// the script resolves with the value or rejects with the plain error text.
constexpr const char* kBridgeScript = R"JS((() => {
  if (window.__VELQUOR__) return;
  const handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.velquor;
  if (!handler) return;
  const listeners = new Map();
  let next = 1;
  // A lone surrogate cannot travel as UTF-8: name the argument that holds one.
  const lone = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
  const loneSurrogate = (v, depth) => {
    if (typeof v === 'string') {
      const m = lone.exec(v);
      return m ? { unit: m[0].charCodeAt(0).toString(16).toUpperCase(), at: m.index } : null;
    }
    if (v && typeof v === 'object' && depth < 32)
      for (const x of Object.values(v)) { const found = loneSurrogate(x, depth + 1); if (found) return found; }
    return null;
  };
  const invoke = async (cmd, args) => {
    const bytes = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    if (!bytes && args && typeof args === 'object')
      for (const [key, value] of Object.entries(args)) {
        const bad = loneSurrogate(value, 0);
        if (bad) throw `invalid args \`${key}\` for command \`${String(cmd)}\`: the text holds a lone UTF-16 surrogate (U+${bad.unit} at position ${bad.at}), which is not valid Unicode`;
      }
    const message = JSON.stringify({ cmd: String(cmd), bytes, args: bytes || args === undefined ? {} : args });
    const reply = JSON.parse(await handler.postMessage(message));
    if (reply.ok) return reply.value;
    throw reply.error;
  };
  const listen = async (event, callback) => {
    await invoke('plugin:event|listen', { event: String(event) });
    const id = next++;
    listeners.set(id, { event: String(event), callback });
    return () => { listeners.delete(id); };
  };
  const emit = (event, payload) => {
    for (const l of Array.from(listeners.values())) {
      if (l.event !== event) continue;
      try { l.callback({ event, payload }); } catch (e) { console.error(e); }
    }
  };
  Object.defineProperty(window, '__VELQUOR__', {
    value: Object.freeze({ label: __LABEL__, invoke, listen, _emit: emit }),
  });
})();)JS";

// Holds one reference to the reply and one to its JavaScript context from onMessage until
// sendReply, so a command may answer after onMessage has returned.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
};

// Answers the waiting promise with {"ok":true,"value":...} or {"ok":false,"error":...}, the two
// shapes the script's invoke tells apart. It drops both references and deletes p, so each
// PendingReply must come here exactly once: a second call would use freed memory, and no call
// would leave the script waiting.
void sendReply(PendingReply* p, const Reply& r) {
  Json out;
  out["ok"] = r.ok;
  if (r.ok)
    out["value"] = r.value;
  else
    out["error"] = r.error;
  std::string text = out.dump(-1, ' ', false, Json::error_handler_t::replace);
  JSCValue* value = jsc_value_new_string(p->js, text.c_str());
  webkit_script_message_reply_return_value(p->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(p->reply);
  g_object_unref(p->js);
  delete p;
}

// Gives null when args is not an object, the key is absent or its value is not a string, so
// callers need one test only. The pointer leads into args and is good only while args lives
// unchanged.
const std::string* stringArg(const Json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// Spells out the ASCII ranges, so the result does not depend on the locale: "tool/2" passes, "my
// tool" fails at the space, and an empty label is refused.
bool validLabel(std::string_view label) {
  if (label.empty()) return false;
  for (char c : label) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '/' || c == ':';
    if (!ok) return false;
  }
  return true;
}

Reply missingArg(std::string_view op, const char* key) {
  return Reply::fail("command " + std::string(op) + " missing required key " + key);
}

// The unsaved-work question of the caller's own window: the document sets or
// clears it, and after the user chose Save it reports whether saving worked.
// Only a close the user asked for is carried out; a document can never close
// a window on its own.
Reply closePromptCommand(HostWindow& caller, std::string_view cmd, const Json& args) {
  // The stored prompt is replaced only after the argument was read without error; a bad call
  // leaves the previous one in force.
  if (cmd == "set_close_prompt") {
    ClosePromptArg a = closePromptFrom(args);
    if (!a.ok) return Reply::fail(a.error);
    caller.closePrompt = std::move(a.prompt);
    return Reply::of(nullptr);
  }
  // Checked before either flag is touched, so a malformed report leaves a waiting close or update
  // still waiting for a proper one.
  if (!args.is_object() || !args.contains("saved") || !args["saved"].is_boolean())
    return missingArg(cmd, "saved");
  // A waiting update takes the report first and leaves closeAfterSave as it is. The flag is
  // cleared before the call, so one report serves one question.
  if (caller.updateAfterSave) {
    caller.updateAfterSave = false;
    finishUpdateAfterSave(args["saved"].get<bool>());
    return Reply::of(args["saved"].get<bool>());
  }
  // The flag is used up whatever the outcome. With closeAfterSave set and saved false, the window
  // stays and the reply is false; a later saved true then closes nothing until the user has chosen
  // Save again.
  const bool closeNow = caller.closeAfterSave && args["saved"].get<bool>();
  caller.closeAfterSave = false;
  if (closeNow) {
    // The prompt goes first, since a close request would otherwise ask about unsaved work again.
    // gtk_window_close only queues the close for the main loop, so the reply below still goes out.
    caller.closePrompt.reset();
    gtk_window_close(GTK_WINDOW(caller.window));
  }
  return Reply::of(closeNow);
}

// The window host's own operations that the documents use.
Reply hostOperation(HostWindow& caller, std::string_view op, const Json& args) {
  const ShellConfig& config = *host().context.config;
  if (op == "plugin:app|version") return Reply::of(host().context.packageVersion);
  if (op == "plugin:app|name") return Reply::of(host().context.packageName);
  if (op == "plugin:app|identifier") return Reply::of(config.identifier);
  // The host keeps no list of listeners: the page's script holds them and picks events by name.
  // The script awaits this answer before it stores a callback, so a refusal here, or by the
  // permission check in onMessage, leaves no listener behind.
  if (op == "plugin:event|listen" || op == "plugin:event|unlisten") {
    if (op == "plugin:event|listen" && !stringArg(args, "event")) return missingArg(op, "event");
    return Reply::of(nullptr);
  }
  // "emit" reaches every open window, the caller included; "emit_to" reaches the window whose
  // label equals target. A target that matches no window still succeeds with null, and an absent
  // payload is delivered as null.
  if (op == "plugin:event|emit" || op == "plugin:event|emit_to") {
    const std::string* event = stringArg(args, "event");
    if (!event) return missingArg(op, "event");
    Json payload = args.is_object() && args.contains("payload") ? args["payload"] : Json(nullptr);
    const std::string* target = op == "plugin:event|emit_to" ? stringArg(args, "target") : nullptr;
    if (op == "plugin:event|emit_to" && !target) return missingArg(op, "target");
    for (auto& w : host().windows)
      if (!target || w->label == *target) emitEvent(*w, *event, payload);
    return Reply::of(nullptr);
  }
  if (op == "plugin:window|get_all_windows") {
    Json labels = Json::array();
    for (auto& w : host().windows) labels.push_back(w->label);
    return Reply::of(labels);
  }
  if (op == "plugin:window|set_focus" || op == "plugin:window|title" ||
      op == "plugin:window|is_visible") {
    // Without a string label the operation applies to the caller's own window; only a label that
    // was given and matches nothing ends in "window not found".
    const std::string* label = stringArg(args, "label");
    HostWindow* w = label ? findWindow(*label) : &caller;
    if (!w) return Reply::fail("window not found");
    if (op == "plugin:window|title") return Reply::of(gtk_window_get_title(GTK_WINDOW(w->window)));
    if (op == "plugin:window|is_visible") return Reply::of(bool(gtk_widget_get_visible(w->window)));
    gtk_window_present(GTK_WINDOW(w->window));
    testLog("focus " + w->label);
    return Reply::of(nullptr);
  }
  if (op == "plugin:webview|create_webview_window") {
    // The settings may sit under "options" or directly in args. Neither is sure to be an object,
    // hence the is_object tests before each read below.
    const Json& o = args.is_object() && args.contains("options") ? args["options"] : args;
    const std::string* label = stringArg(o, "label");
    const std::string* url = stringArg(o, "url");
    if (!label) return missingArg(op, "label");
    if (!url) return missingArg(op, "url");
    if (!validLabel(*label))
      return Reply::fail("window labels may hold only a-z, A-Z, 0-9, '-', '/', ':' and '_'");
    // The open window is brought forward, yet the reply is a failure, because the url of this call
    // was not loaded into it.
    if (HostWindow* open = findWindow(*label)) {
      gtk_window_present(GTK_WINDOW(open->window));
      return Reply::fail("a window with the label `" + *label + "` already exists");
    }
    std::string path = *url;
    // WindowSettings takes a path, so a full URL is first checked to be of the application's
    // origin and then loses that prefix. Text without "://" is taken as a path already.
    if (path.find("://") != std::string::npos) {
      if (!isOwnOrigin(path)) return Reply::fail("windows show only documents of the application");
      path = path.substr(std::string(kOrigin).size());
    }
    WindowSettings s;
    s.label = *label;
    s.url = path;
    const std::string* title = stringArg(o, "title");
    s.title = title ? *title : config.displayName;
    // The type is tested before get<double>(), which throws on a string or null; such values fall
    // back to 800 by 600.
    s.width = o.is_object() && o.contains("width") && o["width"].is_number() ? o["width"].get<double>() : 800.0;
    s.height = o.is_object() && o.contains("height") && o["height"].is_number() ? o["height"].get<double>() : 600.0;
    // The tool windows' documents need a least size to be usable.
    for (auto [key, out] : {std::pair{"minWidth", &s.minWidth}, std::pair{"minHeight", &s.minHeight}})
      if (o.is_object() && o.contains(key) && o[key].is_number()) *out = std::max(0.0, o[key].get<double>());
    if (o.is_object() && o.contains("resizable") && o["resizable"].is_boolean())
      s.resizable = o["resizable"].get<bool>();
    createWindow(s);
    return Reply::of(nullptr);
  }
  return Reply::fail(unknownCommand(op));
}

gboolean onMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                   gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  // WebKit lends the reply and the context for this call only, so references are taken. From here
  // on each way out must hand pending to sendReply, directly or through request.respond; TRUE
  // tells WebKit that the reply is taken care of.
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  const char* uri = webkit_web_view_get_uri(w->view);
  // Commands are answered only for pages of the application's own origin.
  if (!isOwnOrigin(uri ? uri : "")) {
    sendReply(pending, Reply::fail("commands are accepted only from the application's documents"));
    return TRUE;
  }
  // A message that is not a string leaves raw null and is parsed as empty text, which fails and
  // takes the same "malformed command call" way as broken JSON.
  char* raw = jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr;
  Json call;
  std::string reason;
  try {
    call = Json::parse(raw ? raw : "");
  } catch (const Json::parse_error& e) {
    // The reader's own words say what is wrong (a lone surrogate, a cut text).
    reason = e.what();
    // The library's text starts with a tag such as "[json.exception.parse_error.101] "; erasing up
    // to and including "] " leaves the part that starts with "parse error".
    if (std::size_t at = reason.find("] "); at != std::string::npos) reason.erase(0, at + 2);
  }
  g_free(raw);
  // After a failed parse call is still null and is caught here too. Valid JSON of the wrong shape,
  // such as {"cmd":5}, arrives with an empty reason and gets the short text.
  if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
    sendReply(pending, Reply::fail(reason.empty() ? std::string("malformed command call")
                                                  : "malformed command call: " + reason));
    return TRUE;
  }
  std::string cmd = call["cmd"].get<std::string>();
  bool bytes = call.contains("bytes") && call["bytes"].is_boolean() && call["bytes"].get<bool>();
  Json args = call.contains("args") ? call["args"] : Json::object();
  testLog("command " + w->label + " " + cmd);

  // rfind from position 0 is a prefix test. The permission check by window label must come before
  // hostOperation, which makes none itself.
  if (cmd.rfind("plugin:", 0) == 0) {
    if (!hostOperationAllowed(w->label, cmd)) {
      sendReply(pending, Reply::fail(notAllowedByAcl(cmd)));
      return TRUE;
    }
    sendReply(pending, hostOperation(*w, cmd, args));
    return TRUE;
  }
  // Kept on the window until its next printout, which uses it up; a bad argument leaves an earlier
  // request standing.
  if (cmd == "set_print_page") {
    PrintPageArg a = printPageFrom(args);
    if (a.ok) w->printPage = a.page;
    sendReply(pending, a.ok ? Reply::of(nullptr) : Reply::fail(a.error));
    return TRUE;
  }
  // These two change the calling window's own state, which the general command handler is not
  // given, so they are answered before it.
  if (cmd == "set_close_prompt" || cmd == "close_prompt_saved") {
    sendReply(pending, closePromptCommand(*w, cmd, args));
    return TRUE;
  }
  // request.args points to the local args and is valid only until onMessage returns. It is null
  // for a binary call, whose bytes the script does not send: it puts an empty object in their
  // place.
  CommandRequest request;
  request.name = cmd;
  request.args = bytes ? nullptr : &args;
  // The callback carries the only pointer to pending, so it must run exactly once. When
  // invokeHandler returns false the reply is sent here instead, which requires that respond was
  // not called.
  request.respond = [pending](Reply r) { sendReply(pending, r); };
  if (!invokeHandler(request, *host().platform)) sendReply(pending, Reply::fail(unknownCommand(cmd)));
  return TRUE;
}

}  // namespace

// The message handler keeps the address of w, so the HostWindow must stay in place for as long as
// its content manager can deliver messages.
void installBridge(HostWindow& w) {
  std::string script = kBridgeScript;
  // Dumping the label as JSON gives a quoted, escaped script literal: main becomes "main", quotes
  // included. The 9 is the length of __LABEL__.
  std::string label = Json(w.label).dump();
  script.replace(script.find("__LABEL__"), 9, label);
  // Injected at document start, so window.__VELQUOR__ exists before the page's own scripts run,
  // and in the top frame only: inner frames get no bridge.
  WebKitUserScript* user = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                  nullptr, nullptr);
  webkit_user_content_manager_add_script(w.content, user);
  webkit_user_script_unref(user);
  // The signal is connected before the handler is registered, so no message can arrive unheard.
  // The name velquor must be the same in the signal detail, the registration and the script's
  // messageHandlers lookup.
  g_signal_connect(w.content, "script-message-with-reply-received::velquor", G_CALLBACK(onMessage), &w);
  webkit_user_content_manager_register_script_message_handler_with_reply(w.content, "velquor", nullptr);
}

}  // namespace velquor::shell
