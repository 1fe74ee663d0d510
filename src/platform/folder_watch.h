// Watching the memo file's folder for another writer's changes.
//
// The folder is watched rather than the file: sync clients put a new
// version in place by renaming it over the old one, which is a new file.
// A burst of events (a sync client writes, renames, touches) is reported
// once, after the folder has been quiet for a while; when the system drops
// events (its queue overflowed) that is reported too, as a change that
// needs a fresh look. The watcher only says "look again": whether the file
// really differs from what the program last wrote is the store's to decide.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace wendle::platform {

class FolderWatch {
 public:
  // True for the entry names whose changes count.
  using Relevant = std::function<bool(std::string_view name)>;
  // Called on the watcher's own thread; must not block for long.
  using Changed = std::function<void()>;

  // Starts watching `folder`. A folder that does not exist yet (or goes
  // away) is looked for again every few seconds; its arrival counts as a
  // change. Null where the system offers no way to watch.
  static std::unique_ptr<FolderWatch> start(std::filesystem::path folder, Relevant relevant, Changed changed,
                                            std::chrono::milliseconds quiet = std::chrono::milliseconds(300));

  // Stops the watching; no call to `changed` runs once this returns.
  virtual ~FolderWatch() = default;
};

}  // namespace wendle::platform
