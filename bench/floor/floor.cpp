// The floor of the desktop benchmark: the least a wxWebView window costs.
// One frame, one web view set up in the app's order (process settings,
// scheme handler, blank creation, message handler, then the start URL), and
// a trivial page served
// from memory that posts a message after its first frame. On that message
// the program prints "floor: first render" on standard error, as the app
// does with --print-startup-timing, and then idles until it is closed.
#include <wx/app.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kPage[] =
    "<!doctype html><html lang=\"ko\"><head><meta charset=\"UTF-8\"><title>floor</title></head>"
    "<body><div id=\"app\"></div><script>"
    "document.getElementById('app').innerHTML = '<main><p>바닥</p></main>';"
    "requestAnimationFrame(() => setTimeout(() => "
    "window.webkit.messageHandlers.wendle.postMessage('rendered'), 0));"
    "</script></body></html>";

class PageHandler final : public wxWebViewHandler {
 public:
  PageHandler() : wxWebViewHandler("app") {}
  wxFSFile* GetFile(const wxString& uri) override {
    return new wxFSFile(new wxMemoryInputStream(kPage, std::strlen(kPage)), uri, "text/html; charset=utf-8", "",
                        wxDateTime::Now());
  }
};

class FloorFrame final : public wxFrame {
 public:
  FloorFrame() : wxFrame(nullptr, wxID_ANY, "floor") { SetClientSize(FromDIP(wxSize(1200, 860))); }

  bool create_web_view() {
    view_ = wxWebView::New();
    if (!view_) return false;
    view_->RegisterHandler(wxSharedPtr<wxWebViewHandler>(new PageHandler()));
    if (!view_->Create(this, wxID_ANY, "about:blank", wxPoint(0, 0), GetClientSize())) return false;
    if (!view_->AddScriptMessageHandler("wendle")) return false;
    view_->EnableContextMenu(false);
    view_->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, [](wxWebViewEvent&) {
      std::fprintf(stderr, "floor: first render\n");
    });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(view_, 1, wxEXPAND);
    SetSizer(sizer);
    Layout();
    view_->LoadURL("app://main/index.html");
    return true;
  }

 private:
  wxWebView* view_ = nullptr;
};

}  // namespace

// Outside the anonymous namespace: wxIMPLEMENT_APP declares wxGetApp()
// returning this class, and with the class internal that function would be
// an unused internal one, which clang reports.
class FloorApp final : public wxApp {
 public:
  bool OnInit() override {
    // The app's process set-up on Linux: no composited mode (see
    // prepare_process in src/platform/shell_linux.cpp).
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    auto* frame = new FloorFrame();
    frame->Show();
    // Like the app: the web view comes once the frame is on screen.
    CallAfter([frame] {
      if (!frame->create_web_view()) {
        std::fprintf(stderr, "floor: the web view could not be created\n");
        frame->Close();
      }
    });
    return true;
  }
};

wxIMPLEMENT_APP(FloorApp);
