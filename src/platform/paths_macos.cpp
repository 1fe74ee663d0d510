// macOS: the system's Documents lookup and ~/Library/Application Support/<identifier>.
#include <wx/stdpaths.h>

#include <cstdlib>

#include "platform/paths.h"

namespace wendle::platform {
namespace {

namespace fs = std::filesystem;

class MacPaths final : public PathsService {
 public:
  explicit MacPaths(std::string identifier) : identifier_(std::move(identifier)) {}

  std::optional<fs::path> documents_dir() const override {
    wxString dir = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Documents);
    if (dir.empty()) return std::nullopt;
    return fs::path(dir.utf8_string());
  }

  std::optional<fs::path> app_data_dir() const override {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return std::nullopt;
    return fs::path(home) / "Library" / "Application Support" / identifier_;
  }

 private:
  std::string identifier_;
};

}  // namespace

std::unique_ptr<PathsService> make_paths_service(std::string app_identifier) {
  return std::make_unique<MacPaths>(std::move(app_identifier));
}

}  // namespace wendle::platform
