/* A reader library that lacks one export (OMIT_HEADER_ATTR or OMIT_STREAM_NUMBERS). Every export
   counts its calls in incomplete_vindra_calls, so a test can tell whether the program called in. */
#include <stdint.h>

/* The cast makes the value negative, as a failing HRESULT is. */
#define E_FAIL ((int32_t)0x80004005)

__attribute__((visibility("default"))) int incomplete_vindra_calls = 0;

/* Default visibility keeps the functions in the dynamic symbol table even when the library is
   built with hidden visibility. */
#define EXPORT __attribute__((visibility("default")))

EXPORT int32_t vindra_Init(void) {
  ++incomplete_vindra_calls;
  return 0;
}
EXPORT int32_t vindra_DeInit(void) {
  ++incomplete_vindra_calls;
  return 0;
}
EXPORT int32_t vindra_Close(void) {
  ++incomplete_vindra_calls;
  return 0;
}
/* Opening, reading and the format query fail, while set-up and closing calls succeed, so no audio
   can come from this library. */
EXPORT int32_t vindra_Open(const char* name) {
  (void)name;
  ++incomplete_vindra_calls;
  return E_FAIL;
}
EXPORT int32_t vindra_ReadSamples(int32_t (*callback)(const uint8_t*, uint32_t)) {
  (void)callback;
  ++incomplete_vindra_calls;
  return E_FAIL;
}
EXPORT int32_t vindra_SetParams(uint32_t a, uint32_t b, int32_t c, int32_t d, int32_t e,
                                int32_t f) {
  (void)a;
  (void)b;
  (void)c;
  (void)d;
  (void)e;
  (void)f;
  ++incomplete_vindra_calls;
  return 0;
}
EXPORT int32_t vindra_GetOutputParams(uint8_t* format, uint32_t* size) {
  (void)format;
  (void)size;
  ++incomplete_vindra_calls;
  return E_FAIL;
}
#ifndef OMIT_HEADER_ATTR
/* With OMIT_HEADER_ATTR defined the function is not compiled at all, so looking up its name in the
   library finds nothing. */
EXPORT int32_t vindra_GetHeaderAttr(const uint16_t* name, uint8_t* value, uint16_t* size) {
  (void)name;
  (void)value;
  (void)size;
  ++incomplete_vindra_calls;
  return E_FAIL;
}
#endif
#ifndef OMIT_STREAM_NUMBERS
/* Left out in the same way by OMIT_STREAM_NUMBERS. */
EXPORT int32_t vindra_GetStreamNumbers(void) {
  ++incomplete_vindra_calls;
  return 0;
}
#endif
