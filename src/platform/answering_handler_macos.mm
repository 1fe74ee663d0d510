// macOS: the page's messages answered through WKWebView's reply handler
// (WKScriptMessageHandlerWithReply, macOS 11). The page's postMessage then
// returns a promise, settled with the shell's reply envelope as one
// JavaScript string, as on Linux; no script is evaluated for a reply.
//
// Manual reference counting, like the rest of the program's Cocoa code.
#include <memory>
#include <string>
#include <utility>

#include "platform/wx_internal.h"

#include <Block.h>

#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

namespace {

using ReplyBlock = void (^)(id reply, NSString* error_message);

// One message's reply handler. WebKit raises an exception when a handler
// is called twice, so every way of settling goes through here, once.
class PendingReply {
 public:
  explicit PendingReply(ReplyBlock handler) : handler_(Block_copy(handler)) {}
  ~PendingReply() {
    // Let go unanswered (the window closed first): the page's promise is
    // still settled. The engine is touched only on the main thread; at exit
    // a late worker's channel is simply let go, handler and all.
    if ([NSThread isMainThread]) refuse(@"the window closed");
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(const std::string& envelope) {
    if (!handler_) return;
    // The envelope is UTF-8 JSON; the page parses the string once.
    NSString* text = [[NSString alloc] initWithBytes:envelope.data()
                                              length:envelope.size()
                                            encoding:NSUTF8StringEncoding];
    if (!text) {
      refuse(@"the reply is not UTF-8");
      return;
    }
    settle(text, nil);
    [text release];
  }

  void refuse(NSString* why) {
    if (handler_) settle(nil, why);
  }

 private:
  void settle(id reply, NSString* error_message) {
    ReplyBlock handler = handler_;
    handler_ = nil;
    handler(reply, error_message);
    Block_release(handler);
  }

  ReplyBlock handler_;
};

}  // namespace

// Held by the web view's user content controller for the view's lifetime.
@interface WendleAnsweringHandler : NSObject <WKScriptMessageHandlerWithReply>
- (instancetype)initWithHandler:(wendle::platform::os::AnsweredMessage)onMessage;
@end

@implementation WendleAnsweringHandler {
  wendle::platform::os::AnsweredMessage* _onMessage;
}

- (instancetype)initWithHandler:(wendle::platform::os::AnsweredMessage)onMessage {
  if ((self = [super init])) _onMessage = new wendle::platform::os::AnsweredMessage(std::move(onMessage));
  return self;
}

- (void)dealloc {
  delete _onMessage;
  [super dealloc];
}

- (void)userContentController:(WKUserContentController*)controller
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(void (^)(id reply, NSString* errorMessage))replyHandler {
  (void)controller;
  // The page posts JSON text; anything else reaches the router as an
  // empty message, which it answers as malformed.
  std::string text;
  id body = message.body;
  if ([body isKindOfClass:[NSString class]]) {
    NSString* string = body;
    if (const char* utf8 = [string UTF8String]) text = utf8;
  }
  // The sending frame, not the window's current document, says whether the
  // page posted this (bridge: is_from_embedded_page).
  wendle::platform::MessageSender sender;
  WKFrameInfo* frame = message.frameInfo;
  sender.main_frame = frame.isMainFrame;
  WKSecurityOrigin* origin = frame.securityOrigin;
  if (const char* scheme = [origin.protocol UTF8String]) sender.scheme = scheme;
  if (const char* host = [origin.host UTF8String]) sender.host = host;
  sender.port = static_cast<int>(origin.port);
  auto pending = std::make_shared<PendingReply>(replyHandler);
  bool accepted = false;
  try {
    accepted = (*_onMessage)(std::move(text), std::move(sender),
                             [pending](std::string envelope) { pending->answer(envelope); });
  } catch (...) {
    // Nothing may unwind through the web engine's frames.
  }
  // A refused message's promise is rejected at once.
  if (!accepted) pending->refuse(@"the message was refused");
}

@end

namespace wendle::platform::os {

bool install_answering_handler(wxWebView* view, std::string_view name, AnsweredMessage on_message) {
  auto* native = static_cast<WKWebView*>(view->GetNativeBackend());
  if (!native) return false;
  if (@available(macOS 11.0, *)) {
    // Called while the window is built, perhaps before the event loop has
    // a pool of its own in place.
    @autoreleasepool {
      NSString* handler_name = [[NSString alloc] initWithBytes:name.data()
                                                        length:name.size()
                                                      encoding:NSUTF8StringEncoding];
      if (!handler_name) return false;
      // The controller is the view's own (the configuration getter copies
      // the configuration, not its controller), so a handler added after
      // creation reaches the page; the page world is where the board runs.
      WKUserContentController* controller = native.configuration.userContentController;
      WendleAnsweringHandler* handler = [[WendleAnsweringHandler alloc] initWithHandler:std::move(on_message)];
      bool installed = true;
      @try {
        [controller addScriptMessageHandlerWithReply:handler contentWorld:[WKContentWorld pageWorld] name:handler_name];
      } @catch (NSException*) {
        installed = false;  // the name is taken: the caller falls back to scripts
      }
      [handler release];  // the controller keeps its own reference
      [handler_name release];
      return installed;
    }
  }
  return false;
}

}  // namespace wendle::platform::os
