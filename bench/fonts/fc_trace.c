// LD_PRELOAD library for fc_trace.py: times the font calls a process makes
// into fontconfig, FreeType and HarfBuzz. Each call is one fixed record in
// a shared file mapping (FC_TRACE_DIR/PID.bin), so that a process ended by
// a signal loses nothing; the patterns of the lookups go to PID.txt.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// The fields fill 16 bytes without padding, and whatever reads the file must use the same layout.
// A duration fits up to about 2.1 seconds, and the thread is the low 16 bits of the thread id.
struct record {
  int64_t start_ns;
  int32_t duration_ns;
  uint16_t fn;
  uint16_t thread;
};

// That is 4,194,304 records, or 64 MiB of file. The space is reserved by length only, and pages
// are filled as they are touched.
#define MAX_RECORDS (4u << 20)
// Stays null until the mapping succeeds, and put() then does nothing, so an untraced process still
// gets its font calls answered.
static struct record* records;
// Lives in the first bytes of the mapping, so the count survives the process along with the
// records.
static _Atomic uint32_t* used;
static int text_fd = -1;
// Counts the calls in progress on this thread that were made through the TIMED macros.
// FT_Open_Face reads it to tell a direct open from one made inside such a call.
static __thread int depth;

static int64_t now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void note(const char* what, int64_t start, const char* text);

// Runs when the library is loaded. Any early return leaves the trace off and the program running
// as usual.
__attribute__((constructor)) static void open_trace(void) {
  const char* dir = getenv("FC_TRACE_DIR");
  if (!dir) return;
  char path[4096];
  snprintf(path, sizeof path, "%s/%d.bin", dir, getpid());
  int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  // The first 64 bytes are set aside for the counter, which also keeps the records aligned for
  // their 64-bit field.
  const size_t size = 64 + (size_t)MAX_RECORDS * sizeof(struct record);
  // The file must have its full length before it is written through the mapping, since touching a
  // page past its end raises SIGBUS. The added bytes read as zero, so the counter starts at 0.
  if (ftruncate(fd, size) != 0) { close(fd); return; }
  char* base = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (base == MAP_FAILED) return;
  used = (_Atomic uint32_t*)base;
  records = (struct record*)(base + 64);
  snprintf(path, sizeof path, "%s/%d.txt", dir, getpid());
  text_fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  note("exe", now_ns(), program_invocation_short_name);
}

static void put(uint16_t fn, int64_t start, int64_t end) {
  if (!records) return;
  // The atomic add gives each caller a slot of its own, so threads need no lock. The counter goes
  // on rising once the slots run out, so a reader must cap it at MAX_RECORDS.
  uint32_t i = atomic_fetch_add(used, 1);
  if (i >= MAX_RECORDS) return;
  records[i].start_ns = start;
  records[i].duration_ns = (int32_t)(end - start);
  records[i].fn = fn;
  records[i].thread = (uint16_t)syscall(SYS_gettid);
}

static void note(const char* what, int64_t start, const char* text) {
  if (text_fd < 0) return;
  char line[2048];
  int n = snprintf(line, sizeof line, "%lld %ld %s %s\n", (long long)start, (long)syscall(SYS_gettid), what, text ? text : "");
  // snprintf returns the length the full text would have had. For 3000 characters n becomes 2047
  // and the last character kept turns into the newline, so a cut line still ends properly.
  if (n > (int)sizeof line - 1) { n = sizeof line - 1; line[n - 1] = '\n'; }
  // The line goes out in one write to a file opened for appending, so lines from different threads
  // do not overwrite one another.
  if (write(text_fd, line, n) < 0) {}
}

static void note_pattern(const char* what, int64_t start, FcPattern* p) {
  if (text_fd < 0 || !p) return;
  static FcChar8* (*unparse)(FcPattern*);
  // Looked up with dlsym like the traced functions. The string it returns is allocated for the
  // caller, hence the free below.
  if (!unparse) unparse = dlsym(RTLD_NEXT, "FcNameUnparse");
  FcChar8* s = unparse(p);
  note(what, start, (const char*)s);
  free(s);
}

// Function ids, in fc_trace.py's order.
enum {
  // The numbers run from 0 in this order and are what the records store: FcConfigSubstitute is 0,
  // the page request 23. A new id belongs at the end, in the script too, or the later ids shift.
  F_FcConfigSubstitute, F_FcDefaultSubstitute, F_FcFontMatch, F_FcFontSetMatch, F_FcFontSort,
  F_FcFontRenderPrepare, F_FcConfigCreate, F_FcConfigDestroy, F_FcPatternFilter, F_FcPatternDuplicate,
  F_FcPatternRemove, F_FcCharSetSubtractCount, F_FcCharSetHasChar, F_FcInitLoadConfigAndFonts,
  F_FT_Open_Face, F_FT_Done_Face, F_FT_Set_Char_Size, F_FT_Load_Glyph, F_FT_Render_Glyph,
  F_FT_Get_Char_Index, F_hb_shape, F_hb_face_create, F_hb_font_create, F_request, F_FcPatternGet,
  F_FcConfigGetFonts,
};

// RTLD_NEXT finds the definition after this library's own, without which the wrapper would call
// itself. The address is kept per function, and threads that race here store the same value.
#define REAL(name) static __typeof__(name)* real; if (!real) real = dlsym(RTLD_NEXT, #name)
// Must come last in a wrapper, as it returns the result. The end time is taken before put() runs,
// so writing this record is not counted in it.
#define TIMED(id, call) \
  int64_t start = now_ns(); ++depth; __typeof__(call) r = call; --depth; put(id, start, now_ns()); return r
#define TIMED_VOID(id, call) \
  int64_t start = now_ns(); ++depth; call; --depth; put(id, start, now_ns())

FcBool FcConfigSubstitute(FcConfig* c, FcPattern* p, FcMatchKind k) {
  REAL(FcConfigSubstitute);
  // Substitution changes the pattern in place, so it is written out both before and after. The
  // clock is read again after the first note, which keeps that formatting and writing out of the
  // duration.
  int64_t start = now_ns();
  if (k == FcMatchPattern) note_pattern("asked", start, p);
  start = now_ns();
  FcBool r = real(c, p, k);
  put(F_FcConfigSubstitute, start, now_ns());
  if (k == FcMatchPattern) note_pattern("substituted", start, p);
  return r;
}
void FcDefaultSubstitute(FcPattern* p) { REAL(FcDefaultSubstitute); TIMED_VOID(F_FcDefaultSubstitute, real(p)); }
FcPattern* FcFontMatch(FcConfig* c, FcPattern* p, FcResult* res) {
  REAL(FcFontMatch);
  int64_t start = now_ns();
  FcPattern* r = real(c, p, res);
  put(F_FcFontMatch, start, now_ns());
  if (r) {
    FcChar8* file = NULL;
    // The string belongs to the pattern and must not be freed here. If there is no file, the
    // pointer stays null and the note has an empty text.
    FcPatternGetString(r, FC_FILE, 0, &file);
    note("matched", start, (const char*)file);
  }
  return r;
}
FcPattern* FcFontSetMatch(FcConfig* c, FcFontSet** s, int n, FcPattern* p, FcResult* res) { REAL(FcFontSetMatch); TIMED(F_FcFontSetMatch, real(c, s, n, p, res)); }
FcFontSet* FcFontSort(FcConfig* c, FcPattern* p, FcBool trim, FcCharSet** cs, FcResult* res) {
  REAL(FcFontSort);
  int64_t start = now_ns();
  FcFontSet* r = real(c, p, trim, cs, res);
  put(F_FcFontSort, start, now_ns());
  // Written after the record, so the cost of unparsing the pattern is not part of the sort's time.
  note_pattern("sorted", start, p);
  return r;
}
FcPattern* FcFontRenderPrepare(FcConfig* c, FcPattern* p, FcPattern* f) { REAL(FcFontRenderPrepare); TIMED(F_FcFontRenderPrepare, real(c, p, f)); }
FcConfig* FcConfigCreate(void) { REAL(FcConfigCreate); TIMED(F_FcConfigCreate, real()); }
void FcConfigDestroy(FcConfig* c) { REAL(FcConfigDestroy); TIMED_VOID(F_FcConfigDestroy, real(c)); }
FcPattern* FcPatternFilter(FcPattern* p, const FcObjectSet* o) { REAL(FcPatternFilter); TIMED(F_FcPatternFilter, real(p, o)); }
FcPattern* FcPatternDuplicate(const FcPattern* p) { REAL(FcPatternDuplicate); TIMED(F_FcPatternDuplicate, real(p)); }
FcBool FcPatternRemove(FcPattern* p, const char* o, int id) { REAL(FcPatternRemove); TIMED(F_FcPatternRemove, real(p, o, id)); }
FcChar32 FcCharSetSubtractCount(const FcCharSet* a, const FcCharSet* b) { REAL(FcCharSetSubtractCount); TIMED(F_FcCharSetSubtractCount, real(a, b)); }
FcBool FcCharSetHasChar(const FcCharSet* a, FcChar32 c) { REAL(FcCharSetHasChar); TIMED(F_FcCharSetHasChar, real(a, c)); }
FcResult FcPatternGet(const FcPattern* p, const char* o, int id, FcValue* v) { REAL(FcPatternGet); TIMED(F_FcPatternGet, real(p, o, id, v)); }
FcFontSet* FcConfigGetFonts(FcConfig* c, FcSetName s) { REAL(FcConfigGetFonts); TIMED(F_FcConfigGetFonts, real(c, s)); }
FcConfig* FcInitLoadConfigAndFonts(void) { REAL(FcInitLoadConfigAndFonts); TIMED(F_FcInitLoadConfigAndFonts, real()); }
FT_Error FT_Open_Face(FT_Library l, const FT_Open_Args* a, FT_Long i, FT_Face* f) {
  REAL(FT_Open_Face);
  int64_t start = now_ns();
  FT_Error r = real(l, a, i, f);
  put(F_FT_Open_Face, start, now_ns());
  // Opens made within a TIMED call get a record but no line. The path is read only when its flag
  // is set, because the field means nothing for faces opened from memory or a stream.
  if (depth == 0) note("open", start, (a->flags & FT_OPEN_PATHNAME) ? a->pathname : "(stream)");
  return r;
}
FT_Error FT_Done_Face(FT_Face f) { REAL(FT_Done_Face); TIMED(F_FT_Done_Face, real(f)); }
FT_Error FT_Set_Char_Size(FT_Face f, FT_F26Dot6 w, FT_F26Dot6 h, FT_UInt x, FT_UInt y) { REAL(FT_Set_Char_Size); TIMED(F_FT_Set_Char_Size, real(f, w, h, x, y)); }
FT_Error FT_Load_Glyph(FT_Face f, FT_UInt g, FT_Int32 flags) { REAL(FT_Load_Glyph); TIMED(F_FT_Load_Glyph, real(f, g, flags)); }
FT_Error FT_Render_Glyph(FT_GlyphSlot s, FT_Render_Mode m) { REAL(FT_Render_Glyph); TIMED(F_FT_Render_Glyph, real(s, m)); }
FT_UInt FT_Get_Char_Index(FT_Face f, FT_ULong c) { REAL(FT_Get_Char_Index); TIMED(F_FT_Get_Char_Index, real(f, c)); }
void hb_shape(hb_font_t* f, hb_buffer_t* b, const hb_feature_t* x, unsigned int n) { REAL(hb_shape); TIMED_VOID(F_hb_shape, real(f, b, x, n)); }
hb_face_t* hb_face_create(hb_blob_t* b, unsigned int i) { REAL(hb_face_create); TIMED(F_hb_face_create, real(b, i)); }
hb_font_t* hb_font_create(hb_face_t* f) { REAL(hb_font_create); TIMED(F_hb_font_create, real(f)); }

// The program's side: when the page's first request comes.
const char* webkit_uri_scheme_request_get_uri(void* request) {
  // Uses plain void pointers, so the library builds without WebKit's headers. The function is
  // looked up only when called, which a process without WebKit does not do.
  static const char* (*real)(void*);
  if (!real) real = dlsym(RTLD_NEXT, "webkit_uri_scheme_request_get_uri");
  // The same monotonic clock as the font records, so font work can be placed before or after the
  // page's request.
  int64_t start = now_ns();
  const char* uri = real(request);
  put(F_request, start, now_ns());
  note("request", start, uri);
  return uri;
}
