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
};

struct Updater {
  UpdaterConfig config;
  std::string current_version;
  std::string target;
  std::string arch;
  std::string bundle_kind;
  std::filesystem::path executable;
  std::filesystem::path bundle_path;
  HttpOptions http;
  std::vector<HttpHeader> headers;  // none in this program
  BundleMoves moves;

  // The keys looked up in a per-platform manifest, in order.
  std::vector<std::string> target_keys() const;
};

struct AvailableUpdate {
  std::string current_version;
  std::string version;  // canonical, no leading "v"
  std::optional<std::string> notes;
  std::optional<Timestamp> pub_date;
  std::string download_url;
  std::string signature;  // base64 of the minisign signature text
  std::vector<HttpHeader> headers;
  std::filesystem::path bundle_path;
};

tl::expected<Updater, std::string> open_updater(const AppHandle& app, const UpdaterOverrides& overrides = {});

// nullopt: no newer release.
tl::expected<std::optional<AvailableUpdate>, std::string> find_update(const Updater& updater);

using ChunkHandler = std::function<void(std::size_t chunk_size, std::optional<std::uint64_t> total)>;
using FinishedHandler = std::function<void()>;

// Downloads the package into memory, verifies its signature against the
// configured key and only then unpacks it and swaps the bundle.
tl::expected<void, std::string> install_update(const Updater& updater, const AvailableUpdate& update,
                                               const ChunkHandler& on_chunk, const FinishedHandler& on_finished);

// The program to start once `updater` has installed a release.
std::filesystem::path restart_target(const Updater& updater);

}  // namespace wendle::updates
