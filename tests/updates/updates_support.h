// Helpers shared by the updater's tests: files, a test certificate
// authority, a local HTTPS server, minisign keys and tar.gz packages. All
// of it is made at test time under temporary folders.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_app.h"
#include "updates/updater.h"

extern char** environ;

namespace wendle::updates::testing {

namespace fs = std::filesystem;
using Json = nlohmann::json;

inline const fs::path kTestDir = WENDLE_UPDATES_TEST_DIR;

inline void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Runs a program with arguments (no shell), output discarded; its exit status.
inline int run_program(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void must_run(const std::vector<std::string>& args) {
  if (run_program(args) != 0) throw std::runtime_error("command failed: " + args.front());
}

// A certificate authority and server certificates, made once per run.
struct TestPki {
  test::TempDir dir;
  fs::path ca_cert, server_cert, server_key, wrong_host_cert, wrong_host_key;

  static const TestPki& get() {
    static const TestPki pki;
    return pki;
  }

 private:
  TestPki() {
    const fs::path d = dir.path();
    ca_cert = d / "ca.pem";
    must_run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
              "-keyout", (d / "ca.key").string(), "-out", ca_cert.string(), "-days", "2", "-subj",
              "/CN=Wendle Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
              "keyUsage=critical,keyCertSign,cRLSign"});
    auto issue = [&](const std::string& name, const std::string& san, fs::path& cert, fs::path& key) {
      key = d / (name + ".key");
      cert = d / (name + ".pem");
      write_file(d / (name + ".ext"), "subjectAltName=" + san +
                                          "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                                          "extendedKeyUsage=serverAuth\n");
      must_run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                key.string(), "-out", (d / (name + ".csr")).string(), "-subj", "/CN=" + name});
      must_run({"openssl", "x509", "-req", "-in", (d / (name + ".csr")).string(), "-CA", ca_cert.string(), "-CAkey",
                (d / "ca.key").string(), "-CAcreateserial", "-out", cert.string(), "-days", "2", "-extfile",
                (d / (name + ".ext")).string()});
    };
    issue("server", "IP:127.0.0.1,DNS:localhost", server_cert, server_key);
    issue("elsewhere", "DNS:updates.elsewhere.invalid", wrong_host_cert, wrong_host_key);
  }
};

// tests/updates/https_server.py on 127.0.0.1; stops with this object.
class HttpsServer {
 public:
  explicit HttpsServer(bool wrong_host = false) {
    const TestPki& pki = TestPki::get();
    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    const std::string script = (kTestDir / "https_server.py").string();
    const std::string cert = (wrong_host ? pki.wrong_host_cert : pki.server_cert).string();
    const std::string key = (wrong_host ? pki.wrong_host_key : pki.server_key).string();
    const std::string root = dir_.path().string();
    std::vector<std::string> args = {"python3", script, "--dir", root, "--cert", cert, "--key", key, "--lifetime", "300"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in_pipe[0]);
    close(out_pipe[1]);
    stdin_ = in_pipe[1];
    if (rc != 0) throw std::runtime_error("cannot start python3");
    std::string line;
    pollfd p{out_pipe[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
      char buf[64];
      const ssize_t n = read(out_pipe[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    close(out_pipe[0]);
    if (!line.starts_with("PORT ")) throw std::runtime_error("test server did not start");
    port_ = std::stoi(line.substr(5));
  }

  ~HttpsServer() {
    close(stdin_);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::string url(std::string_view path, std::string_view host = "127.0.0.1") const {
    return "https://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
  }
  const fs::path& dir() const { return dir_.path(); }

  // Replaces the route table: path -> {"status", "body" or "body_file", "headers", "omit_length"}.
  void set_routes(const Json& routes) const { write_file(dir() / "routes.json", routes.dump()); }
  void add_file(const std::string& name, std::string_view bytes) const { write_file(dir() / name, bytes); }

  // Every request so far: {"path", "headers"}.
  std::vector<Json> requests() const {
    std::vector<Json> out;
    std::ifstream in(dir() / "requests.log");
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
  }

 private:
  test::TempDir dir_;
  pid_t pid_ = 0;
  int stdin_ = -1;
  int port_ = 0;
};

// A minisign key pair made by the minisign program.
struct MinisignKey {
  fs::path pub, sec;

  std::string public_text() const { return read_file(pub); }
  std::string pubkey_base64() const { return base64(public_text()); }

  // The signature file's text for `data`.
  std::string sign_text(std::string_view data, bool legacy = false,
                        const std::string& trusted_comment = "timestamp:1700000000\tfile:package.tar.gz") const {
    const fs::path file = pub.parent_path() / "to-sign.bin";
    const fs::path sig = pub.parent_path() / "to-sign.bin.minisig";
    write_file(file, data);
    std::vector<std::string> args = {"minisign", "-S", "-s", sec.string(), "-m", file.string(), "-x", sig.string(),
                                     "-t", trusted_comment};
    if (legacy) args.insert(args.begin() + 2, "-l");
    must_run(args);
    return read_file(sig);
  }
  std::string sign(std::string_view data, bool legacy = false) const { return base64(sign_text(data, legacy)); }

  static MinisignKey make(const fs::path& dir, const std::string& name) {
    MinisignKey key{dir / (name + ".pub"), dir / (name + ".key")};
    must_run({"minisign", "-G", "-W", "-f", "-p", key.pub.string(), "-s", key.sec.string()});
    return key;
  }
};

struct TarEntry {
  enum class Type { File, Dir, Symlink, Hardlink };
  std::string path;
  Type type = Type::File;
  std::string data;  // file bytes, or the link target
  int mode = 0644;
};

inline TarEntry file_entry(std::string path, std::string data, int mode = 0644) {
  return {std::move(path), TarEntry::Type::File, std::move(data), mode};
}
inline TarEntry dir_entry(std::string path, int mode = 0755) { return {std::move(path), TarEntry::Type::Dir, "", mode}; }
inline TarEntry symlink_entry(std::string path, std::string target) {
  return {std::move(path), TarEntry::Type::Symlink, std::move(target), 0777};
}
inline TarEntry hardlink_entry(std::string path, std::string target) {
  return {std::move(path), TarEntry::Type::Hardlink, std::move(target), 0644};
}

// A gzip-compressed tar archive (pax) holding `entries` in order.
inline std::string make_tar_gz(const std::vector<TarEntry>& entries) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_set_bytes_in_last_block(a, 1);
  auto writer = [](archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
    static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
    return static_cast<la_ssize_t>(n);
  };
  archive_write_open(a, &out, nullptr, writer, nullptr);
  for (const TarEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (e.type) {
      case TarEntry::Type::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        break;
      case TarEntry::Type::Dir:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case TarEntry::Type::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.data.c_str());
        break;
      case TarEntry::Type::Hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.data.c_str());
        break;
    }
    archive_write_header(a, entry);
    if (e.type == TarEntry::Type::File) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// The system the update tests pretend to run on.
inline constexpr const char* kTestSystem = "darwin-aarch64";

// The marker of a program folder built for `system`.
inline std::string marker_text(const std::string& system = kTestSystem,
                               const std::string& application = "io.wendle.app") {
  return "# test marker\napplication=" + application + "\nsystem=" + system + "\n";
}

// A macOS bundle at `bundle` as the build makes it: Info.plist naming
// Wendle, the program, and the marker in Contents/Resources.
inline void make_app_bundle(const fs::path& bundle, const std::string& system = kTestSystem) {
  fs::create_directories(bundle / "Contents" / "MacOS");
  fs::create_directories(bundle / "Contents" / "Resources");
  write_file(bundle / "Contents" / "Info.plist",
             "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>\n"
             "  <key>CFBundleExecutable</key><string>Wendle</string>\n</dict></plist>\n");
  write_file(bundle / "Contents" / "MacOS" / "Wendle", "#!/bin/sh\n");
  fs::permissions(bundle / "Contents" / "MacOS" / "Wendle", fs::perms(0755));
  write_file(bundle / "Contents" / "Resources" / "wendle-program-folder", marker_text(system));
}

#ifndef WENDLE_TEST_APP_BUNDLE
#define WENDLE_TEST_APP_BUNDLE 0
#endif

// The shape of an installed copy and of a package, as the system's own
// checks (updates/os) expect it: a program folder on Linux; on macOS the
// application bundle, with its marker in Contents/Resources and an
// Info.plist naming the program. Paths are relative to the copy's folder.
struct CopyShape {
  std::string folder;  // the copy's folder, and a package's one top folder
  std::string program;
  std::string marker;
  std::string data;  // where a package's other files go
  std::vector<std::pair<std::string, std::string>> fixed_files;  // path, content: in every copy
};

inline const CopyShape& copy_shape() {
  static const CopyShape program_folder{"Wendle", "wendle", "wendle-program-folder", "", {}};
  static const CopyShape app_bundle{
      "Wendle.app",
      "Contents/MacOS/Wendle",
      "Contents/Resources/wendle-program-folder",
      "Contents/Resources/",
      {{"Contents/Info.plist", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>\n"
                               "  <key>CFBundleExecutable</key><string>Wendle</string>\n</dict></plist>\n"}}};
  return WENDLE_TEST_APP_BUNDLE ? app_bundle : program_folder;
}

// `path` inside a package's top folder.
inline std::string in_package(const std::string& path) { return copy_shape().folder + "/" + path; }

// A package of `entries` (paths inside the top folder) with the files every
// copy of this shape has.
inline std::vector<TarEntry> package_entries(std::vector<TarEntry> entries) {
  std::vector<TarEntry> out = {dir_entry(copy_shape().folder + "/")};
  for (const auto& [path, content] : copy_shape().fixed_files) out.push_back(file_entry(in_package(path), content));
  for (TarEntry& e : entries) {
    e.path = in_package(e.path);
    if (e.type == TarEntry::Type::Hardlink) e.data = in_package(e.data);
    out.push_back(std::move(e));
  }
  return out;
}

// A small application package: the program, its marker and two data files.
inline std::string sample_package(const std::string& version = "9.9.9") {
  const CopyShape& shape = copy_shape();
  return make_tar_gz(package_entries({file_entry(shape.program, "#!/bin/sh\necho " + version + "\n", 0755),
                                      file_entry(shape.marker, marker_text()),
                                      file_entry(shape.data + "VERSION", version + "\n", 0644),
                                      dir_entry(shape.data + "lib/", 0700),
                                      file_entry(shape.data + "lib/data.txt", "data", 0600)}));
}

}  // namespace wendle::updates::testing

namespace wendle::updates::testing {

// One local update server with a signing key, and an installed bundle to
// replace, shared by a test suite. The application runs version 1.0.0 on
// darwin/aarch64/app and trusts the test certificate authority.
struct UpdateWorld {
  test::TempDir root;
  HttpsServer server;
  MinisignKey key = MinisignKey::make(root.path(), "release");
  MinisignKey stranger = MinisignKey::make(root.path(), "stranger");

  fs::path apps() const { return root.path() / "apps"; }
  fs::path bundle() const { return apps() / copy_shape().folder; }
  fs::path executable() const { return bundle() / copy_shape().program; }
  fs::path marker() const { return bundle() / copy_shape().marker; }
  // Where a package's other files land.
  fs::path data() const { return bundle() / copy_shape().data; }

  // A fresh installed bundle and an empty request log and route table.
  void reset() const {
    fs::remove_all(apps());
    for (const auto& [path, content] : copy_shape().fixed_files) {
      fs::create_directories((bundle() / path).parent_path());
      write_file(bundle() / path, content);
    }
    fs::create_directories(executable().parent_path());
    write_file(executable(), "old program\n");
    fs::create_directories(marker().parent_path());
    write_file(marker(), marker_text());
    fs::remove(server.dir() / "requests.log");
    server.set_routes(Json::object());
  }

  std::string installed_version() const { return read_file(data() / "VERSION"); }

  // What apps/ holds when the copy has the files `paths` (and those every
  // copy has), folders included, relative to apps/ and sorted.
  static std::vector<std::string> listing(std::vector<std::string> paths) {
    for (const auto& fixed : copy_shape().fixed_files) paths.push_back(fixed.first);
    std::set<std::string> out = {copy_shape().folder};
    for (const std::string& path : paths) {
      for (fs::path p = copy_shape().folder + "/" + path; p.has_relative_path() && p != copy_shape().folder;
           p = p.parent_path()) {
        out.insert(p.generic_string());
      }
    }
    return {out.begin(), out.end()};
  }
  // The listing of the copy reset() makes.
  static std::vector<std::string> untouched_listing() {
    return listing({copy_shape().program, copy_shape().marker});
  }

  AppHandle app(std::vector<std::string> endpoint_paths, std::string version = "1.0.0") const {
    AppHandle a;
    a.version = std::move(version);
    for (const auto& p : endpoint_paths) a.updater.endpoints.push_back(server.url(p));
    a.updater.pubkey = key.pubkey_base64();
    return a;
  }

  UpdaterOverrides overrides() const {
    UpdaterOverrides o;
    o.test_ca_file = TestPki::get().ca_cert;
    o.executable = executable();
    o.target = "darwin";
    o.arch = "aarch64";
    o.bundle_kind = "app";
    return o;
  }

  // A manifest offering `version` as a signed package served at /pkg/NAME.
  Json publish(const std::string& version, const std::string& name, const MinisignKey* signer = nullptr,
               std::string package = {}) const {
    if (package.empty()) package = sample_package(version);
    server.add_file(name, package);
    return {{"version", version},
            {"url", server.url("/pkg/" + name)},
            {"signature", (signer ? signer : &key)->sign(package)}};
  }
};

}  // namespace wendle::updates::testing
