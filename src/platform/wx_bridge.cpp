// The bridge's transport on a wxWebView: script messages in, scripts out.
#include "platform/wx_bridge.h"

namespace wendle::platform {

WebViewBridge::WebViewBridge(const PermissionTable* permissions, std::string window_label,
                             ShellOperations* operations, CommandHandler commands) {
  router_ = std::make_unique<BridgeRouter>(permissions, std::move(window_label), operations, std::move(commands),
                                           [target = target_](std::string script) {
                                             deliver(target, std::move(script));
                                           });
}

WebViewBridge::~WebViewBridge() {
  detach();
  // The view is the window's child and outlives this member of the window.
  if (view_) view_->Unbind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &WebViewBridge::on_script_message, this);
}

tl::expected<void, std::string> WebViewBridge::attach(wxWebView* view) {
  if (!view->AddScriptMessageHandler(from_utf8(kBridgeHandlerName))) {
    return tl::unexpected(std::string("the command bridge could not be installed"));
  }
  view_ = view;
  target_->view = view;
  view->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &WebViewBridge::on_script_message, this);
  return {};
}

void WebViewBridge::send(const std::string& script) {
  if (target_->view) os::run_script(target_->view, script);
}

void WebViewBridge::detach() { target_->view = nullptr; }

void WebViewBridge::on_script_message(wxWebViewEvent& event) {
  // wx 3.2 on GTK leaves the handler name empty; "wendle" is the only one.
  bool from_page = view_ && is_embedded_page_url(view_->GetCurrentURL().utf8_string());
  try {
    router_->on_message(event.GetString().utf8_string(), from_page);
  } catch (...) {
    // An exception escaping an event handler would end the process; the
    // router answers its own failures, so only delivery can get here.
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
