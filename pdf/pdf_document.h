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

// Where a page goes: the card in points, the picture's first pixel as an offset from
// the card's top left corner in points (the imageable area's margins), the picture's
// size in pixels and its resolution.
struct KavriPdfPlacement {
    float cardWidth = 0, cardHeight = 0;
    float left = 0, top = 0;
    int width = 0, height = 0;
    float xdpi = 300, ydpi = 300;
};

class KavriPdfDocument {
public:
    // 'open()' - The document in data (kept by the document, not copied); null with *why
    // set when it is no PDF MuPDF can read, needs a password, or has no page.
    static std::unique_ptr<KavriPdfDocument> open(std::vector<unsigned char> &&data, std::string *why);
    // The same for a copy of the bytes.
    static std::unique_ptr<KavriPdfDocument> open(const unsigned char *data, size_t size, std::string *why)
    {
        return open(std::vector<unsigned char>(data, data + size), why);
    }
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
    // 'render()' - The page as placed into an RGB picture on white: a page of the card's
    // size (to the point) as it is, any other turned a quarter counter-clockwise when it
    // lies the other way, then scaled to fit and centred.  The pixels stay valid until the
    // next render or the end of the document.  False with *why on failure.
    bool render(int page, const KavriPdfPlacement &place, KavriPdfPixels &pixels, std::string *why);

private:
    struct State;
    explicit KavriPdfDocument(State *state, int pages) : s_(state), pages_(pages) {}
    State *s_;
    int pages_;
};
