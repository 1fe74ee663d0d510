// The worker pool behind TaskRunner: each task gets its own detached thread,
// so a task that blocks on a dialog or the network never holds up another.
#pragma once

#include <memory>

#include "wendle/services.h"

namespace wendle::platform {

std::unique_ptr<TaskRunner> make_thread_task_runner();

}  // namespace wendle::platform
