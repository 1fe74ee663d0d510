// The self-updater: asks the endpoints for a newer release, downloads and
// verifies its package, and swaps the installed bundle.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "updates/bundle.h"
#include "updates/http.h"
#include "wendle/app.h"

namespace wendle::updates {

// Settings a test may change; the program itself leaves them all unset.
struct UpdaterOverrides {
  std::optional<std::filesystem::path> test_ca_file;
  // Stands for the running program's file (and so decides the bundle path).
  std::optional<std::filesystem::path> executable;
  std::optional<std::string> target;
  std::optional<std::string> arch;
  std::optional<std::string> bundle_kind;
  // Replaces the bundle moves (to make one fail).
  std::optional<BundleMoves> moves;
  // A smaller bound on the package size than kMaxPackageSize.
  std::optional<std::uint64_t> max_package_size;
};

// The largest package an update may download; far above any real release,
// low enough that a runaway server cannot fill the memory.
inline constexpr std::uint64_t kMaxPackageSize = 512ull << 20;

struct Updater {
  UpdaterConfig config;
  std::string current_version;
  std::string target;
  std::string arch;
  std::string bundle_kind;
  std::filesystem::path executable;
  std::filesystem::path bundle_path;
  HttpOptions http;
  BundleMoves moves;
  std::uint64_t max_package_size = kMaxPackageSize;

  // The keys looked up in a per-platform manifest, in order.
  std::vector<std::string> target_keys() const;
  // Target and arch, as the program folder's marker names them.
  std::string system() const { return target + "-" + arch; }
};

struct AvailableUpdate {
  std::string current_version;
  std::string version;  // canonical, no leading "v"
  std::optional<std::string> notes;
  std::optional<Timestamp> pub_date;
  std::string download_url;
  std::string signature;  // base64 of the minisign signature text
  std::filesystem::path bundle_path;
};

tl::expected<Updater, std::string> open_updater(const AppHandle& app, const UpdaterOverrides& overrides = {});

// nullopt: no newer release.
tl::expected<std::optional<AvailableUpdate>, std::string> find_update(const Updater& updater);

// Called for each piece of the package with its size and the declared total
// size; returning false stops the download and the installation fails.
using ChunkHandler = std::function<bool(std::size_t chunk_size, std::optional<std::uint64_t> total)>;
// Called once the download is whole (verifying starts), and once the
// signature verified (installing starts).
using StepHandler = std::function<void()>;

// Refuses at once when this copy may not replace its bundle or the package
// URL is not https. Then downloads the package into memory (at most
// `max_package_size` bytes, and no more than its declared length), verifies
// its signature against the configured key and only then unpacks it,
// checks that it is a whole program folder for this system and swaps the
// bundle. The installed bundle is unchanged by every failure.
tl::expected<void, std::string> install_update(const Updater& updater, const AvailableUpdate& update,
                                               const ChunkHandler& on_chunk, const StepHandler& on_finished,
                                               const StepHandler& on_verified = {});

// The program to start once `updater` has installed a release.
std::filesystem::path restart_target(const Updater& updater);

}  // namespace wendle::updates
