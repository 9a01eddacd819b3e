/* The SDK's folder decoder, narrowed to the coders our payloads may use.

   The decoder knows more branch converters (Delta, ARM64, RISC-V, PPC, SPARC,
   IA64, ARM Thumb) than we accept, and switching them off with its own
   options would drop BCJ and ARM as well. So its decoder is compiled here
   under another name and every folder passes our check first, both for item
   data and for an encoded header. */
#define SzAr_DecodeFolder SzAr_DecodeFolder_AllCoders
#include "7zDec.c"
#undef SzAr_DecodeFolder

#define kAccepted_BCJ 0x3030103
#define kAccepted_ARM 0x3030501

/* Main coders and the BCJ2 arrangement are already limited by the SDK to
   Copy, LZMA and LZMA2 (PPMd is not compiled in); only the branch converter
   of a two-coder folder needs narrowing. */
static SRes CheckAcceptedFolder(const CSzAr *p, UInt32 folderIndex)
{
  CSzFolder folder;
  CSzData sd;
  SRes res;
  sd.Data = p->CodersData + p->FoCodersOffsets[folderIndex];
  sd.Size = p->FoCodersOffsets[(size_t)folderIndex + 1] - p->FoCodersOffsets[folderIndex];
  res = SzGetNextFolderItem(&folder, &sd);
  if (res != SZ_OK)
    return res;
  if (folder.NumCoders == 2 &&
      folder.Coders[1].MethodID != kAccepted_BCJ &&
      folder.Coders[1].MethodID != kAccepted_ARM)
    return SZ_ERROR_UNSUPPORTED;
  if (folder.NumCoders == 3 || folder.NumCoders > 4)
    return SZ_ERROR_UNSUPPORTED;
  return SZ_OK;
}

SRes SzAr_DecodeFolder(const CSzAr *p, UInt32 folderIndex,
    ILookInStreamPtr inStream, UInt64 startPos,
    Byte *outBuffer, size_t outSize,
    ISzAllocPtr allocMain)
{
  const SRes res = CheckAcceptedFolder(p, folderIndex);
  if (res != SZ_OK)
    return res;
  return SzAr_DecodeFolder_AllCoders(p, folderIndex, inStream, startPos, outBuffer, outSize, allocMain);
}

/* The same decoding, reported as it goes: `ready` hears how many leading
   bytes of outBuffer are final (decoded and converted back), so that a
   reader may take them while the rest is still being decoded. A folder of
   one LZMA or LZMA2 coder, alone or before a BCJ or ARM converter, is
   decoded piece by piece; any other folder whole, then reported at once.
   The folder CRC is checked over the whole buffer at the end, as above. */
#include "accepted_coders.h"

typedef struct
{
  UInt32 method;     /* 0: none */
  UInt32 pc;         /* where the unconverted bytes start */
  UInt32 x86State;
} CStepConverter;

/* Converts what lies between the converter's position and `end`; at the
   end of the data the tail it cannot look past stays as it is, exactly as
   one call over the whole buffer leaves it. Returns the bytes now final
   (all of `end` without a converter). */
static size_t ConvertUpTo(CStepConverter *c, Byte *buffer, size_t end, BoolInt last)
{
  Byte *from = buffer + c->pc;
  Byte *done = from;
  if (c->method == 0)
    return end;
  if (c->method == kAccepted_BCJ)
    done = z7_BranchConvSt_X86_Dec(from, end - c->pc, c->pc, &c->x86State);
  else
    done = z7_BranchConv_ARM_Dec(from, end - c->pc, c->pc);
  c->pc = (UInt32)(done - buffer);
  return last ? end : c->pc;
}

static SRes DecodeLzmaInSteps(const CSzCoderInfo *coder, const Byte *props, UInt64 inSize,
    ILookInStreamPtr inStream, Byte *outBuffer, SizeT outSize, ISzAllocPtr allocMain,
    CStepConverter *converter, FolderReadyFn ready, void *context)
{
  const BoolInt lzma2 = coder->MethodID == k_LZMA2;
  CLzma2Dec state2;
  CLzmaDec *state = &state2.decoder;
  SRes res = SZ_OK;
  Lzma2Dec_CONSTRUCT(&state2)
  if (lzma2)
  {
    if (coder->PropsSize != 1)
      return SZ_ERROR_DATA;
    RINOK(Lzma2Dec_AllocateProbs(&state2, props[0], allocMain))
  }
  else
    RINOK(LzmaDec_AllocateProbs(state, props, coder->PropsSize, allocMain))
  state->dic = outBuffer;
  state->dicBufSize = outSize;
  if (lzma2)
    Lzma2Dec_Init(&state2);
  else
    LzmaDec_Init(state);

  for (;;)
  {
    const void *inBuf = NULL;
    size_t lookahead = (1 << 18);
    SizeT inProcessed, dicPos = state->dicPos;
    ELzmaStatus status;
    if (lookahead > inSize)
      lookahead = (size_t)inSize;
    res = ILookInStream_Look(inStream, &inBuf, &lookahead);
    if (res != SZ_OK)
      break;
    inProcessed = (SizeT)lookahead;
    if (lzma2)
      res = Lzma2Dec_DecodeToDic(&state2, outSize, (const Byte *)inBuf, &inProcessed, LZMA_FINISH_END, &status);
    else
      res = LzmaDec_DecodeToDic(state, outSize, (const Byte *)inBuf, &inProcessed, LZMA_FINISH_END, &status);
    inSize -= inProcessed;
    if (res != SZ_OK)
      break;
    if (status == LZMA_STATUS_FINISHED_WITH_MARK)
    {
      if (outSize != state->dicPos || inSize != 0)
        res = SZ_ERROR_DATA;
      break;
    }
    if (!lzma2 && outSize == state->dicPos && inSize == 0 && status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK)
      break;
    if (inProcessed == 0 && dicPos == state->dicPos)
    {
      res = SZ_ERROR_DATA;
      break;
    }
    res = ILookInStream_Skip(inStream, inProcessed);
    if (res != SZ_OK)
      break;
    if (state->dicPos != dicPos)
    {
      /* The converter works in place, over bytes the decoder may still copy
         matches from: only what lies a whole dictionary behind is left
         alone by it (a match reaches back less than the dictionary size). */
      const SizeT settled = converter->method == 0 ? state->dicPos :
          state->dicPos > state->prop.dicSize ? state->dicPos - state->prop.dicSize : 0;
      if (settled > converter->pc)
        ready(context, ConvertUpTo(converter, outBuffer, settled, False));
    }
  }

  if (lzma2)
    Lzma2Dec_FreeProbs(&state2, allocMain);
  else
    LzmaDec_FreeProbs(state, allocMain);
  return res;
}

SRes SzAr_DecodeFolderInSteps(const CSzAr *p, UInt32 folderIndex,
    ILookInStreamPtr inStream, UInt64 startPos,
    Byte *outBuffer, size_t outSize,
    ISzAllocPtr allocMain, FolderReadyFn ready, void *context)
{
  CSzFolder folder;
  CSzData sd;
  const Byte *data = p->CodersData + p->FoCodersOffsets[folderIndex];
  const UInt64 *packPositions = p->PackPositions + p->FoStartPackStreamIndex[folderIndex];
  CStepConverter converter = { 0, 0, Z7_BRANCH_CONV_ST_X86_STATE_INIT_VAL };
  const CSzCoderInfo *coder;
  SRes res = CheckAcceptedFolder(p, folderIndex);
  if (res != SZ_OK)
    return res;
  sd.Data = data;
  sd.Size = p->FoCodersOffsets[(size_t)folderIndex + 1] - p->FoCodersOffsets[folderIndex];
  res = SzGetNextFolderItem(&folder, &sd);
  if (res != SZ_OK)
    return res;
  coder = &folder.Coders[0];
  if (folder.NumCoders > 2 || CheckSupportedFolder(&folder) != SZ_OK ||
      (coder->MethodID != k_LZMA && coder->MethodID != k_LZMA2) ||
      sd.Size != 0 || folder.UnpackStream != p->FoToMainUnpackSizeIndex[folderIndex] ||
      outSize != SzAr_GetFolderUnpackSize(p, folderIndex) ||
      (folder.NumCoders == 2 && folder.Coders[1].PropsSize != 0))
  {
    /* Whole, with every check and result of the decoder above. */
    res = SzAr_DecodeFolder_AllCoders(p, folderIndex, inStream, startPos, outBuffer, outSize, allocMain);
    if (res == SZ_OK)
      ready(context, outSize);
    return res;
  }
  if (folder.NumCoders == 2)
    converter.method = (UInt32)folder.Coders[1].MethodID;

  res = LookInStream_SeekTo(inStream, startPos + packPositions[0]);
  if (res == SZ_OK)
    res = DecodeLzmaInSteps(coder, data + coder->PropsOffset, packPositions[1] - packPositions[0], inStream,
        outBuffer, (SizeT)outSize, allocMain, &converter, ready, context);
  if (res != SZ_OK)
    return res;
  ConvertUpTo(&converter, outBuffer, outSize, True);
  if (SzBitWithVals_Check(&p->FolderCRCs, folderIndex) &&
      CrcCalc(outBuffer, outSize) != p->FolderCRCs.Vals[folderIndex])
    return SZ_ERROR_CRC;
  ready(context, outSize);
  return SZ_OK;
}
