/*
 * Adds an archive to a 32-bit Windows executable as a new section and points placeholder resources
 * at it. AttachPayload reads the headers from the first page and checks them, finds the section
 * holding the resource directory and reads it into a ResourceTree. FindPlaceholder then walks
 * type, name and language down to the payload and digest entries. It also checks each entry's
 * bytes against the placeholder the packer wrote. All of these checks come before the file is
 * written. The archive is then streamed to the end of the file while being hashed, and the new
 * section header, the NT headers, the redirected data entry and the digest are written in place
 * last.
 */
#include "packer/payload_section.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <optional>
#include <string_view>
#include <vector>

#include "packer/pack_error.h"
#include "packer/stream_file.h"
#include "payload/digest.h"
#include "payload/payload_check.h"
#include "payload/signature.h"

namespace kwpack {

namespace {

// Loaders map a section straight from the file only when its data starts on
// a page; Wine otherwise reads the whole section into memory at start-up.
constexpr std::uint32_t kPage = 4096;
// What a 32-bit process can map in one piece, with room to spare.
constexpr std::uint64_t kLargestImage = 0x7FFF0000;

// Rounds up to a multiple of a nonzero alignment; AlignUp(5000, 4096) gives 8192, and an aligned
// value stays as it is.
std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// The resource directory of an image, from the bytes of its section.
class ResourceTree {
 public:
  // Offsets taken by every method are relative to the start of the resource section's raw data,
  // not RVAs.
  explicit ResourceTree(std::vector<char> bytes, const std::wstring& image) : bytes_(std::move(bytes)), image_(image) {}

  // Where the child named `name` (without regard to case) of directory
  // `directory` points: a subdirectory (high bit set) or a data entry.
  std::uint32_t Child(std::uint32_t directory, const wchar_t* name) const {
    // A resource directory header is 16 bytes with the named-entry count at offset 12, followed by
    // 8-byte entries. Only named entries are searched, so a type or name given as a number is
    // never matched here. The name offset (high bit cleared) leads to a length-prefixed UTF-16
    // string without a terminator, compared letter by letter in upper case. A name that is not
    // found ends packing.
    const unsigned named = Get16(directory + 12);
    for (unsigned i = 0; i < named; ++i) {
      const std::uint32_t entry = directory + 16 + 8 * i;
      const std::uint32_t text = Get32(entry) & 0x7FFFFFFF;
      const unsigned length = Get16(text);
      if (length != std::wcslen(name)) continue;
      bool same = true;
      for (unsigned c = 0; c < length && same; ++c)
        same = std::towupper(static_cast<wchar_t>(Get16(text + 2 + 2 * c))) == std::towupper(name[c]);
      if (same) return Get32(entry + 4);
    }
    Fail(L"Cannot add the payload to " + image_ + L": its resource " + name + L" is missing");
  }
  // Returns the pointer of the first entry, named or numbered, which is the one language the
  // packer wrote. A directory with no entries counts as malformed.
  std::uint32_t FirstChild(std::uint32_t directory) const {
    if (Get16(directory + 12) + Get16(directory + 14) == 0) Malformed();
    return Get32(directory + 16 + 4);
  }
  static std::uint32_t Subdirectory(std::uint32_t pointer) { return pointer & 0x7FFFFFFF; }
  static bool IsDirectory(std::uint32_t pointer) { return (pointer & 0x80000000u) != 0; }
  // Little-endian, built from two bounds-checked 16-bit reads, so it throws rather than reading
  // past the section.
  std::uint32_t Get32(std::uint32_t at) const { return Get16(at) | (static_cast<std::uint32_t>(Get16(at + 2)) << 16); }
  // Written as a subtraction so that at + size cannot wrap around.
  bool Holds(std::uint64_t at, std::uint64_t size) const { return at <= bytes_.size() && size <= bytes_.size() - at; }
  const char* At(std::uint32_t at) const { return bytes_.data() + at; }

 private:
  unsigned Get16(std::uint32_t at) const {
    if (!Holds(at, 2)) Malformed();
    return static_cast<unsigned char>(bytes_[at]) | (static_cast<unsigned char>(bytes_[at + 1]) << 8);
  }
  [[noreturn]] void Malformed() const { Fail(L"Cannot add the payload to " + image_ + L": its resources are malformed"); }

  std::vector<char> bytes_;
  const std::wstring& image_;
};

// A data entry written with a placeholder: where the entry and its bytes lie
// in the resource section.
struct PlaceholderEntry {
  // The entry as read, where it lies in the section (entryAt), and where the placeholder bytes lie
  // (dataAt), all as section offsets.
  IMAGE_RESOURCE_DATA_ENTRY entry{};
  std::uint32_t entryAt = 0;
  std::uint32_t dataAt = 0;
};

// The one language of resource (type, name), which must hold `placeholder`.
template <class Refuse>
PlaceholderEntry FindPlaceholder(const ResourceTree& tree, std::uint32_t root, const IMAGE_SECTION_HEADER& resources,
                                 const wchar_t* type, const wchar_t* name, std::string_view placeholder,
                                 const Refuse& refuse) {
  // A level that is not a directory leaves 0 for the next one, and the single check below then
  // refuses any broken step in the chain.
  const std::uint32_t typed = tree.Child(root, type);
  const std::uint32_t named = ResourceTree::IsDirectory(typed) ? tree.Child(ResourceTree::Subdirectory(typed), name) : 0;
  PlaceholderEntry found;
  found.entryAt = ResourceTree::IsDirectory(named) ? tree.FirstChild(ResourceTree::Subdirectory(named)) : 0;
  if (!ResourceTree::IsDirectory(typed) || !ResourceTree::IsDirectory(named) ||
      ResourceTree::IsDirectory(found.entryAt) || !tree.Holds(found.entryAt, sizeof found.entry))
    refuse(L"its resources are malformed");
  std::memcpy(&found.entry, tree.At(found.entryAt), sizeof found.entry);
  // OffsetToData is an RVA, and subtracting the section's VirtualAddress turns it into a section
  // offset. The size must equal the placeholder's length without its terminator, and the bytes
  // must match it, so only an entry written by the packer is redirected.
  const std::uint64_t dataAt = std::uint64_t{found.entry.OffsetToData} - resources.VirtualAddress;
  if (found.entry.Size != placeholder.size() || found.entry.OffsetToData < resources.VirtualAddress ||
      !tree.Holds(dataAt, found.entry.Size) ||
      std::memcmp(tree.At(static_cast<std::uint32_t>(dataAt)), placeholder.data(), found.entry.Size) != 0)
    refuse(std::wstring(L"its resource ") + type + L" is not the one written for it");
  found.dataAt = static_cast<std::uint32_t>(dataAt);
  return found;
}

}  // namespace

// Throws through refuse on any check that fails. The file is opened for writing from the start, so
// it has to be the pending output and not the engine itself.
void AttachPayload(const std::wstring& image, const wchar_t* name, const std::wstring& archivePath) {
  const auto refuse = [&](const std::wstring& why) { Fail(L"Cannot add the payload to " + image + L": " + why); };
  OutputFile file(image, false);
  // The headers and the section table must fit in the first 4096 bytes, or in the whole file if it
  // is smaller.
  std::vector<char> head(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), kPage)));
  file.ReadAt(0, head.data(), head.size());

  IMAGE_DOS_HEADER dos{};
  IMAGE_NT_HEADERS32 nt{};
  // A file shorter than the DOS header leaves dos zeroed, so the signature check that follows
  // refuses it.
  if (head.size() >= sizeof dos) std::memcpy(&dos, head.data(), sizeof dos);
  const std::uint32_t ntAt = static_cast<std::uint32_t>(dos.e_lfanew);
  if (dos.e_magic != IMAGE_DOS_SIGNATURE || ntAt > head.size() || head.size() - ntAt < sizeof nt)
    refuse(L"not a Windows executable");
  std::memcpy(&nt, head.data() + ntAt, sizeof nt);
  IMAGE_OPTIONAL_HEADER32& optional = nt.OptionalHeader;
  // The alignments must be nonzero because AlignUp divides by them.
  if (nt.Signature != IMAGE_NT_SIGNATURE || optional.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC ||
      nt.FileHeader.SizeOfOptionalHeader < sizeof optional ||
      optional.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_RESOURCE || optional.FileAlignment == 0 ||
      optional.SectionAlignment == 0)
    refuse(L"not a 32-bit Windows executable");

  // The new section header goes right after the others: it needs room
  // before the headers end and before any section's data.
  const std::uint32_t tableAt = ntAt + 4 + sizeof(IMAGE_FILE_HEADER) + nt.FileHeader.SizeOfOptionalHeader;
  // For example, with ntAt 0x80 and a 0xE0-byte optional header, the table starts at 0x178. Four
  // sections end it at 0x218, and the new header needs bytes up to 0x240.
  const unsigned count = nt.FileHeader.NumberOfSections;
  const std::uint32_t tableEnd = tableAt + sizeof(IMAGE_SECTION_HEADER) * count;
  const std::uint32_t newEnd = tableEnd + sizeof(IMAGE_SECTION_HEADER);
  if (newEnd > head.size() || newEnd > optional.SizeOfHeaders) refuse(L"no room for another section header");
  std::vector<IMAGE_SECTION_HEADER> sections(count);
  std::memcpy(sections.data(), head.data() + tableAt, sizeof(IMAGE_SECTION_HEADER) * count);
  std::uint64_t imageEnd = optional.SizeOfImage;
  const IMAGE_SECTION_HEADER* resources = nullptr;
  const std::uint32_t directory = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress;
  for (const IMAGE_SECTION_HEADER& section : sections) {
    // Section data that starts before the end of the new header would be overwritten by it.
    if (section.SizeOfRawData != 0 && section.PointerToRawData < newEnd) refuse(L"no room for another section header");
    // The image end is the largest aligned end of any section, or SizeOfImage if that is larger.
    // The new section is placed after it.
    const std::uint64_t extent = std::max(section.Misc.VirtualSize, section.SizeOfRawData);
    imageEnd = std::max(imageEnd, AlignUp(section.VirtualAddress + extent, optional.SectionAlignment));
    // The resource section is the one whose raw data covers the resource directory's RVA. If
    // several do, the last one wins.
    if (directory >= section.VirtualAddress && directory - section.VirtualAddress < section.SizeOfRawData)
      resources = &section;
  }
  if (!resources) refuse(L"it has no resources");

  std::vector<char> bytes(resources->SizeOfRawData);
  file.ReadAt(resources->PointerToRawData, bytes.data(), bytes.size());
  const ResourceTree tree(std::move(bytes), image);
  // root is the directory's offset within the section bytes.
  const std::uint32_t root = directory - resources->VirtualAddress;
  const PlaceholderEntry payloadEntry =
      FindPlaceholder(tree, root, *resources, kw::kPayloadResourceType, name, kPayloadPlaceholder, refuse);
  const PlaceholderEntry digestEntry =
      FindPlaceholder(tree, root, *resources, kw::kPayloadDigestType, name, kDigestPlaceholder, refuse);
  // A copy, so that only OffsetToData and Size change when it is written back.
  IMAGE_RESOURCE_DATA_ENTRY entry = payloadEntry.entry;
  const std::uint32_t entryAt = payloadEntry.entryAt;

  InputFile archive(archivePath, L"Payload archive");
  const std::uint64_t size = archive.Size();
  // For example, an image end of 0x5000, an alignment of 0x1000 and a 0x2800-byte archive give an
  // address of 0x5000 and an image size of 0x8000.
  const std::uint64_t address = AlignUp(imageEnd, optional.SectionAlignment);
  const std::uint64_t newImage = address + AlignUp(size, optional.SectionAlignment);
  if (newImage > kLargestImage)
    refuse(L"a payload of " + std::to_wstring(size) + L" bytes is too large for a 32-bit installer");

  // The stored form: bytes 0 and 1 exchanged, in the first piece.
  file.PadTo(std::max<std::uint64_t>(kPage, optional.FileAlignment));
  const std::uint64_t dataAt = file.Size();
  std::vector<unsigned char> piece(kFilePiece);
  std::uint64_t copied = 0;
  kw::Sha256 hash;
  // The hash is taken before the swap, so the digest covers the standard form. Only the first
  // piece holds bytes 0 and 1.
  while (const std::size_t got = archive.Read(piece.data(), piece.size())) {
    hash.Update(piece.data(), got);
    if (copied == 0) kw::SwapSignatureBytes(piece.data(), got);
    file.Write(piece.data(), got);
    copied += got;
  }
  // The byte count copied must match the size used to compute the image layout above.
  if (copied != size) Fail(L"Payload archive changed while packing: " + archivePath);
  const std::optional<kw::Sha256Digest> digest = hash.Finish();
  if (!digest) refuse(L"the system computes no SHA-256 digest");
  // The raw size is rounded up to FileAlignment, while VirtualSize below keeps the exact archive
  // size.
  file.PadTo(optional.FileAlignment);

  IMAGE_SECTION_HEADER added{};
  // ".payload" fills all 8 name bytes, with no terminator.
  std::memcpy(added.Name, ".payload", IMAGE_SIZEOF_SHORT_NAME);
  // These casts fit because newImage was checked against kLargestImage.
  added.Misc.VirtualSize = static_cast<DWORD>(size);
  added.VirtualAddress = static_cast<DWORD>(address);
  added.SizeOfRawData = static_cast<DWORD>(file.Size() - dataAt);
  added.PointerToRawData = static_cast<DWORD>(dataAt);
  added.Characteristics = IMAGE_SCN_CNT_INITIALIZED_DATA | IMAGE_SCN_MEM_READ;
  // Goes into the slot checked above, right after the existing headers.
  file.WriteAt(tableEnd, &added, sizeof added);
  nt.FileHeader.NumberOfSections = static_cast<WORD>(count + 1);
  optional.SizeOfImage = static_cast<DWORD>(newImage);
  optional.SizeOfInitializedData += added.SizeOfRawData;
  // Nothing checks an application's checksum; a stale one would be wrong.
  optional.CheckSum = 0;
  // optional refers into nt, so this one write also carries the new image size, the
  // initialized-data size and the checksum.
  file.WriteAt(ntAt, &nt, sizeof nt);
  // The entry now names the new section's RVA and the archive's exact size, and its code page is
  // left unchanged.
  entry.OffsetToData = added.VirtualAddress;
  entry.Size = added.Misc.VirtualSize;
  file.WriteAt(resources->PointerToRawData + entryAt, &entry, sizeof entry);
  // The 32-byte digest replaces the 32-byte placeholder in place, so nothing else in the section
  // moves.
  file.WriteAt(resources->PointerToRawData + digestEntry.dataAt, digest->data(), digest->size());
  file.Close();
}

}  // namespace kwpack
