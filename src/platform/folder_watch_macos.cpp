// FolderWatch through FSEvents. wx's own watcher reports no modifications
// on macOS, so the stream is made here, with file-level events; FSEvents
// itself holds a burst back for the quiet time and hands it over at once.
#include <CoreServices/CoreServices.h>
#include <dispatch/dispatch.h>

#include <string>

#include "platform/folder_watch.h"

namespace wendle::platform {
namespace {

class FsEventsWatch final : public FolderWatch {
 public:
  FsEventsWatch(std::filesystem::path folder, Relevant relevant, Changed changed, std::chrono::milliseconds quiet)
      : folder_(std::move(folder)), relevant_(std::move(relevant)), changed_(std::move(changed)) {
    queue_ = dispatch_queue_create("io.wendle.folder-watch", DISPATCH_QUEUE_SERIAL);
    CFStringRef path = CFStringCreateWithCString(nullptr, folder_.c_str(), kCFStringEncodingUTF8);
    CFArrayRef paths = CFArrayCreate(nullptr, reinterpret_cast<const void**>(&path), 1, &kCFTypeArrayCallBacks);
    FSEventStreamContext context{0, this, nullptr, nullptr, nullptr};
    // WatchRoot: the folder itself coming, going or being renamed is news too.
    stream_ = FSEventStreamCreate(nullptr, &FsEventsWatch::callback, &context, paths, kFSEventStreamEventIdSinceNow,
                                  static_cast<CFTimeInterval>(quiet.count()) / 1000.0,
                                  kFSEventStreamCreateFlagFileEvents | kFSEventStreamCreateFlagUseCFTypes |
                                      kFSEventStreamCreateFlagWatchRoot | kFSEventStreamCreateFlagNoDefer);
    CFRelease(paths);
    CFRelease(path);
    if (stream_) {
      FSEventStreamSetDispatchQueue(stream_, queue_);
      FSEventStreamStart(stream_);
    }
  }

  ~FsEventsWatch() override {
    if (stream_) {
      FSEventStreamStop(stream_);
      FSEventStreamInvalidate(stream_);
      FSEventStreamRelease(stream_);
    }
    // Waits for a callback already running on the queue.
    dispatch_sync_f(queue_, nullptr, [](void*) {});
    dispatch_release(queue_);
  }

  bool ok() const { return stream_ != nullptr; }

 private:
  static void callback(ConstFSEventStreamRef, void* info, size_t count, void* event_paths,
                       const FSEventStreamEventFlags flags[], const FSEventStreamEventId[]) {
    auto* self = static_cast<FsEventsWatch*>(info);
    auto paths = static_cast<CFArrayRef>(event_paths);
    bool report = false;
    for (size_t i = 0; i < count && !report; ++i) {
      // Dropped events, or the folder itself changed: look at everything.
      if (flags[i] & (kFSEventStreamEventFlagMustScanSubDirs | kFSEventStreamEventFlagRootChanged)) {
        report = true;
        break;
      }
      auto path = static_cast<CFStringRef>(CFArrayGetValueAtIndex(paths, static_cast<CFIndex>(i)));
      char buffer[4096];
      if (!CFStringGetCString(path, buffer, sizeof buffer, kCFStringEncodingUTF8)) continue;
      const std::filesystem::path changed(buffer);
      if (changed.parent_path() == self->folder_ && self->relevant_(changed.filename().string())) report = true;
    }
    if (report) self->changed_();
  }

  std::filesystem::path folder_;
  Relevant relevant_;
  Changed changed_;
  dispatch_queue_t queue_ = nullptr;
  FSEventStreamRef stream_ = nullptr;
};

}  // namespace

std::unique_ptr<FolderWatch> FolderWatch::start(std::filesystem::path folder, Relevant relevant, Changed changed,
                                                std::chrono::milliseconds quiet) {
  auto watch = std::make_unique<FsEventsWatch>(std::move(folder), std::move(relevant), std::move(changed), quiet);
  if (!watch->ok()) return nullptr;
  return watch;
}

}  // namespace wendle::platform
