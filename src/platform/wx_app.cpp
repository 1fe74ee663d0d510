// The application object and the shell's start: services, toolkit, the
// main window and the event loop.
#include <wx/init.h>

#include <exception>

#include "platform/paths.h"
#include "platform/shell.h"
#include "bridge/task_runner.h"
#include "platform/wx_internal.h"
#include "platform/wx_main_frame.h"
#include "wendle/commands.h"

namespace wendle::platform {
namespace {

using nlohmann::json;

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
  WendleApp(ShellContext context, AppHandle app, AppCommandHandler commands, MemoFileCheck memo_file_check,
            SetupHook setup, bool app_menu)
      : context_(std::move(context)),
        app_(std::move(app)),
        commands_(std::move(commands)),
        memo_file_check_(std::move(memo_file_check)),
        setup_(std::move(setup)),
        app_menu_(app_menu) {}

  bool OnInit() override {
    // wxApp::OnInit would parse the command line; the program takes no options.
    SetAppName(from_utf8(context_.identity.product_name));
    SetAppDisplayName(from_utf8(context_.identity.product_name));
    auto* frame = new MainFrame(context_, commands_, memo_file_check_, app_);
    MainFrame::set_current(frame);
    SetTopWindow(frame);
    if (app_menu_) os::install_app_menu(frame, context_.identity.product_name);
    MainThread::open();
    os::prepare_frame(frame, kPageBackground);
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
  MemoFileCheck memo_file_check_;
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
ShellBuilder& ShellBuilder::watch_memo_file(MemoFileCheck check) {
  memo_file_check_ = std::move(check);
  return *this;
}

tl::expected<void, ShellError> ShellBuilder::run(ShellContext context) {
  // However this ends, nothing is written after it: the next copy may start.
  struct ReleaseAtEnd {
    std::function<void()> release;
    ~ReleaseAtEnd() {
      if (release) release();
    }
  } release_at_end{release_single_instance_};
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
  // The new copy starts before this one has ended: it must find the claim free.
  services->restarter = make_wx_restarter(std::move(args), release_single_instance_);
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
      done(Reply::reject(command_not_found_text(name)));
    };
  }
  // The application object must exist before the toolkit starts, or
  // wxEntryStart sets up a console application without a display.
  auto* application = new WendleApp(std::move(context), app, std::move(commands), memo_file_check_, setup_, app_menu_);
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
