// Stand-in (see README.md) for <AppKit/AppKit.h>.
#pragma once

#import <Foundation/Foundation.h>

// Declares the small part of AppKit needed to compile code that colours a window, ends a modal
// session and posts an application-defined event. There are no method bodies here, so callers are
// checked against these signatures but the definitions have to come from elsewhere.
typedef NSInteger NSModalResponse;
// Alert buttons count up from 1000, so the returned code minus 1000 is the button's index: 1001
// gives 1.
enum : NSModalResponse { NSAlertFirstButtonReturn = 1000, NSAlertSecondButtonReturn = 1001 };
typedef NSString* NSRunLoopMode;
extern "C" NSRunLoopMode const NSModalPanelRunLoopMode;

// The fixed underlying type keeps the enum as wide as NSUInteger.
typedef enum : NSUInteger { NSEventTypeApplicationDefined = 15 } NSEventType;
typedef NSUInteger NSEventModifierFlags;

@interface NSColor : NSObject
+ (NSColor*)colorWithSRGBRed:(CGFloat)red green:(CGFloat)green blue:(CGFloat)blue alpha:(CGFloat)alpha;
@end

@interface NSEvent : NSObject
+ (NSEvent*)otherEventWithType:(NSEventType)type
                      location:(NSPoint)location
                 modifierFlags:(NSEventModifierFlags)flags
                     timestamp:(NSTimeInterval)time
                  windowNumber:(NSInteger)wNum
                       context:(id)unusedPassNil
                       subtype:(short)subtype
                         data1:(NSInteger)d1
                         data2:(NSInteger)d2;
@end

@interface NSView : NSObject
@end

@interface NSWindow : NSObject
- (void)setBackgroundColor:(NSColor*)color;
@end

@interface NSApplication : NSObject
@property(readonly) NSWindow* modalWindow;
- (void)stopModalWithCode:(NSModalResponse)returnCode;
- (void)postEvent:(NSEvent*)event atStart:(BOOL)atStart;
- (void)orderFrontStandardAboutPanel:(id)sender;
@end

extern "C" NSApplication* NSApp;
