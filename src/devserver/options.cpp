#include "options.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace wendle::devserver {
namespace {

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "wendle-devserver: " << problem << "\n"
            << "usage: wendle-devserver --documents-dir DIR --data-dir DIR [--port N] [--no-documents-dir]\n";
  std::exit(2);
}

}  // namespace

Options parse_options(int argc, char** argv) {
  Options o;
  bool no_documents = false;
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
      no_documents = true;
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
  if (!o.documents && !no_documents) usage("--documents-dir or --no-documents-dir is required");
  if (!o.data) usage("--data-dir is required");
  if (no_documents) o.documents.reset();
  return o;
}

}  // namespace wendle::devserver
