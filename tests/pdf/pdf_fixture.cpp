/*
 * Builds the badge PDFs used by the filter tests. The page descriptions become one PostScript
 * program, which is written beside its result and converted by Ghostscript. The control document
 * comes from the same descriptions with the escape lines blanked, so the two differ in that text
 * alone. Ask whether Ghostscript is there before making a PDF, since the conversion reports its
 * absence as just a failed command.
 */
#include "tests/pdf/pdf_fixture.h"

#include <stdio.h>

#include "tests/support/commands.h"

namespace {

// A PostScript string literal of the text: backslash, parentheses escaped.
std::string ps_string(const std::string &text)
{
    std::string s = "(";
    for (char c : text) {
        // Unescaped, a lone parenthesis would end the literal early or swallow the PostScript
        // after it.
        if (c == '(' || c == ')' || c == '\\')
            s += '\\';
        s += c;
    }
    return s + ")";
}

} // namespace

std::string badgePostScript(const std::vector<BadgePage> &pages)
{
    std::string ps = "%!PS-Adobe-3.0\n";
    char buf[256];
    for (const BadgePage &p : pages) {
        snprintf(buf, sizeof(buf), "<< /PageSize [%.2f %.2f] >> setpagedevice\n", p.width, p.height);
        ps += buf;
        // A bar along the top, a picture of 4 x 4 colours, a stroke across the foot text.
        snprintf(buf, sizeof(buf), "0.1 0.3 0.8 setrgbcolor 0 %.2f %.2f 50 rectfill\n", p.height - 50, p.width);
        ps += buf;
        ps += "gsave 20 100 translate 40 40 scale\n"
              "4 4 8 [4 0 0 -4 0 4] {<ff0000 00ff00 0000ff ffff00 00ffff ff00ff 000000 808080\n"
              " ff0000 00ff00 0000ff ffff00 00ffff ff00ff 000000 808080>} false 3 colorimage grestore\n"
              "0.9 0.2 0.2 setrgbcolor 3 setlinewidth 10 10 moveto 140 60 lineto stroke\n";
        ps += "0 setgray /Helvetica-Bold findfont 12 scalefont setfont 10 160 moveto " + ps_string(p.name) + " show\n";
        ps += "/Helvetica findfont 6 scalefont setfont\n";
        // Baselines count down to 12 points for the last line: three lines at a leading of 8 start
        // from 36 and land on 28, 20 and 12. An empty line still takes its step down.
        double y = 12 + p.leading * (double)p.footLines.size();
        for (const std::string &line : p.footLines) {
            y -= p.leading;
            if (line.empty())
                continue;
            snprintf(buf, sizeof(buf), "10 %.2f moveto ", y);
            ps += buf + ps_string(line) + " show\n";
        }
        ps += "showpage\n";
    }
    return ps;
}

std::string makePdf(const TempDir &dir, const std::string &name, const std::string &postscript, std::string *why)
{
    const std::string ps = dir.file(name + ".ps"), pdf = dir.file(name + ".pdf");
    if (!writeTextFile(ps, postscript)) {
        if (why)
            *why = "cannot write " + ps;
        return "";
    }
    CommandResult r = runCommand({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                                  "-sOutputFile=" + pdf, ps});
    if (r.status != 0) {
        if (why)
            *why = "Ghostscript failed: " + r.output;
        return "";
    }
    return pdf;
}

std::vector<BadgePage> withoutEscapeLines(std::vector<BadgePage> pages)
{
    // Works on its own copy of the pages. Clearing a line rather than erasing it keeps the count,
    // and so the other baselines, unchanged.
    for (BadgePage &p : pages) {
        // The other lines stay where they were: the escape lines' places are left empty.
        for (std::string &line : p.footLines)
            if (line.find_first_not_of(' ') != std::string::npos && line[line.find_first_not_of(' ')] == '~')
                line.clear();
    }
    return pages;
}

std::string pdfFixtureUnavailable()
{
    return findProgram("gs").empty() ? "Ghostscript (gs) is not installed: no PDF can be made" : "";
}
