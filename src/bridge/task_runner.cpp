#include "bridge/task_runner.h"

#include <cstdio>
#include <exception>
#include <thread>

#include "platform/memory.h"

namespace wendle::platform {
namespace {

class ThreadTaskRunner final : public TaskRunner {
 public:
  void spawn(std::function<void()> task) override {
    std::thread([task = std::move(task)] {
      // An exception escaping a thread would end the process.
      try {
        task();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "background task failed: %s\n", e.what());
      } catch (...) {
        std::fprintf(stderr, "background task failed\n");
      }
      // The update check's downloads, TLS state and parsing leave their
      // memory free in this thread's heap, where nothing would reuse it.
      release_free_memory();
    }).detach();
  }
};

}  // namespace

std::unique_ptr<TaskRunner> make_thread_task_runner() { return std::make_unique<ThreadTaskRunner>(); }

}  // namespace wendle::platform
