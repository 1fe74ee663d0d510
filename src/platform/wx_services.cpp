// The wxWidgets services: main-thread hand-off, clipboard, message boxes
// and restart.
#include <wx/clipbrd.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/wx_internal.h"

namespace wendle::platform {
namespace {

std::mutex g_main_mu;
bool g_main_open = false;

std::vector<wxDialog*> g_modals;       // main thread only
wxWindow* g_close_after_modals = nullptr;  // main thread only

}  // namespace

void MainThread::open() {
  std::lock_guard lock(g_main_mu);
  g_main_open = true;
}

void MainThread::close() {
  std::lock_guard lock(g_main_mu);
  g_main_open = false;
}

bool MainThread::is_open() {
  std::lock_guard lock(g_main_mu);
  return g_main_open;
}

bool MainThread::post(std::function<void()> work) {
  std::lock_guard lock(g_main_mu);
  if (!g_main_open || !wxTheApp) return false;
  // The check runs again on the main thread: the loop may end between
  // queueing and running.
  wxTheApp->CallAfter([work = std::move(work)] {
    if (is_open()) work();
  });
  return true;
}

void ModalTracker::push(wxDialog* dialog) { g_modals.push_back(dialog); }

void ModalTracker::pop(wxDialog* dialog) {
  g_modals.erase(std::remove(g_modals.begin(), g_modals.end(), dialog), g_modals.end());
  if (g_modals.empty() && g_close_after_modals) {
    wxWindow* frame = g_close_after_modals;
    g_close_after_modals = nullptr;
    // Close once the nested loops have unwound.
    wxTheApp->CallAfter([frame] {
      if (wxTopLevelWindows.Find(frame)) frame->Close();
    });
  }
}

bool ModalTracker::any() { return !g_modals.empty(); }

void ModalTracker::end_all(int answer) {
  // Innermost first: an outer box's loop returns only after the inner one's.
  std::vector<wxDialog*> shown(g_modals.rbegin(), g_modals.rend());
  for (wxDialog* dialog : shown) os::end_modal_box(dialog, answer);
}

void ModalTracker::cancel_all_then_close(wxWindow* frame) {
  g_close_after_modals = frame;
  end_all(wxID_CANCEL);
}

namespace {

class WxClipboard final : public ClipboardService {
 public:
  tl::expected<void, std::string> write_text(const std::string& utf8) override {
    auto result = MainThread::call<tl::expected<void, std::string>>([&utf8] { return write_on_main(utf8); });
    if (!result) return tl::unexpected(std::string("the application is shutting down"));
    return *result;
  }

 private:
  static tl::expected<void, std::string> write_on_main(const std::string& utf8) {
    wxLogNull quiet;  // failures are reported to the caller, not in a log box
    wxClipboard* clipboard = wxTheClipboard;
    if (!clipboard) return tl::unexpected(std::string("no clipboard is available"));
    clipboard->UsePrimarySelection(false);
    if (!clipboard->Open()) return tl::unexpected(std::string("the clipboard could not be opened"));
    bool stored = clipboard->SetData(new wxTextDataObject(from_utf8(utf8)));
    clipboard->Close();
    if (!stored) return tl::unexpected(std::string("the clipboard did not accept the text"));
    return {};
  }
};

// Shows one modal box on the main thread and reports the button pressed.
std::optional<int> show_modal_box(const std::string& title, const std::string& text, long style,
                                  const std::optional<std::pair<std::string, std::string>>& labels) {
  return MainThread::call<int>([&]() -> int {
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxMessageDialog dialog(parent, from_utf8(text), from_utf8(title), style);
    if (labels) dialog.SetOKCancelLabels(from_utf8(labels->first), from_utf8(labels->second));
    ModalTracker::push(&dialog);
    int answer = dialog.ShowModal();
    ModalTracker::pop(&dialog);
    return answer;
  });
}

// The progress window lives on the main thread; the worker only posts to it
// and reads whether cancel was pressed, so a slow window never slows the
// download and a closed loop never blocks it.
class WxProgress final : public ProgressWindow {
 public:
  static std::unique_ptr<ProgressWindow> open(const std::string& title, const std::string& cancel_label) {
    auto shared = std::make_shared<Shared>();
    auto opened = MainThread::call<bool>([&] {
      wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
      // Opened with an empty gauge; the first update fills in the text.
      shared->dialog = new wxProgressDialog(from_utf8(title), wxString(' ', 60), 100, parent,
                                            wxPD_APP_MODAL | wxPD_CAN_ABORT);
      if (wxWindow* cancel = shared->dialog->FindWindow(wxID_CANCEL)) cancel->SetLabel(from_utf8(cancel_label));
      return true;
    });
    if (!opened) return nullptr;
    return std::unique_ptr<ProgressWindow>(new WxProgress(std::move(shared)));
  }

  ~WxProgress() override {
    MainThread::post([shared = shared_] {
      if (!shared->dialog) return;
      shared->dialog->Hide();
      shared->dialog->Destroy();
      shared->dialog = nullptr;
    });
  }

  bool update(const std::string& text, std::optional<int> percent) override {
    // At most ten redraws a second while only the figures in brackets
    // change; a new step shows at once.
    const auto now = std::chrono::steady_clock::now();
    std::string step = text.substr(0, text.find(" ("));
    if (step != last_step_ || now - last_post_ >= std::chrono::milliseconds(100)) {
      last_post_ = now;
      last_step_ = std::move(step);
      MainThread::post([shared = shared_, text, percent] {
        if (!shared->dialog) return;
        const bool go_on = percent ? shared->dialog->Update(*percent, from_utf8(text))
                                   : shared->dialog->Pulse(from_utf8(text));
        if (!go_on) shared->cancelled = true;
      });
    }
    return !shared_->cancelled;
  }

  void disable_cancel() override {
    MainThread::post([shared = shared_] {
      if (!shared->dialog) return;
      if (wxWindow* cancel = shared->dialog->FindWindow(wxID_CANCEL)) cancel->Disable();
    });
  }

 private:
  struct Shared {
    wxProgressDialog* dialog = nullptr;  // main thread only
    std::atomic<bool> cancelled{false};
  };
  explicit WxProgress(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  std::shared_ptr<Shared> shared_;
  std::chrono::steady_clock::time_point last_post_{};
  std::string last_step_;
};

class WxDialogs final : public DialogService {
 public:
  tl::expected<void, std::string> message(const std::string& title, const std::string& text) override {
    auto answer = show_modal_box(title, text, wxOK | wxICON_INFORMATION | wxCENTRE, std::nullopt);
    if (!answer) return tl::unexpected(std::string("the message box could not be shown: the application is closing"));
    return {};
  }

  tl::expected<bool, std::string> confirm(const std::string& title, const std::string& text,
                                          const std::string& confirm_label,
                                          const std::string& cancel_label) override {
    auto answer = show_modal_box(title, text, wxOK | wxCANCEL | wxOK_DEFAULT | wxICON_QUESTION | wxCENTRE,
                                 std::pair{confirm_label, cancel_label});
    if (!answer) return tl::unexpected(std::string("the message box could not be shown: the application is closing"));
    return *answer == wxID_OK;
  }

  std::unique_ptr<ProgressWindow> progress(const std::string& title, const std::string& cancel_label) override {
    return WxProgress::open(title, cancel_label);
  }
};

class WxRestarter final : public Restarter {
 public:
  WxRestarter(std::vector<std::string> args, std::function<void()> before_start)
      : args_(std::move(args)), before_start_(std::move(before_start)) {}

  void restart(const std::filesystem::path& executable) override {
    std::vector<std::string> argv = os::restart_command(executable, args_);
    auto start_and_quit = [argv, before_start = before_start_] {
      if (before_start) before_start();
      std::vector<const char*> raw;
      for (const auto& a : argv) raw.push_back(a.c_str());
      raw.push_back(nullptr);
      {
        wxLogNull quiet;  // a failed start is not reported; the old process ends regardless
        wxExecute(raw.data(), wxEXEC_ASYNC | wxEXEC_MAKE_GROUP_LEADER);
      }
      // End as on a normal exit: close every window, which ends the loop.
      for (wxWindow* window : wxTopLevelWindows) window->Close(true);
      if (wxTheApp) wxTheApp->ExitMainLoop();
    };
    if (wxIsMainThread()) {
      start_and_quit();
      return;
    }
    if (MainThread::post(start_and_quit)) {
      // The process ends with the loop; this worker has nothing left to do.
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
  }

 private:
  std::vector<std::string> args_;
  std::function<void()> before_start_;
};

}  // namespace

void flush_wx_clipboard() {
  if (wxTheClipboard) wxTheClipboard->Flush();
}

std::unique_ptr<ClipboardService> make_wx_clipboard() { return std::make_unique<WxClipboard>(); }
std::unique_ptr<DialogService> make_wx_dialogs() { return std::make_unique<WxDialogs>(); }
std::unique_ptr<Restarter> make_wx_restarter(std::vector<std::string> args, std::function<void()> before_start) {
  return std::make_unique<WxRestarter>(std::move(args), std::move(before_start));
}

}  // namespace wendle::platform
