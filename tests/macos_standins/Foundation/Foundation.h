// Stand-in (see README.md) for <Foundation/Foundation.h> and the pieces of
// CoreFoundation and the Objective-C runtime it brings along.
#pragma once

#include <cstddef>

// Declares the root class, strings, numbers and run loop calls that Objective-C++ code here builds
// on. Reference counting is manual: what alloc, new or retain yields has to be balanced by release
// or autorelease. NSObject exists both as a class and as an empty protocol, which lets other
// protocols inherit from it.
#define nil nullptr
typedef bool BOOL;
// Clang's own boolean literals, unlike a plain 1, let @YES box through numberWithBool: instead of
// numberWithInt:.
#define YES __objc_yes
#define NO __objc_no
typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef double CGFloat;
typedef double NSTimeInterval;
struct CGPoint {
  CGFloat x, y;
};
typedef CGPoint NSPoint;
extern "C" const NSPoint NSZeroPoint;

typedef const struct __CFString* CFStringRef;
typedef struct __CFRunLoop* CFRunLoopRef;
typedef const void* CFTypeRef;
extern "C" {
// Queuing a block does not wake a sleeping loop, so CFRunLoopWakeUp has to follow
// CFRunLoopPerformBlock for the block to run promptly.
CFRunLoopRef CFRunLoopGetMain(void);
void CFRunLoopPerformBlock(CFRunLoopRef rl, CFTypeRef mode, void (^block)(void));
void CFRunLoopWakeUp(CFRunLoopRef rl);
}

__attribute__((objc_root_class))
@interface NSObject {
  Class isa;
}
+ (instancetype)alloc;
+ (instancetype)new;
- (instancetype)init;
- (instancetype)retain;
- (oneway void)release;
- (instancetype)autorelease;
- (void)dealloc;
+ (Class)class;
- (BOOL)isKindOfClass:(Class)aClass;
- (BOOL)respondsToSelector:(SEL)aSelector;
- (void)setValue:(id)value forKey:(id)key;
- (id)valueForKey:(id)key;
@end

@protocol NSObject
@end

enum : NSUInteger { NSUTF8StringEncoding = 4 };
typedef NSUInteger NSStringEncoding;

@interface NSString : NSObject
- (instancetype)initWithBytes:(const void*)bytes length:(NSUInteger)len encoding:(NSStringEncoding)encoding;
+ (instancetype)stringWithUTF8String:(const char*)nullTerminatedCString;
// The characters live no longer than the string or the current autorelease pool, so copy them to
// keep them.
@property(readonly) const char* UTF8String;
@property(readonly) NSUInteger length;
@end

@interface NSNumber : NSObject
+ (NSNumber*)numberWithBool:(BOOL)value;
+ (NSNumber*)numberWithInt:(int)value;
@end

@interface NSException : NSObject
@property(readonly) NSString* name;
@property(readonly) NSString* reason;
@end

@interface NSThread : NSObject
@property(class, readonly) BOOL isMainThread;
@end

@interface NSUserDefaults : NSObject
@property(class, readonly, strong) NSUserDefaults* standardUserDefaults;
- (void)setBool:(BOOL)value forKey:(NSString*)defaultName;
@end
