// PDF documents for the PDF filter's tests, made in the test from a few lines of
// PostScript by Ghostscript's pdfwrite: badges with a picture, line art, text, and
// the escape lines that carry each card's tracks.
#pragma once

#include <string>
#include <vector>

#include "tests/support/filter_run.h"

// One badge page: the card's size in points (CR80 by default), a name, and the lines of
// small text at its foot (escape lines among them), bottom line last; an empty line is a gap.
struct BadgePage {
    std::string name;
    std::vector<std::string> footLines;
    double width = 153.12, height = 243.60;
    double leading = 8; // between the foot lines, in points (6-point text)
};

// The PostScript of the pages: every page the same picture, stroke and bar, its own name
// and foot lines.  Text is Helvetica, shown as given (PostScript string escapes apply).
std::string badgePostScript(const std::vector<BadgePage> &pages);
// 'makePdf()' - The PostScript through Ghostscript's pdfwrite into dir/<name>.pdf; its path,
// or "" when Ghostscript failed (why says how).
std::string makePdf(const TempDir &dir, const std::string &name, const std::string &postscript, std::string *why);
// The pages with gaps for the foot lines that begin with a tilde (after blanks): the
// control a document's escape text must leave no trace against.
std::vector<BadgePage> withoutEscapeLines(std::vector<BadgePage> pages);
// Why these tests cannot run (no Ghostscript), or "".
std::string pdfFixtureUnavailable();
