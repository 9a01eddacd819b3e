/* The folder decoder of accepted_coders.c that reports as it goes. */
#ifndef KW_PAYLOAD_ACCEPTED_CODERS_H
#define KW_PAYLOAD_ACCEPTED_CODERS_H

#include <7z.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called with the number of leading bytes of the output that are final. */
typedef void (*FolderReadyFn)(void *context, size_t readyBytes);

/* Decodes folder `folderIndex` into outBuffer as SzAr_DecodeFolder does,
   with the same results, telling `ready` as the output grows; the last call
   (outSize) comes after the folder CRC has matched. */
SRes SzAr_DecodeFolderInSteps(const CSzAr *p, UInt32 folderIndex,
    ILookInStreamPtr inStream, UInt64 startPos,
    Byte *outBuffer, size_t outSize,
    ISzAllocPtr allocMain, FolderReadyFn ready, void *context);

#ifdef __cplusplus
}
#endif

#endif
