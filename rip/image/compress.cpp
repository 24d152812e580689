// Line compression and panel spooling.  Identical consecutive lines become one
// record with a repeat count; blank lines are counted, not stored.

#include <stdint.h>
#include <string.h>

#include "rip/core/memory_file.h"
#include "rip/core/page_flow.h"
#include "rip/image/compress.h"
#include "rip/platform/platform.h"
#include "rip/ribbons/ribbons.h"

namespace {

constexpr DWORD kMaxRepeat = 255;
constexpr DWORD kLinesPerRecord = kMaxRepeat + 1;
// The record carries the low nibbles of the last 15 data bytes moved up in
// front of the data, and the high nibbles of the first 75 moved down behind it.
constexpr DWORD kHeadNibbles = 15;
constexpr DWORD kHeadNibbleFrom = 368;
constexpr DWORD kTailNibbles = 75;

void swap_lines(RipPipelineState &st, int i)
{
    BYTE *t = st.pCurPLine[i];
    st.pCurPLine[i] = st.pPrevPLine[i];
    st.pPrevPLine[i] = t;
}

// 'emit_held()' - Make the held line the one to write and hold the new line of length d.
void emit_held(RipPipelineState &st, int i, DWORD d)
{
    swap_lines(st, i);
    st.dwCurPLineLen[i] = st.dwPrevPLineLen[i];
    st.dwPrevPLineLen[i] = d;
}

// 'record_head()' - Tag, repeat count and the moved-up low nibbles of a line's spooled record.
void record_head(BYTE *__restrict head, const BYTE *__restrict line)
{
    head[0] = SPOOLED_LINE_TAG;
    head[1] = line[1];
    for (DWORD k = 0; k < kHeadNibbles; k++)
        head[2 + k] = (BYTE)(line[2 + kHeadNibbleFrom + k] << 4);
}

// 'record_tail()' - The moved-down high nibbles behind the data.
void record_tail(BYTE *__restrict tail, const BYTE *__restrict data)
{
    for (DWORD k = 0; k < kTailNibbles; k++)
        tail[k] = (BYTE)(data[k] >> 4);
}

LONG spool_base(const PDEV *pdev)
{
    if (!OemIsBackPage(pdev))
        return 0;
    LONG n = OemRibbonsGetPanelCount(&pdev->devmode, 3, 1, 0);
    return n < 0 ? 0 : n;
}

OemFile *spool_file(PDEV *pdev, LONG index)
{
    const BufFamily &f = pdev->spoolFiles;
    if (index < 0 || (DWORD)index >= f.count || !f.pBuffers)
        return nullptr;
    return reinterpret_cast<OemFile *>(f.pBuffers + (size_t)index * f.elemSize);
}

} // namespace

extern "C" {

DWORD ripCompressPLineHorz(const BYTE *pPLine, DWORD dwLen, BOOL bNibbleBlank)
{
    // Resin kernels write dot level 1 for an unprinted dot, so in nibble mode
    // only bits above the lowest of each nibble mark a printed dot.
    const BYTE mask = bNibbleBlank ? 0xEE : 0xFF;
    // Thirty-two bytes a step as four words (the loop with an exit does not vectorise), then the rest.
    const uint64_t wordMask = 0x0101010101010101ull * mask;
    DWORD k = 2;
    for (; k + 32 <= dwLen; k += 32) {
        uint64_t w[4];
        memcpy(w, pPLine + k, sizeof(w));
        if ((w[0] | w[1] | w[2] | w[3]) & wordMask)
            return dwLen;
    }
    for (; k < dwLen; k++)
        if (pPLine[k] & mask)
            return dwLen;
    return PLINE_BLANK_LEN;
}

BOOL ripCompressPLineVert(const BYTE *pPLine1, const BYTE *pPLine2, DWORD dwLen)
{
    if (dwLen <= 2)
        return TRUE;
    return memcmp(pPLine1 + 2, pPLine2 + 2, dwLen - 2) == 0;
}

BOOL OemCompressInitialize(PDEV *pdev)
{
    RipPipelineState &st = pdev->pipe;
    DWORD n = pdev->plines.count / 2;
    if (pdev->plines.elemSize < PLINE_LEN || !pdev->plines.pBuffers)
        n = 0;
    for (int i = 0; i < RIP_MAX_PANELS; i++) {
        bool has = (DWORD)i < n;
        st.pCurPLine[i] = has ? pdev->plines.pBuffers + (size_t)i * pdev->plines.elemSize : nullptr;
        st.pPrevPLine[i] = has ? pdev->plines.pBuffers + (size_t)(n + i) * pdev->plines.elemSize : nullptr;
        st.dwCurPLineLen[i] = 0;
        st.dwPrevPLineLen[i] = 0;
        st.dwBlankRun[i] = 0;
    }
    const DevMode *dm = &pdev->devmode;
    st.bNibbleBlank = !OemRibbonsGetColorSupport(dm, 1, 0) && !OemRibbonsGetColorSupport(dm, 2, 0) &&
                      OemRibbonsGetPanelCount(dm, 8, 3, 0) > 0;
    return TRUE;
}

BOOL OemCompressPLine(PDEV *pdev)
{
    RipPipelineState &st = pdev->pipe;
    const LONG pageSide = (pdev->dwPageCount & 1) ? 2 : 1;
    DWORD *leading = OemIsBackPage(pdev) ? pdev->dwLeadingBlankBack : pdev->dwLeadingBlankFront;

    // The first panel without a line ends the loop: panels after a gap are
    // written line by line, uncompressed.
    for (int i = 0; i < RIP_MAX_PANELS && st.dwCurPLineLen[i] != 0; i++) {
        if (!st.pCurPLine[i] || !st.pPrevPLine[i])
            break;
        BOOL counted = st.bNibbleBlank || OemRibbonsGetHalfPanelSupport(&pdev->devmode, pageSide, i, nullptr);
        DWORD d = ripCompressPLineHorz(st.pCurPLine[i], st.dwCurPLineLen[i], st.bNibbleBlank);
        BOOL same = d == st.dwPrevPLineLen[i] && ripCompressPLineVert(st.pCurPLine[i], st.pPrevPLine[i], d);

        if (same) {
            if (d == PLINE_BLANK_LEN) {
                st.dwBlankRun[i]++;
                st.dwCurPLineLen[i] = 0;
            } else if (st.pPrevPLine[i][1] == kMaxRepeat) {
                emit_held(st, i, d);
                st.pPrevPLine[i][1] = 0;
            } else {
                st.pPrevPLine[i][1]++;
                st.dwCurPLineLen[i] = 0;
            }
            continue;
        }

        emit_held(st, i, d);
        if (counted && st.dwBlankRun[i] == pdev->dwLineNumber) {
            // Every line so far was blank: the panel header carries the count.
            leading[i] = st.dwBlankRun[i];
            st.dwBlankRun[i] = 0;
            st.dwCurPLineLen[i] = 0;
        }
        if (d == PLINE_BLANK_LEN) {
            if (counted && st.dwBlankRun[i] != 0)
                st.dwPrevPLineLen[i] = PLINE_LEN;
            else
                st.dwBlankRun[i] = 1;
        }
    }
    return TRUE;
}

BOOL OemSpoolPLineData(PDEV *pdev)
{
    RipPipelineState &st = pdev->pipe;
    const LONG base = spool_base(pdev);
    BOOL ok = TRUE;

    for (int i = 0; i < RIP_MAX_PANELS; i++) {
        DWORD len = st.dwCurPLineLen[i];
        if (len == 0)
            continue;
        // A written line is gone: a panel the kernels skip next time writes nothing.
        st.dwCurPLineLen[i] = 0;
        BYTE *line = st.pCurPLine[i];
        OemFile *file = spool_file(pdev, base + i);
        if (!file || !line) {
            SetLastError(ERROR_INVALID_DATA);
            ok = FALSE;
            continue;
        }
        DWORD written = 0;
        if (len == PLINE_BLANK_LEN) {
            len = PLINE_LEN;
            DWORD run = st.dwBlankRun[i];
            bool pieces = true;
            while (run > kLinesPerRecord) {
                run -= kLinesPerRecord;
                line[1] = kMaxRepeat;
                if (pieces && !OemWritePLine(file, line, len, &written)) {
                    pieces = false;
                    ok = FALSE;
                }
            }
            line[1] = (BYTE)(run ? run - 1 : 0);
            st.dwBlankRun[i] = 0;
        }
        if (!OemWritePLine(file, line, len, &written))
            ok = FALSE;
    }
    return ok;
}

BOOL OemCompressFinalize(PDEV *pdev)
{
    RipPipelineState &st = pdev->pipe;
    for (int i = 0; i < RIP_MAX_PANELS; i++) {
        swap_lines(st, i);
        // Trailing blank lines are never written.
        bool blankPending = st.dwBlankRun[i] != 0 || st.dwPrevPLineLen[i] == PLINE_BLANK_LEN;
        st.dwCurPLineLen[i] = blankPending ? 0 : st.dwPrevPLineLen[i];
        st.dwPrevPLineLen[i] = 0;
        st.dwBlankRun[i] = 0;
    }
    return OemSpoolPLineData(pdev);
}

BOOL OemWritePLine(OemFile *pFile, const BYTE *pPLine, DWORD dwLen, DWORD *pcbWritten)
{
    if (dwLen <= PLINE_LEN - 1 || !pPLine) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    const BYTE *D = pPLine + 2;
    const DWORD data = dwLen - 2, total = 2 + kHeadNibbles + data + kTailNibbles;
    // Most records fit in the file's current block: built there, in one piece.
    if (BYTE *out = ripcore::fileSpan(pFile, total)) {
        record_head(out, pPLine);
        memcpy(out + 2 + kHeadNibbles, D, data);
        record_tail(out + 2 + kHeadNibbles + data, D);
        if (pcbWritten)
            *pcbWritten += total;
        return TRUE;
    }
    BYTE head[2 + kHeadNibbles];
    BYTE tail[kTailNibbles];
    record_head(head, pPLine);
    record_tail(tail, D);

    const struct {
        const BYTE *p;
        DWORD n;
    } parts[] = {{head, sizeof(head)}, {D, data}, {tail, sizeof(tail)}};
    for (const auto &part : parts) {
        DWORD n = 0;
        BOOL ok = OemFileWrite(pFile, part.p, part.n, &n);
        if (pcbWritten)
            *pcbWritten += n;
        if (!ok || n != part.n)
            return FALSE;
    }
    return TRUE;
}
}
