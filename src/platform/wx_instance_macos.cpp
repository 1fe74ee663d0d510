// macOS: the system keeps an application bundle to one running copy and
// activates that copy when the application is opened again.
#include "platform/shell.h"

namespace wendle::platform {

bool ShellBuilder::claim_single_instance(std::string_view) { return true; }

}  // namespace wendle::platform
