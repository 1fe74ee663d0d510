// Stand-in (see README.md) for wxWidgets' <wx/wx.h> as its macOS port
// declares the members that the .mm files call, the port's own ones
// (GetWXWindow, OSXGetNSColor, OSXGetAppleMenu, the s_mac* settings)
// included. Only what those files use.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#ifdef __OBJC__
// Declares the strings, events, menus and windows that the macOS code uses, in a form both
// Objective-C++ and plain C++ can include. Windows, menus and the application all derive from
// wxEvtHandler, so handlers are attached to each of them through the same Bind. Apart from Bind,
// the member functions have no bodies here.
@class NSWindow;
@class NSColor;
typedef NSWindow* WX_NSWindow;
typedef NSColor* WX_NSColor;
#else
// Without Objective-C the same objects are seen as opaque pointers, so the signatures that use
// these names still compile.
typedef struct objc_object* WX_NSWindow;
typedef struct objc_object* WX_NSColor;
#endif

class wxString {
 public:
  wxString();
  // Not explicit, so a string literal can be passed wherever a const wxString& is expected.
  wxString(const char* text);
  static wxString FromUTF8(const char* utf8);
  // Takes the length in bytes, so the text needs no terminating NUL.
  static wxString FromUTF8(const char* utf8, size_t length);
  static wxString FromUTF8(const std::string& utf8);
  std::string utf8_string() const;
  friend wxString operator+(const wxString& a, const wxString& b);
};

enum {
  wxID_ANY = -1,
  wxID_OPEN = 5000,
  wxID_CLOSE = 5001,
  wxID_EXIT = 5006,
  wxID_UNDO = 5007,
  wxID_REDO = 5008,
  wxID_ABOUT = 5014,
  wxID_CUT = 5031,
  wxID_COPY = 5032,
  wxID_PASTE = 5033,
  wxID_SELECTALL = 5037,
  wxID_OK = 5100,
  wxID_CANCEL = 5101,
  // The three ids after this one have no value of their own and count up from it: 5251, 5252 and
  // 5253.
  wxID_OSX_HIDE = 5250,
  wxID_OSX_HIDEOTHERS,
  wxID_OSX_SHOWALL,
  wxID_OSX_SERVICES,
};

bool wxIsMainThread();

class wxEvent {
 public:
  virtual ~wxEvent();
  void Skip(bool skip = true);
  int GetId() const;
};
class wxCommandEvent : public wxEvent {};
class wxMenuEvent : public wxEvent {};

template <typename Event>
struct wxEventTypeTag {};
// The tag holds no data; its template argument is what lets Bind deduce the event class a handler
// must accept.
extern const wxEventTypeTag<wxCommandEvent> wxEVT_MENU;
extern const wxEventTypeTag<wxMenuEvent> wxEVT_MENU_OPEN;

class wxEvtHandler {
 public:
  virtual ~wxEvtHandler();
  // Defined, so that a handler that does not take the event is an error.
  template <typename Event, typename Functor>
  void Bind(const wxEventTypeTag<Event>&, const Functor& functor, int = wxID_ANY) {
    // This conversion is the check itself: a lambda taking wxMenuEvent& does not compile for
    // wxEVT_MENU, whose handlers are given a wxCommandEvent&. The handler is neither stored nor
    // called.
    const std::function<void(Event&)> handler = functor;
    (void)handler;
  }
};

class wxColour {
 public:
  unsigned char Red() const;
  unsigned char Green() const;
  unsigned char Blue() const;
  WX_NSColor OSXGetNSColor() const;
};

class wxWindow : public wxEvtHandler {
 public:
  virtual void SetFocus();
  bool Close(bool force = false);
  const std::vector<wxWindow*>& GetChildren() const;
  // Reserves count consecutive ids and returns the first, so a result of n with a count of 3
  // covers n to n + 2.
  static int NewControlId(int count = 1);
};

class wxMenu;
class wxMenuItem {
 public:
  void SetItemLabel(const wxString& label);
};

class wxMenu : public wxEvtHandler {
 public:
  wxMenuItem* Append(int id, const wxString& item = wxString());
  wxMenuItem* AppendSeparator();
  // Returns null when no item has the id. Submenus are searched too, and menu, if given, receives
  // the one that holds the item.
  wxMenuItem* FindItem(int id, wxMenu** menu = nullptr) const;
  void SetLabel(int id, const wxString& label);
};

class wxMenuBar : public wxWindow {
 public:
  bool Append(wxMenu* menu, const wxString& title);
  wxMenu* OSXGetAppleMenu() const;
};

class wxTopLevelWindow : public wxWindow {
 public:
  virtual bool ShowFullScreen(bool show, long style = 0);
  virtual bool IsFullScreen() const;
  virtual bool EnableFullScreenView(bool enable = true, long style = 0);
  virtual void Iconize(bool iconize = true);
  virtual void Maximize(bool maximize = true);
  virtual bool IsMaximized() const;
  WX_NSWindow GetWXWindow() const;
};

class wxFrame : public wxTopLevelWindow {
 public:
  virtual void SetMenuBar(wxMenuBar* menuBar);
};

class wxDialog : public wxTopLevelWindow {
 public:
  virtual bool IsModal() const;
  // Ends the modal loop, and retCode becomes what ShowModal returns.
  virtual void EndModal(int retCode);
};

class wxApp : public wxEvtHandler {
 public:
  // These are shared by the whole application, and the port consults them when it arranges the
  // menu bar, so they have to be set before that.
  static long s_macAboutMenuItemId;
  static long s_macExitMenuItemId;
  static wxString s_macHelpMenuTitleName;
  static wxString s_macWindowMenuTitleName;
};
