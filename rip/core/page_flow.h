/* Document, page and band flow of the core. */
#pragma once

#include "rip/core/pdev.h"
#include "rip/platform/windef.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opens a document on the surface's device; FALSE (31) when one is open already. */
BOOL DrvStartDoc(SURFOBJ *pso, LPCWSTR pwszDocName, DWORD dwJobId);
/* Opens a page: whitens the surface, resets the per-page buffers; FALSE (31) inside a page. */
BOOL DrvStartPage(SURFOBJ *pso);
/* Finishes the open page and sends it to the printer; FALSE (31) without an open page. */
BOOL DrvSendPage(SURFOBJ *pso);
/* Closes the document, sending a blank back for a duplex card left without one. */
BOOL DrvEndDoc(SURFOBJ *pso, FLONG fl);
/* The whole page is one band: these two only answer TRUE. */
BOOL DrvStartBanding(SURFOBJ *pso, POINTL *pptl);
BOOL DrvNextBand(SURFOBJ *pso, POINTL *pptl);
/* Hooks of the document flow: TRUE when the surface is valid. */
BOOL OemStartDoc(SURFOBJ *pso, LPCWSTR pwszDocName, DWORD dwJobId);
BOOL OemStartPage(SURFOBJ *pso);
BOOL OemEndPage(SURFOBJ *pso);
BOOL OemEndDoc(SURFOBJ *pso);
/* The surface's device when surface and device are valid, else null (13). */
PDEV *OemValidateSurface(SURFOBJ *pso);
/* Turns the band of the surface into print lines for the image pipeline. */
BOOL RasterizeBand(SURFOBJ *pso);
/* TRUE when every spool file of the side's panels is empty (side 1 = back). */
BOOL OemIsPageBlank(PDEV *pdev, DWORD dwSide);

/* TRUE for a job printing both sides of the card. */
BOOL OemIsDuplexJob(const PDEV *pdev);
/* TRUE when the page being built is the back of a duplex card. */
BOOL OemIsBackPage(const PDEV *pdev);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C" {
#endif
/* Receives one print line of the band, in print order. */
typedef void (*OEMBANDLINEPROC)(void *pCtx, PDEV *pdev, DWORD *pLine, DWORD dwCount, DWORD dwMargin);
/* Reads the band line by line in print order and hands each line to pfnLine. */
BOOL OemRasterizeBandLines(SURFOBJ *pso, OEMBANDLINEPROC pfnLine, void *pCtx);
/* Landscape, 180-degree rotation and mirror of a front or back page, as the page is read. */
BOOL OemPageReadOrder(const PDEV *pdev, BOOL backPage, BOOL *pLandscape, BOOL *pRotate, BOOL *pMirror);
#ifdef __cplusplus
}
#endif
