// macOS (WKWebView) pieces of the window shell.
#include <wx/filesys.h>
#include <wx/mstream.h>

#include "platform/wx_internal.h"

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
    return new wxFSFile(new wxMemoryInputStream(page.body.data(), page.body.size()), uri,
                        wxString::FromUTF8(std::string(page.mime)), wxString(), wxDateTime::Now());
  }

 private:
  PageLookup lookup_;
};

}  // namespace

void register_page_scheme(wxWebView* view, PageLookup lookup) {
  view->RegisterHandler(wxSharedPtr<wxWebViewHandler>(new PageHandler(std::move(lookup))));
}

void prepare_process() {}

void prepare_web_view(wxWebView*, const wxColour&) {}

void focus_web_view(wxWebView* view) { view->SetFocus(); }

void run_script(wxWebView* view, const std::string& script) { view->RunScriptAsync(wxString::FromUTF8(script)); }

void end_modal_box(wxDialog* dialog, int answer) {
  if (dialog->IsModal()) dialog->EndModal(answer);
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
  view->Append(full_screen, "Enter Full Screen\tCtrl+Alt+F");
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

}  // namespace wendle::platform::os
