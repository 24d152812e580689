// The PAPPL 1.3.1 faults mended here, each seen in CUPS's IPP conformance suites:
//
// - printer-strings-languages-supported: every Get-Printer-Attributes appends one
//   more copy of it to the printer's own attributes instead of the answer, so the
//   answers carry it 0, 1, 2, ... times.  A second copy is refused here, and the
//   first is put in place when the printer is created.
// - printer-id: a printer created at run time keeps printer-id 0 in its
//   attributes (the real id is given after they are made) until a restart, so a
//   client that deletes it by its id deletes nothing.  The creation callback
//   writes the real id in.
// - uri-security-supported: fixed at creation ("none" and "tls" when TLS is on),
//   while printer-uri-supported and uri-authentication-supported are made per
//   client, with one value for a loopback client.  Once printer-uri-supported is
//   in an answer, uri-security-supported is made to match it value for value.
// - job-state-reasons: a job whose only reason is job-hold-until-specified gets
//   no job-state-reasons at all (PAPPL's loop over the reasons stops before that
//   one and asks libcups for an attribute of no values).

#include "printer-app/pappl_workarounds.h"

#include <dlfcn.h>
#include <string.h>

namespace {

using AddStringsFn = ipp_attribute_t *(*)(ipp_t *, ipp_tag_t, ipp_tag_t, const char *, int, const char *,
                                          const char *const *);
using AddIntegerFn = ipp_attribute_t *(*)(ipp_t *, ipp_tag_t, ipp_tag_t, const char *, int);

AddStringsFn real_add_strings()
{
    static const AddStringsFn fn = reinterpret_cast<AddStringsFn>(dlsym(RTLD_NEXT, "ippAddStrings"));
    return fn;
}

AddIntegerFn real_add_integer()
{
    static const AddIntegerFn fn = reinterpret_cast<AddIntegerFn>(dlsym(RTLD_NEXT, "ippAddInteger"));
    return fn;
}

// The printer attributes PAPPL is making on this thread: papplPrinterCreate adds
// printer-id, a few more attributes, then calls the creation callback.
thread_local ipp_t *tNewPrinterAttrs = nullptr;
thread_local ipp_attribute_t *tNewPrinterId = nullptr;

// 'match_uri_security()' - uri-security-supported as one value per printer-uri-supported value.
void match_uri_security(ipp_t *ipp, ipp_attribute_t *uris)
{
    // The one of the printer whose group is being made: a Get-Printers answer has a group per printer.
    ipp_attribute_t *security = nullptr;
    for (ipp_attribute_t *a = ippFirstAttribute(ipp); a; a = ippNextAttribute(ipp)) {
        const char *name = ippGetName(a);
        if (!name)
            security = nullptr;
        else if (strcmp(name, "uri-security-supported") == 0)
            security = a;
    }
    int count = ippGetCount(uris);
    if (!security || ippGetCount(security) == count || count > 8)
        return;
    const char *values[8];
    for (int i = 0; i < count; i++) {
        const char *uri = ippGetString(uris, i, nullptr);
        values[i] = uri && strncmp(uri, "ipps:", 5) == 0 ? "tls" : "none";
    }
    ippDeleteAttribute(ipp, security);
    real_add_strings()(ipp, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "uri-security-supported", count, nullptr, values);
}

} // namespace

extern "C" ipp_attribute_t *ippAddStrings(ipp_t *ipp, ipp_tag_t group, ipp_tag_t value_tag, const char *name,
                                          int num_values, const char *language, const char *const *values)
{
    AddStringsFn add = real_add_strings();
    if (name && ipp) {
        if (strcmp(name, "printer-strings-languages-supported") == 0) {
            if (ipp_attribute_t *have = ippFindAttribute(ipp, name, IPP_TAG_ZERO))
                return have;
        } else if (strcmp(name, "job-state-reasons") == 0 && num_values == 0) {
            static const char *const held[] = {"job-hold-until-specified"};
            return add(ipp, group, value_tag, name, 1, language, held);
        } else if (strcmp(name, "printer-uri-supported") == 0) {
            ipp_attribute_t *uris = add(ipp, group, value_tag, name, num_values, language, values);
            if (uris)
                match_uri_security(ipp, uris);
            return uris;
        }
    }
    return add(ipp, group, value_tag, name, num_values, language, values);
}

extern "C" ipp_attribute_t *ippAddInteger(ipp_t *ipp, ipp_tag_t group, ipp_tag_t value_tag, const char *name,
                                          int value)
{
    ipp_attribute_t *attr = real_add_integer()(ipp, group, value_tag, name, value);
    if (name && group == IPP_TAG_PRINTER && strcmp(name, "printer-id") == 0) {
        tNewPrinterAttrs = ipp;
        tNewPrinterId = attr;
    }
    return attr;
}

void kavriAppMendNewPrinter(pappl_printer_t *printer)
{
    ipp_t *attrs = tNewPrinterAttrs;
    ipp_attribute_t *id = tNewPrinterId;
    tNewPrinterAttrs = nullptr;
    tNewPrinterId = nullptr;
    // Only the attributes of the printer being created, found by its printer-id and name.
    if (!attrs || !id || ippFindAttribute(attrs, "printer-id", IPP_TAG_INTEGER) != id)
        return;
    const char *name = ippGetString(ippFindAttribute(attrs, "printer-name", IPP_TAG_NAME), 0, nullptr);
    if (!name || strcmp(name, papplPrinterGetName(printer)) != 0)
        return;
    if (ippGetInteger(id, 0) != papplPrinterGetID(printer))
        ippSetInteger(attrs, &id, 0, papplPrinterGetID(printer));
    if (!ippFindAttribute(attrs, "printer-strings-languages-supported", IPP_TAG_ZERO))
        real_add_strings()(attrs, IPP_TAG_PRINTER, IPP_TAG_LANGUAGE, "printer-strings-languages-supported",
                           kKavriNumStringsLanguages, nullptr, kKavriStringsLanguages);
}
