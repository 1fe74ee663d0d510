// Stand-in (see README.md) for wxWidgets' <wx/mstream.h>.
#pragma once

#include <wx/webview.h>

class wxMemoryInputStream : public wxInputStream {
 public:
  wxMemoryInputStream(const void* data, size_t length);
};
