// The inotify side of FolderWatch, open to tests.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/folder_watch.h"

namespace wendle::platform::inotify {

// What one inotify event asks of the watcher.
enum class Action {
  Ignore,   // not an entry that counts
  Report,   // a relevant entry came, went or was written
  Rescan,   // the kernel dropped events: look at everything again
  Rewatch,  // the folder itself went away: watch for it again
};

Action action_for(std::uint32_t mask, std::string_view name, const FolderWatch::Relevant& relevant);

}  // namespace wendle::platform::inotify
