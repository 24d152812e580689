// Interim stand-ins for the image-pipeline tables: zero tables, always built.
#include "rip/image/tables_interim.h"
#include <string.h>
extern "C" {
BOOL OemDithrTblGetDataDST(BYTE *pTable) { memset(pTable, 0, 4096); return TRUE; }
BOOL OemDithrTblGetDataODT(BYTE *pMatrix) { memset(pMatrix, 0, 256); return TRUE; }
BOOL OemFAColorGetData(PDEV *, BYTE *pBuffer) { memset(pBuffer, 0, 6144); return TRUE; }
BOOL OemLuminTblGetData(BYTE *pBuffer) { memset(pBuffer, 0, 1536); return TRUE; }
}
