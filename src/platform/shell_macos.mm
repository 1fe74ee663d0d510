// macOS (WKWebView) pieces of the window shell. Objective-C++ where the
// toolkit does not reach: the native web view and the alert's modal loop.
#include <wx/filesys.h>
#include <wx/mstream.h>

#include "platform/restart_command.h"
#include "platform/wx_internal.h"

#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

namespace wendle::platform::os {
namespace {

class PageHandler final : public wxWebViewHandler {
 public:
  explicit PageHandler(PageLookup lookup) : wxWebViewHandler(wxString::FromUTF8(std::string(kPageScheme))),
                                            lookup_(std::move(lookup)) {}

  wxFSFile* GetFile(const wxString& uri) override {
    PageResponse page = resolve_page_request(uri.utf8_string(), lookup_);
    // WKWebView's scheme handler reports a missing file as a load error.
    if (page.status != 200) return nullptr;
    // The toolkit hands this type to the web view as the response's MIME
    // type unchanged, and a module script typed "text/javascript;
    // charset=utf-8" never runs. Scripts are UTF-8 by definition and the
    // document names its charset in a meta element, so the bare type
    // loses nothing.
    return new wxFSFile(new wxMemoryInputStream(page.body.data(), page.body.size()), uri,
                        wxString::FromUTF8(std::string(page.media_type)), wxString(), wxDateTime::Now());
  }

 private:
  PageLookup lookup_;
};

// Alerts still to be stopped. A session can only be stopped from inside
// its own loop, and only the innermost one runs, so the stops are done by
// a pass queued in the modal panel mode (the mode the alert's loop runs
// in) that stops the innermost alert and queues itself again until the
// alerts around it have been reached as well. Main thread only.
struct PendingStops {
  int count = 0;
  NSModalResponse code = NSAlertSecondButtonReturn;
  NSWindow* stopping = nil;  // the alert stopped last, until its loop returns
};
PendingStops g_stops;

void queue_stop_pass();

void stop_pass() {
  NSWindow* current = [NSApp modalWindow];
  if (!current) {
    g_stops = PendingStops();  // no modal session left to stop
    return;
  }
  if (current != g_stops.stopping) {
    g_stops.stopping = current;
    --g_stops.count;
    [NSApp stopModalWithCode:g_stops.code];
    // Outside an event handler the loop sees the stop only with its next
    // event: an empty one wakes it.
    [NSApp postEvent:[NSEvent otherEventWithType:NSEventTypeApplicationDefined
                                        location:NSZeroPoint
                                   modifierFlags:0
                                       timestamp:0
                                    windowNumber:0
                                         context:nil
                                         subtype:0
                                           data1:0
                                           data2:0]
             atStart:NO];
  }
  if (g_stops.count > 0) {
    queue_stop_pass();  // the next one out, once this loop has returned
  } else {
    g_stops.stopping = nil;
  }
}

void queue_stop_pass() {
  CFRunLoopPerformBlock(CFRunLoopGetMain(), (CFStringRef)NSModalPanelRunLoopMode, ^{
    stop_pass();
  });
  CFRunLoopWakeUp(CFRunLoopGetMain());
}

}  // namespace

void register_page_scheme(wxWebView* view, PageLookup lookup) {
  view->RegisterHandler(wxSharedPtr<wxWebViewHandler>(new PageHandler(std::move(lookup))));
}

void prepare_process() {
  // The View menu has its own full-screen item; without this AppKit adds a
  // second one of its own.
  [[NSUserDefaults standardUserDefaults] setBool:NO forKey:@"NSFullScreenMenuItemEverywhere"];
}

void prepare_frame(wxFrame* frame, const wxColour& background) {
  // The system's full screen (own space, the green button) for the menu
  // item as well: otherwise the toolkit uses its older kiosk mode from the
  // menu, while the green button still enters the system's one, which
  // IsFullScreen() then does not see.
  frame->EnableFullScreenView(true);
  // Shown from the first frame until the web view draws over it.
  if (NSWindow* window = frame->GetWXWindow()) [window setBackgroundColor:background.OSXGetNSColor()];
}

void prepare_web_view(wxWebView* view, const wxColour&) {
  auto* native = static_cast<WKWebView*>(view->GetNativeBackend());
  if (!native) return;
  // Until its first paint the web view would draw white over the window's
  // colour; without its own background the window shows through, as on
  // Linux. WKWebView takes this setting only by key.
  @try {
    [native setValue:@NO forKey:@"drawsBackground"];
  } @catch (NSException*) {
    // A system without the key: a white frame at start-up, nothing worse.
  }
}

void allow_web_inspector(wxWebView* view) {
  auto* native = static_cast<WKWebView*>(view->GetNativeBackend());
  if (!native) return;
  // From macOS 13.3 on, Safari's inspector attaches only to views that say
  // so; before, the developer extras are enough (a setting taken by key).
  if (@available(macOS 13.3, *)) {
    native.inspectable = YES;
  } else {
    @try {
      [native.configuration.preferences setValue:@YES forKey:@"developerExtrasEnabled"];
    } @catch (NSException*) {
    }
  }
}

void focus_web_view(wxWebView* view) { view->SetFocus(); }

void route_typing(wxWebView*, bool) {
  // Nothing is held here: the page moves the focus on the key itself. Is
  // the first key of a Korean word typed on a card composed as well? The
  // Mac checklist (docs/macos.md) has the line that says.
}

void run_script(wxWebView* view, const std::string& script) {
  auto* native = static_cast<WKWebView*>(view->GetNativeBackend());
  if (!native) return;
  // Directly, as on Linux: the toolkit's RunScriptAsync wraps the code in
  // eval() of an escaped copy, which costs a second parse of every script.
  // Replies go through the reply handler (answering_handler_macos.mm);
  // this carries the window's events, and replies only where that handler
  // could not be installed.
  NSString* code = [[NSString alloc] initWithBytes:script.data() length:script.size() encoding:NSUTF8StringEncoding];
  if (!code) return;  // not UTF-8: the bridge builds its replies as UTF-8 JSON
  [native evaluateJavaScript:code completionHandler:nil];
  [code release];
}

void end_modal_box(wxDialog* dialog, int answer) {
  if (dialog->IsModal()) {
    dialog->EndModal(answer);
    return;
  }
  // wxMessageDialog runs [NSAlert runModal], not a toolkit modal loop:
  // IsModal() is false and EndModal cannot reach it. OK is the alert's
  // first button and Cancel its second.
  g_stops.code = answer == wxID_OK ? NSAlertFirstButtonReturn : NSAlertSecondButtonReturn;
  if (g_stops.count++ == 0) queue_stop_pass();
}

void install_app_menu(wxFrame* frame, const std::string& product_name) {
  const wxString name = from_utf8(product_name);
  // The toolkit finds the Window and Help menus by these titles and hands
  // them to the system, which lists the windows in one and puts its search
  // field into the other.
  wxApp::s_macWindowMenuTitleName = from_utf8("윈도우");
  wxApp::s_macHelpMenuTitleName = from_utf8("도움말");
  auto* menu_bar = new wxMenuBar();
  // The application menu is the toolkit's, made with English labels.
  if (wxMenu* app_menu = menu_bar->OSXGetAppleMenu()) {
    const std::pair<int, wxString> labels[] = {
        {wxID_OSX_SERVICES, from_utf8("서비스")},
        {wxID_OSX_HIDE, name + from_utf8(" 가리기\tCtrl+H")},
        {wxID_OSX_HIDEOTHERS, from_utf8("기타 가리기\tAlt+Ctrl+H")},
        {wxID_OSX_SHOWALL, from_utf8("모두 보기")},
        {static_cast<int>(wxApp::s_macExitMenuItemId), name + from_utf8(" 종료\tCtrl+Q")}};
    for (const auto& [id, label] : labels) {
      if (wxMenuItem* item = app_menu->FindItem(id)) item->SetItemLabel(label);
    }
  }
  auto* file = new wxMenu();
  file->Append(wxID_CLOSE, from_utf8("윈도우 닫기\tCtrl+W"));
  menu_bar->Append(file, from_utf8("파일"));
  auto* edit = new wxMenu();
  edit->Append(wxID_UNDO, from_utf8("실행 취소\tCtrl+Z"));
  edit->Append(wxID_REDO, from_utf8("실행 복귀\tCtrl+Shift+Z"));
  edit->AppendSeparator();
  edit->Append(wxID_CUT, from_utf8("오려두기\tCtrl+X"));
  edit->Append(wxID_COPY, from_utf8("복사하기\tCtrl+C"));
  edit->Append(wxID_PASTE, from_utf8("붙여넣기\tCtrl+V"));
  edit->Append(wxID_SELECTALL, from_utf8("전체 선택\tCtrl+A"));
  menu_bar->Append(edit, from_utf8("편집"));
  auto* view = new wxMenu();
  const int full_screen = wxWindow::NewControlId();
  // Control-Command-F, the system's own full-screen shortcut; in the
  // toolkit's accelerators "Ctrl" is Command and "RawCtrl" is Control.
  const wxString enter_full_screen = from_utf8("전체 화면 시작\tRawCtrl+Ctrl+F");
  const wxString leave_full_screen = from_utf8("전체 화면 종료\tRawCtrl+Ctrl+F");
  view->Append(full_screen, enter_full_screen);
  menu_bar->Append(view, from_utf8("보기"));
  auto* window = new wxMenu();
  const int minimize = wxWindow::NewControlId();
  const int zoom = wxWindow::NewControlId();
  window->Append(minimize, from_utf8("최소화\tCtrl+M"));
  window->Append(zoom, from_utf8("확대/축소"));
  menu_bar->Append(window, wxApp::s_macWindowMenuTitleName);
  // The toolkit moves the About item into the application menu, under the
  // label given here; without an item of this id it hides its own.
  auto* help = new wxMenu();
  help->Append(wxID_ABOUT, name + from_utf8("에 관하여"));
  menu_bar->Append(help, wxApp::s_macHelpMenuTitleName);
  frame->SetMenuBar(menu_bar);
  frame->Bind(wxEVT_MENU, [frame](wxCommandEvent&) { frame->Close(); }, wxID_CLOSE);
  frame->Bind(wxEVT_MENU, [frame](wxCommandEvent&) { frame->ShowFullScreen(!frame->IsFullScreen()); }, full_screen);
  // The item says what it will do; the green button changes the state too.
  frame->Bind(wxEVT_MENU_OPEN, [frame, view, full_screen, enter_full_screen, leave_full_screen](wxMenuEvent& event) {
    event.Skip();
    view->SetLabel(full_screen, frame->IsFullScreen() ? leave_full_screen : enter_full_screen);
  });
  frame->Bind(wxEVT_MENU, [frame](wxCommandEvent&) { frame->Iconize(); }, minimize);
  frame->Bind(wxEVT_MENU, [frame](wxCommandEvent&) { frame->Maximize(!frame->IsMaximized()); }, zoom);
  // The system's own panel: name, version and icon from the bundle.
  frame->Bind(wxEVT_MENU, [](wxCommandEvent&) { [NSApp orderFrontStandardAboutPanel:nil]; }, wxID_ABOUT);
  // Edit commands go to the web view, which hands them to the focused field.
  auto web_view = [frame]() -> wxWebView* {
    for (wxWindow* child : frame->GetChildren()) {
      if (auto* found = dynamic_cast<wxWebView*>(child)) return found;
    }
    return nullptr;
  };
  const std::pair<int, void (wxWebView::*)()> edits[] = {
      {wxID_UNDO, &wxWebView::Undo}, {wxID_REDO, &wxWebView::Redo},   {wxID_CUT, &wxWebView::Cut},
      {wxID_COPY, &wxWebView::Copy}, {wxID_PASTE, &wxWebView::Paste}, {wxID_SELECTALL, &wxWebView::SelectAll}};
  for (const auto& [id, action] : edits) {
    frame->Bind(
        wxEVT_MENU,
        [web_view, action = action](wxCommandEvent&) {
          if (wxWebView* target = web_view()) (target->*action)();
        },
        id);
  }
}

std::vector<std::string> restart_command(const std::filesystem::path& executable,
                                         const std::vector<std::string>& args) {
  // Started through the system's launcher, the new copy runs as an
  // application of its own (Dock icon, activation, the bundle's identity)
  // rather than as a child of this process that is about to end. A lone
  // program outside a bundle is started directly.
  if (auto bundle = app_bundle_of(executable)) return open_bundle_command(*bundle, args);
  return direct_command(executable, args);
}

}  // namespace wendle::platform::os
