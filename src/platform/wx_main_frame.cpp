// The main window and its web view.
#include "platform/wx_main_frame.h"

#include "bridge/window_operations.h"
#include "wendle/commands.h"
#include "wendle/store.h"

namespace wendle::platform {
namespace {

using nlohmann::json;

json size_json(wxSize size) { return json{{"width", size.x}, {"height", size.y}}; }

// What the page hears when another writer changed the memo file.
constexpr std::string_view kMemosChangedEvent = "memos-changed";

bool counts_for_memo_file(std::string_view name) {
  switch (classify_storage_entry(name)) {
    case StorageEntry::StorageFile:
    case StorageEntry::Placeholder:
    case StorageEntry::ConflictCopy: return true;
    case StorageEntry::Temporary:
    case StorageEntry::Other: return false;
  }
  return false;
}

}  // namespace

MainFrame::MainFrame(const ShellContext& context, AppCommandHandler commands, MemoFileCheck memo_file_check,
                     const AppHandle& app)
    : wxFrame(nullptr, wxID_ANY, from_utf8(context.window.title), wxDefaultPosition, wxDefaultSize,
              context.window.resizable ? wxDEFAULT_FRAME_STYLE : (wxDEFAULT_FRAME_STYLE & ~wxRESIZE_BORDER)),
      context_(context),
      app_(app),
      memo_file_check_(std::move(memo_file_check)) {
  SetBackgroundColour(kPageBackground);
  SetClientSize(FromDIP(wxSize(context.window.inner_width, context.window.inner_height)));
  bridge_ = std::make_unique<WebViewBridge>(
      &context_.permissions, context_.window.label, this,
      [commands = std::move(commands), app = app_](std::string_view name, const json& args, const ReplyFn& done) {
        commands(app, name, args, done);
      });
  Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);
  Bind(wxEVT_SIZE, &MainFrame::on_size, this);
  Bind(wxEVT_ACTIVATE, &MainFrame::on_activate, this);
}

MainFrame::~MainFrame() {
  *alive_ = false;
  memo_watch_.reset();
  bridge_->detach();
}

tl::expected<void, std::string> MainFrame::create_web_view() {
  if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) {
    return tl::unexpected(std::string("no web view backend is available"));
  }
  view_ = wxWebView::New();
  if (!view_) return tl::unexpected(std::string("the web view could not be created"));
  os::register_page_scheme(view_, context_.page_files);
  if (!view_->Create(this, wxID_ANY, "about:blank", wxPoint(0, 0), GetClientSize())) {
    return tl::unexpected(std::string("the web view could not be created"));
  }
  view_->SetBackgroundColour(kPageBackground);
  if (auto attached = bridge_->attach(view_); !attached) return attached;
  if (!context_.test_page_script.empty() &&
      !view_->AddUserScript(from_utf8(context_.test_page_script), wxWEBVIEW_INJECT_AT_DOCUMENT_START)) {
    return tl::unexpected(std::string("the test script could not be installed"));
  }
  view_->EnableContextMenu(false);
  view_->EnableAccessToDevTools(false);
  os::prepare_web_view(view_, kPageBackground);
  if (context_.web_inspector) os::allow_web_inspector(view_);

  view_->Bind(wxEVT_WEBVIEW_NAVIGATING, &MainFrame::on_navigating, this);
  view_->Bind(wxEVT_WEBVIEW_NEWWINDOW, [](wxWebViewEvent&) { /* new windows are never opened */ });
  view_->Bind(wxEVT_WEBVIEW_NAVIGATED, [this](wxWebViewEvent& event) {
    event.Skip();
    // A new document has no subscriptions of its own yet.
    resize_listening_ = false;
  });

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(view_, 1, wxEXPAND);
  SetSizer(sizer);
  Layout();
  view_->LoadURL(from_utf8(kPageStartUrl));
  os::focus_web_view(view_);
  watch_memo_folder();
  return {};
}

void MainFrame::watch_memo_folder() {
  if (!memo_file_check_) return;
  auto path = storage_file_path(app_);
  if (!path) return;
  memo_watch_ = FolderWatch::start(path->parent_path(), counts_for_memo_file, [this, alive = alive_] {
    MainThread::post([this, alive] {
      if (*alive) check_memo_file();
    });
  });
}

// Runs on the main thread, between commands, so it sees the store as the
// last command left it: the program's own writes are never news.
void MainFrame::check_memo_file() {
  if (view_ && memo_file_check_ && memo_file_check_(app_)) {
    bridge_->send(event_script(kMemosChangedEvent, json::object()));
  }
}

tl::expected<json, std::string> MainFrame::call(std::string_view op, const json& args) {
  namespace o = ops;
  if (op == o::kAppName) return json(context_.identity.product_name);
  if (op == o::kAppVersion) return json(context_.identity.version);
  if (op == o::kAppIdentifier) return json(context_.identity.identifier);
  // Every window operation names its window, or means the caller's own.
  if (args.is_object() && args.contains("label")) {
    const json& label = args["label"];
    if (!label.is_string() || label.get<std::string>() != context_.window.label) {
      return tl::unexpected("no window labelled " + label.dump());
    }
  }
  if (op == o::kWindowCurrent) return json{{"label", context_.window.label}};
  if (op == o::kWindowTitle) return json(GetTitle().utf8_string());
  if (op == o::kWindowInnerSize) return size_json(ToPhys(GetClientSize()));
  if (op == o::kWindowOuterSize) return size_json(ToPhys(GetSize()));
  if (op == o::kWindowInnerPosition) return position_json(ClientToScreen(wxPoint(0, 0)));
  if (op == o::kWindowOuterPosition) return position_json(GetPosition());
  if (op == o::kWindowScaleFactor) return json(GetDPIScaleFactor());
  if (op == o::kWindowIsFocused) return json(IsActive());
  if (op == o::kWindowIsMaximized) return json(IsMaximized());
  if (op == o::kWindowIsMinimized) return json(IsIconized());
  if (op == o::kWindowIsFullscreen) return json(IsFullScreen());
  if (op == o::kWindowIsResizable) return json(context_.window.resizable);
  if (op == o::kWindowIsVisible) return json(IsShown());
  if (op == o::kWindowToggleMaximize) {
    Maximize(!IsMaximized());
    return json(nullptr);
  }
  if (op == o::kWindowSetInnerSize) {
    auto size = read_physical_size(args);
    if (!size) return tl::unexpected(size.error());
    if (IsMaximized()) Maximize(false);
    SetClientSize(FromPhys(wxSize(size->width, size->height)));
    return json(nullptr);
  }
  if (op == o::kWindowRouteTyping) {
    auto on = read_route_typing(args);
    if (!on) return tl::unexpected(on.error());
    if (view_) os::route_typing(view_, *on);
    return json(nullptr);
  }
  if (op == o::kWindowListenResize || op == o::kWindowUnlistenResize) {
    resize_listening_ = op == o::kWindowListenResize;
    return json(nullptr);
  }
  return tl::unexpected(command_not_found_text(op));
}

json MainFrame::position_json(wxPoint point) const {
  wxPoint phys = ToPhys(point);
  return json{{"x", phys.x}, {"y", phys.y}};
}

void MainFrame::on_size(wxSizeEvent& event) {
  event.Skip();
  if (!view_ || !resize_listening_) return;
  // The web view still has its old size here; the frame's client size is the new one.
  wxSize phys = ToPhys(GetClientSize());
  bridge_->send(event_script(ops::kResizedEvent, size_json(phys)));
}

void MainFrame::on_activate(wxActivateEvent& event) {
  event.Skip();
  // The page is the window's only content: keys typed into the window go
  // to it from the first one on, without a click or Tab first.
  if (event.GetActive() && view_) {
    CallAfter([this] {
      if (!view_) return;
      os::focus_web_view(view_);
      // A change that came while the program slept or had no watch.
      check_memo_file();
    });
  }
}

void MainFrame::on_navigating(wxWebViewEvent& event) {
  // Only the embedded page ever loads: links, redirects, frames and
  // scripts cannot take the window (or an iframe) anywhere else.
  if (!is_embedded_page_url(event.GetURL().utf8_string())) event.Veto();
}

void MainFrame::on_close(wxCloseEvent& event) {
  if (ModalTracker::any()) {
    // Closing under a modal box crashes when the box returns: end the
    // boxes first and close once they are gone.
    ModalTracker::cancel_all_then_close(this);
    if (event.CanVeto()) {
      event.Veto();
      return;
    }
  }
  *alive_ = false;
  memo_watch_.reset();
  bridge_->detach();
  instance_ = nullptr;
  Destroy();
}

}  // namespace wendle::platform
