#include "platform/web_process_linux.h"

#include <cstdlib>

#include "platform/web_fonts_linux.h"

namespace wendle::platform {

void prepare_web_process_environment() {
  // Composited mode keeps GPU (or, without one, software GL) buffers for
  // every layer: with a board of 1,000 cards the web process held about
  // 100 MiB more, and the first board came later, while the page has
  // nothing that needs a GPU layer. The per-view setting leaves the GL
  // set-up in place; this switch avoids it.
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  // The page's script runs in short bursts (a key, a click, one reply), far
  // too short for the engine's optimizing tiers to pay for their compiles:
  // with them off the web process held 4 MiB less at 1,000 memos and 8.6
  // at 10,000, and no key, click or first board was slower. The
  // interpreter and the baseline compiler stay; without the baseline one as
  // well the first board at 10,000 memos came about 20 ms later.
  setenv("JSC_useDFGJIT", "false", 0);
  // Looking up a family the system lacks cost about 0.7 ms for every size
  // and weight of text, most of the first board's font work at 1,000
  // memos; the found fonts stay the same.
  shorten_missing_family_lookups();
}

}  // namespace wendle::platform
