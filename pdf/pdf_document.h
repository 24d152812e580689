// A PDF job's pages through MuPDF: the escape text of each page (lines that begin
// with a tilde and a track digit or d), its removal, and the page rendered to RGB.
#pragma once

#include <stddef.h>

#include <memory>
#include <string>
#include <vector>

// One line of escape text: its selector ('1', '2', '3' or 'd') and its characters.
struct KavriEscapeLine {
    char selector = 0;
    std::u32string text; // the whole line from its tilde: "~1%ABC?"
};

// 'kavriParseEscapeLine()' - The escape a line of page text carries: its selector when
// the line, leading blanks aside, begins with "~1", "~2", "~3" or "~d", else 0; *start
// (when given) is then the index of the tilde.
char kavriParseEscapeLine(const std::u32string &line, size_t *start = nullptr);

// A rendered page: rows of width x 3 bytes (R, G, B), top row first.
struct KavriPdfPixels {
    int width = 0, height = 0;
    size_t stride = 0;
    const unsigned char *samples = nullptr;
    const unsigned char *row(int y) const { return samples + (size_t)y * stride; }
};

class KavriPdfDocument {
public:
    // 'open()' - The document in data (copied); null with *why set when it is no PDF
    // MuPDF can read, or has no page.
    static std::unique_ptr<KavriPdfDocument> open(const unsigned char *data, size_t size, std::string *why);
    ~KavriPdfDocument();
    KavriPdfDocument(const KavriPdfDocument &) = delete;
    KavriPdfDocument &operator=(const KavriPdfDocument &) = delete;

    int pageCount() const { return pages_; }

    // 'escapeLines()' - The escape lines of page (0-based), top to bottom; false with *why
    // when the page cannot be read.
    bool escapeLines(int page, std::vector<KavriEscapeLine> &lines, std::string *why);
    // 'removeEscapeText()' - Redacts the glyphs of the page's escape lines (nothing else on
    // the page changes); false with *why on failure.
    bool removeEscapeText(int page, std::string *why);
    // 'render()' - The page at xdpi x ydpi into a width x height RGB picture on white, its
    // media box fitted to the picture; the pixels stay valid until the next render or the
    // end of the document.  False with *why on failure.
    bool render(int page, int width, int height, float xdpi, float ydpi, KavriPdfPixels &pixels,
                std::string *why);

private:
    struct State;
    explicit KavriPdfDocument(State *state, int pages) : s_(state), pages_(pages) {}
    State *s_;
    int pages_;
};
