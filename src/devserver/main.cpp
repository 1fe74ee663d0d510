// wendle-devserver: the board and the real command table over HTTP on
// loopback, for page development and browser tests.
//
//   wendle-devserver --documents-dir DIR --data-dir DIR [--port N] [--no-documents-dir]
//
// First line on stdout: "Listening on http://127.0.0.1:PORT/".
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "options.h"
#include "page_routes.h"
#include "request_order.h"
#include "stand_ins.h"
#include "wendle/commands.h"
#include "wendle/request_json.h"
#include "wendle/updater_config.h"

namespace {

using namespace wendle;

// What the commands reach: stand-ins for the desktop's services, the memo
// state and the order in which the page's calls are served.
struct Backend {
  explicit Backend(const devserver::Options& options) : paths(options.documents, options.data) {
    app.paths = &paths;
    app.clipboard = &clipboard;
    app.dialogs = &dialogs;
    app.tasks = &tasks;
    app.restarter = &restarter;
    app.version = WENDLE_VERSION;
    // The built-in update configuration, so manual_check_update runs as in the app.
    if (auto updater = load_updater_config()) app.updater = std::move(*updater);
  }

  devserver::FolderPaths paths;
  devserver::MemoryClipboard clipboard;
  devserver::LoggingDialogs dialogs;
  devserver::ThreadTasks tasks;
  devserver::LoggingRestarter restarter;
  AppHandle app;
  MemoState state;
  std::mutex command_mutex;  // memo commands run one at a time, as on the main thread
  devserver::RequestOrder order;
};

// Only this server's own address may be named in Host (no DNS rebinding),
// and a POST from a page must come from this origin.
bool request_allowed(const httplib::Request& req, int port) {
  const std::string host = req.get_header_value("Host");
  const std::string port_text = std::to_string(port);
  if (host != "127.0.0.1:" + port_text && host != "localhost:" + port_text) return false;
  if (req.method == "POST" && req.has_header("Origin")) {
    const std::string origin = req.get_header_value("Origin");
    if (origin != "http://" + host) return false;
  }
  return true;
}

// A body is refused before a byte of it is read: one that says it is longer
// than any request may be, and one that does not say how long it is.
std::optional<int> refused_body_status(const httplib::Request& req) {
  if (req.has_header("Transfer-Encoding")) return 411;
  if (!req.has_header("Content-Length")) return std::nullopt;
  const std::string length = req.get_header_value("Content-Length");
  char* end = nullptr;
  errno = 0;
  const unsigned long long bytes = std::strtoull(length.c_str(), &end, 10);
  if (length.empty() || *end != '\0' || errno == ERANGE || bytes > kMaxRequestBytes) return 413;
  return std::nullopt;
}

void send_json(httplib::Response& res, const std::string& body) {
  res.status = 200;
  res.set_content(body, "application/json; charset=utf-8");
}

void add_guard(httplib::Server& server, const int& port) {
  server.set_payload_max_length(kMaxRequestBytes);
  server.set_pre_routing_handler([&port](const httplib::Request& req, httplib::Response& res) {
    if (!request_allowed(req, port)) {
      res.status = 403;
      res.set_content("forbidden", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (auto status = refused_body_status(req)) {
      res.status = *status;
      res.set_header("Connection", "close");
      res.set_content(*status == 413 ? "request body too large" : "request body needs a Content-Length",
                      "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

void add_command_route(httplib::Server& server, Backend& backend) {
  server.Post(R"(/invoke/([A-Za-z0-9_]+))", [&backend](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    std::promise<Reply> settled;
    auto reply = settled.get_future();
    {
      // A page's calls may travel over several connections; its sequence
      // header restores the order in which it sent them, as the desktop
      // bridge delivers them.
      auto turn = backend.order.wait_turn(req.get_header_value("X-Wendle-Seq"));
      std::lock_guard lock(backend.command_mutex);
      dispatch_text(backend.app, backend.state, name, req.body,
                    [&settled](Reply r) { settled.set_value(std::move(r)); });
    }
    // manual_check_update settles later, from its task.
    const Reply r = reply.get();
    std::string body = std::string(r.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)") + r.json;
    if (!r.notice.empty()) body += R"(,"notice":)" + nlohmann::json(r.notice).dump();
    send_json(res, body + "}");
  });
}

// Lets tests see what was copied and make the clipboard fail.
void add_clipboard_routes(httplib::Server& server, devserver::MemoryClipboard& clipboard) {
  server.Get("/_dev/clipboard", [&clipboard](const httplib::Request&, httplib::Response& res) {
    send_json(res, clipboard.status_json());
  });
  server.Post("/_dev/clipboard/fail", [&clipboard](const httplib::Request& req, httplib::Response& res) {
    const auto text = nlohmann::json::parse(req.body, nullptr, false);
    if (!text.is_string()) {
      res.status = 400;
      res.set_content("body must be a JSON string", "text/plain");
      return;
    }
    clipboard.fail_with(text.get<std::string>());
    send_json(res, "true");
  });
  server.Post("/_dev/clipboard/ok", [&clipboard](const httplib::Request&, httplib::Response& res) {
    clipboard.ok();
    send_json(res, "true");
  });
}

int serve(const devserver::Options& options) {
  // Signals are taken by a dedicated thread so that stopping the server
  // happens outside a signal handler.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  Backend backend(options);
  httplib::Server server;
  // Without it a reply written in two parts waits for the client's delayed
  // acknowledgement: about 20 ms per call on a kept-alive connection.
  server.set_tcp_nodelay(true);
  int port = 0;
  add_guard(server, port);
  add_command_route(server, backend);
  add_clipboard_routes(server, backend.clipboard);
  devserver::add_page_routes(server);

  port = options.port == 0                               ? server.bind_to_any_port("127.0.0.1")
         : server.bind_to_port("127.0.0.1", options.port) ? options.port
                                                          : -1;
  if (port <= 0) {
    std::cerr << "wendle-devserver: cannot listen on 127.0.0.1:" << options.port << "\n";
    return 1;
  }
  std::cout << "Listening on http://127.0.0.1:" << port << "/" << std::endl;

  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    // A stop before the accept loop has started does nothing, and the loop
    // would then run for ever: a signal sent right after the first line
    // can come that early.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.stop();
  });
  stopper.detach();
  server.listen_after_bind();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return serve(wendle::devserver::parse_options(argc, argv)); }
