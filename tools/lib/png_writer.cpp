// PNG files and PNG bytes of the card pictures, through libpng.

#include <stdio.h>

#include "tools/lib/card_preview.h"

#ifdef KAVRI_HAVE_PNG
#include <png.h>

namespace {

// Encodes a grey or RGB image with libpng, either to a file or into a byte vector. encode() does
// the work for both and takes one target, fp or out; for the vector it registers this callback,
// which fetches the vector from libpng's I/O pointer and appends each chunk. In a build without
// libpng, the two public functions just return false.
void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto *out = static_cast<std::vector<unsigned char> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passed because libpng would otherwise use its default flush, which treats the I/O pointer as a
// FILE.
void noFlush(png_structp) {}

// Encodes through libpng into either a file or a byte vector.
bool encode(const KavriImage &image, FILE *fp, std::vector<unsigned char> *out)
{
    if (image.empty() || (image.channels != 1 && image.channels != 3) ||
        image.pixels.size() < (size_t)image.width * image.height * image.channels)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports an error by jumping back here. png and info are set before this call and not
    // changed until the clean-up, so both still hold their values.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    if (fp)
        png_init_io(png, fp);
    else
        png_set_write_fn(png, out, appendBytes, noFlush);
    png_set_IHDR(png, info, image.width, image.height, 8, image.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // 300 dots per inch, so that viewers show the card at its size.
    png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (unsigned y = 0; y < image.height; y++)
        png_write_row(png, const_cast<png_bytep>(image.at(0, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool kavriEncodePng(const KavriImage &image, std::vector<unsigned char> &png)
{
    png.clear();
    return encode(image, nullptr, &png);
}

bool kavriWritePng(const KavriImage &image, const std::string &path)
{
    FILE *fp = fopen(path.c_str(), "wb");
    if (!fp)
        return false;
    bool ok = encode(image, fp, nullptr);
    // fclose stands first so that the file is closed even after a failed encode, and a write error
    // that shows up only on closing counts too.
    ok = fclose(fp) == 0 && ok;
    if (!ok)
        remove(path.c_str());
    return ok;
}

#else // built without libpng: the pictures exist in memory only

bool kavriEncodePng(const KavriImage &, std::vector<unsigned char> &png)
{
    png.clear();
    return false;
}

bool kavriWritePng(const KavriImage &, const std::string &) { return false; }

#endif
