/*
 * Job metadata: the text after the metadata selector (~d) is collected in
 * metaDataBufs as a NUL-terminated UTF-32 text and sent with every copy of
 * the card as a comment command, ahead of its start of page.
 */
#pragma once

#include "rip/core/pdev.h"
#include "rip/platform/windef.h"

/* The metadata buffer grows in steps of this many bytes. */
#define METADATA_GROW_BYTES 512u
/* Comment data lengths from this one up do not fit the four-digit length field. */
#define COMMENT_MAX_DATA 10000u
#define COMMENT_HEAD_LEN 8u

#ifdef __cplusplus
extern "C" {
#endif

/* Hands one character after the metadata selector to the metadata text; TRUE when stored. */
BOOL OemTildeMetaData(PDEV *pdev, WCHAR ch);
/* Restarts the metadata text with ~ and d, as the selector d does; TRUE when both were stored. */
BOOL OemTildeMetaDataStart(PDEV *pdev);
/* Appends a character and a NUL, growing the buffer by 512 bytes when full; FALSE (13) without a buffer or when growing fails. */
BOOL OemMetaDataBufsAddChar(PDEV *pdev, WCHAR ch);
/* Address of the metadata text and its byte length 4 x (characters + 1); null when empty or absent. */
WCHAR *OemMetaDataBufsGetData(PDEV *pdev, DWORD *pcbData);
/* Builds the comment command for *pcbData bytes of UTF-32 text; *pcbData becomes its length. Null (length 0) for 10000 bytes or more or without memory. */
BYTE *MakeCommentCmd(const WCHAR *pText, DWORD *pcbData);
/* Frees the comment command buffer; TRUE, or FALSE when there was none. */
BOOL DestroyCommentCmd(void);
/* Sends the metadata comment when there is metadata; TRUE when none or all was written, FALSE otherwise. */
BOOL OemSendMetaData(PDEV *pdev);

#ifdef __cplusplus
}
#endif
