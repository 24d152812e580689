// PNG (libpng) and JPEG (libjpeg) pictures onto a card page, within limits.
// Both decoders are driven row by row so that the clock is read between rows,
// and their error handlers jump out once: a damaged file ends its decoding with
// the library's reason and is never read on.

#include "printer-app/image_route.h"

#include <math.h>
#include <setjmp.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#ifdef KAVRI_HAVE_PNG
#include <png.h>
#endif
#ifdef KAVRI_HAVE_JPEG
#include <jpeglib.h>
#include <jerror.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// How a decoding ended.  The frames that hold a setjmp keep plain data only; the
// reason is made into text by the caller.
enum class Outcome { Ok, Damaged, TooLarge, TooSlow };

// What a decoder tells its caller besides the pixels.
struct DecodeState {
    jmp_buf jump;
    char message[200];              // the library's own words when the file is damaged (JMSG_LENGTH_MAX)
    uint64_t width = 0, height = 0; // the picture's size from its header
    unsigned held = 3;              // bytes a pixel the decoder holds
    bool damaged = false;           // a JPEG warning of damaged data
};

// 'fits()' - The checks every decoder makes once it knows the picture's size.
bool fits(const DecodeState &st, const KavriImageLimits &limits)
{
    return st.width > 0 && st.height > 0 && st.width * st.height <= limits.pixels &&
           st.width * st.height * st.held <= limits.memory;
}

// 'reason()' - The sentence for a decoding that did not end well.
std::string reason(Outcome outcome, const DecodeState &st, const KavriImageLimits &limits, const char *kind)
{
    char text[320];
    if (outcome == Outcome::TooSlow)
        snprintf(text, sizeof(text), "The %s image took longer than %.0f seconds to read.", kind, limits.seconds);
    else if (outcome == Outcome::Damaged)
        snprintf(text, sizeof(text), "The %s image is damaged or cut short: %s.", kind,
                 st.message[0] ? st.message : "unknown error");
    else if (st.width == 0 || st.height == 0)
        snprintf(text, sizeof(text), "The %s image has no pixels.", kind);
    else if (st.width * st.height > limits.pixels)
        snprintf(text, sizeof(text), "The %s image has %llu x %llu pixels; at most %llu million are printed.", kind,
                 (unsigned long long)st.width, (unsigned long long)st.height,
                 (unsigned long long)(limits.pixels / 1000000));
    else
        snprintf(text, sizeof(text), "The %s image of %llu x %llu pixels needs more than the %llu MB a picture may use.",
                 kind, (unsigned long long)st.width, (unsigned long long)st.height,
                 (unsigned long long)(limits.memory >> 20));
    return text;
}

#ifdef KAVRI_HAVE_PNG

void pngError(png_structp png, png_const_charp message)
{
    DecodeState *st = static_cast<DecodeState *>(png_get_error_ptr(png));
    snprintf(st->message, sizeof(st->message), "%s", message ? message : "unknown error");
    longjmp(st->jump, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// 'decodePng()' - Reads the file's pixels as RGBA and lays them on white.  rgba is the
// caller's, so that nothing with a destructor lives in the frame the jump returns to.
Outcome decodePng(FILE *fp, const KavriImageLimits &limits, KavriImage &image, double *dpi,
                  std::vector<unsigned char> &rgba, DecodeState &st)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, pngError, pngWarning);
    if (!png) {
        snprintf(st.message, sizeof(st.message), "the reader could not be set up");
        return Outcome::Damaged;
    }
    png_infop info = png_create_info_struct(png);
    Clock::time_point start = Clock::now();
    volatile Outcome failure = Outcome::Damaged; // set before a jump, read after it
    if (!info || setjmp(st.jump)) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return failure;
    }
    png_init_io(png, fp);
    // Text and profile chunks are held to a few megabytes (a compressed chunk can unpack to gigabytes).
    png_set_chunk_malloc_max(png, 8u << 20);
    png_set_chunk_cache_max(png, 1000);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    st.width = width;
    st.height = height;
    st.held = interlace == PNG_INTERLACE_NONE ? 3 : 7; // an interlaced picture is read whole, as RGBA
    if (!fits(st, limits)) {
        failure = Outcome::TooLarge;
        png_error(png, "too large");
    }
    png_uint_32 xres = 0, yres = 0;
    int unit = 0;
    if (dpi)
        *dpi = png_get_pHYs(png, info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER && xres > 0
                   ? xres * 0.0254
                   : 0;

    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != (size_t)width * 4)
        png_error(png, "unexpected row layout");

    image.width = width;
    image.height = height;
    image.channels = 3;
    image.pixels.assign((size_t)width * height * 3, 255);
    rgba.assign(passes > 1 ? (size_t)width * height * 4 : (size_t)width * 4, 0);
    for (int pass = 0; pass < passes; pass++)
        for (png_uint_32 y = 0; y < height; y++) {
            if ((y & 63) == 0 && secondsSince(start) > limits.seconds) {
                failure = Outcome::TooSlow;
                png_error(png, "too slow");
            }
            unsigned char *row = passes > 1 ? &rgba[(size_t)y * width * 4] : rgba.data();
            png_read_row(png, row, nullptr);
            if (passes > 1 && pass + 1 < passes)
                continue;
            unsigned char *out = image.at(0, y);
            for (png_uint_32 x = 0; x < width; x++, row += 4, out += 3) {
                unsigned a = row[3];
                for (int c = 0; c < 3; c++)
                    out[c] = (unsigned char)((row[c] * a + 255 * (255 - a) + 127) / 255);
            }
        }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return Outcome::Ok;
}

#endif // KAVRI_HAVE_PNG

#ifdef KAVRI_HAVE_JPEG

static_assert(sizeof(DecodeState::message) >= JMSG_LENGTH_MAX, "libjpeg's message fits");

struct JpegError {
    jpeg_error_mgr pub;
    DecodeState *st;
};

// A progressive file is read whole before its first row: libjpeg's progress hook is where
// the clock is read then, and where a file of endless scans is stopped.
constexpr int kMaxScans = 1000;

struct JpegProgress {
    jpeg_progress_mgr pub;
    DecodeState *st;
    Clock::time_point start;
    double seconds;
    volatile Outcome *failure;
};

void jpegProgress(j_common_ptr cinfo)
{
    JpegProgress *p = reinterpret_cast<JpegProgress *>(cinfo->progress);
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        snprintf(p->st->message, sizeof(p->st->message), "more than %d scans", kMaxScans);
        longjmp(p->st->jump, 1);
    }
    if (secondsSince(p->start) > p->seconds) {
        *p->failure = Outcome::TooSlow;
        longjmp(p->st->jump, 1);
    }
}

void jpegExit(j_common_ptr cinfo)
{
    JpegError *err = reinterpret_cast<JpegError *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->st->message);
    longjmp(err->st->jump, 1);
}

// Warnings of damaged data (a cut file, a bad code) fail the picture: libjpeg
// would print grey where the data was.  Stray bytes between markers do not.
void jpegMessage(j_common_ptr cinfo, int level)
{
    JpegError *err = reinterpret_cast<JpegError *>(cinfo->err);
    if (level < 0 && err->pub.msg_code != JWRN_EXTRANEOUS_DATA && !err->st->damaged) {
        err->st->damaged = true;
        (*cinfo->err->format_message)(cinfo, err->st->message);
    }
}

Outcome decodeJpeg(FILE *fp, const KavriImageLimits &limits, KavriImage &image, double *dpi,
                   std::vector<unsigned char> &row, DecodeState &st)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegExit;
    err.pub.emit_message = jpegMessage;
    err.st = &st;
    Clock::time_point start = Clock::now();
    volatile Outcome failure = Outcome::Damaged; // set before a jump, read after it
    JpegProgress progress;
    progress.pub.progress_monitor = jpegProgress;
    progress.st = &st;
    progress.start = start;
    progress.seconds = limits.seconds;
    progress.failure = &failure;
    if (setjmp(st.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return failure;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &progress.pub;
    // What libjpeg may hold besides the picture (a progressive file keeps all its coefficients).
    cinfo.mem->max_memory_to_use = (long)limits.memory;
    jpeg_stdio_src(&cinfo, fp);
    jpeg_read_header(&cinfo, TRUE);
    st.width = cinfo.image_width;
    st.height = cinfo.image_height;
    st.held = 3;
    if (!fits(st, limits)) {
        failure = Outcome::TooLarge;
        longjmp(st.jump, 1);
    }
    if (dpi)
        *dpi = !cinfo.saw_JFIF_marker || cinfo.X_density == 0 ? 0
               : cinfo.density_unit == 1                      ? cinfo.X_density
               : cinfo.density_unit == 2                      ? cinfo.X_density * 2.54
                                                              : 0;
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    unsigned width = cinfo.output_width, height = cinfo.output_height;
    image.width = width;
    image.height = height;
    image.channels = 3;
    image.pixels.assign((size_t)width * height * 3, 255);
    row.assign((size_t)width * cinfo.output_components, 0);
    while (cinfo.output_scanline < height && !st.damaged) {
        if ((cinfo.output_scanline & 63) == 0 && secondsSince(start) > limits.seconds) {
            failure = Outcome::TooSlow;
            longjmp(st.jump, 1);
        }
        unsigned y = cinfo.output_scanline;
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        unsigned char *out = image.at(0, y);
        if (!cmyk)
            memcpy(out, row.data(), (size_t)width * 3);
        else // Adobe's CMYK JPEGs store the inks inverted: each byte is already 255 - ink.
            for (unsigned x = 0; x < width; x++, out += 3) {
                const unsigned char *p = &row[(size_t)x * 4];
                for (int c = 0; c < 3; c++)
                    out[c] = (unsigned char)((p[c] * p[3] + 127) / 255);
            }
    }
    if (!st.damaged)
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return st.damaged ? Outcome::Damaged : Outcome::Ok;
}

#endif // KAVRI_HAVE_JPEG

bool decode(FILE *fp, const KavriImageLimits &limits, KavriImage &image, double *dpi, std::string &why)
{
    unsigned char magic[8] = {};
    size_t n = fread(magic, 1, sizeof(magic), fp);
    rewind(fp);
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bool png = n == 8 && memcmp(magic, kPng, 8) == 0;
    bool jpeg = n >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF;
    if (!png && !jpeg) {
        why = n == 0 ? "The document is empty." : "The document is neither a PNG nor a JPEG image.";
        return false;
    }
    DecodeState st;
    st.message[0] = 0;
    std::vector<unsigned char> rows;
    Outcome outcome = Outcome::Damaged;
    if (png) {
#ifdef KAVRI_HAVE_PNG
        outcome = decodePng(fp, limits, image, dpi, rows, st);
#else
        why = "PNG images are not supported by this build.";
        return false;
#endif
    } else {
#ifdef KAVRI_HAVE_JPEG
        outcome = decodeJpeg(fp, limits, image, dpi, rows, st);
#else
        why = "JPEG images are not supported by this build.";
        return false;
#endif
    }
    if (outcome == Outcome::Ok)
        return true;
    why = reason(outcome, st, limits, png ? "PNG" : "JPEG");
    image = KavriImage();
    return false;
}

// The source pixels of one output pixel along one axis and their weights.
struct Taps {
    std::vector<unsigned> first, count; // per output position; count 0 outside the picture
    std::vector<float> weights;         // count weights per position, in order
};

// 'makeTaps()' - Output positions 0..out-1 over a source of n pixels drawn at size
// scaled (output pixels) from offset: box averaging when shrinking, linear when growing.
Taps makeTaps(unsigned n, unsigned out, double offset, double scaled)
{
    Taps t;
    t.first.assign(out, 0);
    t.count.assign(out, 0);
    double f = scaled / n; // output pixels per source pixel
    for (unsigned o = 0; o < out; o++) {
        double at = o + 0.5 - offset;
        if (at < 0 || at >= scaled)
            continue;
        size_t begin = t.weights.size();
        if (f >= 1) {
            double u = std::clamp(at / f - 0.5, 0.0, (double)n - 1);
            unsigned i = (unsigned)u;
            double frac = u - i;
            t.first[o] = i;
            t.weights.push_back((float)(1 - frac));
            if (i + 1 < n)
                t.weights.push_back((float)frac);
        } else {
            double lo = (o - offset) / f, hi = (o + 1 - offset) / f;
            lo = std::max(lo, 0.0);
            hi = std::min(hi, (double)n);
            unsigned i0 = (unsigned)lo, i1 = std::min((unsigned)ceil(hi), n);
            t.first[o] = i0;
            for (unsigned i = i0; i < i1; i++)
                t.weights.push_back((float)((std::min(hi, i + 1.0) - std::max(lo, (double)i)) / (hi - lo)));
        }
        t.count[o] = (unsigned)(t.weights.size() - begin);
    }
    return t;
}

// 'turned()' - The picture turned by quarter turns counter-clockwise.
KavriImage turned(const KavriImage &in, KavriTurn turn)
{
    KavriImage out;
    bool quarter = turn == KavriTurn::Left || turn == KavriTurn::Right;
    out.width = quarter ? in.height : in.width;
    out.height = quarter ? in.width : in.height;
    out.channels = 3;
    out.pixels.resize((size_t)out.width * out.height * 3);
    for (unsigned y = 0; y < out.height; y++)
        for (unsigned x = 0; x < out.width; x++) {
            unsigned sx, sy;
            switch (turn) {
            case KavriTurn::Left: // the picture's right edge becomes the top
                sx = in.width - 1 - y, sy = x;
                break;
            case KavriTurn::Right:
                sx = y, sy = in.height - 1 - x;
                break;
            case KavriTurn::Half:
                sx = in.width - 1 - x, sy = in.height - 1 - y;
                break;
            default:
                sx = x, sy = y;
            }
            memcpy(out.at(x, y), in.at(sx, sy), 3);
        }
    return out;
}

} // namespace

bool kavriDecodeImage(const char *path, const KavriImageLimits &limits, KavriImage &image, double *dpi,
                      std::string &why)
{
    FILE *fp = path ? fopen(path, "rb") : nullptr;
    if (!fp) {
        why = "The document cannot be opened.";
        return false;
    }
    bool ok = decode(fp, limits, image, dpi, why);
    fclose(fp);
    return ok;
}

bool kavriDecodeImageData(const unsigned char *data, size_t size, const KavriImageLimits &limits, KavriImage &image,
                          double *dpi, std::string &why)
{
    if (size == 0) {
        why = "The document is empty.";
        return false;
    }
    FILE *fp = fmemopen(const_cast<unsigned char *>(data), size, "rb");
    if (!fp) {
        why = "The document cannot be opened.";
        return false;
    }
    bool ok = decode(fp, limits, image, dpi, why);
    fclose(fp);
    return ok;
}

KavriTurn kavriTurnFor(int orientation, unsigned w, unsigned h)
{
    switch (orientation) {
    case 3: // portrait
        return KavriTurn::None;
    case 4: // landscape
        return KavriTurn::Left;
    case 5: // reverse-landscape
        return KavriTurn::Right;
    case 6: // reverse-portrait
        return KavriTurn::Half;
    default:
        return w > h ? KavriTurn::Left : KavriTurn::None;
    }
}

bool kavriPlace(const KavriImage &picture, double pictureDpi, KavriTurn turn, KavriScaling scaling, bool grey,
                unsigned width, unsigned height, double cardDpi, const KavriImageLimits &limits, KavriImage &page,
                std::string &why)
{
    Clock::time_point start = Clock::now();
    page.width = width;
    page.height = height;
    page.channels = 3;
    page.pixels.assign((size_t)width * height * 3, 255);
    if (picture.empty() || picture.channels != 3)
        return true;

    KavriImage turnedCopy;
    const KavriImage *src = &picture;
    if (turn != KavriTurn::None) {
        if ((uint64_t)picture.width * picture.height * 6 > limits.memory) {
            why = "The picture is too large to be turned within the memory a picture may use.";
            return false;
        }
        turnedCopy = turned(picture, turn);
        src = &turnedCopy;
    }

    // The picture's size on the card, in card pixels.
    double dpi = pictureDpi > 0 ? pictureDpi : cardDpi;
    double natural = cardDpi / dpi;
    double fit = std::min((double)width / src->width, (double)height / src->height);
    double fill = std::max((double)width / src->width, (double)height / src->height);
    double f = natural;
    switch (scaling) {
    case KavriScaling::Fill:
        f = fill;
        break;
    case KavriScaling::Fit:
        f = fit;
        break;
    case KavriScaling::None:
        break;
    case KavriScaling::Auto:
    case KavriScaling::AutoFit:
        f = src->width * natural > width + 0.5 || src->height * natural > height + 0.5 ? fit : natural;
        break;
    }
    double sw = src->width * f, sh = src->height * f;
    Taps tx = makeTaps(src->width, width, (width - sw) / 2, sw);
    Taps ty = makeTaps(src->height, height, (height - sh) / 2, sh);

    std::vector<float> column((size_t)src->width * 3);
    size_t wy = 0;
    for (unsigned y = 0; y < height; y++) {
        if ((y & 15) == 0 && secondsSince(start) > limits.seconds) {
            why = "Placing the picture on the card took too long.";
            return false;
        }
        if (ty.count[y] == 0)
            continue;
        // The source rows of this line, weighted, then the columns of each output pixel.
        std::fill(column.begin(), column.end(), 0.0f);
        for (unsigned k = 0; k < ty.count[y]; k++) {
            float w = ty.weights[wy + k];
            const unsigned char *row = src->at(0, ty.first[y] + k);
            for (size_t i = 0; i < column.size(); i++)
                column[i] += w * row[i];
        }
        wy += ty.count[y];
        unsigned char *out = page.at(0, y);
        size_t wx = 0;
        for (unsigned x = 0; x < width; x++, out += 3) {
            if (tx.count[x] == 0)
                continue;
            float c[3] = {0, 0, 0};
            for (unsigned k = 0; k < tx.count[x]; k++) {
                float w = tx.weights[wx + k];
                const float *p = &column[(size_t)(tx.first[x] + k) * 3];
                c[0] += w * p[0], c[1] += w * p[1], c[2] += w * p[2];
            }
            wx += tx.count[x];
            for (int i = 0; i < 3; i++)
                out[i] = (unsigned char)std::clamp((int)lrintf(c[i]), 0, 255);
        }
    }
    if (grey)
        for (size_t i = 0; i + 2 < page.pixels.size(); i += 3) {
            unsigned char *p = &page.pixels[i];
            p[0] = p[1] = p[2] = (unsigned char)((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
        }
    return true;
}

cups_page_header2_t kavriCardHeader(unsigned width, unsigned height, unsigned dpi)
{
    cups_page_header2_t h;
    memset(&h, 0, sizeof(h));
    h.HWResolution[0] = h.HWResolution[1] = dpi;
    h.PageSize[0] = (unsigned)lrint(width * 72.0 / dpi);
    h.PageSize[1] = (unsigned)lrint(height * 72.0 / dpi);
    h.cupsPageSize[0] = (float)(width * 72.0 / dpi);
    h.cupsPageSize[1] = (float)(height * 72.0 / dpi);
    h.ImagingBoundingBox[2] = h.PageSize[0];
    h.ImagingBoundingBox[3] = h.PageSize[1];
    h.NumCopies = 1;
    h.cupsWidth = width;
    h.cupsHeight = height;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 24;
    h.cupsBytesPerLine = width * 3;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = CUPS_CSPACE_RGB;
    h.cupsNumColors = 3;
    return h;
}

bool kavriWritePage(cups_raster_t *ras, const KavriImage &page, unsigned dpi)
{
    if (!ras || page.empty() || page.channels != 3)
        return false;
    cups_page_header2_t h = kavriCardHeader(page.width, page.height, dpi);
    if (!cupsRasterWriteHeader2(ras, &h))
        return false;
    for (unsigned y = 0; y < page.height; y++)
        if (cupsRasterWritePixels(ras, const_cast<unsigned char *>(page.at(0, y)), h.cupsBytesPerLine) !=
            h.cupsBytesPerLine)
            return false;
    return true;
}

const char kKavriImageStage[] = "card-raster";

namespace {

constexpr const char *kScalingNames[] = {"auto", "auto-fit", "fill", "fit", "none"};

} // namespace

std::vector<std::string> kavriImageStageArgs(const std::string &file, const KavriImageJob &job)
{
    return {file,
            "width=" + std::to_string(job.width),
            "height=" + std::to_string(job.height),
            std::string("scaling=") + kScalingNames[(int)job.scaling],
            "orientation=" + std::to_string(job.orientation),
            std::string("grey=") + (job.grey ? "1" : "0"),
            "copies=" + std::to_string(job.copies),
            std::string("two-sided=") + (job.twoSided ? "1" : "0")};
}

int kavriImageStageMain(int argc, char **argv)
{
    // Standard error carries the messages, one line each; standard output only the raster,
    // whose reader may stop early (a write then fails, the stage is not killed).
    setvbuf(stderr, nullptr, _IONBF, 0);
    signal(SIGPIPE, SIG_IGN);
    if (argc < 2) {
        fputs("ERROR: The image stage was given no file.\n", stderr);
        return 1;
    }
    KavriImageJob job;
    for (int i = 2; i < argc; i++) {
        std::string arg = argv[i];
        size_t eq = arg.find('=');
        std::string name = arg.substr(0, eq), value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        unsigned long n = strtoul(value.c_str(), nullptr, 10);
        if (name == "width" && n > 0 && n <= 4096)
            job.width = (unsigned)n;
        else if (name == "height" && n > 0 && n <= 4096)
            job.height = (unsigned)n;
        else if (name == "orientation")
            job.orientation = (int)n;
        else if (name == "grey")
            job.grey = n != 0;
        else if (name == "copies" && n > 0 && n <= 9999)
            job.copies = (unsigned)n;
        else if (name == "two-sided")
            job.twoSided = n != 0;
        else if (name == "scaling")
            for (size_t k = 0; k < sizeof(kScalingNames) / sizeof(kScalingNames[0]); k++)
                if (value == kScalingNames[k])
                    job.scaling = static_cast<KavriScaling>(k);
    }

    KavriImageLimits limits;
    KavriImage picture, page;
    double dpi = 0;
    std::string why;
    if (!kavriDecodeImage(argv[1], limits, picture, &dpi, why) ||
        !kavriPlace(picture, dpi, kavriTurnFor(job.orientation, picture.width, picture.height), job.scaling,
                    job.grey, job.width, job.height, 300, limits, page, why)) {
        fprintf(stderr, "ERROR: %s\n", why.c_str());
        return 1;
    }
    picture = KavriImage();
    fprintf(stderr, "DEBUG: The picture is placed on a card of %u x %u dots.\n", job.width, job.height);
    cups_raster_t *ras = cupsRasterOpen(1, CUPS_RASTER_WRITE_COMPRESSED);
    KavriImage blank;
    blank.width = job.width, blank.height = job.height, blank.channels = 3;
    bool ok = ras != nullptr;
    for (unsigned copy = 0; ok && copy < job.copies; copy++) {
        ok = kavriWritePage(ras, page, 300);
        // Copies of a two-sided card have the same white back each, so that they are the same card.
        if (ok && job.twoSided && job.copies > 1) {
            if (blank.pixels.empty())
                blank.pixels.assign((size_t)blank.width * blank.height * 3, 255);
            ok = kavriWritePage(ras, blank, 300);
        }
    }
    if (ras)
        cupsRasterClose(ras);
    // Standard output is a pipe to the card filter: a write fails only when the filter stopped
    // reading, and the filter's own end is then the job's reason, not this one.
    if (!ok)
        fputs("DEBUG: The card filter took no more raster.\n", stderr);
    return 0;
}
