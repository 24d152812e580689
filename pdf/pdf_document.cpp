// MuPDF under the PDF filter: structured text for the escape lines, redaction for
// their removal, the draw device for the page.  MuPDF reports errors by longjmp
// (fz_try/fz_catch), so no object with a destructor lives inside those blocks.

#include "pdf/pdf_document.h"

#include <math.h>
#include <string.h>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include "frontend/messages.h"

namespace {

bool is_blank(char32_t c) { return c == U' ' || c == U'\t' || c == 0xA0; }

// MuPDF's warnings and errors as debug lines: a CUPS filter writes nothing else on standard error.
void mupdf_message(void *, const char *message) { debug("MuPDF: %s\n", msgtext(message)); }

void set_why(std::string *why, const char *what, const char *detail)
{
    if (why)
        *why = detail && *detail ? std::string(what) + ": " + detail : std::string(what);
}

// The part of a glyph's box that redaction looks at: its middle, so that a tightly set
// neighbouring line, whose glyph boxes may overlap this line's, keeps its glyphs.
fz_quad middle_of(fz_quad q)
{
    auto mix = [](fz_point a, fz_point b, float t) { return fz_make_point(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t); };
    // Along the baseline 25..75 %, across it 30..70 % (ll/lr bottom, ul/ur top).
    fz_point ll = mix(q.ll, q.lr, 0.25f), lr = mix(q.ll, q.lr, 0.75f);
    fz_point ul = mix(q.ul, q.ur, 0.25f), ur = mix(q.ul, q.ur, 0.75f);
    fz_quad m;
    m.ll = mix(ll, ul, 0.3f);
    m.lr = mix(lr, ur, 0.3f);
    m.ul = mix(ll, ul, 0.7f);
    m.ur = mix(lr, ur, 0.7f);
    return m;
}

} // namespace

char kavriParseEscapeLine(const std::u32string &line, size_t *start)
{
    size_t i = 0;
    while (i < line.size() && is_blank(line[i]))
        i++;
    if (i + 1 >= line.size() || line[i] != U'~')
        return 0;
    const char32_t s = line[i + 1];
    if (s != U'1' && s != U'2' && s != U'3' && s != U'd')
        return 0;
    if (start)
        *start = i;
    return (char)s;
}

struct KavriPdfDocument::State {
    std::vector<unsigned char> bytes; // the document, which MuPDF reads in place
    fz_context *ctx = nullptr;
    fz_buffer *data = nullptr;
    fz_stream *stream = nullptr;
    pdf_document *doc = nullptr;
    pdf_page *page = nullptr; // the page last loaded
    int pageNumber = -1;
    fz_pixmap *pixmap = nullptr;
    // Glyph quads of the escape lines of the page last scanned, in page space.
    std::vector<fz_quad> quads;
    int quadsPage = -1;

    ~State()
    {
        if (!ctx)
            return;
        fz_drop_pixmap(ctx, pixmap);
        fz_drop_page(ctx, page ? &page->super : nullptr);
        pdf_drop_document(ctx, doc);
        fz_drop_stream(ctx, stream);
        fz_drop_buffer(ctx, data);
        fz_drop_context(ctx);
    }

    // The page, loaded once for its scan, redaction and rendering; null after *why.
    pdf_page *load(int number, std::string *why)
    {
        if (page && pageNumber == number)
            return page;
        fz_drop_page(ctx, page ? &page->super : nullptr);
        page = nullptr;
        pageNumber = -1;
        pdf_page *loaded = nullptr;
        fz_try(ctx) loaded = pdf_load_page(ctx, doc, number);
        fz_catch(ctx)
        {
            set_why(why, "cannot read the page", fz_caught_message(ctx));
            return nullptr;
        }
        page = loaded;
        pageNumber = number;
        return page;
    }
};

std::unique_ptr<KavriPdfDocument> KavriPdfDocument::open(std::vector<unsigned char> &&data, std::string *why)
{
    auto s = std::make_unique<State>();
    s->bytes = std::move(data);
    s->ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!s->ctx) {
        set_why(why, "cannot start MuPDF", nullptr);
        return nullptr;
    }
    fz_context *ctx = s->ctx;
    fz_set_warning_callback(ctx, mupdf_message, nullptr);
    fz_set_error_callback(ctx, mupdf_message, nullptr);
    int pages = 0;
    bool failed = false;
    fz_var(pages);
    fz_var(failed);
    fz_try(ctx)
    {
        s->data = fz_new_buffer_from_shared_data(ctx, s->bytes.data(), s->bytes.size());
        s->stream = fz_open_buffer(ctx, s->data);
        s->doc = pdf_open_document_with_stream(ctx, s->stream);
        // A document that only encrypts with an empty user password opens; any other stays shut.
        if (pdf_needs_password(ctx, s->doc) && !pdf_authenticate_password(ctx, s->doc, ""))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the document needs a password");
        pages = pdf_count_pages(ctx, s->doc);
    }
    fz_catch(ctx)
    {
        set_why(why, "cannot open the PDF document", fz_caught_message(ctx));
        failed = true;
    }
    if (failed)
        return nullptr;
    if (pages <= 0) {
        set_why(why, "the document has no page", nullptr);
        return nullptr;
    }
    return std::unique_ptr<KavriPdfDocument>(new KavriPdfDocument(s.release(), pages));
}

KavriPdfDocument::~KavriPdfDocument() { delete s_; }

bool KavriPdfDocument::escapeLines(int number, std::vector<KavriEscapeLine> &lines, std::string *why)
{
    lines.clear();
    s_->quads.clear();
    s_->quadsPage = -1;
    pdf_page *page = s_->load(number, why);
    if (!page)
        return false;
    fz_context *ctx = s_->ctx;
    fz_stext_page *text = nullptr;
    fz_var(text);
    fz_stext_options options;
    memset(&options, 0, sizeof(options));
    // The page's contents (with the forms they draw); text in annotations and form fields,
    // which redaction does not reach, is neither read nor removed.
    fz_try(ctx) text = fz_new_stext_page_from_page(ctx, &page->super, &options);
    fz_catch(ctx)
    {
        set_why(why, "cannot read the page's text", fz_caught_message(ctx));
        return false;
    }
    std::u32string chars;
    for (fz_stext_block *block = text->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
            chars.clear();
            for (fz_stext_char *ch = line->first_char; ch; ch = ch->next)
                chars.push_back((char32_t)ch->c);
            size_t start = 0;
            const char selector = kavriParseEscapeLine(chars, &start);
            if (!selector)
                continue;
            lines.push_back({selector, chars.substr(start)});
            size_t i = 0;
            for (fz_stext_char *ch = line->first_char; ch; ch = ch->next, i++)
                if (i >= start)
                    s_->quads.push_back(middle_of(ch->quad));
        }
    }
    fz_drop_stext_page(ctx, text);
    s_->quadsPage = number;
    return true;
}

bool KavriPdfDocument::removeEscapeText(int number, std::string *why)
{
    std::vector<KavriEscapeLine> lines;
    if (s_->quadsPage != number && !escapeLines(number, lines, why))
        return false;
    if (s_->quads.empty())
        return true;
    pdf_page *page = s_->load(number, why);
    if (!page)
        return false;
    fz_context *ctx = s_->ctx;
    const fz_quad *quads = s_->quads.data();
    const int count = (int)s_->quads.size();
    pdf_annot *annot = nullptr;
    bool failed = false;
    fz_var(annot);
    fz_var(failed);
    fz_try(ctx)
    {
        annot = pdf_create_annot(ctx, page, PDF_ANNOT_REDACT);
        pdf_set_annot_quad_points(ctx, annot, count, quads);
        // Glyphs only: no box where the text was, images and vector art left alone.
        pdf_redact_options options = {0, PDF_REDACT_IMAGE_NONE};
        pdf_redact_page(ctx, s_->doc, page, &options);
    }
    fz_catch(ctx)
    {
        set_why(why, "cannot remove the escape text", fz_caught_message(ctx));
        failed = true;
    }
    pdf_drop_annot(ctx, annot);
    return !failed;
}

bool KavriPdfDocument::render(int number, const KavriPdfPlacement &place, KavriPdfPixels &pixels, std::string *why)
{
    pdf_page *page = s_->load(number, why);
    if (!page)
        return false;
    if (place.width <= 0 || place.height <= 0 || place.xdpi <= 0 || place.ydpi <= 0) {
        set_why(why, "no picture size to render the page into", nullptr);
        return false;
    }
    fz_context *ctx = s_->ctx;
    fz_pixmap *pix = s_->pixmap;
    if (pix && (fz_pixmap_width(ctx, pix) != place.width || fz_pixmap_height(ctx, pix) != place.height)) {
        fz_drop_pixmap(ctx, pix);
        pix = s_->pixmap = nullptr;
    }
    fz_device *dev = nullptr;
    bool failed = false;
    fz_var(dev);
    fz_var(pix);
    fz_var(failed);
    fz_try(ctx)
    {
        if (!pix)
            pix = s_->pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), place.width, place.height, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pix, 255);

        const fz_rect box = fz_bound_page(ctx, &page->super);
        float pw = box.x1 - box.x0, ph = box.y1 - box.y0;
        const float cw = place.cardWidth, ch = place.cardHeight;
        fz_matrix ctm = fz_translate(-box.x0, -box.y0);
        const bool cardSize = fabsf(pw - cw) < 1 && fabsf(ph - ch) < 1;
        if (!cardSize && pw > 0 && ph > 0 && cw > 0 && ch > 0) {
            if ((pw > ph) != (cw > ch) && pw != ph) {
                // A quarter turn counter-clockwise: the page's top edge along the card's left edge.
                ctm = fz_concat(ctm, fz_rotate(-90));
                ctm = fz_concat(ctm, fz_translate(0, pw));
                const float t = pw;
                pw = ph;
                ph = t;
            }
            const float scale = fz_min(cw / pw, ch / ph);
            ctm = fz_concat(ctm, fz_scale(scale, scale));
            ctm = fz_concat(ctm, fz_translate((cw - pw * scale) / 2, (ch - ph * scale) / 2));
        }
        ctm = fz_concat(ctm, fz_translate(-place.left, -place.top));
        ctm = fz_concat(ctm, fz_scale(place.xdpi / 72.0f, place.ydpi / 72.0f));
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_page(ctx, &page->super, dev, ctm, nullptr);
        fz_close_device(ctx, dev);
    }
    fz_catch(ctx)
    {
        set_why(why, "cannot render the page", fz_caught_message(ctx));
        failed = true;
    }
    fz_drop_device(ctx, dev);
    if (failed)
        return false;
    pixels.width = place.width;
    pixels.height = place.height;
    pixels.stride = (size_t)fz_pixmap_stride(ctx, pix);
    pixels.samples = fz_pixmap_samples(ctx, pix);
    return true;
}
