/*
 * Runs whole update checks against a local HTTPS server and judges them by the reply, the boxes
 * shown, the progress log and the files left on disk. A typical test publishes a package, serves
 * its manifest at /m, sets the dialog answers and calls the check, whose outcome reply_for turns
 * into the command's reply. The server world is shared by the suite and reset before each test,
 * while the dialogs, restarter and tasks belong to one fixture object. Hooks in the dialogs start
 * a second check inside a running one. The last test is built only with WENDLE_DEVSERVER and
 * compares a spawned server's reply with the one computed in this process.
 */
#include "updates/check.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "updates_support.h"
#include "wendle/updates.h"

namespace wendle::updates {
namespace {

using namespace testing;

// Records every box; answers as configured.
class StandInDialogs final : public DialogService {
 public:
  // One recorded call; a message has no buttons to name, so it leaves both labels blank.
  struct Box {
    std::string kind, title, text, confirm_label, cancel_label;
    std::thread::id thread;
  };
  // Calls are recorded before they are answered, so a prompt that then fails or throws still
  // counts as a box.
  std::vector<Box> boxes;
  tl::expected<void, std::string> message_answer{};
  // The prompt is declined by default, so a test that wants an install has to set this to true.
  tl::expected<bool, std::string> confirm_answer = false;
  // The throw comes after the box is recorded and `during_prompt` has run.
  bool confirm_throws = false;
  // The progress window's life, one line per call; the window answers
  // "cancelled" from its `cancel_at`-th update on (0: never).
  bool has_progress = false;
  int cancel_at = 0;
  // A single order for all that happens: "open TITLE [LABEL]", each update, "no cancel", "closed",
  // and "restart" when the restarter is pointed here.
  std::vector<std::string> progress_log;
  // Run once, while the prompt is open or at the progress window's first
  // update: another check in the middle of this one.
  std::function<void()> during_prompt, during_install;

  // Writes to its owner's log instead of one of its own, so the lines can still be read after the
  // window is gone. The owner must outlive it.
  class Window final : public ProgressWindow {
   public:
    explicit Window(StandInDialogs& owner) : owner_(owner) {}
    ~Window() override { owner_.progress_log.push_back("closed"); }
    bool update(const std::string& text, std::optional<int> percent) override {
      // The hook is taken out before it runs, so neither a later update nor a check nested inside
      // the hook can start it again.
      if (auto during = std::exchange(owner_.during_install, nullptr)) during();
      owner_.progress_log.push_back(text + (percent ? " " + std::to_string(*percent) + "%" : ""));
      // With `cancel_at` 2 the first update compares 1 < 2 and goes on, the second compares 2 < 2
      // and cancels. With 0 the count is not touched.
      return owner_.cancel_at == 0 || ++updates_ < owner_.cancel_at;
    }
    void disable_cancel() override { owner_.progress_log.push_back("no cancel"); }

   private:
    StandInDialogs& owner_;
    // Counted per window, so a second install in the same test starts again from 0.
    int updates_ = 0;
  };
  std::unique_ptr<ProgressWindow> progress(const std::string& title, const std::string& cancel_label) override {
    // Having no window is a valid answer: the check then installs without showing progress.
    if (!has_progress) return nullptr;
    progress_log.push_back("open " + title + " [" + cancel_label + "]");
    return std::make_unique<Window>(*this);
  }

  tl::expected<void, std::string> message(const std::string& title, const std::string& text) override {
    boxes.push_back({"message", title, text, "", "", std::this_thread::get_id()});
    return message_answer;
  }
  tl::expected<bool, std::string> confirm(const std::string& title, const std::string& text,
                                          const std::string& confirm_label, const std::string& cancel_label) override {
    boxes.push_back({"confirm", title, text, confirm_label, cancel_label, std::this_thread::get_id()});
    // Runs with the box recorded but not yet answered, so a check started here finds the prompt
    // open.
    if (auto during = std::exchange(during_prompt, nullptr)) during();
    if (confirm_throws) throw std::runtime_error("the dialog went away");
    return confirm_answer;
  }
};

// Only notes which program it was asked to start; the test process keeps running and can look at
// the files afterwards.
class StandInRestarter final : public Restarter {
 public:
  std::vector<fs::path> restarts;
  std::vector<std::string>* progress_log = nullptr;  // to see the window closed first
  void restart(const fs::path& executable) override {
    restarts.push_back(executable);
    if (progress_log) progress_log->push_back("restart");
  }
};

// Runs each task on its own thread and lets the test wait for all of them.
class JoiningTasks final : public TaskRunner {
 public:
  // Destroying a std::thread that is still joinable ends the process, so leftover tasks are joined
  // here.
  ~JoiningTasks() override { join(); }
  void spawn(std::function<void()> task) override { threads_.emplace_back(std::move(task)); }
  void join() {
    for (auto& t : threads_) t.join();
    // Joined threads are dropped because joining one twice throws; the destructor can then call
    // join() after a test already has.
    threads_.clear();
  }
  // Counts the tasks since the last join(), so it has to be read before joining.
  std::size_t spawned() const { return threads_.size(); }

 private:
  std::vector<std::thread> threads_;
};

// SetUp gives each test an empty route table and the old program in place again; the world itself
// lives from the first test of the suite to the last.
class Check : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { world_ = new UpdateWorld; }
  static void TearDownTestSuite() { delete world_; }
  void SetUp() override {
    world_->reset();
    app_ = world_->app({"/m"});
    app_.dialogs = &dialogs_;
    app_.restarter = &restarter_;
    app_.tasks = &tasks_;
  }

  // The package route has to name the file that offer() publishes. A test may change the manifest
  // between the two calls.
  void serve(const Json& manifest) const {
    world_->server.set_routes({{"/m", {{"body", manifest.dump()}}},
                               {"/pkg/p.tar.gz", {{"body_file", "p.tar.gz"}}}});
  }
  // Publishes the package and returns its manifest. Without a signer the package verifies; signed
  // by `stranger` it is downloaded and then refused.
  Json offer(const std::string& version, const MinisignKey* signer = nullptr) const {
    return world_->publish(version, "p.tar.gz", signer);
  }
  CheckOutcome run(bool silent) { return check_for_updates(app_, silent, world_->overrides()); }

  static inline UpdateWorld* world_ = nullptr;
  StandInDialogs dialogs_;
  StandInRestarter restarter_;
  // Declared after the dialogs and the restarter, so it is destroyed before them and its threads
  // are joined while both still exist.
  JoiningTasks tasks_;
  AppHandle app_;
};

// Walks through the steps in order (opening, checking, prompting, installing) and makes each fail
// once, so that each prefix is seen with its own cause.
TEST_F(Check, FailuresCarryTheirStepsPrefix) {
  // A copy loses its endpoints; `app_` keeps its own for the later steps.
  AppHandle no_endpoints = app_;
  no_endpoints.updater.endpoints.clear();
  auto outcome = check_for_updates(no_endpoints, false, world_->overrides());
  EXPECT_EQ(reply_for(outcome).error(), "업데이터 초기화 실패: Updater does not have any endpoints set.");

  outcome = run(false);  // the route table is empty: 404
  EXPECT_EQ(reply_for(outcome).error(), "업데이트 확인 실패: Could not fetch a valid release JSON from the remote");
  EXPECT_TRUE(dialogs_.boxes.empty());

  serve(offer("2.0.0"));
  // An error from the dialog is a failure of its own and must not be taken for the user declining.
  dialogs_.confirm_answer = tl::unexpected(std::string("the application is closing"));
  outcome = run(false);
  EXPECT_EQ(reply_for(outcome).error(), "업데이트 다이얼로그 표시 실패: the application is closing");

  // The manifest is in order, so the check gets past the prompt and fails only when the downloaded
  // package is verified.
  serve(offer("2.0.0", &world_->stranger));
  dialogs_.confirm_answer = true;
  outcome = run(false);
  ASSERT_EQ(outcome.kind, CheckOutcome::Kind::Failed);
  EXPECT_TRUE(outcome.text.starts_with("업데이트 설치 실패: Signature verification failed")) << outcome.text;
  EXPECT_EQ(read_file(world_->executable()), "old program\n");
  EXPECT_TRUE(restarter_.restarts.empty());
}

TEST_F(Check, UpToDateIsAnnouncedOnlyWhenAsked) {
  // The offered version equals the running one, so there is nothing to install. `silent` drops the
  // notice but leaves the reply the same.
  serve(offer("1.0.0"));
  EXPECT_EQ(reply_for(run(true)), "최신 버전입니다.");
  EXPECT_TRUE(dialogs_.boxes.empty());

  EXPECT_EQ(reply_for(run(false)), "최신 버전입니다.");
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].kind, "message");
  EXPECT_EQ(dialogs_.boxes[0].title, "업데이트 확인");
  EXPECT_EQ(dialogs_.boxes[0].text, "현재 최신 버전을 사용 중입니다.");

  // A notice that cannot be shown is no failure.
  dialogs_.message_answer = tl::unexpected(std::string("no window"));
  EXPECT_EQ(reply_for(run(false)), "최신 버전입니다.");
}

TEST_F(Check, PromptNamesBothVersionsAndTheNotes) {
  // The manifest says "v2.0.0" while the text shows 2.0.0, so the prefix must be gone before the
  // prompt is built.
  const std::string head = "현재 버전: 1.0.0\n새 버전: 2.0.0\n\n";
  const std::string tail = "\n\n지금 업데이트하시겠습니까?";
  struct Case {
    std::optional<Json> notes;  // nullopt: member absent
    std::string shown;
  };
  // Absent and null notes both get the fallback sentence; a string is shown as it stands, line
  // breaks included.
  const std::vector<Case> cases = {
      {std::nullopt, "릴리즈 노트가 제공되지 않았습니다."},
      {Json(nullptr), "릴리즈 노트가 제공되지 않았습니다."},
      {Json(""), ""},
      {Json("버그 수정\n- 빠름"), "버그 수정\n- 빠름"},
  };
  for (const Case& c : cases) {
    Json manifest = offer("v2.0.0");
    if (c.notes) manifest["notes"] = *c.notes;
    serve(manifest);
    // The boxes pile up over the cases, and the count below is for this case alone.
    dialogs_.boxes.clear();
    // Closing the prompt any other way than "업데이트" counts as "나중에".
    EXPECT_EQ(reply_for(run(true)), "2.0.0 버전 업데이트를 확인했습니다.");
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    const auto& box = dialogs_.boxes[0];
    EXPECT_EQ(box.kind, "confirm");
    EXPECT_EQ(box.title, "업데이트 확인");
    EXPECT_EQ(box.text, head + c.shown + tail);
    EXPECT_EQ(box.confirm_label, "업데이트");
    EXPECT_EQ(box.cancel_label, "나중에");
  }
  // Each case ended in a refusal, so nothing may have been installed or restarted.
  EXPECT_TRUE(restarter_.restarts.empty());
  EXPECT_EQ(read_file(world_->executable()), "old program\n");
}

// Runs without a progress window. The single box is the prompt: a successful install is followed
// by the restart, not by another notice.
TEST_F(Check, ConfirmInstallsAndRestartsTheNewProgram) {
  serve(offer("2.0.0"));
  dialogs_.confirm_answer = true;
  const CheckOutcome outcome = run(false);
  ASSERT_EQ(outcome.kind, CheckOutcome::Kind::Restarted) << outcome.text;
  EXPECT_EQ(restarter_.restarts, std::vector<fs::path>{world_->executable()});
  EXPECT_EQ(world_->installed_version(), "2.0.0\n");
  EXPECT_EQ(dialogs_.boxes.size(), 1u);
}

TEST_F(Check, ProgressShowsTheDownloadThenVerifyingAndInstalling) {
  serve(offer("2.0.0"));
  dialogs_.confirm_answer = true;
  dialogs_.has_progress = true;
  // Sharing the log puts the window's closing and the restart in one order, which shows that the
  // window goes first.
  restarter_.progress_log = &dialogs_.progress_log;
  ASSERT_EQ(run(false).kind, CheckOutcome::Kind::Restarted);
  const auto& log = dialogs_.progress_log;
  // The index below counts back from the end; with fewer than 6 entries the unsigned subtraction
  // would wrap.
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log.front(), "open 업데이트 설치 [취소]");
  const std::size_t size = read_file(world_->server.dir() / "p.tar.gz").size();
  char figures[64];
  std::snprintf(figures, sizeof figures, "(%.1f MB / %.1f MB) 100%%", size / 1048576.0, size / 1048576.0);
  EXPECT_EQ(log[log.size() - 6], "업데이트를 내려받는 중입니다… " + std::string(figures));
  // How many download updates come first depends on the pieces, so only the end is fixed:
  // cancelling is switched off before the signature is checked, and the window closes before the
  // restart.
  EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()),
            (std::vector<std::string>{"no cancel", "업데이트 파일의 서명을 확인하는 중입니다…",
                                      "업데이트를 설치하는 중입니다…", "closed", "restart"}));
  EXPECT_EQ(world_->installed_version(), "2.0.0\n");
}

TEST_F(Check, CancellingTheDownloadIsLikeLater) {
  // Enough pieces that the download is still running when cancel comes.
  std::string big(4 << 20, '\0');
  // Keeps bits 13 to 20 of the product, which spreads the values: byte 0 is 0, byte 1 is 187 and
  // byte 2 is 119. The result need not be a real archive, since the download stops before
  // unpacking.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  const Json m = world_->publish("2.0.0", "p.tar.gz", nullptr, big);
  serve(m);
  dialogs_.confirm_answer = true;
  dialogs_.has_progress = true;
  // The first update lets the download go on and the second cancels it.
  dialogs_.cancel_at = 2;
  EXPECT_EQ(reply_for(run(false)), "2.0.0 버전 업데이트를 확인했습니다.");
  EXPECT_EQ(dialogs_.progress_log.back(), "closed");
  // "no cancel" would mean that the download had finished before the cancel was answered.
  EXPECT_EQ(std::count(dialogs_.progress_log.begin(), dialogs_.progress_log.end(), "no cancel"), 0);
  EXPECT_TRUE(restarter_.restarts.empty());
  EXPECT_EQ(read_file(world_->executable()), "old program\n");
}

// While one run prompts or installs, another (manual or at start-up) shows
// nothing, asks nothing and installs nothing; once that run has ended,
// however it ended, the next check prompts again.
TEST_F(Check, OneUpdateAtATimeInTheProcess) {
  // Each case says where the second check starts and how the first run ends, because the claim on
  // the process has to be released on each of these ways out.
  struct Case {
    const char* what;
    bool during_install;  // else while the prompt is open
    bool confirm;
    bool bad_signature;
    CheckOutcome::Kind first;
  };
  const Case cases[] = {
      {"prompt, then later", false, false, false, CheckOutcome::Kind::Declined},
      {"prompt, then a failed install", false, true, true, CheckOutcome::Kind::Failed},
      {"install, then restart", true, true, false, CheckOutcome::Kind::Restarted},
      {"install, then a failed install", true, true, true, CheckOutcome::Kind::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world_->reset();
    serve(offer("2.0.0", c.bad_signature ? &world_->stranger : nullptr));
    dialogs_.boxes.clear();
    // The install hook runs from the window's first update, so without a window it would never
    // fire.
    dialogs_.has_progress = true;
    dialogs_.confirm_answer = c.confirm;
    // Both results start out as values that fail the comparisons below, so a hook that never ran
    // cannot pass unnoticed.
    std::optional<tl::expected<std::string, std::string>> manual;
    std::string startup_stderr = "not run";
    std::size_t requests_before = 0, requests_after = 0;
    // Runs on the same thread, inside the first check. It has to return at once: a check that
    // waited for the first to end would hang here.
    auto second_check = [&] {
      requests_before = world_->server.requests().size();
      manual = reply_for(run(false));
      ::testing::internal::CaptureStderr();
      run_startup_check(app_, world_->overrides());
      startup_stderr = ::testing::internal::GetCapturedStderr();
      requests_after = world_->server.requests().size();
    };
    (c.during_install ? dialogs_.during_install : dialogs_.during_prompt) = second_check;

    const CheckOutcome first = run(false);
    EXPECT_EQ(first.kind, c.first) << first.text;
    EXPECT_EQ(manual, "2.0.0 버전 업데이트를 확인했습니다.");
    EXPECT_EQ(startup_stderr, "");
    // The second check answers without asking the server again.
    EXPECT_EQ(requests_after, requests_before);
    EXPECT_EQ(dialogs_.boxes.size(), 1u);

    // The first run has ended: the next one prompts (and is declined).
    dialogs_.confirm_answer = false;
    // The hook was used up by the first run, so this check is not nested.
    EXPECT_EQ(reply_for(run(false)), "2.0.0 버전 업데이트를 확인했습니다.");
    EXPECT_EQ(dialogs_.boxes.size(), 2u);
  }
  // The restarter is not cleared between cases; only the install that succeeded adds to it.
  EXPECT_EQ(restarter_.restarts.size(), 1u);
}

// Whatever a step throws becomes that step's failure: the manual check
// always answers.
TEST_F(Check, AnExceptionInAStepIsItsFailure) {
  serve(offer("2.0.0"));
  dialogs_.confirm_throws = true;
  EXPECT_EQ(reply_for(run(false)).error(), "업데이트 다이얼로그 표시 실패: the dialog went away");

  dialogs_.confirm_throws = false;
  dialogs_.confirm_answer = true;
  UpdaterOverrides throwing = world_->overrides();
  throwing.moves = default_bundle_moves();
  // Only the move is replaced, so the install gets through download and verification before it
  // throws.
  throwing.moves->move = [](const fs::path&, const fs::path&) -> std::error_code { throw std::bad_alloc(); };
  auto outcome = check_for_updates(app_, false, throwing);
  EXPECT_EQ(reply_for(outcome).error(), "업데이트 설치 실패: std::bad_alloc");
  EXPECT_EQ(read_file(world_->executable()), "old program\n");

  // An unusable temporary folder.
  const char* old_tmpdir = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the string getenv returned; the old pointer then only
  // tells whether the variable was set.
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  setenv("TMPDIR", world_->executable().c_str(), 1);  // a file, not a folder
  outcome = run(false);
  // Restored before the assertion, which leaves the test when it fails and would pass the broken
  // folder on to later tests.
  old_tmpdir ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
  ASSERT_EQ(outcome.kind, CheckOutcome::Kind::Failed);
  EXPECT_TRUE(outcome.text.starts_with("업데이트 설치 실패: ")) << outcome.text;
  EXPECT_EQ(read_file(world_->executable()), "old program\n");
  EXPECT_TRUE(restarter_.restarts.empty());
}

TEST_F(Check, StartupTaskWritesOneLineOnFailureOnly) {
  ::testing::internal::CaptureStderr();
  // No route is set yet, so the check ends in a 404.
  run_startup_check(app_, world_->overrides());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "업데이트 확인 실패: Could not fetch a valid release JSON from the remote\n");

  serve(offer("1.0.0"));
  ::testing::internal::CaptureStderr();
  run_startup_check(app_, world_->overrides());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(dialogs_.boxes.empty());
}

// What only the checks use is let go once no check runs: after each check
// that ran alone, and after the last of two that overlapped, never while one
// still runs.
TEST_F(Check, DoneHookRunsWhenTheLastCheckEnds) {
  int done = 0;
  // The hook stays installed for the whole process and refers to a local variable.
  on_update_checks_done([&] { ++done; });

  ::testing::internal::CaptureStderr();
  run_startup_check(app_, world_->overrides());
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(done, 1);

  serve(offer("2.0.0"));
  dialogs_.confirm_answer = false;
  int done_inside = -1;
  dialogs_.during_prompt = [&] {
    // Starts and returns while the outer prompt is open, so the count must still be 1 here; the
    // outer check then raises it to 2.
    run_startup_check(app_, world_->overrides());
    done_inside = done;
  };
  run_startup_check(app_, world_->overrides());
  EXPECT_EQ(done_inside, 1);
  EXPECT_EQ(done, 2);

  AppHandle app = app_;
  app.updater = *load_updater_config();
  // A manual check that fails counts as ended too.
  EXPECT_FALSE(manual_check_update(app));
  EXPECT_EQ(done, 3);
  // Taken out before `done` goes out of scope, or a check in a later test would write through a
  // dead reference.
  on_update_checks_done(nullptr);
}

// The built-in configuration names a host that never resolves, so here the
// real entry points fail at the check step and say so once.
TEST_F(Check, BuiltInConfigurationFailsQuietlyWithoutNetwork) {
  AppHandle app = app_;
  app.updater = *load_updater_config();
  app.version = "0.5.5";

  ::testing::internal::CaptureStderr();
  start_startup_update_check(app);
  EXPECT_EQ(tasks_.spawned(), 1u);
  // The line is written on the task's thread, so the capture is read only after that thread has
  // ended.
  tasks_.join();
  const std::string line = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(line.starts_with("업데이트 확인 실패: ")) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  EXPECT_TRUE(line.ends_with("\n"));

  auto reply = manual_check_update(app);
  ASSERT_FALSE(reply);
  // Both entry points report the same text; the start-up one only adds the line end.
  EXPECT_EQ(reply.error() + "\n", line);
  EXPECT_TRUE(dialogs_.boxes.empty());
}

}  // namespace
}  // namespace wendle::updates

#ifdef WENDLE_DEVSERVER
namespace wendle::updates {
namespace {

using namespace testing;

// The development server answers manual_check_update as the app would: here,
// without network, with the check step's failure.
TEST(DevServer, ManualCheckAnswersWithTheSameFailure) {
  test::TempDir dir;
  int out_pipe[2];
  ASSERT_EQ(pipe(out_pipe), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the write end of the pipe, where its address will be
  // announced.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  std::vector<std::string> args = {WENDLE_DEVSERVER, "--documents-dir", (dir.path() / "docs").string(),
                                   "--data-dir", (dir.path() / "data").string(), "--port", "0"};
  // Points into the strings of `args`, which must stay unchanged until the spawn; posix_spawn
  // needs the closing null.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the write end open, a child that died early would never show as end of
  // file.
  close(out_pipe[1]);
  std::string first_line;
  pollfd p{out_pipe[0], POLLIN, 0};
  // The 20 seconds apply to each wait, not to the whole loop. A time-out, an error or end of file
  // leaves the line incomplete for the check below.
  while (first_line.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
    char buf[128];
    const ssize_t n = read(out_pipe[0], buf, sizeof buf);
    if (n <= 0) break;
    first_line.append(buf, static_cast<std::size_t>(n));
  }
  close(out_pipe[0]);
  // Waits for the child after the signal, so no zombie stays behind.
  const auto stop = [pid] {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  };
  const std::string prefix = "Listening on ";
  if (!first_line.starts_with(prefix)) {
    // FAIL leaves the function, so the server is stopped first.
    stop();
    FAIL() << "no listening line: " << first_line;
  }
  // The prefix has 13 characters: for "Listening on X" and a line end at position 14, the length
  // is 14 - 13 = 1.
  const std::string base = first_line.substr(prefix.size(), first_line.find('\n') - prefix.size());

  // The updater's own client only sends GET; this call needs a POST.
  std::string body;
  CURL* curl = curl_easy_init();
  const std::string url = base + "invoke/manual_check_update";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "{}");
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  // The plus sign turns the lambda into a plain function pointer, which the variadic
  // curl_easy_setopt needs. Returning less than was passed would abort the transfer.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
  });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  // Handle and server are released before the result is asserted, so a failed request leaves
  // neither behind.
  stop();
  ASSERT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc);
  const Json reply = Json::parse(body);

  AppHandle app;
  app.version = "0.5.5";
  app.updater = *load_updater_config();
  // The same command run in this process supplies the expected text, so the test does not depend
  // on how the network error is worded.
  auto expected = manual_check_update(app);
  ASSERT_FALSE(expected);
  EXPECT_EQ(reply, (Json{{"ok", false}, {"error", expected.error()}}));
  EXPECT_TRUE(expected.error().starts_with("업데이트 확인 실패: "));
}

}  // namespace
}  // namespace wendle::updates
#endif
