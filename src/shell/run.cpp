#include "shell/run.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/bridge.h"
#include "platform/memory.h"
#include "shell/config.h"
#include "wendle/commands.h"
#include "wendle/store.h"
#include "wendle/updater_config.h"
#include "wendle/updates.h"

namespace wendle {
namespace {

constexpr int kFatalExit = 101;
// The toolkit the shell is built on, named in its failure message.
constexpr const char* kShellName = "wxWidgets";

// The updater's section of the configuration, checked as the updater
// requires (https endpoints only).
tl::expected<UpdaterConfig, std::string> load_updater_section() {
#ifdef WENDLE_TEST_BUILD
  // Test builds may swap the endpoint (to prove a bad configuration stops
  // start-up, or to reach a local update server), the key and the trusted
  // certificate authority.
  if (const char* endpoint = std::getenv("WENDLE_TEST_UPDATER_ENDPOINT"); endpoint && *endpoint) {
    auto config = load_updater_config();
    if (!config) return config;
    config->endpoints = {endpoint};
    if (auto valid = validate_updater_config(*config); !valid) return tl::unexpected(valid.error());
    if (const char* key = std::getenv("WENDLE_TEST_UPDATER_PUBKEY"); key && *key) config->pubkey = key;
    if (const char* ca = std::getenv("WENDLE_TEST_UPDATER_CA_FILE"); ca && *ca) config->test_ca_file = ca;
    return config;
  }
#endif
  return load_updater_config();
}

void keep_debug_ports_closed() {
#ifndef WENDLE_TEST_BUILD
  // The web engine opens a remote inspector port when these are set; only
  // test builds may allow that.
  unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  unsetenv("WEBKIT_INSPECTOR_SERVER");
#endif
}

// The page calls this once its first board is on screen. With
// --print-startup-timing (for bench/app_bench.sh) the shell then prints
// "wendle: first board render" on standard error; otherwise it only answers.
constexpr std::string_view kFirstRenderCommand = "report_first_render";
constexpr std::string_view kPrintStartupTiming = "--print-startup-timing";

bool has_switch(int argc, char** argv, std::string_view name) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == name) return true;
  }
  return false;
}

}  // namespace

void setup_hook(const AppHandle& app) { start_startup_update_check(app); }

int run(int argc, char** argv) {
  platform::share_one_heap();
  keep_debug_ports_closed();

  auto builder = platform::ShellBuilder::with_defaults(argc, argv);
  // A second start brings the running window forward and ends here, before
  // anything has read the memo file: two copies would overwrite each
  // other's changes.
  if (!builder.claim_single_instance(kAppIdentifier)) return 0;
  builder.register_clipboard();
  builder.register_dialogs();
  builder.register_updater(load_updater_section);
  // The one memo list of the run; empty until the page's first command.
  auto state = std::make_shared<MemoState>();
  builder.setup([state](const AppHandle& app) {
    // The memo file is read while the page loads; the page's first
    // command then finds the list ready.
    start_read_ahead(app, state);
    setup_hook(app);
  });
  // The checks' libraries are needed again only by the next check.
  on_update_checks_done(platform::release_update_libraries);
  const bool print_startup_timing = has_switch(argc, argv, kPrintStartupTiming);
  builder.invoke_handler([state, print_startup_timing](const AppHandle& app, std::string_view name,
                                                       const nlohmann::json& args, const ReplyFn& done) {
    if (name == platform::kResendListCommand) {
      // The bridge keeps no copy of the lists it sent; every list reply is
      // the cached list, so the cache is the last list sent.
      done(Reply::resolve(encode_memos_compact(state->current())));
      return;
    }
    if (name == kFirstRenderCommand) {
      if (print_startup_timing) std::fprintf(stderr, "wendle: first board render\n");
      done(Reply::resolve("null"));
      return;
    }
    if (args.is_object()) {
      dispatch(app, *state, name, args, done);
    } else {
      dispatch_text(app, *state, name, args.dump(), done);
    }
  });

  builder.watch_memo_file([state](const AppHandle& app) { return memos_changed_on_disk(app, *state); });

  auto context = build_context_on_large_stack();
  if (!context) return kFatalExit;
#ifdef WENDLE_TEST_BUILD
  // Safari's inspector (macOS), for the diagnosis steps of a test build.
  context->web_inspector = true;
  if (const char* script = std::getenv("WENDLE_TEST_PAGE_SCRIPT"); script && *script) {
    context->test_page_script = script;
  }
  // An older version, so that a test's update server has a newer one.
  if (const char* version = std::getenv("WENDLE_TEST_VERSION"); version && *version) {
    context->identity.version = version;
  }
#endif

  auto ran = builder.run(std::move(*context));
  if (!ran) {
    if (ran.error().kind == platform::ShellError::Kind::Window) {
      std::fprintf(stderr, "Failed to setup app: %s\n", ran.error().text.c_str());
    } else {
      std::fprintf(stderr, "%s 애플리케이션 실행 실패: %s\n", kShellName, ran.error().text.c_str());
    }
    return kFatalExit;
  }
  return 0;
}

}  // namespace wendle
