// Linux (WebKitGTK) pieces of the window shell.
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gdk/gdkx.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "bridge/reply_parcels.h"
#include "bridge/window_operations.h"
#include "platform/memory.h"
#include "platform/restart_command.h"
#include "platform/first_paint_linux.h"
#include "platform/web_process_linux.h"
#include "platform/wx_internal.h"

namespace wendle::platform::os {
namespace {

// Answers of this size and up reach the page as a response of its own
// scheme (reply_parcels.h). The engine reads a response in 8 KiB pieces,
// and the web process takes longer over them than over one message: at
// 2.9 to 4.3 MB (4,000 to 6,000 memos) the first board came 5 to 16 ms
// later that way, at 7.2 MB (10,000) about as early, while the program's
// main thread was spared 31 ms and the engine's copy (8 MiB) there. So
// only the largest answers go this way.
constexpr std::size_t kParcelBytes = 6 * 1024 * 1024;
// The page fetches a parcel as soon as its message is answered; this only
// bounds what a page that never does (gone, or stuck) leaves behind.
constexpr guint kParcelLifetimeSeconds = 20;

// One table for the process, as the scheme is registered once for it;
// parcels are told apart by the view they were made for. Main thread only.
ParcelTable& reply_parcels() {
  static ParcelTable table{std::chrono::seconds(kParcelLifetimeSeconds)};
  return table;
}

gboolean sweep_reply_parcels(gpointer) {
  reply_parcels().drop_expired(ParcelTable::Clock::now());
  return G_SOURCE_REMOVE;
}

void on_view_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // A new document cannot ask for the old one's answers.
  if (event == WEBKIT_LOAD_STARTED) reply_parcels().drop_owner(view);
}

void on_view_destroyed(GtkWidget* view, gpointer) { reply_parcels().drop_owner(view); }

// Finishes a scheme request with `size` bytes from `stream`. The engine
// takes the content type as a bare MIME type (a module script with
// "; charset=..." in it would not run); the charset travels in the
// Content-Type header.
void respond(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, guint status, const char* reason,
             const char* bare_type, const char* full_type) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, bare_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", full_type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// A parcel for the view that asks, from its own page: handed over as the
// bytes the program already holds, which the engine reads in pieces
// between the main loop's other events.
bool answer_parcel_request(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!parcel_token_of(uri)) return false;
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* document = view ? webkit_web_view_get_uri(view) : nullptr;
  std::optional<std::string> body;
  if (g_strcmp0(method, "GET") == 0 && document && is_embedded_page_url(document)) {
    body = reply_parcels().take(uri, view, ParcelTable::Clock::now());
  }
  if (!body) return false;
  auto* held = new std::string(std::move(*body));
  // The bridge gave free memory back right after the answer, while the
  // parcel still held its body; once the engine has read it, its heap
  // block is free memory of the same size.
  GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                             [](gpointer data) {
                                               delete static_cast<std::string*>(data);
                                               release_free_memory();
                                             },
                                             held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  respond(request, stream, static_cast<gint64>(held->size()), 200, "OK", "application/json",
          "application/json; charset=utf-8");
  g_object_unref(stream);
  g_bytes_unref(bytes);
  return true;
}

void answer_page_request(WebKitURISchemeRequest* request, gpointer data) {
  // Anything else under the parcels' path, a taken token included, is the
  // page table's 404.
  if (answer_parcel_request(request)) return;
  const auto* lookup = static_cast<const PageLookup*>(data);
  PageResponse page = resolve_page_request(webkit_uri_scheme_request_get_uri(request), *lookup);
  // The bytes are the program's own static data: no copy, no free.
  GInputStream* stream = g_memory_input_stream_new_from_data(page.body.data(), static_cast<gssize>(page.body.size()),
                                                             nullptr);
  const std::string full(page.mime);
  const std::string bare(page.media_type);
  respond(request, stream, static_cast<gint64>(page.body.size()), static_cast<guint>(page.status),
          page.status == 200 ? "OK" : "Not Found", bare.c_str(), full.c_str());
  g_object_unref(stream);
}

// A click that activates the window only activates it: the press that
// arrives right after the window manager gave the window the focus (and its
// release) does not reach the page. Without a window manager nobody
// activates windows by clicks, so nothing is held back.
struct ActivationClick {
  gint64 focused_at = 0;  // monotonic microseconds of the last focus-in
  bool press_held = false;
  static constexpr gint64 kWindowUs = 250 * 1000;
};

constexpr const char* kActivationKey = "wendle-activation-click";

gboolean on_toplevel_focus_in(GtkWidget*, GdkEvent*, gpointer view) {
  auto* state = static_cast<ActivationClick*>(g_object_get_data(G_OBJECT(view), kActivationKey));
  if (state) state->focused_at = g_get_monotonic_time();
  return FALSE;
}

gboolean on_view_button(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* state = static_cast<ActivationClick*>(data);
  if (event->type == GDK_BUTTON_RELEASE) {
    bool held = state->press_held;
    state->press_held = false;
    return held ? TRUE : FALSE;
  }
  if (event->type != GDK_BUTTON_PRESS || state->focused_at == 0) return FALSE;
  const gint64 since_focus = g_get_monotonic_time() - state->focused_at;
  state->focused_at = 0;  // only the first press after an activation
  if (since_focus > ActivationClick::kWindowUs) return FALSE;
  GdkScreen* screen = gtk_widget_get_screen(widget);
  if (GDK_IS_X11_SCREEN(screen) && g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), "unknown") == 0) {
    return FALSE;
  }
  state->press_held = true;
  return TRUE;
}

// Keys typed while a card has the focus. WebKitGTK turns its input method
// on only while a text field has the focus, so the key that the page sends
// on to the search field arrives there past the input method: the first
// letter of a Korean word stays a Latin one. While the page says its focus
// is on a card, a character key is held, the page is told of it (and moves
// the focus), and once that script has run the key goes to the view again,
// now through the input method. Keys that come meanwhile wait behind it.
struct TypingRoute {
  bool on = false;
  bool holding = false;
  bool replaying = false;
  unsigned generation = 0;
  std::vector<GdkEvent*> held;

  ~TypingRoute() {
    for (GdkEvent* event : held) gdk_event_free(event);
  }
};

constexpr const char* kTypingRouteKey = "wendle-typing-route";
// The page answers in a few milliseconds; a page that does not (busy, or
// gone) must not keep the keys for longer than this.
constexpr guint kHoldLimitMs = 1000;

TypingRoute* typing_route(WebKitWebView* view) {
  return static_cast<TypingRoute*>(g_object_get_data(G_OBJECT(view), kTypingRouteKey));
}

bool types_character(const GdkEventKey* event) {
  if (event->type != GDK_KEY_PRESS || event->is_modifier) return false;
  if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK)) return false;
  return g_unichar_isprint(gdk_keyval_to_unicode(event->keyval));
}

// Hands the held keys on in the order they came, through the toolkit's own
// event path as if they came now: an input method may take keys there
// before any widget sees them (ibus does). `generation` names the hold:
// the script's end and the time limit both come here, and only the first
// of them does anything.
void release_held_keys(WebKitWebView* view, unsigned generation) {
  TypingRoute* route = typing_route(view);
  if (!route || !route->holding || route->generation != generation) return;
  route->holding = false;
  std::vector<GdkEvent*> held;
  held.swap(route->held);
  route->replaying = true;
  for (GdkEvent* event : held) {
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  route->replaying = false;
}

struct HeldKeys {
  WebKitWebView* view;  // a reference of its own
  unsigned generation;
};

// The script's end and the time limit each own one HeldKeys.
void end_hold(HeldKeys* hold) {
  release_held_keys(hold->view, hold->generation);
  g_object_unref(hold->view);
  delete hold;
}

void on_key_ahead_done(GObject* source, GAsyncResult* result, gpointer data) {
  // A page without the event (not loaded yet) fails the script; the keys
  // go on all the same.
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
    g_object_unref(value);
  }
  end_hold(static_cast<HeldKeys*>(data));
}

gboolean on_hold_limit(gpointer data) {
  end_hold(static_cast<HeldKeys*>(data));
  return G_SOURCE_REMOVE;
}

gboolean on_view_key(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* route = static_cast<TypingRoute*>(data);
  if (route->replaying) return FALSE;
  if (route->holding) {
    route->held.push_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
    return TRUE;
  }
  if (!route->on || !types_character(event)) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  route->holding = true;
  route->generation += 1;
  route->held.push_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));

  char utf8[8] = {};
  g_unichar_to_utf8(gdk_keyval_to_unicode(event->keyval), utf8);
  const std::string script = event_script(ops::kKeyAheadEvent, nlohmann::json{{"key", utf8}});
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, on_key_ahead_done,
                                      new HeldKeys{WEBKIT_WEB_VIEW(g_object_ref(view)), route->generation});
  g_timeout_add(kHoldLimitMs, on_hold_limit, new HeldKeys{WEBKIT_WEB_VIEW(g_object_ref(view)), route->generation});
  return TRUE;
}

// One message's answer, owned by the channel that gives it. A channel
// dropped without answering (the window closed first) still settles the
// page's promise, where that is still safe.
class PendingAnswer {
 public:
  PendingAnswer(WebKitScriptMessageReply* reply, JSCContext* context, WebKitWebView* view)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))), view_(view) {}
  ~PendingAnswer() {
    // The engine may be touched only on the main thread; at exit a late
    // worker's channel is simply let go.
    if (!wxIsMainThread()) return;
    if (reply_) webkit_script_message_reply_return_error_message(reply_, "the window closed");
    release();
  }
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;

  void answer(std::string envelope) {
    if (!reply_) return;
    // As a script string a whole list of 10,000 memos cost about 30 ms
    // here (UTF-8 to UTF-16 and the engine's copy for the message), and the
    // engine kept a UTF-16 copy for seconds; as a parcel the page fetches
    // it and the web process decodes it.
    if (envelope.size() >= kParcelBytes) {
      const std::string path = reply_parcels().put(std::move(envelope), view_, ParcelTable::Clock::now());
      g_timeout_add_seconds(kParcelLifetimeSeconds + 1, sweep_reply_parcels, nullptr);
      envelope = parcel_envelope(path);
    }
    // One JavaScript string the page parses once; made from the UTF-8
    // bytes with their length, no script is compiled. The engine keeps the
    // strings it made in the messages' shared context until it lets that
    // context go, about ten seconds after the last message: two copies of
    // a large answer. A large one is therefore made in a context of its
    // own that goes as soon as it is sent, and its copy with it; the
    // engine's own copy is freed by the engine.
    JSCContext* own = envelope.size() >= kOwnContextBytes ? jsc_context_new() : nullptr;
    GBytes* bytes = g_bytes_new_static(envelope.data(), envelope.size());
    JSCValue* value = jsc_value_new_string_from_bytes(own ? own : context_, bytes);
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    g_bytes_unref(bytes);
    if (own) g_object_unref(own);
    release();
  }

 private:
  void release() {
    if (reply_) webkit_script_message_reply_unref(reply_);
    if (context_) g_object_unref(context_);
    reply_ = nullptr;
    context_ = nullptr;
  }

  // A context costs a few milliseconds to make; below this an answer is
  // small enough to leave to the shared one.
  static constexpr std::size_t kOwnContextBytes = 256 * 1024;

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  const void* view_;  // only whose parcel it is; never touched
};

struct AnsweringHandler {
  AnsweredMessage on_message;
  WebKitWebView* view;  // the handler goes with the view's content manager
};

gboolean on_answered_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
  const auto* handler = static_cast<const AnsweringHandler*>(data);
  std::string text;
  if (jsc_value_is_string(value)) {
    char* chars = jsc_value_to_string(value);
    text = chars ? chars : "";
    g_free(chars);
  }
  auto pending = std::make_shared<PendingAnswer>(reply, jsc_value_get_context(value), handler->view);
  // The message names no sending frame here: the window's document decides.
  // Returning FALSE lets the engine reject the page's promise at once.
  return handler->on_message(std::move(text), std::nullopt,
                             [pending](std::string envelope) { pending->answer(std::move(envelope)); })
             ? TRUE
             : FALSE;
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

void prepare_process() { prepare_web_process_environment(); }

void prepare_frame(wxFrame* frame, const wxColour& background) {
  // Until GTK draws, the X server fills a newly mapped window with the
  // window's own background, which GDK leaves unset (black on a bare
  // server). A solid colour set on the realized window is what the server
  // shows instead.
  GtkWidget* widget = frame->GetHandle();
  if (!widget) return;
  gtk_widget_realize(widget);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window) return;
  GdkRGBA rgba{background.Red() / 255.0, background.Green() / 255.0, background.Blue() / 255.0, 1.0};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(window, &rgba);
  G_GNUC_END_IGNORE_DEPRECATIONS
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
  paint_plainly_until_first_commit(native, rgba);

  WebKitSettings* settings = webkit_web_view_get_settings(native);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(native));
  if (GTK_IS_WINDOW(toplevel)) {
    auto* state = new ActivationClick();  // lives as long as the view
    g_object_set_data_full(G_OBJECT(native), kActivationKey, state,
                           [](gpointer data) { delete static_cast<ActivationClick*>(data); });
    // Disconnected by GLib when the view goes away before the window.
    g_signal_connect_object(toplevel, "focus-in-event", G_CALLBACK(on_toplevel_focus_in), native, GConnectFlags(0));
    g_signal_connect(native, "button-press-event", G_CALLBACK(on_view_button), state);
    g_signal_connect(native, "button-release-event", G_CALLBACK(on_view_button), state);
  }
}

void allow_web_inspector(wxWebView*) {
  // The test build opens WebKitGTK's remote inspector through its
  // environment (WEBKIT_INSPECTOR_SERVER); nothing to set on the view.
}

void focus_web_view(wxWebView* view) {
  // wx's SetFocus lands on the wrapper, not on the engine's own widget.
  view->SetFocus();
  if (auto* native = static_cast<WebKitWebView*>(view->GetNativeBackend())) {
    gtk_widget_grab_focus(GTK_WIDGET(native));
  }
}

void route_typing(wxWebView* view, bool on) {
  auto* native = static_cast<WebKitWebView*>(view->GetNativeBackend());
  if (!native) return;
  TypingRoute* route = typing_route(native);
  if (!route) {
    route = new TypingRoute();  // lives as long as the view
    g_object_set_data_full(G_OBJECT(native), kTypingRouteKey, route,
                           [](gpointer data) { delete static_cast<TypingRoute*>(data); });
    g_signal_connect(native, "key-press-event", G_CALLBACK(on_view_key), route);
    g_signal_connect(native, "key-release-event", G_CALLBACK(on_view_key), route);
  }
  route->on = on;
}

void run_script(wxWebView* view, const std::string& script) {
  auto* native = static_cast<WebKitWebView*>(view->GetNativeBackend());
  if (!native) return;
  // Direct evaluation: wx's RunScriptAsync wraps the code in eval().
  webkit_web_view_evaluate_javascript(native, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

bool install_answering_handler(wxWebView* view, std::string_view name, AnsweredMessage on_message) {
  auto* native = static_cast<WebKitWebView*>(view->GetNativeBackend());
  if (!native) return false;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(native);
  const std::string handler(name);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), nullptr)) {
    return false;
  }
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_answered_message),
                        new AnsweringHandler{std::move(on_message), native},
                        [](gpointer data, GClosure*) { delete static_cast<AnsweringHandler*>(data); },
                        GConnectFlags(0));
  g_signal_connect(native, "load-changed", G_CALLBACK(on_view_load_changed), nullptr);
  g_signal_connect(native, "destroy", G_CALLBACK(on_view_destroyed), nullptr);
  return true;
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

std::vector<std::string> restart_command(const std::filesystem::path& executable,
                                         const std::vector<std::string>& args) {
  return direct_command(executable, args);
}

}  // namespace wendle::platform::os
