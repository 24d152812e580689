// Decoding of the URL-encoded magnetic-track texts of a job.
#pragma once

#include <wchar.h>

// Size of the decoded text, its terminating zero included.
#define URLDECODE_SIZE 2048

// 'convert_url_encoded_string()' - Decodes a track text: %HH gives the byte HH,
// %uHHHH the character of the bytes HH HH (a zero first byte skipped), any
// other byte itself, each through the multibyte rules of the locale.  Stops
// with a debug message at the first byte that does not convert.  Returns a
// static wide text, overwritten by the next call.
const wchar_t *convert_url_encoded_string(const char *text);
