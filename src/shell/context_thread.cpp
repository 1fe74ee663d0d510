// The context is built on its own thread with a large stack, as the
// program has always done; POSIX threads give the stack size directly.
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "shell/config.h"
#include "shell/run.h"

namespace wendle {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

struct ContextJob {
  std::optional<platform::ShellContext> context;
};

void* build_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
#ifdef WENDLE_TEST_BUILD
    if (const char* fail = std::getenv("WENDLE_TEST_FAIL_CONTEXT"); fail && *fail) {
      throw std::runtime_error("context failure requested by the test");
    }
#endif
    job->context = build_application_context();
  } catch (...) {
    job->context.reset();
  }
  return nullptr;
}

}  // namespace

std::optional<platform::ShellContext> build_context_on_large_stack() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kContextStackBytes);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s (os error %d)\n", std::strerror(rc), rc);
    return std::nullopt;
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fputs("failed to create the generated application context\n", stderr);
    return std::nullopt;
  }
  return std::move(job.context);
}

}  // namespace wendle
