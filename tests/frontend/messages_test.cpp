// The seven message functions: a prefix each, the text as formatted, and a
// line end only where the caller gives one (critical adds its own).

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "frontend/messages.h"

namespace {

std::string captured(void (*write)(FILE *))
{
    FILE *fp = tmpfile();
    kavriSetMessageStream(fp);
    write(fp);
    kavriSetMessageStream(nullptr);
    std::string text;
    rewind(fp);
    int c;
    while ((c = fgetc(fp)) != EOF)
        text += (char)c;
    fclose(fp);
    return text;
}

TEST(FilterMessageFunctions, PrefixesAndLineEnds)
{
    std::string text = captured([](FILE *) {
        debug("d %d\n", 1);
        debug2("d2 %s\n", "x");
        info("i\n");
        notice("n\n");
        warning("w\n");
        error("e %c\n", 'z');
        critical("c %d", 7);
        debug("no end");
        critical("last");
    });
    EXPECT_EQ(text, "DEBUG: d 1\n"
                    "DEBUG2: d2 x\n"
                    "INFO: i\n"
                    "NOTICE: n\n"
                    "WARNING: w\n"
                    "ERROR: e z\n"
                    "CRIT: c 7\n"
                    "DEBUG: no endCRIT: last\n");
}

} // namespace
