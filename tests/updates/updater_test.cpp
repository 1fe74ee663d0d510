// The bit-mask protocol options are named below; newer headers mark them
// deprecated.
#define CURL_DISABLE_DEPRECATION
#include "updates/updater.h"

#include <gtest/gtest.h>

#include "updates/http_curl.h"

#include "updates_support.h"

namespace wendle::updates {
namespace {

using namespace testing;

class Updates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { world_ = new UpdateWorld; }
  static void TearDownTestSuite() { delete world_; }
  void SetUp() override { world_->reset(); }

  const UpdateWorld& w() const { return *world_; }
  const HttpsServer& server() const { return world_->server; }

  tl::expected<std::optional<AvailableUpdate>, std::string> find(std::vector<std::string> paths,
                                                                 std::string version = "1.0.0") const {
    auto updater = open_updater(w().app(std::move(paths), std::move(version)), w().overrides());
    if (!updater) return tl::unexpected("open: " + updater.error());
    return find_update(*updater);
  }

  std::vector<std::string> asked_paths() const {
    std::vector<std::string> out;
    for (const auto& r : server().requests()) out.push_back(r["path"]);
    return out;
  }

  static inline UpdateWorld* world_ = nullptr;
};

Json manifest(const std::string& version, const std::string& url = "https://dl.example/p.tar.gz") {
  return {{"version", version}, {"url", url}, {"signature", "c2ln"}};
}

Json route(const Json& body, int status = 200) { return {{"status", status}, {"body", body.dump()}}; }

Json with(Json base, const Json& extra) {
  base.update(extra);
  return base;
}

TEST_F(Updates, ResponseTable) {
  const Json good = manifest("2.0.0", "https://dl.example/good.tar.gz");
  const Json bad = {{"version", "2.0.0"}, {"signature", "c2ln"}};  // no url
  struct Case {
    const char* name;
    Json routes;
    std::vector<std::string> endpoints;
    std::string expect;  // "none", a download URL, or "error:" and the start of the failure
    std::vector<std::string> asked;
  };
  const std::vector<Case> cases = {
      {"204 ends at once", {{"/a", {{"status", 204}}}, {"/b", route(good)}}, {"/a", "/b"}, "none", {"/a"}},
      {"404 alone", Json::object(), {"/a"}, "error:Could not fetch a valid release JSON from the remote", {"/a"}},
      {"other statuses are skipped", {{"/a", route(good, 500)}, {"/b", route(good)}}, {"/a", "/b"},
       "https://dl.example/good.tar.gz", {"/a", "/b"}},
      {"non-JSON 200 fails at once", {{"/a", {{"body", "<html>"}}}, {"/b", route(good)}}, {"/a", "/b"},
       "error:[json.exception.parse_error", {"/a"}},
      {"bad manifest, then a good one", {{"/a", route(bad)}, {"/b", route(good)}}, {"/a", "/b"},
       "https://dl.example/good.tar.gz", {"/a", "/b"}},
      {"bad manifest is remembered", {{"/a", route(bad)}}, {"/a", "/b"},
       "error:the `url` field was not set on the updater response", {"/a", "/b"}},
      {"manifest of another type", {{"/a", route(Json::array())}}, {"/a"}, "error:invalid type", {"/a"}},
      {"bad pub_date", {{"/a", route(with(manifest("2.0.0"), {{"pub_date", "2026-13-01T00:00:00Z"}}))}},
       {"/a"}, "error:invalid value for `pub_date`: ", {"/a"}},
  };
  for (const Case& c : cases) {
    world_->reset();
    server().set_routes(c.routes);
    auto found = find(c.endpoints);
    if (c.expect.starts_with("error:")) {
      ASSERT_FALSE(found) << c.name;
      EXPECT_TRUE(found.error().starts_with(c.expect.substr(6))) << c.name << ": " << found.error();
    } else if (c.expect == "none") {
      ASSERT_TRUE(found) << c.name << ": " << found.error();
      EXPECT_FALSE(*found) << c.name;
    } else {
      ASSERT_TRUE(found && *found) << c.name << ": " << (found ? "no update" : found.error());
      EXPECT_EQ((*found)->download_url, c.expect) << c.name;
    }
    EXPECT_EQ(asked_paths(), c.asked) << c.name;
  }
}

TEST_F(Updates, VersionsAndPlatformKeys) {
  const Json entry_app = {{"url", "https://dl.example/app.tar.gz"}, {"signature", "YQ=="}};
  const Json entry_plain = {{"url", "https://dl.example/plain.tar.gz"}, {"signature", "Yg=="}};
  const std::string no_key =
      "None of the fallback platforms `[\"darwin-aarch64-app\", \"darwin-aarch64\"]` were found in the response "
      "`platforms` object";
  struct Case {
    Json manifest;
    std::string expect;  // "none", "error:TEXT", or "VERSION URL"
  };
  const std::vector<Case> cases = {
      {manifest("1.0.0"), "none"},
      {manifest("1.0.1-beta.1"), "1.0.1-beta.1 https://dl.example/p.tar.gz"},
      {manifest("1.0.0-beta"), "none"},
      {manifest("1.0.0+2"), "1.0.0+2 https://dl.example/p.tar.gz"},
      {manifest("0.9.0"), "none"},
      {manifest("vvv1.2.0"), "1.2.0 https://dl.example/p.tar.gz"},
      {{{"name", "3.0.0"}, {"url", "https://dl.example/n.tar.gz"}, {"signature", "c2ln"}},
       "3.0.0 https://dl.example/n.tar.gz"},
      {{{"version", "2.0.0"}, {"platforms", {{"darwin-aarch64", entry_plain}}}},
       "2.0.0 https://dl.example/plain.tar.gz"},
      {{{"version", "2.0.0"}, {"platforms", {{"darwin-aarch64-app", entry_app}}}},
       "2.0.0 https://dl.example/app.tar.gz"},
      {{{"version", "2.0.0"}, {"platforms", {{"darwin-aarch64", entry_plain}, {"darwin-aarch64-app", entry_app}}}},
       "2.0.0 https://dl.example/app.tar.gz"},
      {{{"version", "1.0.0"}, {"platforms", {{"linux-x86_64", entry_plain}}}}, "error:" + no_key},
  };
  for (const Case& c : cases) {
    world_->reset();
    server().set_routes({{"/m", route(c.manifest)}});
    auto found = find({"/m"});
    const std::string name = c.manifest.dump();
    if (c.expect.starts_with("error:")) {
      ASSERT_FALSE(found) << name;
      EXPECT_EQ(found.error(), c.expect.substr(6)) << name;
    } else if (c.expect == "none") {
      ASSERT_TRUE(found) << name << ": " << found.error();
      EXPECT_FALSE(*found) << name;
    } else {
      ASSERT_TRUE(found && *found) << name << ": " << (found ? "no update" : found.error());
      EXPECT_EQ((*found)->version + " " + (*found)->download_url, c.expect);
      EXPECT_EQ((*found)->current_version, "1.0.0");
      EXPECT_EQ((*found)->bundle_path, w().bundle());
    }
  }
}

TEST_F(Updates, RequestCarriesPlaceholdersAndHeaders) {
  auto app = w().app({"/u/{{target}}/{{arch}}/{{current_version}}?kind={{bundle_type}}"}, "1.0.0+build.5");
  auto updater = open_updater(app, w().overrides());
  ASSERT_TRUE(updater);
  server().set_routes({{"/u/darwin/aarch64/1.0.0%2Bbuild.5?kind=app", {{"status", 204}}}});
  auto found = find_update(*updater);
  ASSERT_TRUE(found) << found.error();
  EXPECT_FALSE(*found);
  const auto requests = server().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/u/darwin/aarch64/1.0.0%2Bbuild.5?kind=app");
  EXPECT_EQ(requests[0]["headers"]["Accept"], "application/json");
  EXPECT_EQ(requests[0]["headers"]["User-Agent"], "wendle-updater/0.5.5");
}

TEST_F(Updates, CertificatesAndHostNamesAreChecked) {
  server().set_routes({{"/m", route(manifest("2.0.0"))}});
  auto app = w().app({"/m"});

  UpdaterOverrides no_ca = w().overrides();
  no_ca.test_ca_file.reset();
  auto found = find_update(*open_updater(app, no_ca));
  ASSERT_FALSE(found);
  EXPECT_NE(found.error().find("certificate"), std::string::npos) << found.error();

  HttpsServer elsewhere(/*wrong_host=*/true);
  elsewhere.set_routes({{"/m", route(manifest("2.0.0"))}});
  app.updater.endpoints = {elsewhere.url("/m")};
  found = find_update(*open_updater(app, w().overrides()));
  ASSERT_FALSE(found);
  EXPECT_NE(found.error().find("127.0.0.1"), std::string::npos) << found.error();
  EXPECT_TRUE(elsewhere.requests().empty());

  // A transport failure is remembered, so a later 404 does not hide it.
  app.updater.endpoints = {"https://127.0.0.1:1/m", server().url("/missing")};
  found = find_update(*open_updater(app, w().overrides()));
  ASSERT_FALSE(found);
  EXPECT_TRUE(found.error().starts_with("error sending request for url (https://127.0.0.1:1/m)")) << found.error();
}

TEST_F(Updates, OpeningNeedsEndpointsAndABundlePath) {
  AppHandle app = w().app({});
  EXPECT_EQ(open_updater(app, w().overrides()).error(), "Updater does not have any endpoints set.");
  app = w().app({"/m"});
  UpdaterOverrides bare = w().overrides();
  bare.executable = "wendle";
  EXPECT_EQ(open_updater(app, bare).error(), "Failed to determine updater package extract path.");
}

class Install : public Updates {
 protected:
  tl::expected<void, std::string> install(const Json& manifest_json, std::vector<std::pair<std::size_t,
                                          std::optional<std::uint64_t>>>* chunks = nullptr, int* finished = nullptr,
                                          std::optional<UpdaterOverrides> overrides = std::nullopt) {
    server().set_routes(with(routes_, {{"/m", route(manifest_json)}}));
    auto updater = open_updater(w().app({"/m"}), overrides.value_or(w().overrides()));
    auto found = find_update(*updater);
    if (!found) return tl::unexpected("find: " + found.error());
    if (!*found) return tl::unexpected(std::string("find: no update"));
    return install_update(
        *updater, **found,
        [chunks](std::size_t n, std::optional<std::uint64_t> total) {
          if (chunks) chunks->emplace_back(n, total);
          return true;
        },
        [finished] {
          if (finished) ++*finished;
        });
  }
  // The package routes; /pkg/NAME serves the file NAME.
  Json package_routes(const std::string& name, bool omit_length = false) {
    routes_ = {{"/pkg/" + name, {{"body_file", name}, {"omit_length", omit_length}}}};
    return routes_;
  }
  std::vector<std::string> apps_listing() const {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(w().apps()); it != fs::recursive_directory_iterator(); ++it) {
      out.push_back(it->path().lexically_relative(w().apps()).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  Json routes_ = Json::object();
};

TEST_F(Install, SignedPackageReplacesTheBundle) {
  for (bool omit_length : {false, true}) {
    world_->reset();
    package_routes("good.tar.gz", omit_length);
    const Json m = w().publish("2.0.0", "good.tar.gz");
    std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> chunks;
    int finished = 0;
    auto result = install(m, &chunks, &finished);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(w().installed_version(), "2.0.0\n");
    const CopyShape& shape = copy_shape();
    EXPECT_EQ(apps_listing(),
              w().listing({shape.data + "VERSION", shape.data + "lib/data.txt", shape.program, shape.marker}));
    EXPECT_EQ(fs::status(w().executable()).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
    EXPECT_EQ(fs::status(w().data() / "lib" / "data.txt").permissions() & fs::perms::all,
              static_cast<fs::perms>(0600));
    EXPECT_EQ(finished, 1);
    const std::size_t size = read_file(server().dir() / "good.tar.gz").size();
    std::size_t sum = 0;
    for (const auto& [n, total] : chunks) {
      sum += n;
      EXPECT_EQ(total, omit_length ? std::nullopt : std::optional<std::uint64_t>(size));
    }
    EXPECT_EQ(sum, size);
    const auto requests = server().requests();
    EXPECT_EQ(requests.back()["path"], "/pkg/good.tar.gz");
    EXPECT_EQ(requests.back()["headers"]["Accept"], "application/octet-stream");
  }
}

TEST_F(Install, FailuresLeaveTheInstalledBundleAlone) {
  test::TempDir scratch;
  struct Case {
    const char* name;
    std::function<Json()> manifest;
    std::string expect;
  };
  const std::vector<Case> cases = {
      {"missing package",
       [&] {
         Json m = w().publish("2.0.0", "gone.tar.gz");
         m["url"] = server().url("/pkg/nothing-here");
         return m;
       },
       "`Download request failed with status: 404 Not Found`"},
      {"another key", [&] { return w().publish("2.0.0", "other.tar.gz", &w().stranger); }, "Signature verification failed"},
      {"hostile package",
       [&] {
         return w().publish("2.0.0", "evil.tar.gz", nullptr,
                            make_tar_gz({file_entry(in_package("VERSION"), "2"),
                                         file_entry(in_package("../../escaped"), "x")}));
       },
       "failed to unpack `" + in_package("../../escaped") + "`"},
  };
  for (const Case& c : cases) {
    world_->reset();
    routes_ = {{"/pkg/gone.tar.gz", {{"body_file", "gone.tar.gz"}}},
               {"/pkg/other.tar.gz", {{"body_file", "other.tar.gz"}}},
               {"/pkg/evil.tar.gz", {{"body_file", "evil.tar.gz"}}}};
    auto result = install(c.manifest());
    ASSERT_FALSE(result) << c.name;
    EXPECT_TRUE(result.error().starts_with(c.expect)) << c.name << ": " << result.error();
    EXPECT_EQ(apps_listing(), w().untouched_listing()) << c.name;
    EXPECT_EQ(read_file(w().executable()), "old program\n");
    EXPECT_FALSE(fs::exists(w().root.path() / "escaped"));
  }
}

std::vector<std::string> package_requests(const HttpsServer& server) {
  std::vector<std::string> out;
  for (const auto& r : server.requests()) {
    if (r["path"].get<std::string>().starts_with("/pkg/")) out.push_back(r["path"]);
  }
  return out;
}

// The folder an installed copy runs from must be its own: the marker says
// so. Anything else (a build tree, ~/.local/bin with other programs in it,
// a folder some other tool installed) is refused before any download.
TEST_F(Install, ACopyOutsideAFolderOfItsOwnIsNeverReplaced) {
  const std::string refused =
      "This copy of Wendle is not installed in a folder of its own; install updates with the tool that installed it.";
  struct Case {
    const char* name;
    std::function<void()> prepare;  // changes the installed folder
  };
  const std::vector<Case> cases = {
      {"no marker, other programs beside", [&] {
         fs::remove(w().marker());
         write_file(w().bundle() / "other-tool", "#!/bin/sh\n");
         write_file(w().bundle() / "my-script", "echo mine\n");
       }},
      {"marker for another system",
       [&] { write_file(w().marker(), marker_text("linux-riscv64")); }},
      {"marker for another application",
       [&] { write_file(w().marker(), marker_text(kTestSystem, "org.example.other")); }},
      {"marker that is a link", [&] {
         write_file(w().root.path() / "elsewhere", marker_text());
         fs::remove(w().marker());
         fs::create_symlink(w().root.path() / "elsewhere", w().marker());
       }},
  };
  for (const Case& c : cases) {
    world_->reset();
    c.prepare();
    const auto before = apps_listing();
    package_routes("good.tar.gz");
    auto result = install(w().publish("2.0.0", "good.tar.gz"));
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), refused) << c.name;
    EXPECT_EQ(apps_listing(), before) << c.name;
    EXPECT_EQ(read_file(w().executable()), "old program\n") << c.name;
    EXPECT_TRUE(package_requests(server()).empty()) << c.name;
  }
}

// A folder the system's package manager installed is that manager's to
// update: the marker says so, and the install is refused before any
// download with a text that tells the user where updates come from. The
// check itself may still find the release.
TEST_F(Install, AFolderThePackageManagerInstalledIsNeverReplaced) {
  for (const char* manager : {"dpkg", "rpm"}) {
    world_->reset();
    write_file(w().marker(), marker_text() + "managed-by=" + manager + "\n");
    const auto before = apps_listing();
    package_routes("good.tar.gz");
    auto result = install(w().publish("2.0.0", "good.tar.gz"));
    ASSERT_FALSE(result) << manager;
    EXPECT_EQ(result.error(), "패키지 관리자로 설치된 Wendle입니다. 패키지 관리자로 업데이트하세요.") << manager;
    EXPECT_EQ(apps_listing(), before) << manager;
    EXPECT_EQ(read_file(w().executable()), "old program\n") << manager;
    EXPECT_TRUE(package_requests(server()).empty()) << manager;
  }
}

// A verified package still has to be a whole program folder for this
// system: a single-package manifest serves every system, so a package for
// another one can arrive properly signed.
TEST_F(Install, APackageThatIsNoProgramFolderForThisSystemIsNotSwappedIn) {
  const std::string program = "#!/bin/sh\n";
  const CopyShape& shape = copy_shape();
  const std::string no_program = "no program file `" + shape.program + "`";
  struct Case {
    const char* name;
    std::vector<TarEntry> entries;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"no marker", {file_entry(shape.program, program, 0755)}, "no marker for darwin-aarch64"},
      {"built for another system",
       {file_entry(shape.program, program, 0755), file_entry(shape.marker, marker_text("linux-x86_64"))},
       "no marker for darwin-aarch64"},
      {"no program", {file_entry(shape.marker, marker_text()), file_entry((fs::path(shape.program).parent_path() / "other").generic_string(), program, 0755)},
       no_program},
      {"program not executable", {file_entry(shape.program, program, 0644), file_entry(shape.marker, marker_text())},
       no_program},
      {"program is a folder", {dir_entry(shape.program + "/"), file_entry(shape.marker, marker_text())}, no_program},
  };
  for (const Case& c : cases) {
    world_->reset();
    package_routes("odd.tar.gz");
    auto result = install(w().publish("2.0.0", "odd.tar.gz", nullptr, make_tar_gz(package_entries(c.entries))));
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), "The update package is not a Wendle program folder for this system: " + c.why) << c.name;
    EXPECT_EQ(apps_listing(), w().untouched_listing()) << c.name;
    EXPECT_EQ(read_file(w().executable()), "old program\n") << c.name;
  }
}

TEST_F(Install, APlainHttpPackageUrlIsRefusedBeforeAnyRequest) {
  package_routes("good.tar.gz");
  Json m = w().publish("2.0.0", "good.tar.gz");
  m["url"] = "http://127.0.0.1:1/pkg/good.tar.gz";
  auto result = install(m);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The update package URL must use a secure protocol like `https`.");
  EXPECT_EQ(read_file(w().executable()), "old program\n");
}

// A package past the bound stops the download at once, whether the server
// announced its length or not.
TEST_F(Install, TheDownloadStopsPastTheSizeBound) {
  std::string big(1 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::uint64_t bound = 64 * 1024;
  UpdaterOverrides small = w().overrides();
  small.max_package_size = bound;
  for (bool omit_length : {false, true}) {
    world_->reset();
    package_routes("big.tar.gz", omit_length);
    std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> chunks;
    auto result = install(w().publish("2.0.0", "big.tar.gz", nullptr, big), &chunks, nullptr, small);
    ASSERT_FALSE(result) << omit_length;
    EXPECT_EQ(result.error(), "The update package is larger than the 65536 bytes an update may have.");
    std::uint64_t received = 0;
    for (const auto& chunk : chunks) received += chunk.first;
    EXPECT_LE(received, bound) << omit_length;
    // A declared length past the bound stops before the first piece.
    if (!omit_length) {
      EXPECT_EQ(received, 0u);
    }
    EXPECT_EQ(read_file(w().executable()), "old program\n");
  }
}

// The chunk handler can stop the download (the progress window's cancel).
TEST_F(Install, AStoppedDownloadChangesNothing) {
  package_routes("good.tar.gz");
  server().set_routes(with(routes_, {{"/m", route(w().publish("2.0.0", "good.tar.gz"))}}));
  auto updater = open_updater(w().app({"/m"}), w().overrides());
  auto found = find_update(*updater);
  ASSERT_TRUE(found && *found);
  int finished = 0;
  auto result = install_update(
      *updater, **found, [](std::size_t, std::optional<std::uint64_t>) { return false; }, [&] { ++finished; });
  ASSERT_FALSE(result);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(apps_listing(), w().untouched_listing());
}

}  // namespace
}  // namespace wendle::updates

namespace wendle::updates {
namespace {

TEST(Http, ARefusedSettingStopsTheRequest) {
  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  const CurlSetting fine[] = {{CURLOPT_MAXREDIRS, 10L}, {CURLOPT_PROTOCOLS_STR, "https"}};
  EXPECT_TRUE(apply_curl_settings(easy, fine));
  // A protocol libcurl does not know, and an option number it has never had.
  const CurlSetting unknown_protocol[] = {{CURLOPT_MAXREDIRS, 10L}, {CURLOPT_PROTOCOLS_STR, "https,nosuchproto"}};
  auto refused = apply_curl_settings(easy, unknown_protocol);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("error building the HTTP client: option ")) << refused.error();
  const CurlSetting unknown_option[] = {{static_cast<CURLoption>(CURLOPTTYPE_LONG + 9999), 1L}};
  EXPECT_FALSE(apply_curl_settings(easy, unknown_option));
  curl_easy_cleanup(easy);
}

// libcurl's own setter behind a record of the options set, playing an
// older libcurl that refuses some of them.
struct PlayedLibcurl {
  static inline std::vector<CURLoption> seen;
  static inline std::vector<std::pair<CURLoption, CURLcode>> refusals;
  static CURLcode set(CURL* easy, const CurlSetting& setting) {
    seen.push_back(setting.option);
    for (const auto& [option, rc] : refusals) {
      if (option == setting.option) return rc;
    }
    return set_with_libcurl(easy, setting);
  }
};

// What a handle does with a URL of `scheme` on a closed local port:
// refused as a protocol, or tried (and not connected).
CURLcode try_scheme(CURL* easy, const std::string& scheme) {
  const std::string url = scheme + "://127.0.0.1:1/";
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  return curl_easy_perform(easy);
}

TEST(Http, HttpsOnlyByNameOrByTheOlderBitMasks) {
  const CURLoption kByName = CURLOPT_PROTOCOLS_STR, kRedirByName = CURLOPT_REDIR_PROTOCOLS_STR;
  const CURLoption kMask = CURLOPT_PROTOCOLS, kRedirMask = CURLOPT_REDIR_PROTOCOLS;
  struct Case {
    const char* what;
    std::vector<std::pair<CURLoption, CURLcode>> refusals;
    std::vector<CURLoption> seen;
    std::optional<CURLoption> failing;  // nullopt: https only, set
  };
  const Case cases[] = {
      {"libcurl 7.85 and later", {}, {kByName, kRedirByName}, std::nullopt},
      {"older libcurl (macOS 11, 12)",
       {{kByName, CURLE_UNKNOWN_OPTION}, {kRedirByName, CURLE_UNKNOWN_OPTION}},
       {kByName, kMask, kRedirMask},
       std::nullopt},
      // Only an unknown option means an older libcurl; a refused value is a fault.
      {"list by name refused otherwise", {{kByName, CURLE_BAD_FUNCTION_ARGUMENT}}, {kByName}, kByName},
      {"redirect list refused after the list was taken",
       {{kRedirByName, CURLE_UNKNOWN_OPTION}},
       {kByName, kRedirByName},
       kRedirByName},
      {"a bit mask refused", {{kByName, CURLE_UNKNOWN_OPTION}, {kRedirMask, CURLE_UNKNOWN_OPTION}},
       {kByName, kMask, kRedirMask}, kRedirMask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CURL* easy = curl_easy_init();
    ASSERT_NE(easy, nullptr);
    PlayedLibcurl::seen.clear();
    PlayedLibcurl::refusals = c.refusals;
    auto limited = limit_to_https(easy, &PlayedLibcurl::set);
    EXPECT_EQ(PlayedLibcurl::seen, c.seen);
    if (c.failing) {
      ASSERT_FALSE(limited);
      EXPECT_TRUE(limited.error().starts_with("error building the HTTP client: option " +
                                              std::to_string(static_cast<int>(*c.failing)) + ": "))
          << limited.error();
    } else {
      ASSERT_TRUE(limited) << limited.error();
      // Whichever form took, libcurl itself holds the handle to https.
      EXPECT_EQ(try_scheme(easy, "http"), CURLE_UNSUPPORTED_PROTOCOL);
      EXPECT_EQ(try_scheme(easy, "ftp"), CURLE_UNSUPPORTED_PROTOCOL);
      EXPECT_EQ(try_scheme(easy, "https"), CURLE_COULDNT_CONNECT);
    }
    curl_easy_cleanup(easy);
  }
}

TEST(Http, ContentLengthRuleAndReasonPhrases) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"1234", 1234}, {"+1234", 1234}, {"0", 0}, {"", std::nullopt}, {"+", std::nullopt}, {"++1", std::nullopt},
      {"-1", std::nullopt}, {"12a", std::nullopt}, {"1 2", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_content_length(text), expected) << text;
  EXPECT_EQ(reason_phrase(404), "Not Found");
  EXPECT_EQ(reason_phrase(503), "Service Unavailable");
  EXPECT_EQ(reason_phrase(599), "");
}

}  // namespace
}  // namespace wendle::updates
