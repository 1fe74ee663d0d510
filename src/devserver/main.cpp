// wendle-devserver: the board and the real command table over HTTP on
// loopback, for page development and browser tests.
//
//   wendle-devserver --documents-dir DIR --data-dir DIR [--port N] [--no-documents-dir]
//
// First line on stdout: "Listening on http://127.0.0.1:PORT/".
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "page_routes.h"
#include "request_order.h"
#include "stand_ins.h"
#include "wendle/commands.h"
#include "wendle/updater_config.h"

namespace {

using namespace wendle;

struct Options {
  std::optional<std::filesystem::path> documents;
  std::optional<std::filesystem::path> data;
  bool no_documents = false;
  int port = 0;
};

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "wendle-devserver: " << problem << "\n"
            << "usage: wendle-devserver --documents-dir DIR --data-dir DIR [--port N] [--no-documents-dir]\n";
  std::exit(2);
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--documents-dir") {
      o.documents = value();
    } else if (arg == "--data-dir") {
      o.data = value();
    } else if (arg == "--no-documents-dir") {
      o.no_documents = true;
    } else if (arg == "--port") {
      const std::string v = value();
      char* end = nullptr;
      const long port = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || port < 0 || port > 65535) usage("bad port " + v);
      o.port = static_cast<int>(port);
    } else {
      usage("unknown argument " + arg);
    }
  }
  if (!o.documents && !o.no_documents) usage("--documents-dir or --no-documents-dir is required");
  if (!o.data) usage("--data-dir is required");
  if (o.no_documents) o.documents.reset();
  return o;
}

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

void send_json(httplib::Response& res, const std::string& body) {
  res.status = 200;
  res.set_content(body, "application/json; charset=utf-8");
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);

  // Signals are taken by a dedicated thread so that stopping the server
  // happens outside a signal handler.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  devserver::FolderPaths paths(options.documents, options.data);
  devserver::MemoryClipboard clipboard;
  devserver::LoggingDialogs dialogs;
  devserver::ThreadTasks tasks;
  devserver::LoggingRestarter restarter;
  AppHandle app;
  app.paths = &paths;
  app.clipboard = &clipboard;
  app.dialogs = &dialogs;
  app.tasks = &tasks;
  app.restarter = &restarter;
  app.version = WENDLE_VERSION;
  // The built-in update configuration, so manual_check_update runs as in the app.
  if (auto updater = load_updater_config()) app.updater = std::move(*updater);
  MemoState state;
  std::mutex command_mutex;  // memo commands run one at a time, as on the main thread
  devserver::RequestOrder order;

  httplib::Server server;
  // Without it a reply written in two parts waits for the client's delayed
  // acknowledgement: about 20 ms per call on a kept-alive connection.
  server.set_tcp_nodelay(true);
  int port = 0;
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (request_allowed(req, port)) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("forbidden", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });

  server.Post(R"(/invoke/([A-Za-z0-9_]+))", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    std::promise<Reply> settled;
    auto reply = settled.get_future();
    {
      // A page's calls may travel over several connections; its sequence
      // header restores the order in which it sent them, as the desktop
      // bridge delivers them.
      auto turn = order.wait_turn(req.get_header_value("X-Wendle-Seq"));
      std::lock_guard lock(command_mutex);
      dispatch_text(app, state, name, req.body, [&settled](Reply r) { settled.set_value(std::move(r)); });
    }
    // manual_check_update settles later, from its task.
    const Reply r = reply.get();
    send_json(res, std::string(r.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)") + r.json + "}");
  });

  server.Get("/_dev/clipboard", [&](const httplib::Request&, httplib::Response& res) {
    send_json(res, clipboard.status_json());
  });
  server.Post("/_dev/clipboard/fail", [&](const httplib::Request& req, httplib::Response& res) {
    const auto text = nlohmann::json::parse(req.body, nullptr, false);
    if (!text.is_string()) {
      res.status = 400;
      res.set_content("body must be a JSON string", "text/plain");
      return;
    }
    clipboard.fail_with(text.get<std::string>());
    send_json(res, "true");
  });
  server.Post("/_dev/clipboard/ok", [&](const httplib::Request&, httplib::Response& res) {
    clipboard.ok();
    send_json(res, "true");
  });
  devserver::add_page_routes(server);

  port = options.port == 0 ? server.bind_to_any_port("127.0.0.1") : server.bind_to_port("127.0.0.1", options.port) ? options.port : -1;
  if (port <= 0) {
    std::cerr << "wendle-devserver: cannot listen on 127.0.0.1:" << options.port << "\n";
    return 1;
  }
  std::cout << "Listening on http://127.0.0.1:" << port << "/" << std::endl;

  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    server.stop();
  });
  stopper.detach();
  server.listen_after_bind();
  return 0;
}
