// Stand-in (see README.md) for <WebKit/WebKit.h>.
#pragma once

#import <Foundation/Foundation.h>

// Declares the two directions between a page and native code. A handler registered on the
// configuration's WKUserContentController, under a name and a content world, receives script
// messages with the frame they came from and answers through the reply block. In the other
// direction, evaluateJavaScript runs script in the page and hands its result to a completion
// block.
@class WKUserContentController;

@interface WKSecurityOrigin : NSObject
@property(readonly, copy) NSString* protocol;
// An origin is protocol, host and port together, so a check of the host alone would treat http and
// https pages as the same.
@property(readonly, copy) NSString* host;
@property(readonly) NSInteger port;
@end

@interface WKFrameInfo : NSObject
@property(readonly, getter=isMainFrame) BOOL mainFrame;
@property(readonly) WKSecurityOrigin* securityOrigin;
@end

@interface WKScriptMessage : NSObject
@property(readonly, copy) id body;
// The name the handler was registered under, by which one object can serve several registrations.
@property(readonly, copy) NSString* name;
@property(readonly, copy) WKFrameInfo* frameInfo;
@end

@protocol WKScriptMessageHandlerWithReply <NSObject>
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(void (^)(id reply, NSString* errorMessage))replyHandler;
@end

@interface WKContentWorld : NSObject
@property(class, readonly) WKContentWorld* pageWorld;
@end

@interface WKUserContentController : NSObject
- (void)addScriptMessageHandlerWithReply:(id<WKScriptMessageHandlerWithReply>)scriptMessageHandlerWithReply
                            contentWorld:(WKContentWorld*)contentWorld
                                    name:(NSString*)name;
@end

@interface WKPreferences : NSObject
@end

@interface WKWebViewConfiguration : NSObject
@property(strong) WKUserContentController* userContentController;
@property(strong) WKPreferences* preferences;
@end

@interface WKWebView : NSObject
@property(readonly, copy) WKWebViewConfiguration* configuration;
@property(getter=isInspectable) BOOL inspectable;
- (void)evaluateJavaScript:(NSString*)javaScriptString completionHandler:(void (^)(id, id))completionHandler;
@end
