// Linux: one running copy per user (single_instance_linux.cpp); a later
// start brings the running window to the front.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/single_instance.h"
#include "platform/wx_internal.h"
#include "platform/wx_main_frame.h"

namespace wendle::platform {
namespace {

// Shows the main window on top with the keyboard focus, also when it was
// minimised. The request carries a fresh X server time: window managers
// that prevent focus stealing refuse a request without one.
void present_main_window() {
  MainFrame* frame = MainFrame::current();
  if (!frame) return;
  if (frame->IsIconized()) frame->Iconize(false);
  if (!frame->IsShown()) frame->Show();
  GtkWidget* widget = frame->GetHandle();
  if (!widget || !GTK_IS_WINDOW(widget)) {
    frame->Raise();
    return;
  }
  guint32 when = GDK_CURRENT_TIME;
  GdkWindow* native = gtk_widget_get_window(widget);
  if (native && GDK_IS_X11_WINDOW(native)) when = gdk_x11_get_server_time(native);
  gtk_window_present_with_time(GTK_WINDOW(widget), when);
}

}  // namespace

bool ShellBuilder::claim_single_instance(std::string_view app_identifier) {
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  auto folder = single_instance_folder(runtime_dir ? runtime_dir : "", home_dir(), app_identifier);
  if (!folder) return true;  // no folder to meet in: nothing can be guarded
  auto claimed = RunningCopy::claim(*folder);
  if (!claimed) {
    std::fprintf(stderr, "wendle: starting without the one-copy check: %s\n", claimed.error().c_str());
    return true;
  }
  if (!*claimed) {
    // A live process holds the lock: a second window over the same memo
    // file is what the lock is for, so this process ends either way.
    if (!RunningCopy::ask_to_raise(*folder)) {
      std::fprintf(stderr, "wendle: another copy is running but did not answer\n");
    }
    return false;
  }
  std::shared_ptr<RunningCopy> running = std::move(*claimed);
  // Requests before the window exists are dropped: it is about to show.
  running->serve([] { MainThread::post(present_main_window); });
  release_single_instance_ = [running] { running->release(); };
  return true;
}

}  // namespace wendle::platform
