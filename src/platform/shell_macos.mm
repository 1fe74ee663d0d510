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

void prepare_process() {}

void prepare_frame(wxFrame* frame, const wxColour& background) {
  // Shown from the first frame until the web view draws over it.
  if (NSWindow* window = frame->GetWXWindow()) [window setBackgroundColor:background.OSXGetNSColor()];
}

void prepare_web_view(wxWebView*, const wxColour&) {}

void focus_web_view(wxWebView* view) { view->SetFocus(); }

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
  // The system adds the application menu (about, services, hide, quit)
  // itself; these are the standard menus after it. The Edit items keep the
  // text fields' shortcuts working.
  auto* menu_bar = new wxMenuBar();
  auto* file = new wxMenu();
  file->Append(wxID_CLOSE, "Close Window\tCtrl+W");
  menu_bar->Append(file, "File");
  auto* edit = new wxMenu();
  edit->Append(wxID_UNDO, "Undo\tCtrl+Z");
  edit->Append(wxID_REDO, "Redo\tCtrl+Shift+Z");
  edit->AppendSeparator();
  edit->Append(wxID_CUT, "Cut\tCtrl+X");
  edit->Append(wxID_COPY, "Copy\tCtrl+C");
  edit->Append(wxID_PASTE, "Paste\tCtrl+V");
  edit->Append(wxID_SELECTALL, "Select All\tCtrl+A");
  menu_bar->Append(edit, "Edit");
  auto* view = new wxMenu();
  const int full_screen = wxWindow::NewControlId();
  // Control-Command-F, the system's own full-screen shortcut; in the
  // toolkit's accelerators "Ctrl" is Command and "RawCtrl" is Control.
  view->Append(full_screen, "Enter Full Screen\tRawCtrl+Ctrl+F");
  menu_bar->Append(view, "View");
  menu_bar->Append(new wxMenu(), "Window");
  menu_bar->Append(new wxMenu(), "Help");
  frame->SetMenuBar(menu_bar);
  frame->Bind(wxEVT_MENU, [frame](wxCommandEvent&) { frame->Close(); }, wxID_CLOSE);
  frame->Bind(wxEVT_MENU, [frame](wxCommandEvent&) { frame->ShowFullScreen(!frame->IsFullScreen()); }, full_screen);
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
  wxUnusedVar(product_name);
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
