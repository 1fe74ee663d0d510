/* Preloaded into a program by bench/from_request.py: prints the monotonic
   clock (ms) on standard error when the program's web view asks it for a
   page file, so that a start can be timed from the page's request instead
   of from exec. The web processes inherit the preload and are left alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

const char* webkit_uri_scheme_request_get_uri(void* request) {
  static const char* (*real)(void*);
  if (!real) real = (const char* (*)(void*))dlsym(RTLD_NEXT, "webkit_uri_scheme_request_get_uri");
  const char* uri = real(request);
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  fprintf(stderr, "request-shim %.3f %s\n", t.tv_sec * 1e3 + t.tv_nsec / 1e6, uri ? uri : "");
  return uri;
}
