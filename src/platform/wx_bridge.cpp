// The bridge's transport on a wxWebView: script messages in, answers out.
#include "platform/wx_bridge.h"

namespace wendle::platform {

WebViewBridge::WebViewBridge(const PermissionTable* permissions, std::string window_label,
                             ShellOperations* operations, CommandHandler commands) {
  router_ = std::make_shared<BridgeRouter>(permissions, std::move(window_label), operations, std::move(commands),
                                           [target = target_](std::string script) {
                                             deliver(target, std::move(script));
                                           },
                                           [target = target_](std::function<void()> work) {
                                             post(target, std::move(work));
                                           });
}

WebViewBridge::~WebViewBridge() {
  detach();
  // The view is the window's child and outlives this member of the window.
  if (view_ && answers_scripts_) {
    view_->Unbind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &WebViewBridge::on_script_message, this);
  }
}

tl::expected<void, std::string> WebViewBridge::attach(wxWebView* view) {
  view_ = view;
  target_->view = view;
  // The handler lives as long as the view, which may outlive this bridge.
  std::weak_ptr<BridgeRouter> weak_router = router_;
  auto target = target_;
  const auto on_message = [weak_router, target](std::string text, std::optional<MessageSender> sender,
                                                 ReplyChannel answer) {
    auto router = weak_router.lock();
    if (!router || !target->view) return false;
    const bool from_page = is_from_embedded_page(sender, target->view->GetCurrentURL().utf8_string());
    try {
      return router->on_message(text, from_page, std::move(answer));
    } catch (...) {
      // The router answers its own failures; nothing may escape into the
      // web engine's signal.
      return false;
    }
  };
  if (os::install_answering_handler(view, kBridgeHandlerName, on_message)) return {};
  if (!view->AddScriptMessageHandler(from_utf8(kBridgeHandlerName))) {
    return tl::unexpected(std::string("the command bridge could not be installed"));
  }
  answers_scripts_ = true;
  view->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &WebViewBridge::on_script_message, this);
  return {};
}

bool WebViewBridge::from_page() const {
  // The message carries no sender; navigation is held to the embedded page
  // (MainFrame::on_navigating), so the document is what tells.
  return view_ && is_embedded_page_url(view_->GetCurrentURL().utf8_string());
}

void WebViewBridge::send(const std::string& script) {
  if (target_->view) os::run_script(target_->view, script);
}

void WebViewBridge::detach() { target_->view = nullptr; }

void WebViewBridge::on_script_message(wxWebViewEvent& event) {
  // wx 3.2 on GTK leaves the handler name empty; "wendle" is the only one.
  try {
    router_->on_message(event.GetString().utf8_string(), from_page());
  } catch (...) {
    // An exception escaping an event handler would end the process; the
    // router answers its own failures, so only delivery can get here.
  }
}

void WebViewBridge::post(const std::shared_ptr<Target>& target, std::function<void()> work) {
  // Answers from workers hop to the main thread; once the window is gone
  // they are dropped.
  auto run = [target, work = std::move(work)] {
    if (target->view) work();
  };
  if (wxIsMainThread()) {
    run();
  } else {
    MainThread::post(std::move(run));
  }
}

void WebViewBridge::deliver(const std::shared_ptr<Target>& target, std::string script) {
  // Answers from workers hop to the main thread, where the view lives.
  auto run = [target, script = std::move(script)] {
    if (target->view) os::run_script(target->view, script);
  };
  if (wxIsMainThread()) {
    run();
  } else {
    MainThread::post(std::move(run));
  }
}

}  // namespace wendle::platform
