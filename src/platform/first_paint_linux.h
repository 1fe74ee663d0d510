// The web view's paint before its web process can answer.
#pragma once

#include <webkit2/webkit2.h>

namespace wendle::platform {

// Until `view` has committed its first document, GTK's draws of it are
// answered here with `colour` (the page's own base colour) instead of by
// the engine. Call it right after the view is created.
//
// Why: with nothing painted yet, the engine answers a draw by asking the
// web process for a frame and waiting for it on the main thread, for up to
// 500 ms. While the web process is still starting it needs that same
// thread to hand it its set-up, so a draw in that window waits out the
// whole 500 ms: about half of all starts showed the board half a second
// late. Once a document is committed the web process answers at once.
void paint_plainly_until_first_commit(WebKitWebView* view, const GdkRGBA& colour);

}  // namespace wendle::platform
