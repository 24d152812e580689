// Decoding of the URL-encoded magnetic-track texts of a job.
#pragma once

#include <wchar.h>

#include <string>

// Size of the decoded text, its terminating zero included.
#define URLDECODE_SIZE 2048

// 'kavriUrlDecode()' - Decodes a track text into *out: %HH gives the byte HH
// whatever the locale, %uHHHH the character of the bytes HH HH (a zero first
// byte skipped) and any other byte itself, both through the multibyte rules
// of the locale.  Returns "" when the whole text decodes, else why not, with
// the 1-based position of the escape or byte (*out then holds what came before).
std::string kavriUrlDecode(const char *text, std::wstring *out);

// 'convert_url_encoded_string()' - The decoded text as kavriUrlDecode gives it,
// stopping with a debug message where that reports a fault.  Returns a static
// wide text, overwritten by the next call.
const wchar_t *convert_url_encoded_string(const char *text);
