// The desktop side of the commands: GTK file choosers, the system's link
// handler, and where the documents' downloads go.
#include <filesystem>

#include "host.h"
#include "log.h"

namespace velquor::shell {

namespace {

namespace fs = std::filesystem;

// Runs a modal question and returns true only for Replace; Cancel, Escape or closing the dialog
// all count as no. The name goes in as a %s argument, so a percent sign in it is shown as it is.
bool confirmReplace(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  GtkWidget* ask = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                          GTK_BUTTONS_NONE,
                                          "A file named \xE2\x80\x9C%s\xE2\x80\x9D already exists. "
                                          "Do you want to replace it?",
                                          name.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(ask), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace",
                         GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_title(GTK_WINDOW(ask), "Replace file");
  int answer = gtk_dialog_run(GTK_DIALOG(ask));
  gtk_widget_destroy(ask);
  return answer == GTK_RESPONSE_ACCEPT;
}

void setStartFolder(GtkFileChooser* chooser, const fs::path& folder) {
  // The error_code overloads keep a file system error from throwing through the dialog code. A
  // relative folder is made absolute for GTK, and is used as given if that fails.
  std::error_code ec;
  // A folder the system cannot find is ignored; the dialog opens where it chooses.
  if (!folder.empty() && fs::is_directory(folder, ec)) {
    fs::path absolute = fs::absolute(folder, ec);
    gtk_file_chooser_set_current_folder(chooser, (ec ? folder : absolute).c_str());
  }
}

// Both dialogs block their caller with gtk_dialog_run, which runs a nested main loop: other
// events, and so other commands, may be handled before the answer is returned.
class GtkPlatform : public Platform {
 public:
  // Returns the path to write, or nothing when the user cancels. An existing file is returned only
  // after confirmReplace agreed, so callers can overwrite without asking again.
  std::optional<std::string> saveDialog(const SaveDialogRequest& r) override {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(r.title.c_str(), nullptr,
                                                    GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Save",
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Replacing is confirmed below, for the name with its extension added.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    setStartFolder(chooser, r.startFolder);
    gtk_file_chooser_set_current_name(chooser, r.defaultFilename.c_str());
    if (!r.filterExt.empty()) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, r.filterName.c_str());
      gtk_file_filter_add_pattern(filter, ("*." + r.filterExt).c_str());
      gtk_file_chooser_add_filter(chooser, filter);
    }
    testLog("dialog-shown " + r.title);
    std::optional<std::string> chosen;
    // Refusing the replacement continues the loop, which runs the same dialog again, so the user
    // can pick another name from where they were.
    while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      char* file = gtk_file_chooser_get_filename(chooser);
      // GTK gives null when the choice has no local file name; that ends the dialog as if it had
      // been cancelled.
      if (!file) break;
      // GTK leaves the default extension to its caller.
      std::string path = withDefaultExtension(file, r.filterExt);
      g_free(file);
      std::error_code ec;
      if (fs::exists(path, ec) && !confirmReplace(path)) continue;
      chosen = path;
      break;
    }
    // The window vanishes from the screen only once its events are handled, so the loop below
    // drains them before the caller goes on with its work.
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
    testLog("dialog-closed " + (chosen ? *chosen : std::string("(cancelled)")));
    return chosen;
  }

  std::optional<std::string> openDialog(const OpenDialogRequest& r) override {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(r.title.c_str(), nullptr,
                                                    GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Open",
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    setStartFolder(chooser, r.startFolder);
    // Without extensions no filter is set and every file is shown.
    if (!r.filterExts.empty()) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, r.filterName.c_str());
      for (const std::string& ext : r.filterExts) {
        // Program files come with upper- or lower-case extensions.
        std::string upper = ext, lower = ext;
        // ASCII letters differ by 32 between the cases: 'n' is 110 and 'N' is 78. An extension
        // "nc" thus adds the patterns "*.nc" and "*.NC".
        for (char& c : upper) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        for (char& c : lower) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        gtk_file_filter_add_pattern(filter, ("*." + lower).c_str());
        gtk_file_filter_add_pattern(filter, ("*." + upper).c_str());
      }
      gtk_file_chooser_add_filter(chooser, filter);
      // Added second, so the dialog starts with the program filter and offers this one as the
      // alternative. The chooser takes over both filters, which are not released here.
      GtkFileFilter* all = gtk_file_filter_new();
      gtk_file_filter_set_name(all, "All files");
      gtk_file_filter_add_pattern(all, "*");
      gtk_file_chooser_add_filter(chooser, all);
    }
    testLog("dialog-shown " + r.title);
    std::optional<std::string> chosen;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      if (char* file = gtk_file_chooser_get_filename(chooser)) {
        chosen = file;
        g_free(file);
      }
    }
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
    return chosen;
  }

  // The work runs on worker threads, so these two return at once and the answer comes later
  // through respond.
  void checkForUpdate(std::function<void(Reply)> respond) override { startUpdateCheck(std::move(respond)); }
  void installUpdate(std::function<void(Reply)> respond) override { startUpdateInstall(std::move(respond)); }

  void openUri(const std::string& url) override {
    if (testLogEnabled()) {
      // Window tests check the call without starting a browser.
      testLog("open-uri " + url);
      return;
    }
    // The system's handler for the link, started without a command interpreter
    // and without waiting; a failure is not reported to the document.
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      logRecord(LogLevel::Warn, std::string("cannot open link: ") + (error ? error->message : url));
      if (error) g_error_free(error);
    }
  }
};

// Downloads of the documents (DXF exports, snippet files) are offered through
// the save dialog, so none lands unseen.
gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer) {
  SaveDialogRequest r;
  r.defaultFilename = suggested ? suggested : "download";
  // Only the length of the lower-case extension is used; the text is cut from the name itself to
  // keep its case. "Part.DXF" has 8 characters and an extension of 3, so substr(5) gives "DXF" for
  // the pattern.
  std::optional<std::string> ext = lowerExtension(r.defaultFilename);
  if (ext && !ext->empty()) {
    std::string_view name = r.defaultFilename;
    r.filterExt = std::string(name.substr(name.size() - ext->size()));
    r.filterName = r.filterExt;
    for (char& c : r.filterName) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  r.startFolder = downloadsFolder(*host().platform);
  // The download waits for its destination while this dialog is open. Cancelling the dialog
  // cancels the download, and TRUE tells WebKit that the matter was decided here.
  std::optional<std::string> chosen = host().platform->saveDialog(r);
  if (!chosen) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, TRUE);  // confirmed in the dialog
  char* uri = g_filename_to_uri(chosen->c_str(), nullptr, nullptr);
  webkit_download_set_destination(download, uri ? uri : chosen->c_str());
  g_free(uri);
  return TRUE;
}

// Connected as the download starts, before WebKit asks for a destination. WebKit sends "finished"
// after a failure or cancellation as well, so the log line alone does not prove that a file was
// written; the destination may then be empty.
void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* d, gpointer) {
                     testLog(std::string("download-finished ") +
                             (webkit_download_get_destination(d) ? webkit_download_get_destination(d) : ""));
                   }),
                   nullptr);
}

}  // namespace

std::unique_ptr<Platform> makeGtkPlatform() { return std::make_unique<GtkPlatform>(); }

// Call once for each web context: a second connection would attach the handlers to every download
// twice. host().platform must be set before the first download, since choosing the destination
// uses it.
void installDownloads(WebKitWebContext* web) {
  g_signal_connect(web, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
}

}  // namespace velquor::shell
