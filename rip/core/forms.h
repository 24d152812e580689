/*
 * The forms database: the printer's card forms (kept in the value store) and
 * the platform's forms, read into one array, matched against a request and
 * measured for the device.
 *
 * Name slots.  FORM_INFO_1.pName and FormSelection.pFormName are 32-bit slots
 * of the exchange format, too small for an address.  A slot holds the byte
 * offset of the name from the start of the record that holds the slot (0: no
 * name).  The offset survives copying a block of records and names as bytes,
 * and OemFormGetName / OemFormSelectionGetName turn it back into the name.
 */
#pragma once

#include "rip/core/devmode.h"
#include "rip/platform/windef.h"

#define FORM_FLAG_PRINTER 2          /* Flags of a printer form */
#define FORM_NAME_CHARS 32           /* characters of a name slot */
#define FORM_NAME_SLOT_BYTES 128     /* bytes of a name slot in the stored blob */
#define FORM_SIZE_TOLERANCE_UM 354   /* sizes closer than this match */

/* Which list OemFormGetDatabase and OemFormEnumForms read. */
#define FORM_LIST_PLATFORM 0
#define FORM_LIST_PRINTER 1
#define FORM_LIST_PRINTER_AND_PLATFORM 2
#define FORM_LIST_ALTERNATE 3

#ifdef __cplusplus
extern "C" {
#endif

/* The name of a form record, or null when its slot is empty. */
LPCWSTR OemFormGetName(const FORM_INFO_1 *pForm);
/* Points the record's name slot at pName, which must lie after the record within 4 GiB; FALSE otherwise. */
BOOL OemFormSetName(FORM_INFO_1 *pForm, LPCWSTR pName);
/* The name of a form selection (its own szFormName), or null when its slot is empty. */
LPCWSTR OemFormSelectionGetName(const FormSelection *pSel);

/* The platform's one form "CR-80" with its name (56 bytes); FALSE (122) when the buffer is smaller. */
BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, BYTE *pForm, DWORD cbBuf, DWORD *pcbNeeded, DWORD *pcReturned);
/* The printer's forms (list 1) or alternate forms (list 3) from the value store; FALSE (124, 122, 13) on failure. */
BOOL OemFormEnumForms(HANDLE hPrinter, DWORD Level, BYTE *pForm, DWORD cbBuf, DWORD *pcbNeeded,
                      DWORD *pcReturned, DWORD dwWhich);
/* One block of form records and names for list 0..3 (caller frees with GlobalFree); null on failure. */
FORM_INFO_1 *OemFormGetDatabase(HANDLE hPrinter, DWORD *pdwCount, DWORD dwWhich);
/* Finds the printer form for a request (name, size within tolerance, nearest larger); TRUE when found. */
BOOL OemFormSupportedOnPrinter(HANDLE hPrinter, const FORM_INFO_1 *pRequest, BOOL bStrict, FormSelection *pSel);
/* Size and imageable area of printer form 0 or 1, with the alternate and custom variants; FALSE (13) otherwise. */
BOOL OemFormGetInfo1Metrics(HANDLE hPrinter, const DevMode *pdm, LONG lIndex, FORM_INFO_1 *pForm);
/* Takes the size from the alternate list when the settings ask for it; TRUE when it was used. */
BOOL OemFormGetInfo1MetricsAlt(HANDLE hPrinter, const DevMode *pdm, LONG lIndex, FORM_INFO_1 *pForm);
/* Applies the custom card size when the settings ask for it; TRUE when it was applied. */
BOOL OemFormGetInfo1MetricsCustom(HANDLE hPrinter, const DevMode *pdm, LONG lIndex, FORM_INFO_1 *pForm);

#ifdef __cplusplus
}
#endif
