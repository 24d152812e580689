/*
 * The text entry point and its tilde escapes.  Text that begins with a tilde
 * carries data that is not part of the picture: a selector character after
 * the tilde routes the following characters to a magnetic track, to the job
 * metadata, or nowhere.  The parser state lives in the PDEV (bTildeActive,
 * lTildeTop, lTildeBottom, dwTildeSelector) and runs on across calls.
 */
#pragma once

#include "rip/core/pdev.h"
#include "rip/platform/platform.h"
#include "rip/platform/windef.h"

/* flAccel bit: the characters are glyph indices, each its code minus 29. */
#define SO_GLYPHINDEX_TEXT 0x100u
#define TILDE_GLYPH_BIAS 29

/* The escape parser's state: the PDEV's own fields, or a copy a checker runs on. */
typedef struct _TildeState {
    DWORD bActive;
    LONG lTop;
    LONG lBottom;
    DWORD dwSelector;
} TildeState;

/* Where the parser hands what it routes: a selector just chosen, and every character after one,
   each with its position in the text object. */
typedef void (*TildeSelectProc)(void *pContext, DWORD dwSelector, ULONG iPosition);
typedef void (*TildeCharProc)(void *pContext, DWORD dwSelector, WCHAR ch, ULONG iPosition);

#ifdef __cplusplus
extern "C" {
#endif

/* Runs the escape grammar over one text object from a state of the caller's, as OemTildeDoTextOut does; its result. */
LONG OemTildeParse(TildeState *pState, const STROBJ *pstro, TildeSelectProc pfnSelect, TildeCharProc pfnChar,
                   void *pContext);
/* Text entry point: TRUE when the escape parser takes the text; FALSE for an invalid surface or undrawable text. */
BOOL DrvTextOut(SURFOBJ *pso, STROBJ *pstro, FONTOBJ *pfo, CLIPOBJ *pco, RECTL *prclExtra, RECTL *prclOpaque,
                BRUSHOBJ *pboFore, BRUSHOBJ *pboOpaque, POINTL *pptlOrg, ULONG mix);
/* Runs the escape parser over the text; characters taken, 0 for none, -1 when it is not escape text. */
LONG OemTildeDoTextOut(PDEV *pdev, STROBJ *pstro, FONTOBJ *pfo);
/* Character after an F-panel selector (T, I): consumed without effect; TRUE. */
BOOL OemTildeFPanel(PDEV *pdev, WCHAR ch);
/* Character after an I-panel selector (t, i): consumed without effect; TRUE. */
BOOL OemTildeIPanel(PDEV *pdev, WCHAR ch);

#ifdef __cplusplus
}
#endif
