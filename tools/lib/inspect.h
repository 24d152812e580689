// kavri-inspect as a library: the listing, the JSON document and the pictures of a
// printer stream. tools/kavri_inspect.cpp is the program around it.
#pragma once

#include <stdio.h>

#include <string>

#include "tools/lib/stream_reader.h"

// One listing line for a command (without the offset column or the line end).
std::string kavriDescribeCommand(const KavriCommand &c);
// One JSON object for a command.
std::string kavriCommandJson(const KavriCommand &c);
// The text as a JSON string literal, quotes included.
std::string kavriJsonString(const std::string &text);

// 'kavriInspectMain()' - The program: arguments as main() gets them, the stream read from
// the named file or from in. Returns the exit status: 0 a sound stream, 1 a fault in the
// stream or a file that cannot be read or written, 2 a usage error.
int kavriInspectMain(int argc, char **argv, FILE *in, FILE *out, FILE *err);
