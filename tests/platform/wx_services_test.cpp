// The wxWidgets services against a real X display (run under xvfb-run):
// the clipboard as other programs read it, message boxes asked from worker
// threads, and the main-thread hand-off.
#include <gtest/gtest.h>

#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/progdlg.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <cstdio>
#include <future>
#include <thread>

#include "platform/wx_internal.h"

namespace wendle::platform {
namespace {

using namespace std::chrono_literals;

// Runs the main loop until `done` holds or `limit` passes.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// What another X client reads from the clipboard, read while the main
// loop keeps serving the selection.
std::string read_clipboard_like_another_program() {
  auto reader = std::async(std::launch::async, [] {
    std::string out;
    if (FILE* pipe = popen("xclip -o -selection clipboard 2>/dev/null", "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
      pclose(pipe);
    }
    return out;
  });
  EXPECT_TRUE(pump_until([&] { return reader.wait_for(0ms) == std::future_status::ready; }));
  return reader.get();
}

// Repeatedly asks the main thread to run `probe` until it returns true;
// the probes run inside whatever loop the main thread is in.
void drive_from_another_thread(std::function<bool()> probe) {
  std::thread([probe = std::move(probe)] {
    auto done = std::make_shared<std::atomic<bool>>(false);
    for (int i = 0; i < 200 && !done->load(); ++i) {
      MainThread::post([probe, done] {
        if (!done->load() && probe()) done->store(true);
      });
      std::this_thread::sleep_for(50ms);
    }
  }).detach();
}

TEST(WxClipboard, TextStaysReadableForOtherPrograms) {
  auto clipboard = make_wx_clipboard();
  const std::string text = "메모 내용 ✓ \"quoted\"\nsecond line 😀";
  ASSERT_TRUE(clipboard->write_text(text));
  EXPECT_EQ(read_clipboard_like_another_program(), text);
  // Still there on a second read: the program keeps owning the selection.
  EXPECT_EQ(read_clipboard_like_another_program(), text);
}

TEST(WxClipboard, WriteFromAWorkerRunsOnTheMainThread) {
  auto clipboard = make_wx_clipboard();
  auto write = std::async(std::launch::async, [&] { return clipboard->write_text("from a worker"); });
  ASSERT_TRUE(pump_until([&] { return write.wait_for(0ms) == std::future_status::ready; }));
  EXPECT_TRUE(write.get());
  EXPECT_EQ(read_clipboard_like_another_program(), "from a worker");
}

TEST(WxDialogs, ConfirmFromAWorkerReportsTheButtonWhileTheLoopKeepsRunning) {
  auto dialogs = make_wx_dialogs();
  for (int answer : {wxID_OK, wxID_CANCEL}) {
    std::atomic<int> served_while_open{0};
    drive_from_another_thread([&] {
      if (!ModalTracker::any()) return false;
      // This probe itself ran while the box was up; let a few more through
      // before answering.
      if (++served_while_open < 3) return false;
      ModalTracker::end_all(answer);
      return true;
    });
    auto confirmed = std::async(std::launch::async, [&] {
      return dialogs->confirm("업데이트 확인", "새 버전이 있습니다. 설치할까요?", "업데이트", "나중에");
    });
    ASSERT_TRUE(pump_until([&] { return confirmed.wait_for(0ms) == std::future_status::ready; }));
    auto result = confirmed.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, answer == wxID_OK) << answer;
    EXPECT_GE(served_while_open.load(), 3);
    EXPECT_FALSE(ModalTracker::any());
  }
}

TEST(WxDialogs, MessageFromAWorkerReturnsOnceClosed) {
  auto dialogs = make_wx_dialogs();
  drive_from_another_thread([] {
    if (!ModalTracker::any()) return false;
    ModalTracker::end_all(wxID_OK);
    return true;
  });
  auto shown = std::async(std::launch::async, [&] { return dialogs->message("업데이트 확인", "현재 최신 버전을 사용 중입니다."); });
  ASSERT_TRUE(pump_until([&] { return shown.wait_for(0ms) == std::future_status::ready; }));
  EXPECT_TRUE(shown.get());
}

TEST(WxDialogs, ClosingTheWindowUnderABoxCancelsItThenCloses) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "owner");
  frame->Show();
  wxTheApp->SetTopWindow(frame);
  auto dialogs = make_wx_dialogs();
  drive_from_another_thread([frame] {
    if (!ModalTracker::any()) return false;
    ModalTracker::cancel_all_then_close(frame);
    return true;
  });
  auto confirmed = std::async(std::launch::async, [&] { return dialogs->confirm("t", "x", "예", "아니오"); });
  ASSERT_TRUE(pump_until([&] { return confirmed.wait_for(0ms) == std::future_status::ready; }));
  auto result = confirmed.get();
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result);
  // The frame closes once the box is gone.
  EXPECT_TRUE(pump_until([&] { return !wxTopLevelWindows.Find(frame); }));
}

wxGenericProgressDialog* shown_progress_dialog() {
  for (wxWindow* window : wxTopLevelWindows) {
    if (auto* dialog = dynamic_cast<wxGenericProgressDialog*>(window); dialog && dialog->IsShown()) return dialog;
  }
  return nullptr;
}

TEST(WxDialogs, ProgressFromAWorkerStopsWhenCancelIsPressed) {
  auto dialogs = make_wx_dialogs();
  std::atomic<int> shown_percent{-1};
  auto download = std::async(std::launch::async, [&]() -> std::string {
    auto window = dialogs->progress("업데이트 설치", "취소");
    if (!window) return "no window";
    for (int i = 0; i < 1000; ++i) {
      if (!window->update("업데이트를 내려받는 중입니다… (" + std::to_string(i) + ")", i % 100)) return "cancelled";
      std::this_thread::sleep_for(10ms);
    }
    return "never cancelled";
  });
  // Once the window shows its Korean cancel button and some progress,
  // press the button as the user would.
  drive_from_another_thread([&] {
    wxGenericProgressDialog* dialog = shown_progress_dialog();
    if (!dialog || dialog->GetValue() <= 0) return false;
    wxWindow* cancel = dialog->FindWindow(wxID_CANCEL);
    if (!cancel || cancel->GetLabel() != wxString::FromUTF8("취소")) return false;
    shown_percent = dialog->GetValue();
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(cancel);
    cancel->GetEventHandler()->ProcessEvent(click);
    return true;
  });
  ASSERT_TRUE(pump_until([&] { return download.wait_for(0ms) == std::future_status::ready; }, 30s));
  EXPECT_EQ(download.get(), "cancelled");
  EXPECT_GT(shown_percent.load(), 0);
  // The window goes with the object.
  EXPECT_TRUE(pump_until([] { return shown_progress_dialog() == nullptr; }));
}

TEST(WxRestarter, StartsTheGivenProgramWithTheSameArgumentsAndClosesTheWindows) {
  char dir_template[] = "/tmp/wendle-restart-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string program = dir + "/new-version";
  const std::string out = dir + "/started-with";
  {
    FILE* script = std::fopen(program.c_str(), "w");
    ASSERT_NE(script, nullptr);
    std::fprintf(script, "#!/bin/sh\nprintf '%%s|' \"$@\" > '%s'\n", out.c_str());
    std::fclose(script);
    chmod(program.c_str(), 0755);
  }
  auto* frame = new wxFrame(nullptr, wxID_ANY, "old version");
  frame->Show();
  // The running process's own arguments, repeated for the new one.
  static auto restarter = make_wx_restarter({"--flag", "두 단어"});
  // The update flow restarts from a worker, which never returns.
  std::thread([program] { restarter->restart(program); }).detach();
  EXPECT_TRUE(pump_until([&] { return !wxTopLevelWindows.Find(frame); }));
  std::string started;
  EXPECT_TRUE(pump_until([&] {
    FILE* f = std::fopen(out.c_str(), "r");
    if (!f) return false;
    char buffer[256] = {};
    started = std::string(buffer, std::fread(buffer, 1, sizeof buffer - 1, f));
    std::fclose(f);
    return !started.empty();
  }));
  EXPECT_EQ(started, "--flag|두 단어|");
  std::filesystem::remove_all(dir);
}

TEST(MainThread, WorkAfterTheLoopEndedIsDropped) {
  MainThread::close();
  bool ran = false;
  EXPECT_FALSE(MainThread::post([&] { ran = true; }));
  auto answer = std::async(std::launch::async, [] { return MainThread::call<int>([] { return 1; }); });
  EXPECT_EQ(answer.get(), std::nullopt);
  auto dialogs = make_wx_dialogs();
  auto shown = std::async(std::launch::async, [&] { return dialogs->message("t", "x"); });
  EXPECT_FALSE(shown.get());
  MainThread::open();
  pump_until([] { return false; }, 100ms);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace wendle::platform

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(new wxApp());
  int wx_argc = 1;
  if (!wxEntryStart(wx_argc, argv)) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 2;
  }
  int status = 0;
  {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    wendle::platform::MainThread::open();
    status = RUN_ALL_TESTS();
    wendle::platform::MainThread::close();
  }
  wxEntryCleanup();
  return status;
}
