/*
 * The work-buffer families.  One descriptor per family supplies its count,
 * buffer size, initial content and a few flags; Create, Delete, Finalize,
 * Initialize and Reset are written once over the descriptors.
 */
#include "rip/core/buffer_families.h"

#include <stdint.h>
#include <string.h>

#include "rip/core/device.h"
#include "rip/core/memory_file.h"
#include "rip/core/page_flow.h"
#include "rip/image/image.h"
#include "rip/platform/platform.h"
#include "rip/ribbons/ribbons.h"

namespace {

// Allocates, fills, resets and frees the work buffers that a PDEV holds. Each exported wrapper
// picks one row of kFamilies and passes it to a shared Family routine, which reaches the family's
// BufFamily record in the PDEV through a member pointer. Create asks the row for size and count,
// makes one zeroed allocation and initializes the buffers in it one by one. Reset prepares them
// again for a page, and Delete finalizes them, frees the block and clears the record. Counts
// depend on the DevMode and its ribbon, so the settings must be in place before Create.
constexpr DWORD kMaxPLinePixels = 672;
constexpr LONG kDitherTableSize = 4096;
constexpr LONG kThresholdMatrixSize = 256;
constexpr LONG kPLineSize = 386;
constexpr BYTE kPLineTag = 0x8C;

// kNotOnBackPage only qualifies kResets: FamilyReset returns before testing it when kResets is
// absent. kDoubled and kResinBatch enlarge the allocation but not the record's count, so loops
// over the buffers never enter the extra space.
enum FamilyFlags : DWORD {
    kFileFamily = 0x01,     /* each buffer holds a memory file */
    kResets = 0x02,         /* Reset initialises the buffers again */
    kNotOnBackPage = 0x04,  /* ... except on the back page of a duplex job */
    kDoubled = 0x08,        /* the allocation is twice count * size; the second half is scratch */
    kQuietInitChecks = 0x10, /* Initialize fails its checks without a last error */
    kResinBatch = 0x20       /* the allocation has the resin line batch behind its buffers */
};

// A run of buffer indexes, from first up to but not including first + number.
struct Range {
    DWORD first, number;
};

// One row per family. required and size return a negative number on failure, with the last error
// already set, so callers test the sign before casting to DWORD.
struct FamilyDesc {
    BufFamily PDEV::*record;
    LONG (*required)(PDEV *);
    // Bytes of one buffer, which is also the distance between neighbouring buffers in the
    // allocation.
    LONG (*size)(PDEV *);
    BOOL (*content)(PDEV *, BYTE *, DWORD size, DWORD index); /* null: none */
    DWORD flags;
    BOOL (*resetRange)(PDEV *, const BufFamily &, Range *); /* null: every buffer */
    // dwState bits that FamilyReset clears once the buffers in its range have been reset; they
    // stay set if it fails or skips the back page.
    DWORD resetClearsState;
};

/* ---- Counts, sizes and contents of the families ---- */

LONG Panels(const PDEV *p, LONG kind, LONG side) { return OemRibbonsGetPanelCount(&p->devmode, kind, side, 0); }

/* A negative panel count means the ribbon is not in the catalogue. */
LONG BadCount() {
    SetLastError(ERROR_INVALID_DATA);
    return -1;
}

LONG Max(LONG a, LONG b) { return a > b ? a : b; }

LONG None(PDEV *) { return 0; }
LONG One(PDEV *) { return 1; }

/* Pages read with a pixel step go through the line copy buffer. */
bool NeedsLineCopy(const PDEV *p, BOOL backPage) {
    BOOL landscape = FALSE, rotate = FALSE, mirror = FALSE;
    OemPageReadOrder(p, backPage, &landscape, &rotate, &mirror);
    // Rotation and mirroring cancel out: with both or neither set, a page that is not landscape
    // needs no copy. The ! operators reduce each BOOL to 0 or 1, so that two different non-zero
    // values still compare equal.
    return landscape || (!mirror != !rotate);
}

LONG ExtractRequired(PDEV *p) {
    // The answer covers the whole job, so a front page without a pixel step still gets the buffer
    // when a duplex back needs it.
    return NeedsLineCopy(p, FALSE) || (OemIsDuplexJob(p) && NeedsLineCopy(p, TRUE)) ? 1 : 0;
}
LONG ExtractSize(PDEV *) { return kMaxPLinePixels * 4; }

LONG PLinesRequired(PDEV *p) {
    const LONG front = Panels(p, 193, RIBBON_SIDE_FRONT), back = Panels(p, 193, RIBBON_SIDE_BACK);
    if (front < 0 || back < 0)
        return BadCount();
    // The two sides share the lines, so the larger side decides: 3 panels in front and 1 on the
    // back give 2 * 3 = 6 buffers.
    return 2 * Max(front, back);
}
LONG PLinesSize(PDEV *) { return kPLineSize; }
BOOL PLinesContent(PDEV *, BYTE *buf, DWORD size, DWORD) {
    memset(buf, 0, size);
    buf[0] = kPLineTag;
    return TRUE;
}

LONG SpoolRequired(PDEV *p) {
    // Unlike the plines, spool files of both sides exist at the same time, so the count covers
    // front and back together.
    const LONG n = Panels(p, RIBBON_KIND_ALL, RIBBON_SIDE_BOTH);
    return n < 0 ? BadCount() : n;
}
LONG FileSize(PDEV *) { return (LONG)sizeof(OemFile); }
BOOL FileContent(PDEV *, BYTE *buf, DWORD size, DWORD index) {
    DWORD needed = 0;
    return OemFileCreate(reinterpret_cast<OemFile *>(buf), size, &needed, nullptr, index);
}
/* A page erases only its own side's files: the back's follow the front's. */
BOOL SpoolResetRange(PDEV *p, const BufFamily &rec, Range *r) {
    const LONG front = Panels(p, RIBBON_KIND_ALL, RIBBON_SIDE_FRONT);
    const LONG back = Panels(p, RIBBON_KIND_ALL, RIBBON_SIDE_BACK);
    if (front < 0 || back < 0) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    *r = OemIsBackPage(p) ? Range{(DWORD)front, (DWORD)back} : Range{0, (DWORD)front};
    // The panel counts come from the present settings but rec.count from creation. Without this
    // test, a ribbon changed in between could send the reset loop past the last buffer.
    if (r->first + r->number > rec.count) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    return TRUE;
}

LONG DitherSize(PDEV *) { return kDitherTableSize + kThresholdMatrixSize; }
BOOL DitherContent(PDEV *p, BYTE *buf, DWORD size, DWORD) { return OemDithrTblGetData(p, buf, size); }

LONG ErrorDifRequired(PDEV *p) {
    // A ribbon missing from the catalogue gives a negative count, which is not above 0, so it
    // yields no buffers here and not an error.
    return p->devmode.dwResinDither == 1 && Panels(p, RIBBON_KIND_RESIN, RIBBON_SIDE_BOTH) > 0 ? 2 : 0;
}
LONG ErrorDifSize(PDEV *) { return 1352; }
BOOL ZeroContent(PDEV *, BYTE *buf, DWORD size, DWORD) {
    memset(buf, 0, size);
    return TRUE;
}

LONG FAColorSize(PDEV *) { return 6144; }
BOOL FAColorContent(PDEV *p, BYTE *buf, DWORD, DWORD) { return OemFAColorGetData(p, buf); }

LONG HistoryRequired(PDEV *p) {
    const LONG front = Panels(p, RIBBON_KIND_SPOOLED, RIBBON_SIDE_FRONT);
    const LONG back = Panels(p, RIBBON_KIND_SPOOLED, RIBBON_SIDE_BACK);
    const LONG dye = Panels(p, RIBBON_KIND_DYE, RIBBON_SIDE_BOTH);
    if (front < 0 || back < 0 || dye < 0)
        return BadCount();
    // The sides share buffers, and any dye panel adds one more: 4 in front, 1 on the back and some
    // dye give 4 + 1 = 5. With kDoubled the allocation is then 5 * 3430 * 2 = 34300 bytes.
    return Max(front, back) + (dye > 0 ? 1 : 0);
}
LONG HistorySize(PDEV *) { return 3430; }

LONG SharpenSize(PDEV *p) {
    const RECTL &rc = p->rcPrintablePx;
    // Orientation 2 takes the height of the printable rectangle as the line length, other
    // orientations its width.
    const LONG pixels = p->devmode.dmOrientation == 2 ? rc.bottom - rc.top : rc.right - rc.left;
    // The upper limit keeps the product below inside a LONG: 64 * 0x100000 + 2072 is 67110936. A
    // rectangle with swapped edges gives a negative length and is refused too.
    if (pixels < 0 || pixels > 0x100000)
        return BadCount();
    return 64 * pixels + 2072;
}

LONG LuminRequired(PDEV *p) {
    // The tests ask for exactly one panel, so a negative count for an unknown ribbon is simply no
    // match and sets no error here.
    return Panels(p, RIBBON_KIND_IMAGE, RIBBON_SIDE_FRONT) == 1 || Panels(p, RIBBON_KIND_IMAGE, RIBBON_SIDE_BACK) == 1 ||
                   Panels(p, 192, RIBBON_SIDE_FRONT) == 1
               ? 1
               : 0;
}
LONG LuminSize(PDEV *) { return 1536; }
BOOL LuminContent(PDEV *, BYTE *buf, DWORD, DWORD) { return OemLuminTblGetData(buf); }

LONG MagTrackRequired(PDEV *p) { return (p->devmode.dwPageCaps & 0x8000) ? 5 : 0; }
LONG MagTrackSize(PDEV *p) { return p->devmode.dwEncodingMode == 2 ? 406 : 203; }
BOOL FirstByteZero(PDEV *, BYTE *buf, DWORD, DWORD) {
    // Only the first byte is cleared, so after a reset the rest of the buffer still holds the
    // earlier data.
    buf[0] = 0;
    return TRUE;
}

LONG MetaDataSize(PDEV *) { return 512; }
BOOL EmptyWideString(PDEV *, BYTE *buf, DWORD, DWORD) {
    // Clears four bytes, enough for a terminator of a 2-byte or a 4-byte character; the text
    // behind it stays.
    memset(buf, 0, sizeof(uint32_t));
    return TRUE;
}

LONG MiscDataSize(PDEV *p) { return OemTextKPanelSupported(p) ? 24576 : 1024; }

LONG PassThruRequired(PDEV *p) {
    const DevMode &dm = p->devmode;
    // Bit 0x1000 counts only when it is set in both the capabilities and the chosen features. Page
    // capability 0x8000, which also calls for the magnetic-track buffers, is enough by itself.
    return ((dm.dwFeatureCaps & dm.dwFeatureFlags & 0x1000) || (dm.dwPageCaps & 0x8000)) ? 1 : 0;
}

// The values index kFamilies, so a new family needs its id and its row at the same position.
enum FamilyId {
    kExtract, kPLines, kSpool, kClipData, kDithrTbl, kErrorDif, kFAColor, kGammaTbl,
    kHistory, kSharpen, kLuminTbl, kMagTrack, kMetaData, kMiscData, kPassThru, kPrintCom,
};

// Rows with None for count and size go through the same routines: Create allocates nothing and
// succeeds, and Delete has nothing to release.
constexpr FamilyDesc kFamilies[] = {
    /* record              required          size          content          flags */
    {&PDEV::extractBufs, ExtractRequired, ExtractSize, nullptr, 0, nullptr, 0},
    {&PDEV::plines, PLinesRequired, PLinesSize, PLinesContent, 0, nullptr, 0},
    {&PDEV::spoolFiles, SpoolRequired, FileSize, FileContent, kFileFamily | kResets, SpoolResetRange, 0},
    {&PDEV::clipDataBufs, None, None, nullptr, 0, nullptr, 0},
    {&PDEV::dithrTblBufs, One, DitherSize, DitherContent, 0, nullptr, 0},
    {&PDEV::errorDifBufs, ErrorDifRequired, ErrorDifSize, ZeroContent, kResets | kResinBatch, nullptr, 0},
    {&PDEV::faColorBufs, One, FAColorSize, FAColorContent, 0, nullptr, 0},
    {&PDEV::gammaTblBufs, None, None, nullptr, 0, nullptr, 0},
    {&PDEV::historyBufs, HistoryRequired, HistorySize, ZeroContent, kResets | kDoubled, nullptr, 0},
    {&PDEV::sharpenBufs, One, SharpenSize, nullptr, 0, nullptr, 0},
    {&PDEV::luminTblBufs, LuminRequired, LuminSize, LuminContent, 0, nullptr, 0},
    {&PDEV::magTrackBufs, MagTrackRequired, MagTrackSize, FirstByteZero, kResets | kNotOnBackPage, nullptr, 0},
    {&PDEV::metaDataBufs, One, MetaDataSize, EmptyWideString, kResets | kNotOnBackPage | kQuietInitChecks,
     nullptr, 0},
    {&PDEV::miscDataBufs, One, MiscDataSize, nullptr, kQuietInitChecks, nullptr, 0},
    {&PDEV::passThruBufs, PassThruRequired, FileSize, FileContent, kFileFamily | kResets | kNotOnBackPage, nullptr,
     PDEV_STATE_PASSTHRU_A | PDEV_STATE_PASSTHRU_B},
    {&PDEV::printComBufs, None, None, nullptr, 0, nullptr, 0},
};
// This catches a missing or extra row but not two rows in the wrong order.
static_assert(sizeof kFamilies / sizeof kFamilies[0] == kPrintCom + 1);

/* ---- The mechanism ---- */

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The index is widened before the multiplication, so the offset is computed in size_t and not in
// 32 bits where size_t is wider.
BYTE *BufferAt(const BufFamily &rec, DWORD i) { return rec.pBuffers + (size_t)i * rec.elemSize; }

/* The buffer size in force: the one of creation while the family exists, so later setting changes
   cannot make its own buffers look too short. */
LONG FamilySize(const FamilyDesc &d, PDEV *p) {
    const BufFamily &rec = p->*d.record;
    return rec.pBuffers ? (LONG)rec.elemSize : d.size(p);
}

// Releases what a buffer holds, not its memory, which belongs to the family's single allocation.
// For families without memory files it amounts to a check of the arguments.
BOOL FamilyFinalize(const FamilyDesc &d, PDEV *p, BYTE *buf, DWORD length) {
    if (!p || !buf)
        return Fail(ERROR_INVALID_DATA);
    const LONG size = FamilySize(d, p);
    if (size < 0)
        return FALSE;
    if (length < (DWORD)size)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (d.flags & kFileFamily)
        return OemFileDelete(reinterpret_cast<OemFile *>(buf));
    return TRUE;
}

// Used by Create, by Reset for families without files, and by the exported Initialize. The content
// function receives the size in force and not length, so bytes of a longer buffer beyond that size
// are not offered to it.
BOOL FamilyInitialize(const FamilyDesc &d, PDEV *p, BYTE *buf, DWORD length, DWORD index) {
    const bool quiet = d.flags & kQuietInitChecks;
    if (!p || !buf)
        return quiet ? FALSE : Fail(ERROR_INVALID_DATA);
    const LONG size = FamilySize(d, p);
    if (size < 0)
        return FALSE;
    if (length < (DWORD)size)
        return quiet ? FALSE : Fail(ERROR_INSUFFICIENT_BUFFER);
    return d.content ? d.content(p, buf, (DWORD)size, index) : TRUE;
}

BOOL FamilyDelete(const FamilyDesc &d, PDEV *p) {
    if (!p)
        return Fail(ERROR_INVALID_DATA);
    BufFamily &rec = p->*d.record;
    // A count without memory marks a broken record; going on would compute buffer addresses from a
    // null pointer.
    if (rec.count && !rec.pBuffers)
        return Fail(ERROR_INVALID_DATA);
    // Contents go before the block that holds them. If one buffer fails to finalize, the block is
    // not freed and the record keeps its values.
    for (DWORD i = 0; i < rec.count; ++i)
        if (!FamilyFinalize(d, p, BufferAt(rec, i), rec.elemSize))
            return FALSE;
    if (rec.pBuffers)
        GlobalFree(rec.pBuffers);
    // With count and pBuffers back at zero, a later Create takes the path of a new family.
    rec = BufFamily{};
    return TRUE;
}

/* Undoes a failed creation, keeping the reason of the failure as the last error. */
BOOL FailCreate(const FamilyDesc &d, PDEV *p) {
    // The error is saved first because FamilyDelete makes calls that may replace it.
    const DWORD error = GetLastError();
    FamilyDelete(d, p);
    SetLastError(error);
    return FALSE;
}

BOOL FamilyCreate(const FamilyDesc &d, PDEV *p) {
    if (!p)
        return Fail(ERROR_INVALID_DATA);
    BufFamily &rec = p->*d.record;

    if (rec.count || rec.pBuffers) {
        // Without the carried-over state, creating a family that already exists is an error, and
        // FailCreate also releases the existing buffers.
        if (!(p->dwState & PDEV_STATE_CARRIED_OVER)) {
            SetLastError(ERROR_INVALID_DATA);
            return FailCreate(d, p);
        }
        // Carried over from the device this one replaces: keep it if it is still large enough.
        const LONG size = d.size(p);
        if (size < 0)
            return FALSE;
        // The size must match exactly, since BufferAt spaces the buffers by elemSize. The count
        // may be larger than needed. A mismatch leaves the old buffers in place, and a match keeps
        // their contents without initializing them again.
        if ((DWORD)size != rec.elemSize)
            return Fail(ERROR_INVALID_DATA);
        const LONG count = d.required(p);
        if (count < 0)
            return FALSE;
        if (rec.count < (DWORD)count)
            return Fail(ERROR_INVALID_DATA);
        return TRUE;
    }

    const LONG size = d.size(p);
    if (size < 0)
        return FailCreate(d, p);
    rec.elemSize = (DWORD)size;
    const LONG count = d.required(p);
    if (count < 0)
        return FailCreate(d, p);
    rec.count = (DWORD)count;

    // Size and count each come from a non-negative LONG, so even the doubled product fits in 64
    // bits and the test against UINT32_MAX sees the true value.
    uint64_t bytes = (uint64_t)rec.elemSize * rec.count * ((d.flags & kDoubled) ? 2 : 1);
    // Without buffers the batch is left out too, so an unused family allocates nothing.
    if ((d.flags & kResinBatch) && bytes)
        bytes += RIP_RESIN_BATCH_SIZE;
    if (bytes > UINT32_MAX) {
        // No memory exists yet, and FamilyDelete refuses a count without memory. Setting the count
        // to 0 lets it clear the record; the failed allocation below does the same.
        rec.count = 0;
        SetLastError(ERROR_INVALID_DATA);
        return FailCreate(d, p);
    }
    if (bytes) {
        // Zeroing matters for the space behind the buffers: no content function fills the second
        // half of a doubled family or the resin batch here.
        rec.pBuffers = static_cast<BYTE *>(GlobalAlloc(GMEM_ZEROINIT, (size_t)bytes));
        if (!rec.pBuffers) {
            rec.count = 0;
            return FailCreate(d, p);
        }
    }
    for (DWORD i = 0; i < rec.count; ++i) {
        if (!FamilyInitialize(d, p, BufferAt(rec, i), rec.elemSize, i)) {
            // If buffer 2 fails, count becomes 2, so FamilyDelete finalizes buffers 0 and 1 and
            // then frees the block.
            rec.count = i; // only the buffers before it were made
            return FailCreate(d, p);
        }
    }
    return TRUE;
}

BOOL FamilyReset(const FamilyDesc &d, PDEV *p) {
    if (!p)
        return Fail(ERROR_INVALID_DATA);
    BufFamily &rec = p->*d.record;
    if (rec.count && !rec.pBuffers)
        return Fail(ERROR_INVALID_DATA);
    // The record is checked before this, so a broken one is reported even for a family that has
    // nothing to reset.
    if (!(d.flags & kResets))
        return TRUE;
    // The back of a card keeps what the front page put there.
    if ((d.flags & kNotOnBackPage) && OemIsBackPage(p))
        return TRUE;

    Range r{0, rec.count};
    if (d.resetRange && !d.resetRange(p, rec, &r))
        return FALSE;
    for (DWORD i = r.first; i < r.first + r.number; ++i) {
        BYTE *buf = BufferAt(rec, i);
        // Memory files already exist at this point, so they are erased and not created a second
        // time over a live OemFile.
        const BOOL ok = (d.flags & kFileFamily) ? OemFileErase(reinterpret_cast<OemFile *>(buf))
                                                : FamilyInitialize(d, p, buf, rec.elemSize, i);
        if (!ok)
            return FALSE;
    }
    p->dwState &= ~d.resetClearsState;
    return TRUE;
}

// Answers from the present settings even when the family exists, unlike FamilySize, which then
// returns the size of creation.
LONG FamilyGetSize(const FamilyDesc &d, PDEV *p) {
    if (!p)
        return BadCount();
    return d.size(p);
}

// Gives the count the present settings call for, which can differ from the number of buffers in
// the record.
LONG FamilyRequired(const FamilyDesc &d, PDEV *p) {
    if (!p)
        return BadCount();
    return d.required(p);
}

} // namespace

// F is pasted in front of each function name and id selects the row, so the wrappers differ only
// in the descriptor they pass on.
#define KAVRI_BUF_FAMILY_DEFINE(F, id)                                                                   \
    BOOL F##Create(PDEV *pdev) { return FamilyCreate(kFamilies[id], pdev); }                             \
    BOOL F##Delete(PDEV *pdev) { return FamilyDelete(kFamilies[id], pdev); }                             \
    BOOL F##Finalize(PDEV *pdev, BYTE *pBuffer, DWORD cbBuffer)                                          \
    {                                                                                                    \
        return FamilyFinalize(kFamilies[id], pdev, pBuffer, cbBuffer);                                   \
    }                                                                                                    \
    LONG F##GetSize(PDEV *pdev) { return FamilyGetSize(kFamilies[id], pdev); }                           \
    BOOL F##Initialize(PDEV *pdev, BYTE *pBuffer, DWORD cbBuffer, DWORD dwIndex)                         \
    {                                                                                                    \
        return FamilyInitialize(kFamilies[id], pdev, pBuffer, cbBuffer, dwIndex);                        \
    }                                                                                                    \
    LONG F##Required(PDEV *pdev) { return FamilyRequired(kFamilies[id], pdev); }                         \
    BOOL F##Reset(PDEV *pdev) { return FamilyReset(kFamilies[id], pdev); }

extern "C" {

KAVRI_BUF_FAMILY_DEFINE(OemExtractBufs, kExtract)
KAVRI_BUF_FAMILY_DEFINE(OemPLines, kPLines)
KAVRI_BUF_FAMILY_DEFINE(OemSpoolFiles, kSpool)
KAVRI_BUF_FAMILY_DEFINE(OemClipDataBufs, kClipData)
KAVRI_BUF_FAMILY_DEFINE(OemDithrTblBufs, kDithrTbl)
KAVRI_BUF_FAMILY_DEFINE(OemErrorDifBufs, kErrorDif)
KAVRI_BUF_FAMILY_DEFINE(OemFAColorBufs, kFAColor)
KAVRI_BUF_FAMILY_DEFINE(OemGammaTblBufs, kGammaTbl)
KAVRI_BUF_FAMILY_DEFINE(OemHistoryBufs, kHistory)
KAVRI_BUF_FAMILY_DEFINE(ImageSharpenBufs, kSharpen)
KAVRI_BUF_FAMILY_DEFINE(OemLuminTblBufs, kLuminTbl)
KAVRI_BUF_FAMILY_DEFINE(OemMagTrackBufs, kMagTrack)
KAVRI_BUF_FAMILY_DEFINE(OemMetaDataBufs, kMetaData)
KAVRI_BUF_FAMILY_DEFINE(OemMiscDataBufs, kMiscData)
KAVRI_BUF_FAMILY_DEFINE(OemPassThruBufs, kPassThru)
KAVRI_BUF_FAMILY_DEFINE(OemPrintComBufs, kPrintCom)

BOOL OemDithrTblGetData(PDEV *pdev, BYTE *pBuffer, DWORD cbBuffer) {
    if (!pdev || !pBuffer)
        return Fail(ERROR_INVALID_DATA);
    // The full 4096 + 256 = 4352 bytes are demanded even when the ribbon needs just one of the two
    // parts, which matches the fixed DitherSize.
    if (cbBuffer < (DWORD)(kDitherTableSize + kThresholdMatrixSize))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    // Without dye panels there is no dither table, and the matrix moves to the start.
    DWORD at = 0;
    if (Panels(pdev, RIBBON_KIND_DYE, RIBBON_SIDE_BOTH) > 0) {
        if (!OemDithrTblGetDataDST(pBuffer))
            return FALSE;
        // With dye panels the matrix starts at byte 4096, behind the table; a reader must apply
        // the same dye test to find it.
        at = kDitherTableSize;
    }
    // A ribbon with neither dye nor resin leaves the buffer as it was and still succeeds.
    if (Panels(pdev, RIBBON_KIND_RESIN, RIBBON_SIDE_BOTH) > 0 && !OemDithrTblGetDataODT(pBuffer + at))
        return FALSE;
    return TRUE;
}

} // extern "C"
