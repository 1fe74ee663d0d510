// The wxWidgets window shell: application object, main window, web view
// and the bridge's transport.
#include <wx/display.h>
#include <wx/init.h>

#include <atomic>
#include <exception>

#include "platform/bridge.h"
#include "platform/shell.h"
#include "platform/task_runner.h"
#include "platform/paths.h"
#include "platform/window_operations.h"
#include "platform/wx_internal.h"

namespace wendle::platform {
namespace {

using nlohmann::json;

// The page's base colour, so the window shows no white flash before the
// page has painted.
const wxColour kPageBackground(0xff, 0xf7, 0xed);

wxString from_utf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

class MainFrame final : public wxFrame, public ShellOperations {
 public:
  MainFrame(const ShellContext& context, AppCommandHandler commands, const AppHandle& app)
      : wxFrame(nullptr, wxID_ANY, from_utf8(context.window.title), wxDefaultPosition, wxDefaultSize,
                context.window.resizable ? wxDEFAULT_FRAME_STYLE : (wxDEFAULT_FRAME_STYLE & ~wxRESIZE_BORDER)),
        context_(context),
        app_(app),
        alive_(std::make_shared<std::atomic<bool>>(true)) {
    SetBackgroundColour(kPageBackground);
    SetClientSize(FromDIP(wxSize(context.window.inner_width, context.window.inner_height)));
    router_ = std::make_unique<BridgeRouter>(
        &context_.permissions, context_.window.label, this,
        [commands = std::move(commands), app = app_](std::string_view name, const json& args, const ReplyFn& done) {
          commands(app, name, args, done);
        },
        [this, alive = alive_](std::string message) { deliver(alive, std::move(message)); });
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);
    Bind(wxEVT_SIZE, &MainFrame::on_size, this);
    Bind(wxEVT_ACTIVATE, &MainFrame::on_activate, this);
  }

  ~MainFrame() override { alive_->store(false); }

  // Creates the web view and loads the page. Runs once the frame is on
  // screen, because registering the message handler blocks for a while.
  tl::expected<void, std::string> create_web_view() {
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
    if (!view_->AddScriptMessageHandler(from_utf8(kBridgeHandlerName))) {
      return tl::unexpected(std::string("the command bridge could not be installed"));
    }
    if (!context_.test_page_script.empty() &&
        !view_->AddUserScript(from_utf8(context_.test_page_script), wxWEBVIEW_INJECT_AT_DOCUMENT_START)) {
      return tl::unexpected(std::string("the test script could not be installed"));
    }
    view_->EnableContextMenu(false);
    view_->EnableAccessToDevTools(false);
    os::prepare_web_view(view_, kPageBackground);

    view_->Bind(wxEVT_WEBVIEW_NAVIGATING, &MainFrame::on_navigating, this);
    view_->Bind(wxEVT_WEBVIEW_NEWWINDOW, [](wxWebViewEvent&) { /* new windows are never opened */ });
    view_->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &MainFrame::on_script_message, this);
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
    return {};
  }

  // ShellOperations: the calls the permission table granted.
  tl::expected<json, std::string> call(std::string_view op, const json& args) override {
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
    if (op == o::kWindowListenResize || op == o::kWindowUnlistenResize) {
      resize_listening_ = op == o::kWindowListenResize;
      return json(nullptr);
    }
    return tl::unexpected("Command " + std::string(op) + " not found");
  }

 private:
  static json size_json(wxSize size) { return json{{"width", size.x}, {"height", size.y}}; }
  json position_json(wxPoint point) const {
    wxPoint phys = ToPhys(point);
    return json{{"x", phys.x}, {"y", phys.y}};
  }

  void on_size(wxSizeEvent& event) {
    event.Skip();
    if (!view_ || !resize_listening_) return;
    // The web view still has its old size here; the frame's client size is the new one.
    wxSize phys = ToPhys(GetClientSize());
    send(event_script(ops::kResizedEvent, size_json(phys)));
  }

  void on_activate(wxActivateEvent& event) {
    event.Skip();
    // The page is the window's only content: keys typed into the window go
    // to it from the first one on, without a click or Tab first.
    if (event.GetActive() && view_) CallAfter([this] { if (view_) os::focus_web_view(view_); });
  }

  void on_navigating(wxWebViewEvent& event) {
    // Only the embedded page ever loads: links, redirects, frames and
    // scripts cannot take the window (or an iframe) anywhere else.
    if (!is_embedded_page_url(event.GetURL().utf8_string())) event.Veto();
  }

  void on_script_message(wxWebViewEvent& event) {
    // wx 3.2 on GTK leaves the handler name empty; "wendle" is the only one.
    bool from_page = view_ && is_embedded_page_url(view_->GetCurrentURL().utf8_string());
    try {
      router_->on_message(event.GetString().utf8_string(), from_page);
    } catch (...) {
      // An exception escaping an event handler would end the process; the
      // router answers its own failures, so only delivery can get here.
    }
  }

  static void deliver(const std::shared_ptr<std::atomic<bool>>& alive, std::string message) {
    auto frame_alive = alive;
    auto run = [frame_alive, message = std::move(message)] {
      if (!frame_alive->load()) return;
      if (auto* frame = current()) frame->send(message);
    };
    if (wxIsMainThread()) {
      run();
    } else {
      MainThread::post(std::move(run));
    }
  }

  void send(const std::string& script) {
    if (view_) os::run_script(view_, script);
  }

  void on_close(wxCloseEvent& event) {
    if (ModalTracker::any()) {
      // Closing under a modal box crashes when the box returns: end the
      // boxes first and close once they are gone.
      ModalTracker::cancel_all_then_close(this);
      if (event.CanVeto()) {
        event.Veto();
        return;
      }
    }
    alive_->store(false);
    instance_ = nullptr;
    Destroy();
  }

 public:
  static MainFrame* current() { return instance_; }
  static void set_current(MainFrame* frame) { instance_ = frame; }

 private:
  static inline MainFrame* instance_ = nullptr;
  ShellContext context_;
  AppHandle app_;
  std::shared_ptr<std::atomic<bool>> alive_;
  std::unique_ptr<BridgeRouter> router_;
  wxWebView* view_ = nullptr;
  bool resize_listening_ = false;
};

// The services live for the rest of the process: detached workers may
// still hold the application handle while the process exits.
struct Services {
  std::unique_ptr<PathsService> paths;
  std::unique_ptr<ClipboardService> clipboard;
  std::unique_ptr<DialogService> dialogs;
  std::unique_ptr<TaskRunner> tasks;
  std::unique_ptr<Restarter> restarter;
};

class WendleApp final : public wxApp {
 public:
  WendleApp(ShellContext context, AppHandle app, AppCommandHandler commands, SetupHook setup, bool app_menu)
      : context_(std::move(context)),
        app_(std::move(app)),
        commands_(std::move(commands)),
        setup_(std::move(setup)),
        app_menu_(app_menu) {}

  bool OnInit() override {
    // wxApp::OnInit would parse the command line; the program takes no options.
    SetAppName(from_utf8(context_.identity.product_name));
    SetAppDisplayName(from_utf8(context_.identity.product_name));
    auto* frame = new MainFrame(context_, commands_, app_);
    MainFrame::set_current(frame);
    SetTopWindow(frame);
    if (app_menu_) os::install_app_menu(frame, context_.identity.product_name);
    MainThread::open();
    frame->Show();
    // Let the frame map before the web engine starts.
    CallAfter([this] {
      auto* current = MainFrame::current();
      if (!current) return;
      auto created = current->create_web_view();
      if (!created) {
        window_error_ = created.error();
        current->Destroy();
        ExitMainLoop();
        return;
      }
      if (setup_) setup_(app_);
    });
    return true;
  }

  int OnExit() override {
    MainThread::close();
    flush_wx_clipboard();
    return wxApp::OnExit();
  }

  // Shown on standard error by the caller instead of a GTK log box.
  bool OnExceptionInMainLoop() override {
    try {
      throw;
    } catch (const std::exception& e) {
      loop_error_ = e.what();
    } catch (...) {
      loop_error_ = "unknown exception in the event loop";
    }
    return false;
  }

  const std::string& window_error() const { return window_error_; }
  const std::string& loop_error() const { return loop_error_; }

 private:
  ShellContext context_;
  AppHandle app_;
  AppCommandHandler commands_;
  SetupHook setup_;
  bool app_menu_;
  std::string window_error_;
  std::string loop_error_;
};

}  // namespace

ShellBuilder ShellBuilder::with_defaults(int argc, char** argv) {
  ShellBuilder builder;
  builder.argc_ = argc;
  builder.argv_ = argv;
#ifdef __WXOSX__
  builder.app_menu_ = true;
#endif
  return builder;
}

ShellBuilder& ShellBuilder::register_clipboard() {
  clipboard_ = true;
  return *this;
}
ShellBuilder& ShellBuilder::register_dialogs() {
  dialogs_ = true;
  return *this;
}
ShellBuilder& ShellBuilder::register_updater(UpdaterLoader loader) {
  updater_ = std::move(loader);
  return *this;
}
ShellBuilder& ShellBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}
ShellBuilder& ShellBuilder::invoke_handler(AppCommandHandler handler) {
  commands_ = std::move(handler);
  return *this;
}

tl::expected<void, ShellError> ShellBuilder::run(ShellContext context) {
  auto* services = new Services();  // never freed, see Services
  AppHandle app;
  app.version = context.identity.version;
  if (updater_) {
    auto config = updater_();
    if (!config) return tl::unexpected(ShellError{ShellError::Kind::Start, config.error()});
    app.updater = std::move(*config);
  }

  std::vector<std::string> args;
  for (int i = 1; i < argc_; ++i) args.emplace_back(argv_[i]);
  // The services are thin wrappers that touch the toolkit only when used.
  services->paths = make_paths_service(context.identity.identifier);
  services->tasks = make_thread_task_runner();
  services->restarter = make_wx_restarter(std::move(args));
  if (clipboard_) services->clipboard = make_wx_clipboard();
  if (dialogs_) services->dialogs = make_wx_dialogs();
  app.paths = services->paths.get();
  app.clipboard = services->clipboard.get();
  app.dialogs = services->dialogs.get();
  app.tasks = services->tasks.get();
  app.restarter = services->restarter.get();

  AppCommandHandler commands = commands_;
  if (!commands) {
    commands = [](const AppHandle&, std::string_view name, const json&, const ReplyFn& done) {
      done(Reply::reject("Command " + std::string(name) + " not found"));
    };
  }
  // The application object must exist before the toolkit starts, or
  // wxEntryStart sets up a console application without a display.
  auto* application = new WendleApp(std::move(context), app, std::move(commands), setup_, app_menu_);
  wxApp::SetInstance(application);
  os::prepare_process();
  int argc = argc_;
  if (!wxEntryStart(argc, argv_)) {
    return tl::unexpected(ShellError{ShellError::Kind::Start, "the windowing system could not be initialised"});
  }

  std::string window_error;
  std::string loop_error;
  bool started = false;
  try {
    started = application->CallOnInit();
    if (started) application->OnRun();
    window_error = application->window_error();
    loop_error = application->loop_error();
  } catch (const std::exception& e) {
    loop_error = e.what();
  }
  if (started) application->OnExit();
  MainThread::close();
  wxEntryCleanup();

  if (!started) return tl::unexpected(ShellError{ShellError::Kind::Window, "the main window could not be opened"});
  if (!window_error.empty()) return tl::unexpected(ShellError{ShellError::Kind::Window, window_error});
  if (!loop_error.empty()) return tl::unexpected(ShellError{ShellError::Kind::Start, loop_error});
  return {};
}

}  // namespace wendle::platform
