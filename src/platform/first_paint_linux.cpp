#include "platform/first_paint_linux.h"

namespace wendle::platform {
namespace {

constexpr char kStateKey[] = "wendle-plain-paint";

struct PlainPaint {
  GdkRGBA colour;
  bool held = true;
};

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  const auto* state = static_cast<const PlainPaint*>(data);
  if (!state->held) return FALSE;
  gdk_cairo_set_source_rgba(cr, &state->colour);
  cairo_paint(cr);
  return TRUE;  // the engine's own draw is not reached
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* state = static_cast<PlainPaint*>(data);
  if (event != WEBKIT_LOAD_COMMITTED || !state->held) return;
  state->held = false;
  // Whatever the engine has drawn meanwhile is shown now rather than at
  // its next change.
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

}  // namespace

void paint_plainly_until_first_commit(WebKitWebView* view, const GdkRGBA& colour) {
  auto* state = new PlainPaint{colour};  // lives as long as the view
  g_object_set_data_full(G_OBJECT(view), kStateKey, state, [](gpointer data) { delete static_cast<PlainPaint*>(data); });
  g_signal_connect(view, "draw", G_CALLBACK(on_draw), state);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
}

}  // namespace wendle::platform
