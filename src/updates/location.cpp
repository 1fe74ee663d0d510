#include "updates/location.h"

#include <sys/statvfs.h>

#include "updates/bundle.h"
#include "updates/errors.h"

namespace wendle::updates {

bool is_translocated(const std::filesystem::path& bundle) {
  for (const auto& part : bundle) {
    if (part == "AppTranslocation") return true;
  }
  return false;
}

bool on_read_only_volume(const std::filesystem::path& path) {
  struct statvfs volume {};
  return ::statvfs(path.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
}

tl::expected<void, std::string> may_replace_program_folder(const std::filesystem::path& folder,
                                                           std::string_view system) {
  // Only a folder that `cmake --install`, install.sh or an update made for
  // this program carries the marker; a build tree, ~/.local/bin or /usr/bin
  // hold other files that an update must never take with it.
  if (!has_marker(folder, system)) return tl::unexpected(update_error(UpdateErrorKind::NotOwnFolder));
  // Replacing a package's files behind the package manager's back would
  // leave its records wrong and be undone by its next upgrade.
  if (!marker_managed_by(folder).empty()) {
    return tl::unexpected(update_error(UpdateErrorKind::ManagedByPackageManager));
  }
  return {};
}

tl::expected<void, std::string> may_replace_app_bundle(const std::filesystem::path& bundle, std::string_view system,
                                                       bool read_only_volume) {
  // A translocated copy sits on a read-only volume as well; its own text
  // tells the user more precisely what happened.
  if (is_translocated(bundle)) return tl::unexpected(update_error(UpdateErrorKind::RunFromDownload));
  if (read_only_volume) return tl::unexpected(update_error(UpdateErrorKind::RunFromReadOnly));
  return may_replace_program_folder(bundle / kAppMarkerFolder, system);
}

}  // namespace wendle::updates
