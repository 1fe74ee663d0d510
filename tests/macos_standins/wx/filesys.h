// Stand-in (see README.md) for wxWidgets' <wx/filesys.h>: wxFSFile is in
// <wx/webview.h> here.
#pragma once

#include <wx/webview.h>
