// The command bridge's transport inside the window: carries the page's
// posted messages from the web view to the router and the answers back to
// the page, as the answer to each message where the system's web view
// allows it (os::install_answering_handler), otherwise as scripts run in
// the page. What a message means is decided in bridge.cpp; this side only
// moves text between the two.
#pragma once

#include <memory>
#include <string>

#include <tl/expected.hpp>

#include "bridge/bridge.h"
#include "platform/wx_internal.h"

namespace wendle::platform {

class WebViewBridge {
 public:
  // `operations` (the window) must outlive the bridge.
  WebViewBridge(const PermissionTable* permissions, std::string window_label, ShellOperations* operations,
                CommandHandler commands);
  ~WebViewBridge();
  WebViewBridge(const WebViewBridge&) = delete;
  WebViewBridge& operator=(const WebViewBridge&) = delete;

  // Installs the page's message handler on `view` and starts listening to
  // it. Call after the view's Create() and before the page loads.
  tl::expected<void, std::string> attach(wxWebView* view);

  // Runs `script` in the page. Main thread only; does nothing before
  // attach() or after detach().
  void send(const std::string& script);

  // The window is closing: answers still on their way (from workers, or
  // queued on the main thread) are dropped from now on.
  void detach();

 private:
  // Where answers go; shared with answers in flight so that a late one
  // finds it emptied instead of a dangling view. Main thread only.
  struct Target {
    wxWebView* view = nullptr;
  };

  bool from_page() const;
  void on_script_message(wxWebViewEvent& event);
  static void deliver(const std::shared_ptr<Target>& target, std::string script);
  static void post(const std::shared_ptr<Target>& target, std::function<void()> work);

  std::shared_ptr<Target> target_ = std::make_shared<Target>();
  wxWebView* view_ = nullptr;  // the view listened to, even after detach()
  bool answers_scripts_ = false;  // wx's own handler: answers go as scripts
  // Shared with the web view's message handler, which may outlive this.
  std::shared_ptr<BridgeRouter> router_;
};

}  // namespace wendle::platform
