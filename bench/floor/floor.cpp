// The floors of the desktop benchmark: the least a wxWebView window costs.
// One frame, one web view set up in the app's order (process settings,
// scheme handler, blank creation, message handler, then the start URL), and
// a page served from memory that posts a message after its first frame. On
// that message the program prints "floor: first render" on standard error,
// as the app does with --print-startup-timing, and then idles until it is
// closed.
//
// Three pages, chosen with --page=NAME (each build target has its own
// default, so latency.sh, which takes a bare path, can start any of them):
//   blank  one line of text: the start-up and memory floor (wendle_floor);
//   plain  the board's 30 cards, a search field that filters them and an
//          editor that Ctrl+N opens, in flat colours (wendle_floor_plain):
//          what the window costs per key with no look at all;
//   look   the same markup with the page's own stylesheet
//          (wendle_floor_look): what the look costs per key, without the app.
// --css=FILE and --html=FILE serve FILE, read at start-up, as the
// interaction pages' stylesheet or document: for timing a change to the
// look or the markup without rebuilding.
// With --print-startup-timing the program also prints the app's line
// ("wendle: first board render"), so latency.sh can drive a floor as its
// --app and time its interactions.
#include <wx/app.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/first_paint_linux.h"
#include "platform/web_process_linux.h"

#ifndef FLOOR_DEFAULT_PAGE
#define FLOOR_DEFAULT_PAGE "blank"
#endif

namespace floor_pages {
extern const std::string_view Board;
extern const std::string_view AppCss;
extern const std::string_view PlainCss;
}  // namespace floor_pages

namespace {

const char kPage[] =
    "<!doctype html><html lang=\"ko\"><head><meta charset=\"UTF-8\"><title>floor</title></head>"
    "<body><div id=\"app\"></div><script>"
    "document.getElementById('app').innerHTML = '<main><p>바닥</p></main>';"
    "requestAnimationFrame(() => setTimeout(() => "
    "window.webkit.messageHandlers.wendle.postMessage('rendered'), 0));"
    "</script></body></html>";

std::string_view g_page = FLOOR_DEFAULT_PAGE;
bool g_app_marker = false;
std::string g_css_override, g_html_override;
bool g_has_css_override = false, g_has_html_override = false;

bool read_file(const wxString& path, std::string& out) {
  std::ifstream in(path.utf8_string(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "floor: cannot read %s\n", static_cast<const char*>(path.utf8_str()));
    return false;
  }
  out = text.str();
  return true;
}

class PageHandler final : public wxWebViewHandler {
 public:
  PageHandler() : wxWebViewHandler("app") {}
  wxFSFile* GetFile(const wxString& uri) override {
    std::string_view data(kPage, std::strlen(kPage));
    const char* mime = "text/html; charset=utf-8";
    if (g_page != "blank") {
      if (uri.EndsWith("/assets/floor.css")) {
        data = g_has_css_override ? std::string_view(g_css_override)
               : g_page == "look"  ? floor_pages::AppCss
                                   : floor_pages::PlainCss;
        mime = "text/css; charset=utf-8";
      } else {
        data = g_has_html_override ? std::string_view(g_html_override) : floor_pages::Board;
      }
    }
    return new wxFSFile(new wxMemoryInputStream(data.data(), data.size()), uri, mime, "", wxDateTime::Now());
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
    // As the app: the view is painted in the page's base colour until its
    // web process has committed a document (wx's message handler set-up
    // below runs a script and waits for it, drawing meanwhile).
    const GdkRGBA base{1.0, 0xf7 / 255.0, 0xed / 255.0, 1.0};
    wendle::platform::paint_plainly_until_first_commit(static_cast<WebKitWebView*>(view_->GetNativeBackend()), base);
    if (!view_->AddScriptMessageHandler("wendle")) return false;
    view_->EnableContextMenu(false);
    view_->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, [](wxWebViewEvent&) {
      std::fprintf(stderr, "floor: first render\n");
      if (g_app_marker) std::fprintf(stderr, "wendle: first board render\n");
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
    for (int i = 1; i < argc; ++i) {
      const wxString arg = argv[i];
      if (arg == "--print-startup-timing") {
        g_app_marker = true;
      } else if (arg == "--page=blank" || arg == "--page=plain" || arg == "--page=look") {
        g_page = arg == "--page=blank" ? "blank" : arg == "--page=plain" ? "plain" : "look";
      } else if (arg.StartsWith("--css=")) {
        if (!read_file(arg.Mid(6), g_css_override)) return false;
        g_has_css_override = true;
      } else if (arg.StartsWith("--html=")) {
        if (!read_file(arg.Mid(7), g_html_override)) return false;
        g_has_html_override = true;
      } else {
        std::fprintf(stderr, "usage: %s [--page=blank|plain|look] [--css=FILE] [--html=FILE] [--print-startup-timing]\n",
                     static_cast<const char*>(wxString(argv[0]).utf8_str()));
        return false;
      }
    }
    // The app's process set-up on Linux, the same for every floor.
    wendle::platform::prepare_web_process_environment();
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
