// Pieces shared by the wxWidgets backend files. Included only by wx_*.cpp
// and shell_<os>.cpp.
#pragma once

#include <wx/wx.h>
#include <wx/webview.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/page_scheme.h"
#include "wendle/services.h"

namespace wendle::platform {

// Every string the program hands the toolkit is UTF-8; wxString's plain
// char constructor would read it in the locale's encoding and lose Korean.
inline wxString from_utf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

// Hands work to the main thread from any thread. Work posted after the
// event loop has ended (or while it is shutting down) is dropped, so a late
// worker never touches a destroyed window.
class MainThread {
 public:
  static void open();
  static void close();
  static bool is_open();
  // Queues `work` on the main thread; false when it was dropped.
  static bool post(std::function<void()> work);

  // Runs `work` on the main thread and waits for its result without
  // blocking the main thread's loop. nullopt when the loop ended first.
  // On the main thread itself the work runs at once.
  template <typename T>
  static std::optional<T> call(std::function<T()> work) {
    if (wxIsMainThread()) return work();
    struct Slot {
      std::mutex mu;
      std::condition_variable cv;
      std::optional<T> value;
      bool done = false;
    };
    auto slot = std::make_shared<Slot>();
    bool queued = post([slot, work = std::move(work)] {
      std::optional<T> value;
      try {
        value = work();
      } catch (...) {
      }
      std::lock_guard lock(slot->mu);
      slot->value = std::move(value);
      slot->done = true;
      slot->cv.notify_all();
    });
    if (!queued) return std::nullopt;
    std::unique_lock lock(slot->mu);
    while (!slot->done) {
      // Wake now and then: the loop may end with the work still queued.
      if (!slot->cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return slot->done; }) && !is_open()) {
        return std::nullopt;
      }
    }
    return std::move(slot->value);
  }
};

// Modal boxes currently shown, innermost last. The window's close handler
// ends them before it closes (closing under a modal box crashes GTK).
class ModalTracker {
 public:
  static void push(wxDialog* dialog);
  static void pop(wxDialog* dialog);
  static bool any();
  // Answers every shown box with `answer` (wxID_OK or wxID_CANCEL), as if
  // the user had pressed that button.
  static void end_all(int answer);
  // Ends every shown box as cancelled and remembers to close `frame` once
  // the last one is gone.
  static void cancel_all_then_close(wxWindow* frame);
};

std::unique_ptr<ClipboardService> make_wx_clipboard();
std::unique_ptr<DialogService> make_wx_dialogs();
// `args` are the process's arguments after the program name;
// `before_start` runs just before the new process is started.
std::unique_ptr<Restarter> make_wx_restarter(std::vector<std::string> args,
                                             std::function<void()> before_start = {});
// Keeps the clipboard's text available after the program ends, where the
// desktop has a clipboard manager to take it.
void flush_wx_clipboard();

// Per-system pieces (shell_linux.cpp, shell_macos.cpp).
namespace os {
// Process-wide settings of the web engine, before the toolkit starts and
// before any web view exists (its helper processes inherit them).
void prepare_process();
// Serves the page's scheme to `view` from `lookup`. Called after
// wxWebView::New() and before Create().
void register_page_scheme(wxWebView* view, PageLookup lookup);
// Gives the main window the page's background colour before it is first
// shown, so that no frame between the map and the web view's first paint
// shows anything else.
void prepare_frame(wxFrame* frame, const wxColour& background);
// Native settings right after Create(): refuse new windows, background.
void prepare_web_view(wxWebView* view, const wxColour& background);
// Lets the system's web inspector attach to `view` (test builds only).
void allow_web_inspector(wxWebView* view);
// Gives the web view the keyboard focus inside its window.
void focus_web_view(wxWebView* view);
// Runs `script` in the page's main frame without waiting for a result.
void run_script(wxWebView* view, const std::string& script);
// Whether character keys now go to the page's search field by way of the
// page's focus (shell.window.route_typing); the view holds each such key
// until the page has moved the focus, where its input method needs that.
void route_typing(wxWebView* view, bool on);
// One posted message, the frame that sent it where the web view names it,
// and the channel that answers it. Returns false to refuse the message (its
// promise in the page is then rejected); after true the channel must be
// called once, on the main thread.
using AnsweredMessage =
    std::function<bool(std::string text, std::optional<MessageSender> sender, ReplyChannel answer)>;
// Installs the page's message handler `name` so that the shell answers
// each posted message itself (the page's postMessage returns a promise of
// the answer). Call after Create() and before the page loads. False where
// the system's web view cannot do that; the caller then installs wx's own
// handler and answers with scripts.
bool install_answering_handler(wxWebView* view, std::string_view name, AnsweredMessage on_message);
// Ends a shown message box with `answer` (wxID_OK or wxID_CANCEL). Native
// message boxes run their own modal loop that EndModal does not reach.
void end_modal_box(wxDialog* dialog, int answer);
// The standard application menu where the system has one.
void install_app_menu(wxFrame* frame, const std::string& product_name);
// The command line that starts `executable` again with `args`.
std::vector<std::string> restart_command(const std::filesystem::path& executable,
                                         const std::vector<std::string>& args);
}  // namespace os

}  // namespace wendle::platform
