// Printing: a document's print() (the printouts print from a hidden frame)
// opens GTK's print dialog through WebKitGTK's own handler, which prints the
// frame that asked. The window first sets the paper and orientation its
// document asked for (set_print_page), since WebKitGTK does not take them
// from the page rule.
//
// Test seam (the test build only): VELQUOR_TEST_PRINT_PDF names a folder;
// each print then goes to "Print to File" as print-<n>.pdf there, and the
// dialog is accepted as soon as it has chosen that printer. The folder comes
// only from the environment.
#include <gtk/gtkunixprint.h>

#include <cstdlib>
#include <string>

#include "host.h"

namespace velquor::shell {

namespace {

void onPrintFinished(WebKitPrintOperation*, gpointer data) {
  testLog("print-finished " + *static_cast<std::string*>(data));
}

void onPrintFailed(WebKitPrintOperation*, GError* error, gpointer data) {
  testLog("print-failed " + *static_cast<std::string*>(data) + " " + (error ? error->message : "?"));
}

void freeLabel(gpointer label, GClosure*) { delete static_cast<std::string*>(label); }

#ifdef VQ_TEST_SEAMS
int printCount = 0;

// The seam's stand-in for the user pressing Print.
gboolean acceptPrintDialog(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  bool accepted = false;
  for (GList* t = windows; t && !accepted; t = t->next) {
    if (!GTK_IS_PRINT_UNIX_DIALOG(t->data)) continue;
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(t->data));
    // Only the file printer: a test never prints on paper.
    if (!printer || !gtk_printer_is_virtual(printer)) continue;
    testLog(std::string("print-dialog-accepted ") + gtk_printer_get_name(printer));
    gtk_dialog_response(GTK_DIALOG(t->data), GTK_RESPONSE_OK);
    accepted = true;
  }
  g_list_free(windows);
  return accepted ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

void printToFileForTests(WebKitPrintOperation* op, const char* folder) {
  const std::string file = std::string(folder) + "/print-" + std::to_string(++printCount) + ".pdf";
  char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  if (!uri) return;
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  webkit_print_operation_set_print_settings(op, settings);
  g_object_unref(settings);
  testLog("print-to-file " + file);
  g_timeout_add(100, acceptPrintDialog, nullptr);
}
#endif

// The page the document asked for. A landscape orientation on the page setup
// prints blank pages in WebKitGTK (2.50), so a landscape page is the paper
// turned: its width and height swapped, upright.
GtkPageSetup* pageSetupFor(const PrintPage& page) {
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* paper = gtk_paper_size_new(page.a4 ? GTK_PAPER_NAME_A4 : nullptr);
  if (page.orientation == PageOrientation::Landscape) {
    const std::string name = std::string(gtk_paper_size_get_display_name(paper)) + " landscape";
    GtkPaperSize* turned =
        gtk_paper_size_new_custom("velquor-landscape", name.c_str(), gtk_paper_size_get_height(paper, GTK_UNIT_MM),
                                  gtk_paper_size_get_width(paper, GTK_UNIT_MM), GTK_UNIT_MM);
    gtk_paper_size_free(paper);
    paper = turned;
  }
  gtk_page_setup_set_paper_size_and_default_margins(setup, paper);
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_paper_size_free(paper);
  return setup;
}

std::string describe(const PrintPage& page) {
  return std::string(page.a4 ? "A4" : "-") + " " +
         (!page.orientation                                 ? "-"
          : *page.orientation == PageOrientation::Landscape ? "landscape"
                                                            : "portrait");
}

gboolean onPrint(WebKitWebView*, WebKitPrintOperation* op, gpointer data) {
  auto* w = static_cast<HostWindow*>(data);
  auto* label = new std::string(w->label);
  g_signal_connect(op, "failed", G_CALLBACK(onPrintFailed), label);
  g_signal_connect_data(op, "finished", G_CALLBACK(onPrintFinished), label, freeLabel, GConnectFlags(0));
  std::string asked = "default";
  if (w->printPage) {
    GtkPageSetup* setup = pageSetupFor(*w->printPage);
    webkit_print_operation_set_page_setup(op, setup);
    g_object_unref(setup);
    asked = describe(*w->printPage);
    w->printPage.reset();  // the request serves one printout
  }
#ifdef VQ_TEST_SEAMS
  if (const char* folder = std::getenv("VELQUOR_TEST_PRINT_PDF"); folder && *folder) printToFileForTests(op, folder);
#endif
  testLog("print-dialog " + w->label + " " + asked);
  return FALSE;  // WebKitGTK's handler runs the dialog and prints the frame that asked
}

}  // namespace

void installPrintHandling(HostWindow& w) { g_signal_connect(w.view, "print", G_CALLBACK(onPrint), &w); }

}  // namespace velquor::shell
