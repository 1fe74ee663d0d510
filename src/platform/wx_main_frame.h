// The program's one window: a frame whose only content is the web view with
// the board page. It answers the shell operations the page may call (size,
// position, focus...) and owns the bridge that connects page and back end.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "platform/folder_watch.h"
#include "platform/shell.h"
#include "platform/wx_bridge.h"
#include "platform/wx_internal.h"

namespace wendle::platform {

// The page's base colour, so the window shows no white flash before the
// page has painted.
inline const wxColour kPageBackground(0xff, 0xf7, 0xed);

class MainFrame final : public wxFrame, public ShellOperations {
 public:
  MainFrame(const ShellContext& context, AppCommandHandler commands, MemoFileCheck memo_file_check,
            const AppHandle& app);
  ~MainFrame() override;

  // Creates the web view and loads the page. Runs once the frame is on
  // screen, because installing the bridge blocks for a while.
  tl::expected<void, std::string> create_web_view();

  // ShellOperations: the calls the permission table granted.
  tl::expected<nlohmann::json, std::string> call(std::string_view op, const nlohmann::json& args) override;

  // The open window, or nullptr once it was closed.
  static MainFrame* current() { return instance_; }
  static void set_current(MainFrame* frame) { instance_ = frame; }

 private:
  nlohmann::json position_json(wxPoint point) const;
  void on_size(wxSizeEvent& event);
  void on_activate(wxActivateEvent& event);
  void on_navigating(wxWebViewEvent& event);
  void on_close(wxCloseEvent& event);
  void watch_memo_folder();
  void check_memo_file();

  static inline MainFrame* instance_ = nullptr;
  ShellContext context_;
  AppHandle app_;
  std::unique_ptr<WebViewBridge> bridge_;
  MemoFileCheck memo_file_check_;
  std::unique_ptr<FolderWatch> memo_watch_;
  // Shared with the watcher's thread, which may still post after the
  // window is gone.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  wxWebView* view_ = nullptr;
  bool resize_listening_ = false;
};

}  // namespace wendle::platform
