// The program's side of a board of N memos, without a window, for tools that
// count instructions (callgrind) or watch the heap (massif, heaptrack): the
// cached list, the command table and the bridge with its reply encoder,
// wired as the app wires them, answering a fixed run of commands from one
// page session. Every run does the same work, so instruction counts compare
// between builds.
//
//   reply_probe [memos] [copies]
//
// Prints the heap in use at each settled point (after a reply has gone and
// freed memory was given back, as the bridge does after a large reply), and
// what the encoder and the cached list each hold, found by letting them go.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_memos.h"
#include "bridge/bridge.h"
#include "platform/memory.h"
#include "wendle/commands.h"

namespace wendle {
namespace {

double heap_mib() {
  platform::release_free_memory();
  return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

struct Probe {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("wendle-reply-probe-" + std::to_string(::getpid()));
  BenchPaths paths{root};
  NullClipboard clipboard;
  AppHandle app;
  std::shared_ptr<MemoState> state = std::make_shared<MemoState>();
  std::unique_ptr<platform::BridgeRouter> router;
  std::size_t envelope_bytes = 0;
  std::size_t envelopes = 0;
  std::int64_t next_id = 1;

  Probe() {
    app.paths = &paths;
    app.clipboard = &clipboard;
    // The same handler as the app's: the resend answers from the cache.
    auto commands = [this](std::string_view name, const nlohmann::json& args, const ReplyFn& done) {
      if (name == platform::kResendListCommand) {
        done(Reply::resolve(encode_memos_compact(state->current())));
        return;
      }
      dispatch(app, *state, name, args, done);
    };
    router = std::make_unique<platform::BridgeRouter>(nullptr, "main", nullptr, commands,
                                                      [](std::string) { std::abort(); });
  }
  ~Probe() { std::filesystem::remove_all(root); }

  void call(std::string_view cmd, nlohmann::json args) {
    nlohmann::json message = {{"id", next_id++}, {"cmd", cmd}, {"args", std::move(args)}, {"session", "page"}};
    router->on_message(message.dump(), true, [this](std::string envelope) {
      if (envelope.starts_with(R"({"ok":false)")) {
        std::fprintf(stderr, "reply_probe: a command failed: %s\n", envelope.c_str());
        std::exit(1);
      }
      envelope_bytes += envelope.size();
      ++envelopes;
    });
  }
};

int run(int memos, int copies) {
  const double empty = heap_mib();
  double loaded = 0;
  double settled = 0;
  {
    Probe probe;
    {
      // The board as the store wrote it; the app starts with an empty cache.
      MemoState writer;
      if (!finalize_and_store(probe.app, writer, realistic_memos(memos))) return 1;
    }
    probe.call("load_memos", nlohmann::json::object());
    loaded = heap_mib();
    std::string unpinned;
    {
      const SharedMemoList list = probe.state->current();
      for (std::size_t i = list.size() / 2; i < list.size() && unpinned.empty(); ++i) {
        if (!list[i].pinned) unpinned = list[i].id;
      }
    }
    for (int i = 0; i < copies; ++i) probe.call("copy_memo_to_clipboard", {{"id", unpinned}});
    probe.call("bulk_move_memos", {{"ids", {unpinned}}, {"direction", "up"}});
    probe.call("save_memo", {{"payload", {{"id", unpinned}, {"title", "바뀐 제목"}, {"content", "바뀐 내용"}, {"color", "sky"}}}});
    probe.call("save_memo", {{"payload", {{"title", "새 메모"}, {"content", "새 내용"}, {"color", "ink"}}}});
    probe.call("bridge.resend_list", nlohmann::json::object());
    settled = heap_mib();
    std::printf("%d memos, %zu envelopes, %zu bytes in all\n", memos, probe.envelopes, probe.envelope_bytes);
    probe.router.reset();
    const double without_encoder = heap_mib();
    std::printf("heap in use (MiB): empty %.2f, after load %.2f, after the commands %.2f\n", empty, loaded, settled);
    std::printf("held by the bridge and its encoder: %.2f MiB\n", settled - without_encoder);
    probe.state = std::make_shared<MemoState>();
    std::printf("held by the cached list: %.2f MiB\n", without_encoder - heap_mib());
  }
  return 0;
}

}  // namespace
}  // namespace wendle

int main(int argc, char** argv) {
  const int memos = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int copies = argc > 2 ? std::atoi(argv[2]) : 10;
  return wendle::run(memos, copies);
}
