// Linux (WebKitGTK) pieces of the window shell.
#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "platform/wx_internal.h"

namespace wendle::platform::os {
namespace {

void answer_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* lookup = static_cast<const PageLookup*>(data);
  PageResponse page = resolve_page_request(webkit_uri_scheme_request_get_uri(request), *lookup);
  // The bytes are the program's own static data: no copy, no free.
  GInputStream* stream = g_memory_input_stream_new_from_data(page.body.data(), static_cast<gssize>(page.body.size()),
                                                             nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(page.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(page.status),
                                        page.status == 200 ? "OK" : "Not Found");
  // The engine takes the content type as a bare MIME type (a module script
  // with "; charset=..." in it would not run); the charset travels in the
  // Content-Type header.
  const std::string full(page.mime);
  const std::string bare = full.substr(0, full.find(';'));
  webkit_uri_scheme_response_set_content_type(response, bare.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", full.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// window.open() and target=_blank links ask for a new view; there is none.
GtkWidget* refuse_new_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void register_page_scheme(wxWebView*, PageLookup lookup) {
  // wx's views share the default context; a scheme can be registered on it
  // only once per process.
  static PageLookup* registered = nullptr;
  if (registered) {
    *registered = std::move(lookup);
    return;
  }
  registered = new PageLookup(std::move(lookup));
  WebKitWebContext* context = webkit_web_context_get_default();
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_page_request, registered, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

void prepare_web_view(wxWebView* view, const wxColour& background) {
  auto* native = static_cast<WebKitWebView*>(view->GetNativeBackend());
  if (!native) return;
  // wx 3.2's own "create" handler aborts the process on window.open().
  guint create_signal = g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW);
  g_signal_handlers_disconnect_matched(native, G_SIGNAL_MATCH_ID, create_signal, 0, nullptr, nullptr, nullptr);
  g_signal_connect(native, "create", G_CALLBACK(refuse_new_view), nullptr);

  GdkRGBA rgba{background.Red() / 255.0, background.Green() / 255.0, background.Blue() / 255.0, 1.0};
  webkit_web_view_set_background_color(native, &rgba);

  WebKitSettings* settings = webkit_web_view_get_settings(native);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
}

void run_script(wxWebView* view, const std::string& script) {
  auto* native = static_cast<WebKitWebView*>(view->GetNativeBackend());
  if (!native) return;
  // Direct evaluation: wx's RunScriptAsync wraps the code in eval().
  webkit_web_view_evaluate_javascript(native, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void end_modal_box(wxDialog* dialog, int answer) {
  // wxMessageDialog runs a GtkMessageDialog through gtk_dialog_run();
  // a response ends that run as a button press would.
  GtkWidget* widget = dialog->GetHandle();
  if (widget && GTK_IS_DIALOG(widget)) {
    gtk_dialog_response(GTK_DIALOG(widget), answer == wxID_OK ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
  } else if (dialog->IsModal()) {
    dialog->EndModal(answer);
  }
}

void install_app_menu(wxFrame*, const std::string&) {
  // Linux desktops show no application menu for this program.
}

}  // namespace wendle::platform::os
