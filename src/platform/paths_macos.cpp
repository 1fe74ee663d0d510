// macOS: the system's Documents folder and
// ~/Library/Application Support/<identifier>.
#include <sysdir.h>

#include <climits>

#include "platform/paths.h"

namespace wendle::platform {
namespace {

namespace fs = std::filesystem;

class MacPaths final : public PathsService {
 public:
  explicit MacPaths(std::string identifier) : identifier_(std::move(identifier)) {}

  // Asked straight from the system rather than through the toolkit, whose
  // lookup needs the application object: the memo commands and background
  // tasks may ask from worker threads that outlive it.
  std::optional<fs::path> documents_dir() const override {
    char found[PATH_MAX] = {};
    sysdir_search_path_enumeration_state state =
        sysdir_start_search_path_enumeration(SYSDIR_DIRECTORY_DOCUMENT, SYSDIR_DOMAIN_MASK_USER);
    if (sysdir_get_next_search_path_enumeration(state, found) == 0) return std::nullopt;
    // The user domain's folders come back as "~/Documents".
    return expand_home(found, home_dir());
  }

  std::optional<fs::path> app_data_dir() const override {
    auto home = home_dir();
    if (!home) return std::nullopt;
    return *home / "Library" / "Application Support" / identifier_;
  }

 private:
  std::string identifier_;
};

}  // namespace

std::unique_ptr<PathsService> make_paths_service(std::string app_identifier) {
  return std::make_unique<MacPaths>(std::move(app_identifier));
}

}  // namespace wendle::platform
