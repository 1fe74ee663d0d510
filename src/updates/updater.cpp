#include "updates/updater.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "updates/build_config.h"
#include "updates/errors.h"
#include "updates/manifest.h"
#include "updates/minisign.h"
#include "updates/os/os.h"
#include "updates/semver.h"
#include "updates/url.h"

namespace wendle::updates {
namespace fs = std::filesystem;
namespace {

std::string user_agent() { return std::string("wendle-updater/") + build::kUpdaterVersion; }

}  // namespace

std::vector<std::string> Updater::target_keys() const {
  return {target + "-" + arch + "-" + bundle_kind, target + "-" + arch};
}

tl::expected<Updater, std::string> open_updater(const AppHandle& app, const UpdaterOverrides& overrides) {
  Updater u;
  u.config = app.updater;
  if (u.config.endpoints.empty()) return tl::unexpected(update_error(UpdateErrorKind::NoEndpoints));
  u.current_version = app.version;
  u.target = overrides.target.value_or(build::kTarget);
  u.arch = overrides.arch.value_or(build::kArch);
  u.bundle_kind = overrides.bundle_kind.value_or(build::kBundleKind);
  auto executable = overrides.executable ? overrides.executable : os::running_executable();
  std::optional<fs::path> bundle = executable ? bundle_path_for(*executable) : std::nullopt;
  if (!bundle) return tl::unexpected(update_error(UpdateErrorKind::NoBundlePath));
  u.executable = *executable;
  u.bundle_path = *bundle;
  u.http.user_agent = user_agent();
  u.http.test_ca_file = overrides.test_ca_file ? overrides.test_ca_file : u.config.test_ca_file;
  u.moves = overrides.moves.value_or(default_bundle_moves());
  u.max_package_size = overrides.max_package_size.value_or(kMaxPackageSize);
  return u;
}

tl::expected<std::optional<AvailableUpdate>, std::string> find_update(const Updater& u) {
  auto current = parse_semver(u.current_version);
  if (!current) return tl::unexpected(current.error());
  const PlaceholderValues values{current->to_string(), u.target, u.arch, u.bundle_kind};

  std::optional<std::string> remembered;
  std::optional<UpdateManifest> manifest;
  for (const std::string& endpoint : u.config.endpoints) {
    auto url = expand_endpoint(endpoint, values);
    if (!url) return tl::unexpected(url.error());
    std::string body;
    auto head = http_get(url->text, "application/json", u.http, {}, [&body](std::string_view piece) {
      body.append(piece);
      return true;
    });
    if (!head) {
      remembered = head.error();
      continue;
    }
    if (head->status == 204) return std::optional<AvailableUpdate>{};
    if (head->status < 200 || head->status > 299) continue;
    nlohmann::json doc;
    try {
      doc = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
      return tl::unexpected(std::string(e.what()));
    }
    auto read = read_manifest(doc);
    if (!read) {
      remembered = read.error();
      continue;
    }
    manifest = std::move(*read);
    remembered.reset();
    break;
  }
  if (remembered) return tl::unexpected(*remembered);
  if (!manifest) return tl::unexpected(update_error(UpdateErrorKind::NoReleaseJson));

  auto package = select_package(*manifest, u.target_keys());
  if (!package) return tl::unexpected(package.error());
  if (compare_versions(manifest->version, *current) <= 0) return std::optional<AvailableUpdate>{};

  AvailableUpdate update;
  update.current_version = current->to_string();
  update.version = manifest->version.to_string();
  update.notes = manifest->notes;
  update.pub_date = manifest->pub_date;
  update.download_url = package->url;
  update.signature = package->signature;
  update.bundle_path = u.bundle_path;
  return std::optional<AvailableUpdate>(std::move(update));
}

tl::expected<void, std::string> install_update(const Updater& u, const AvailableUpdate& update,
                                               const ChunkHandler& on_chunk, const StepHandler& on_finished,
                                               const StepHandler& on_verified) {
  // Refusals that need no download come first.
  if (auto allowed = os::may_replace_bundle(update.bundle_path, u.system()); !allowed) {
    return tl::unexpected(allowed.error());
  }
  if (auto url = parse_url(update.download_url); !url || url->scheme != "https") {
    return tl::unexpected(update_error(UpdateErrorKind::InsecurePackageUrl));
  }

  std::string buffer;
  std::optional<std::uint64_t> total;
  bool too_large = false;
  auto head = http_get(
      update.download_url, "application/octet-stream", u.http,
      [&total](const HttpResponseHead& h) { total = h.content_length; },
      [&](std::string_view piece) {
        // A declared length counts as a bound of its own: more than it
        // announced is as wrong as more than any package may be.
        const std::uint64_t bound = total ? std::min(*total, u.max_package_size) : u.max_package_size;
        if ((total && *total > u.max_package_size) || buffer.size() + piece.size() > bound) {
          too_large = true;
          return false;
        }
        buffer.append(piece);
        return !on_chunk || on_chunk(piece.size(), total);
      });
  if (too_large) return tl::unexpected(update_error(UpdateErrorKind::PackageTooLarge, std::to_string(u.max_package_size)));
  if (!head) return tl::unexpected(head.error());
  if (head->status < 200 || head->status > 299) {
    std::string status = std::to_string(head->status);
    if (auto phrase = reason_phrase(head->status); !phrase.empty()) status += " " + std::string(phrase);
    return tl::unexpected(update_error(UpdateErrorKind::DownloadStatus, status));
  }
  if (on_finished) on_finished();

  // Nothing touches the disk before the package proved to be ours.
  if (auto verified = verify_package_signature(buffer, u.config.pubkey, update.signature); !verified) {
    return tl::unexpected(verified.error());
  }
  if (on_verified) on_verified();

  auto work = make_temp_dir(fs::temp_directory_path(), "wendle-update-");
  if (!work) return tl::unexpected(work.error().message());
  // Goes however the installation ends, a thrown exception included.
  struct RemoveOnExit {
    fs::path path;
    ~RemoveOnExit() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } work_folder{*work};
  const fs::path new_bundle = *work / "bundle";
  std::error_code ec;
  if (fs::create_directory(new_bundle, ec); ec) return tl::unexpected(ec.message());
  auto unpacked = unpack_package(buffer, new_bundle);
  if (unpacked) {
    unpacked = os::check_unpacked_bundle(new_bundle, u.executable.lexically_relative(u.bundle_path), u.system());
  }
  if (!unpacked) return tl::unexpected(unpacked.error());
  auto replaced = replace_bundle(new_bundle, update.bundle_path, u.moves);
  if (!replaced) return tl::unexpected(replaced.error());
  // Lets the system notice the changed bundle; failure is harmless.
  fs::last_write_time(update.bundle_path, fs::file_time_type::clock::now(), ec);
  return {};
}

fs::path restart_target(const Updater& u) { return restart_executable(u.bundle_path, u.executable); }

}  // namespace wendle::updates
