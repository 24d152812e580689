// PAPPL 1.3.1 turns a printer's media-col-default or media-col-ready value from
// Set-Printer-Attributes into its media record without checking that libcups knows the
// size: pwgMediaForPWG() of an unknown media-size-name, or pwgMediaForSize() of a zero
// or negative media-size, returns NULL and PAPPL reads through it, so one request
// crashes the server.  (It checks a job's media-col itself, and no hook of the
// application's comes before the crash.)  PAPPL matches each attribute of the request
// by name and syntax, asking libcups for the syntax, and then reads its value even
// when it found it unsupported, but keeps nothing of a request it refused.  So these
// definitions, which PAPPL's calls reach first, give such a value a syntax PAPPL
// refuses (client-error-attributes-or-values-not-supported) and no collection to read.
// A media-default or media-ready keyword it does not know PAPPL skips and answers
// successful-ok; that one is refused the same way.

#include <dlfcn.h>
#include <string.h>

#include <cups/cups.h>

namespace {

using GetValueTagFn = ipp_tag_t (*)(ipp_attribute_t *);

GetValueTagFn real_get_value_tag()
{
    static const GetValueTagFn fn = reinterpret_cast<GetValueTagFn>(dlsym(RTLD_NEXT, "ippGetValueTag"));
    return fn;
}

using GetCollectionFn = ipp_t *(*)(ipp_attribute_t *, int);

GetCollectionFn real_get_collection()
{
    static const GetCollectionFn fn = reinterpret_cast<GetCollectionFn>(dlsym(RTLD_NEXT, "ippGetCollection"));
    return fn;
}

// 'usable_media_col()' - Whether PAPPL can import the collection: a size name libcups knows,
// or else no size at all or two positive dimensions.
bool usable_media_col(ipp_t *col)
{
    if (!col)
        return false;
    GetValueTagFn tag = real_get_value_tag();
    if (ipp_attribute_t *name = ippFindAttribute(col, "media-size-name", IPP_TAG_ZERO)) {
        const char *pwg = ippGetString(name, 0, nullptr);
        return pwg && pwgMediaForPWG(pwg) != nullptr;
    }
    ipp_attribute_t *size = ippFindAttribute(col, "media-size", IPP_TAG_ZERO);
    if (!size)
        return true;
    ipp_t *dims = real_get_collection()(size, 0);
    ipp_attribute_t *x = dims ? ippFindAttribute(dims, "x-dimension", IPP_TAG_ZERO) : nullptr;
    ipp_attribute_t *y = dims ? ippFindAttribute(dims, "y-dimension", IPP_TAG_ZERO) : nullptr;
    if (!x || !y || tag(x) != IPP_TAG_INTEGER || tag(y) != IPP_TAG_INTEGER)
        return false;
    int width = ippGetInteger(x, 0), length = ippGetInteger(y, 0);
    return width > 0 && length > 0 && pwgMediaForSize(width, length) != nullptr;
}

// 'unusable_media_default()' - Whether the attribute is a printer's media-col-default or
// media-col-ready with a value PAPPL cannot import.
bool unusable_media_default(ipp_attribute_t *attr, ipp_tag_t tag)
{
    if (tag != IPP_TAG_BEGIN_COLLECTION || ippGetGroupTag(attr) != IPP_TAG_PRINTER)
        return false;
    const char *name = ippGetName(attr);
    if (!name || strncmp(name, "media-col-", 10) != 0 ||
        (strcmp(name + 10, "default") != 0 && strcmp(name + 10, "ready") != 0))
        return false;
    for (int i = 0, count = ippGetCount(attr); i < count; i++)
        if (!usable_media_col(real_get_collection()(attr, i)))
            return true;
    return false;
}

// 'unknown_media_keyword()' - Whether the attribute is a printer's media-default or
// media-ready with a size name libcups does not know.
bool unknown_media_keyword(ipp_attribute_t *attr, ipp_tag_t tag)
{
    if (tag != IPP_TAG_KEYWORD || ippGetGroupTag(attr) != IPP_TAG_PRINTER)
        return false;
    const char *name = ippGetName(attr);
    if (!name || strncmp(name, "media-", 6) != 0 || (strcmp(name + 6, "default") != 0 && strcmp(name + 6, "ready") != 0))
        return false;
    for (int i = 0, count = ippGetCount(attr); i < count; i++) {
        const char *pwg = ippGetString(attr, i, nullptr);
        if (!pwg || !pwgMediaForPWG(pwg))
            return true;
    }
    return false;
}

} // namespace

// libcups asks for the syntax itself (ippGetString does): the checks below it see the real one.
static thread_local bool tChecking = false;

extern "C" ipp_tag_t ippGetValueTag(ipp_attribute_t *attr)
{
    ipp_tag_t tag = real_get_value_tag()(attr);
    if (tChecking)
        return tag;
    tChecking = true;
    bool refuse = unusable_media_default(attr, tag) || unknown_media_keyword(attr, tag);
    tChecking = false;
    return refuse ? IPP_TAG_UNSUPPORTED_VALUE : tag;
}

extern "C" ipp_t *ippGetCollection(ipp_attribute_t *attr, int element)
{
    if (!tChecking) {
        tChecking = true;
        bool refuse = unusable_media_default(attr, real_get_value_tag()(attr));
        tChecking = false;
        if (refuse)
            return nullptr;
    }
    return real_get_collection()(attr, element);
}
