// File drags over a window become the documents' drop events ("enter",
// "over", "drop", "leave" with absolute paths and positions in physical
// pixels). External file drags are taken from WebKit, so its own HTML5 drop
// does not also fire and load the file a second time.
#include "host.h"

namespace velquor::shell {

struct DropState {
  HostWindow* window = nullptr;
  bool inside = false;     // an external file drag is over the view
  bool dropping = false;   // drag-drop arrived, waiting for its data
  bool requested = false;  // data asked for on entering
  guint pendingLeave = 0;  // GTK sends drag-leave just before drag-drop
  Json paths = Json::array();
  int x = 0, y = 0;
};

namespace {

constexpr const char* kEvent = "velquor://drag-drop";

bool isFileDrag(GdkDragContext* ctx) {
  GdkAtom uriList = gdk_atom_intern_static_string("text/uri-list");
  for (GList* t = gdk_drag_context_list_targets(ctx); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uriList) return true;
  return false;
}

// WebKit's own page drags (text, links inside the document) stay its own.
bool fromThisProcess(GdkDragContext* ctx) { return gtk_drag_get_source_widget(ctx) != nullptr; }

Json position(DropState& s, GtkWidget* widget, int x, int y) {
  int scale = gtk_widget_get_scale_factor(widget);
  s.x = x * scale;
  s.y = y * scale;
  return Json{{"x", s.x}, {"y", s.y}};
}

void emit(DropState& s, const char* type, bool withPaths, bool withPosition) {
  Json payload;
  payload["type"] = type;
  if (withPaths) payload["paths"] = s.paths;
  if (withPosition) payload["position"] = Json{{"x", s.x}, {"y", s.y}};
  emitEvent(*s.window, kEvent, payload);
}

void reset(DropState& s) {
  s.inside = s.dropping = s.requested = false;
  s.paths = Json::array();
  if (s.pendingLeave) g_source_remove(s.pendingLeave);
  s.pendingLeave = 0;
}

gboolean onMotion(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time, gpointer data) {
  auto& s = *static_cast<DropState*>(data);
  if (!isFileDrag(ctx) || fromThisProcess(ctx)) return FALSE;
  position(s, widget, x, y);
  if (s.pendingLeave) {
    // Still inside after all: the leave was only the pointer crossing back.
    g_source_remove(s.pendingLeave);
    s.pendingLeave = 0;
  }
  if (!s.inside) {
    s.inside = true;
    s.requested = true;
    gtk_drag_get_data(widget, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
  } else if (!s.requested) {
    emit(s, "over", false, true);
  }
  gdk_drag_status(ctx, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean fireLeave(gpointer data) {
  auto& s = *static_cast<DropState*>(data);
  s.pendingLeave = 0;
  if (!s.dropping) {
    reset(s);
    emit(s, "leave", false, false);
  }
  return G_SOURCE_REMOVE;
}

void onLeave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto& s = *static_cast<DropState*>(data);
  if (!s.inside) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  if (!s.pendingLeave) s.pendingLeave = g_timeout_add(80, fireLeave, &s);
}

gboolean onDrop(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time, gpointer data) {
  auto& s = *static_cast<DropState*>(data);
  if (!isFileDrag(ctx) || fromThisProcess(ctx)) return FALSE;
  if (s.pendingLeave) g_source_remove(s.pendingLeave);
  s.pendingLeave = 0;
  s.inside = true;
  s.dropping = true;
  position(s, widget, x, y);
  gtk_drag_get_data(widget, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void onData(GtkWidget* widget, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint,
            guint time, gpointer user) {
  auto& s = *static_cast<DropState*>(user);
  if (!s.requested && !s.dropping) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  Json paths = Json::array();
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u; ++u)
      if (gchar* file = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.push_back(file);
        g_free(file);
      }
    g_strfreev(uris);
  }
  s.paths = paths;
  if (s.dropping) {
    emit(s, "drop", true, true);
    gtk_drag_finish(ctx, TRUE, FALSE, time);
    reset(s);
  } else if (s.requested) {
    s.requested = false;
    emit(s, "enter", true, true);
  }
}

}  // namespace

void installDropHandling(HostWindow& w) {
  auto* s = new DropState;
  s->window = &w;
  w.drop = s;
  GtkWidget* view = GTK_WIDGET(w.view);
  g_signal_connect(view, "drag-motion", G_CALLBACK(onMotion), s);
  g_signal_connect(view, "drag-leave", G_CALLBACK(onLeave), s);
  g_signal_connect(view, "drag-drop", G_CALLBACK(onDrop), s);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(onData), s);
  g_signal_connect_swapped(w.window, "destroy", G_CALLBACK(+[](DropState* d) {
                             if (d->pendingLeave) g_source_remove(d->pendingLeave);
                             delete d;
                           }),
                           s);
}

}  // namespace velquor::shell
