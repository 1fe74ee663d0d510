// Stand-in (see README.md) for <dispatch/dispatch.h>.
#pragma once

extern "C" {
// Declares queues and synchronous calls on them. dispatch_sync_f returns after the work has run,
// so calling it from the same serial queue deadlocks.
typedef struct dispatch_queue_s* dispatch_queue_t;
typedef struct dispatch_queue_attr_s* dispatch_queue_attr_t;
typedef void (*dispatch_function_t)(void*);
#define DISPATCH_QUEUE_SERIAL nullptr
dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr);
void dispatch_sync_f(dispatch_queue_t queue, void* context, dispatch_function_t work);
void dispatch_release(dispatch_queue_t object);
}
