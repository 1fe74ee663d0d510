// The development server's command line.
#pragma once

#include <filesystem>
#include <optional>

namespace wendle::devserver {

struct Options {
  // Unset with --no-documents-dir: the server then has no Documents folder.
  std::optional<std::filesystem::path> documents;
  std::optional<std::filesystem::path> data;
  // 0: any free port.
  int port = 0;
};

// Reads the arguments; on a mistake prints the usage to standard error and
// exits with status 2.
Options parse_options(int argc, char** argv);

}  // namespace wendle::devserver
