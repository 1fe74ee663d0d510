// The desktop window shell: one window with the board page in a web view,
// the command bridge, the platform services and the event loop. This header
// carries no GUI types; the wxWidgets backend lives in wx_*.cpp and the
// per-system pieces in shell_linux.cpp / shell_macos.cpp.
//
// Use: fill a ShellBuilder in start-up order, then run() it with the
// application context. run() returns when the event loop has ended.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "bridge/page_scheme.h"
#include "bridge/permissions.h"
#include "wendle/app.h"
#include "wendle/commands.h"
#include "wendle/updater_config.h"

namespace wendle::platform {

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;
};

struct WindowDefinition {
  std::string label;
  std::string title;
  int inner_width = 0;  // logical units
  int inner_height = 0;
  bool resizable = true;
};

// Everything the shell reads from the fixed configuration.
struct ShellContext {
  AppIdentity identity;
  WindowDefinition window;
  PageLookup page_files;
  PermissionTable permissions;
  // A script run at the start of every document before the page's own;
  // empty in the program, set only by test builds.
  std::string test_page_script;
  // Whether the system's web inspector may attach to the page; set only by
  // test builds.
  bool web_inspector = false;
};

// Why the shell stopped. Start covers the event loop and the services;
// Window covers opening the main window.
struct ShellError {
  enum class Kind { Start, Window };
  Kind kind = Kind::Start;
  std::string text;
};

using SetupHook = std::function<void(const AppHandle&)>;
using AppCommandHandler =
    std::function<void(const AppHandle&, std::string_view name, const nlohmann::json& args, const ReplyFn& done)>;
// True when the memo file holds changes the board has not seen (another
// writer's, or conflict copies); answered by the store on the main thread.
using MemoFileCheck = std::function<bool(const AppHandle&)>;
// Produces the updater's section; a failure text stops start-up.
using UpdaterLoader = std::function<tl::expected<UpdaterConfig, std::string>()>;

class ShellBuilder {
 public:
  // The shell's defaults: on macOS the standard application menu, on Linux
  // none. `argc`/`argv` are the process's own; a restart repeats them.
  static ShellBuilder with_defaults(int argc, char** argv);

  // Makes this process the one running copy of the program for the user;
  // `app_identifier` names the folder where copies meet. False when another
  // copy already runs: it has been asked to bring its window to the front,
  // and this process should end with status 0 without opening a window.
  // Call first, before anything touches the memo file. Where the system
  // itself keeps an application to one copy (macOS), always true.
  bool claim_single_instance(std::string_view app_identifier);

  ShellBuilder& register_clipboard();
  ShellBuilder& register_dialogs();
  ShellBuilder& register_updater(UpdaterLoader loader);
  ShellBuilder& setup(SetupHook hook);
  ShellBuilder& invoke_handler(AppCommandHandler handler);
  // Watches the memo file's folder and looks again whenever the window is
  // activated; when `check` finds changes, the page gets the event
  // "memos-changed" and reloads the list.
  ShellBuilder& watch_memo_file(MemoFileCheck check);

  // Starts the toolkit and the services, opens the main window, calls the
  // setup hook once and runs the event loop until the window is closed.
  tl::expected<void, ShellError> run(ShellContext context);

 private:
  int argc_ = 0;
  char** argv_ = nullptr;
  bool app_menu_ = false;
  bool clipboard_ = false;
  bool dialogs_ = false;
  UpdaterLoader updater_;
  SetupHook setup_;
  AppCommandHandler commands_;
  MemoFileCheck memo_file_check_;
  // Lets the next copy start; empty where this process holds no claim.
  std::function<void()> release_single_instance_;
};

}  // namespace wendle::platform
