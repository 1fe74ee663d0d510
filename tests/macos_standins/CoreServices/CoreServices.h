// Stand-in (see README.md) for <CoreServices/CoreServices.h>: the
// CoreFoundation basics and the FSEvents calls the folder watch uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include <dispatch/dispatch.h>

extern "C" {
// Declares the C calls for watching folders. A CFArray of CFString paths goes into
// FSEventStreamCreate, the new stream is given a dispatch queue and started, and changes then
// arrive through its callback. Teardown runs in the order stop, invalidate, release. What a
// function with Create in its name returns belongs to the caller, who gives it back with
// CFRelease, or FSEventStreamRelease for a stream.
typedef unsigned char Boolean;
typedef long CFIndex;
typedef double CFTimeInterval;
typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFString* CFStringRef;
typedef const struct __CFArray* CFArrayRef;
typedef uint32_t CFStringEncoding;
enum : CFStringEncoding { kCFStringEncodingUTF8 = 0x08000100 };
typedef struct {
  CFIndex version;
  const void* retain;
  const void* release;
  const void* copyDescription;
  const void* equal;
} CFArrayCallBacks;
// With this table an array retains its values, so the creator can release its own references once
// the array exists.
extern const CFArrayCallBacks kCFTypeArrayCallBacks;

CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks);
// The array keeps ownership of the value: the caller must not release it, and needs its own
// reference to outlive the array.
const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);
void CFRelease(CFTypeRef cf);

typedef struct __FSEventStream* FSEventStreamRef;
typedef const struct __FSEventStream* ConstFSEventStreamRef;
typedef uint64_t FSEventStreamEventId;
typedef uint32_t FSEventStreamEventFlags;
typedef uint32_t FSEventStreamCreateFlags;
enum : FSEventStreamEventId { kFSEventStreamEventIdSinceNow = 0xFFFFFFFFFFFFFFFFULL };
// Each flag is a separate bit, so they combine with |: UseCFTypes and FileEvents give 0x11. The
// fixed underlying type lets the combined value pass as FSEventStreamCreateFlags without a cast.
enum : FSEventStreamCreateFlags {
  kFSEventStreamCreateFlagUseCFTypes = 0x00000001,
  kFSEventStreamCreateFlagNoDefer = 0x00000002,
  kFSEventStreamCreateFlagWatchRoot = 0x00000004,
  kFSEventStreamCreateFlagFileEvents = 0x00000010,
};
enum : FSEventStreamEventFlags {
  kFSEventStreamEventFlagMustScanSubDirs = 0x00000001,
  kFSEventStreamEventFlagRootChanged = 0x00000020,
};
typedef struct {
  CFIndex version;
  void* info;
  const void* (*retain)(const void* info);
  void (*release)(const void* info);
  CFStringRef (*copyDescription)(const void* info);
} FSEventStreamContext;
// The paths, flags and ids run in parallel, numEvents entries each. The type behind eventPaths
// depends on the creation flags: a CFArray with UseCFTypes, otherwise an array of C strings.
typedef void (*FSEventStreamCallback)(ConstFSEventStreamRef streamRef, void* clientCallBackInfo, size_t numEvents,
                                      void* eventPaths, const FSEventStreamEventFlags eventFlags[],
                                      const FSEventStreamEventId eventIds[]);

FSEventStreamRef FSEventStreamCreate(CFAllocatorRef allocator, FSEventStreamCallback callback,
                                     FSEventStreamContext* context, CFArrayRef pathsToWatch,
                                     FSEventStreamEventId sinceWhen, CFTimeInterval latency,
                                     FSEventStreamCreateFlags flags);
void FSEventStreamSetDispatchQueue(FSEventStreamRef streamRef, dispatch_queue_t q);
Boolean FSEventStreamStart(FSEventStreamRef streamRef);
void FSEventStreamStop(FSEventStreamRef streamRef);
void FSEventStreamInvalidate(FSEventStreamRef streamRef);
void FSEventStreamRelease(FSEventStreamRef streamRef);
}
