// Stand-in (see README.md) for wxWidgets' <wx/webview.h>: what the .mm
// files use of it.
#pragma once

#include <wx/wx.h>

// Declares how a web view serves a custom scheme: a handler held in a wxSharedPtr is registered on
// the view, and its GetFile answers a URI with a wxFSFile around an input stream.
template <typename T>
class wxSharedPtr {
 public:
  explicit wxSharedPtr(T* ptr = nullptr);
};

class wxDateTime {
 public:
  static wxDateTime Now();
};

class wxInputStream {
 public:
  virtual ~wxInputStream();
};

class wxFSFile {
 public:
  // The file takes ownership of the stream, so the caller must not delete it.
  wxFSFile(wxInputStream* stream, const wxString& location, const wxString& mimetype, const wxString& anchor,
           wxDateTime modif);
};

class wxWebViewHandler {
 public:
  explicit wxWebViewHandler(const wxString& scheme);
  virtual ~wxWebViewHandler();
  virtual wxFSFile* GetFile(const wxString& uri) = 0;
};

class wxWebView : public wxWindow {
 public:
  // Untyped because it differs by platform; on macOS it is cast to WKWebView.
  virtual void* GetNativeBackend() const = 0;
  virtual void RegisterHandler(wxSharedPtr<wxWebViewHandler> handler) = 0;
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  virtual void Cut() = 0;
  virtual void Copy() = 0;
  virtual void Paste() = 0;
  virtual void SelectAll() = 0;
};
