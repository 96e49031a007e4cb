// Helper for the window tests:
//   vq_xhelper close WINDOW_ID   asks a window to close, as a window manager does
//   vq_xhelper drag X Y FILE...  shows a drag source of the files at (X, Y)
//   vq_xhelper shot FILE.png     saves the whole screen, to look at a test's state
#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Base 0 lets the id be decimal or hex, so "0x1a" and "26" name the same window. Status 0 means
// the request was sent, not that the window has closed; 2 means no display could be opened.
int closeWindow(const char* idText) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  Window w = std::strtoul(idText, nullptr, 0);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events it selected.
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
  return 0;
}

// Kept at namespace scope because the drag-data-get handler is a captureless lambda, as a plain C
// callback must be. It is filled before the main loop starts.
std::vector<std::string> uris;

// Runs until the window is destroyed; the end of a drag is only reported, so the same files can be
// dragged again.
int dragSource(int argc, char** argv) {
  gtk_init(&argc, &argv);
  int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  for (int i = 4; i < argc; ++i) {
    char* u = g_filename_to_uri(argv[i], nullptr, nullptr);
    uris.push_back(u);
    g_free(u);
  }
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(win), "vq-drag-source");
  gtk_window_set_default_size(GTK_WINDOW(win), 120, 80);
  gtk_window_move(GTK_WINDOW(win), x, y);
  // A label has no window of its own to receive button presses, so the event box around it acts as
  // the source.
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
  gtk_container_add(GTK_CONTAINER(win), box);
  GtkTargetEntry target{const_cast<char*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint) {
                     // Borrows the strings in uris and ends with a null, so two files give three
                     // entries.
                     std::vector<gchar*> list;
                     for (auto& u : uris) list.push_back(const_cast<gchar*>(u.c_str()));
                     list.push_back(nullptr);
                     gtk_selection_data_set_uris(data, list.data());
                   }),
                   nullptr);
  g_signal_connect(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*) {
                     std::cout << "drag-end" << std::endl;
                   }),
                   nullptr);
  g_signal_connect(win, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(win);
  // std::endl flushes, so a reader on a pipe gets the line before gtk_main blocks.
  std::cout << "ready" << std::endl;
  gtk_main();
  return 0;
}

int screenshot(const char* file) {
  // Unlike gtk_init, this returns false without a display instead of ending the process, which
  // allows status 2 here.
  if (!gtk_init_check(nullptr, nullptr)) return 2;
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot =
      gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (!shot) return 1;
  bool saved = gdk_pixbuf_save(shot, file, "png", nullptr, nullptr);
  g_object_unref(shot);
  return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "close") return closeWindow(argv[2]);
  // One file is the minimum: "drag 10 20 /tmp/a" makes argc 5.
  if (argc >= 5 && std::string(argv[1]) == "drag") return dragSource(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "shot") return screenshot(argv[2]);
  std::cerr << "usage: vq_xhelper close WINDOW_ID | drag X Y FILE... | shot FILE.png\n";
  return 2;
}
