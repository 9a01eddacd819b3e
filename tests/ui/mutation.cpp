/*
 * Runs random mutations and a fixed set of hostile skins against the markup parser, the zip
 * reader, the dialog builder, the first-view planner and the image decoders. One Mutator, seeded
 * by RunMutations, makes the random choices, so the same seed and iteration count replay the same
 * inputs. Each iteration takes a markup seed, edits it, copies it into a GuardedBuffer and parses
 * it. It then does the same for an archive and each of its first 32 entries. All checks push
 * strings into the shared MutationReport instead of stopping. RunHostileSkins writes the hostile
 * files, points the resource path at their folder for CheckBuilder and CheckImages, then puts the
 * old path back.
 */
#include "mutation.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <random>
#include <set>

#include "child_process.h"
#include "ui/control.h"
#include "ui/dialog_builder.h"
#include "ui/skin/first_view_images.h"
#include "ui/render/image_loader.h"
#include "ui/render/image_prefetch.h"
#include "ui/skin/markup.h"
#include "ui/skin/resource_settings.h"
#include "ui/skin/zip_reader.h"
#include "ui/skin/ui_process.h"

namespace kwtest {

namespace {

// Data placed against an inaccessible page: at its end (reads past the end
// fault) or at its start (reads before the start fault).
class GuardedBuffer {
 public:
  // Lays out a guard page, then enough data pages to hold size, then a second guard page. There is
  // at least one data page, so an empty buffer still gets one. Example with 4096-byte pages and
  // size 5000: dataPages is 2 and total_ is 16384. With againstEnd the data starts at base_ +
  // 12288 - 5000 = 7288, so its last byte sits just before the upper guard. Without it the data
  // starts at base_ + 4096, right after the lower guard. If allocation fails, base_ and data_ stay
  // null.
  GuardedBuffer(const void* data, std::size_t size, bool againstEnd) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const std::size_t page = info.dwPageSize;
    const std::size_t dataPages = std::max<std::size_t>(1, (size + page - 1) / page);
    total_ = (dataPages + 2) * page;
    base_ = static_cast<char*>(VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!base_) return;
    DWORD old = 0;
    // Only the first and the last page become inaccessible; the data pages between them stay
    // read-write.
    VirtualProtect(base_, page, PAGE_NOACCESS, &old);
    VirtualProtect(base_ + (dataPages + 1) * page, page, PAGE_NOACCESS, &old);
    data_ = againstEnd ? base_ + (dataPages + 1) * page - size : base_ + page;
    // With null data or zero size nothing is copied, so an output buffer starts as the zeroed
    // pages VirtualAlloc commits.
    if (data && size) std::memcpy(data_, data, size);
  }
  // Releases the whole reservation, guard pages included; copying is deleted so only one object
  // ever frees the region.
  ~GuardedBuffer() {
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  char* data() const { return data_; }

 private:
  char* base_ = nullptr;
  char* data_ = nullptr;
  std::size_t total_ = 0;
};

// Fragments that Edit splices in at a random position: markup punctuation, entities, comment and
// declaration openers, raw byte sequences and small ready-made elements.
const char* const kMarkupTokens[] = {
    "<", ">", "/>", "</", "\"", "'", "=", " ", "\t", "\r\n", "&amp;", "&lt;", "&quot;", "&", ";", "<!--", "-->",
    "<?", "?>", "<!DOCTYPE", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF", "\xF0\x9F\x98\x80", "\xC3", "\xED\xA0\x80",
    "<A>", "</A>", "<A x=\"1\"/>", "<B/>", "x=\"",
};

// Built-in markup seeds for DefaultCorpus. They cover a bare root, attributes, defined and
// undefined entities, and unclosed and mismatched tags. They also include a declaration with a
// comment, and a fuller window layout with an include and an image attribute.
const char* const kSeedMarkup[] = {
    "<Window/>",
    "<A x=\"1\" y=\"2\"/>",
    "<A t=\"a &amp; b &foo; c\"/>",
    "<A><B></A>",
    "<A><B><C/>",
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><!-- c --><Window></Window>",
    "<Window size=\"600,400\" caption=\"0,0,0,40\">\r\n  <Include source=\"font.xml\" />\r\n"
    "  <VerticalLayout name=\"root\">\r\n    <Label text=\"a &lt; b\" />text<!-- x -->\r\n"
    "    <Button name=\"BtnInstall\" normalimage=\"file='Image/b.png' source='0,0,10,10'\"/>\r\n"
    "  </VerticalLayout>\r\n</Window>\r\n",
};

// The error texts accepted after a failed parse; any other text is logged as a fault.
const wchar_t* const kMessages[] = {
    L"Expected start tag", L"Error parsing element name", L"Expected start-tag closing",
    L"Expected end-tag start", L"Unmatched closing tag", L"Error while parsing attributes",
    L"Expected attribute value", L"Error while parsing attribute string", L"Error opening file",
    L"File is empty", L"File too large", L"Could not read file", L"Error opening zip file",
    L"Could not find ziped file", L"Could not unzip file",
};

// Exact, case-sensitive comparison against each entry of kMessages.
bool KnownMessage(const std::wstring& message) {
  return std::any_of(std::begin(kMessages), std::end(kMessages), [&](const wchar_t* m) { return message == m; });
}

// Holds the single random engine of a run. RunMarkup and RunArchive draw from it in a fixed order,
// so adding, removing or reordering a draw changes which inputs a given seed produces.
class Mutator {
 public:
  explicit Mutator(std::uint32_t seed) : rng_(seed) {}

  // Returns a value in [0, bound). A zero bound gives 0 without touching the engine, so an empty
  // range never divides by zero.
  std::uint32_t Next(std::uint32_t bound) { return bound ? rng_() % bound : 0; }
  bool Coin() { return rng_() & 1; }

  // Applies 1 to 3 edits to archives and 1 to 5 edits to markup. The string is taken by value, so
  // the corpus seed itself is never changed.
  std::string Mutate(std::string s, const std::vector<std::string>& others, bool binary) {
    const int edits = 1 + static_cast<int>(Next(binary ? 3 : 5));
    for (int i = 0; i < edits; ++i) Edit(s, others, binary);
    return s;
  }

 private:
  // Picks a position at in [0, size] and one of eight edit kinds; kind 7 falls to the default
  // branch. Kinds that change an existing byte take at modulo size, so at == size never indexes
  // past the end.
  void Edit(std::string& s, const std::vector<std::string>& others, bool binary) {
    const std::size_t at = Next(static_cast<std::uint32_t>(s.size() + 1));
    switch (Next(8)) {
      case 0:
        // Flips one randomly chosen bit of one byte.
        if (!s.empty()) s[at % s.size()] ^= static_cast<char>(1 << Next(8));
        break;
      case 1: {
        static const char values[] = {0, '\xFF', '<', '>', '"', '&', '/', ' ', '\x7F', '\x80', 'P', 'K'};
        // sizeof gives the element count here only because the elements are single chars.
        if (!s.empty()) s[at % s.size()] = values[Next(sizeof(values))];
        break;
      }
      case 2: {
        s.insert(at, kMarkupTokens[Next(std::size(kMarkupTokens))]);
        break;
      }
      case 3:
        // Removes 1 to 16 bytes starting at at. erase clamps the count, so at == size removes
        // nothing.
        s.erase(at, 1 + Next(16));
        break;
      case 4:
        if (!s.empty()) {
          // Copies up to 64 bytes from a random place and inserts them at at, duplicating
          // structure the parser has already seen; substr clamps the length at the end of the
          // string.
          const std::size_t from = Next(static_cast<std::uint32_t>(s.size()));
          const std::string piece = s.substr(from, 1 + Next(64));
          s.insert(at, piece);
        }
        break;
      case 5:
        // Truncates at at; at == size leaves the string unchanged.
        s.resize(at);
        break;
      case 6: {
        // Integers of the kind archive headers hold, little-endian.
        static const std::uint32_t values[] = {0, 1, 0x7F, 0x80, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF, 0x400000, 0x400001};
        // Half the time the value is one of the listed boundary values, otherwise a raw 32-bit
        // draw.
        const std::uint32_t value = Coin() ? values[Next(std::size(values))] : static_cast<std::uint32_t>(rng_());
        // Markup only ever gets 2-byte writes; binary input gets 4 bytes half the time.
        const std::size_t width = binary && Coin() ? 4 : 2;
        // Writes least significant byte first and stops at the end of the string, so the size
        // never grows. For example, 0x10000 written as 2 bytes gives 00 00.
        for (std::size_t b = 0; b < width && at + b < s.size(); ++b) s[at + b] = static_cast<char>(value >> (8 * b));
        break;
      }
      default:
        if (!others.empty()) {
          // Keeps s up to at and appends the tail of a random corpus member from a random offset.
          // That member may be the same seed, and the tail is empty when from equals its size.
          const std::string& other = others[Next(static_cast<std::uint32_t>(others.size()))];
          const std::size_t from = Next(static_cast<std::uint32_t>(other.size() + 1));
          s = s.substr(0, at) + other.substr(from);
        }
        break;
    }
  }

  // std::mt19937 has an output sequence the standard fixes for each seed, which is what makes a
  // run repeatable.
  std::mt19937 rng_;
};

// Widens each input byte into one 16-bit code unit with a zero high byte, after the mark for the
// chosen byte order. This matches real UTF-16 for ASCII text, and every built-in seed is ASCII.
// For "<A/>" little-endian, the mark is followed by 3C 00 41 00 2F 00 3E 00.
std::string Utf16Bytes(const std::string& utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (unsigned char c : utf8) {
    out += bigEndian ? '\0' : static_cast<char>(c);
    out += bigEndian ? static_cast<char>(c) : '\0';
  }
  return out;
}

// Accepts only underscore, colon and characters that iswalnum accepts; an empty name passes
// because the loop never runs.
bool IsNameText(const wchar_t* name) {
  for (; *name; ++name) {
    if (!(*name == L'_' || *name == L':' || std::iswalnum(*name))) return false;
  }
  return true;
}

// Walks the whole tree and checks what a well-formed table must give.
void CheckTree(const DuiLib::CMarkup& markup, std::size_t textUnits, const std::string& where,
               std::vector<std::string>& faults) {
  // Walks depth-first with an explicit stack, so deep trees do not recurse on the native stack.
  // Every bound is textUnits + 1, on the rule that a tree parsed from textUnits input bytes cannot
  // hold more elements than that. Exceeding it points to a cycle or a broken sibling chain, and
  // the walk stops instead of looping forever.
  std::vector<DuiLib::CMarkupElement> pending;
  for (auto e = markup.GetRoot(); e.IsValid(); e = e.GetNextSibling()) {
    pending.push_back(e);
    // Stops collecting roots early, so a cyclic sibling list cannot grow the vector without end.
    if (pending.size() > textUnits + 1) break;
  }
  std::size_t visited = 0;
  while (!pending.empty()) {
    const DuiLib::CMarkupElement e = pending.back();
    pending.pop_back();
    // Reports once and returns, since every further fault would come from the same runaway chain.
    if (++visited > textUnits + 1) {
      faults.push_back(where + ": more elements than text");
      return;
    }
    if (!IsNameText(e.GetName())) faults.push_back(where + ": element name with a foreign character");
    // Text decoded from the input may not have more code units than the input had bytes; attribute
    // values below follow the same rule.
    if (std::wcslen(e.GetText()) > textUnits) faults.push_back(where + ": text longer than the document");
    const int count = e.GetAttributeCount();
    if (count < 0 || count > DuiLib::CMarkupElement::kMaxAttributes) faults.push_back(where + ": attribute count");
    for (int i = 0; i < count; ++i) {
      const wchar_t* name = e.GetAttributeName(i);
      // Each name the element lists must also be found by name lookup.
      if (!IsNameText(name) || !e.HasAttribute(name)) faults.push_back(where + ": attribute name");
      if (std::wcslen(e.GetAttributeValue(i)) > textUnits) faults.push_back(where + ": attribute value");
    }
    for (auto child = e.GetFirstChild(); child.IsValid(); child = child.GetNextSibling()) {
      // The child's parent link must lead back to e, checked through the name each one reports.
      if (child.GetParent().GetName() != e.GetName()) faults.push_back(where + ": parent link");
      pending.push_back(child);
      if (pending.size() > textUnits + 1) break;
    }
  }
}

// One markup iteration. It draws a seed, an encoding value from 0 to 2 and, for UTF-16, a byte
// order. It mutates the bytes, places them against a guard page at a random end and parses them
// with whitespace preservation on or off. A successful parse must give a consistent tree; a failed
// one must report a known message and leave no root.
void RunMarkup(Mutator& m, const MutationCorpus& corpus, int iteration, MutationReport& report) {
  const std::string& seed = corpus.markup[m.Next(static_cast<std::uint32_t>(corpus.markup.size()))];
  const auto encoding = static_cast<DuiLib::MarkupEncoding>(m.Next(3));
  std::string source = encoding == DuiLib::MarkupUtf16 ? Utf16Bytes(seed, m.Coin()) : seed;
  const std::string bytes = m.Mutate(source, corpus.markup, false);
  // The buffer holds exactly bytes.size() bytes with no terminator. Depending on the side drawn, a
  // read one byte past the end or one byte before the start faults.
  const GuardedBuffer input(bytes.data(), bytes.size(), m.Coin());
  DuiLib::CMarkup markup;
  markup.SetPreserveWhitespace(m.Coin());
  ++report.markupRuns;
  const std::string where = "markup iteration " + std::to_string(iteration);
  if (markup.ParseBuffer(input.data(), bytes.size(), encoding)) {
    ++report.markupParsed;
    CheckTree(markup, bytes.size(), where, report.faults);
  } else {
    if (!KnownMessage(markup.GetLastErrorMessage())) report.faults.push_back(where + ": unknown message");
    if (markup.GetRoot().IsValid()) report.faults.push_back(where + ": root after a failure");
  }
}

// One archive iteration. It mutates an archive seed with binary edits and opens it from a guarded
// buffer. For each of at most 32 entries it checks the name lookup, extracts into a guarded output
// buffer and parses the entry through a resource settings object over the same bytes. An archive
// that does not open counts only as a run.
void RunArchive(Mutator& m, const MutationCorpus& corpus, int iteration, MutationReport& report) {
  const std::string& seed = corpus.archives[m.Next(static_cast<std::uint32_t>(corpus.archives.size()))];
  const std::string bytes = m.Mutate(seed, corpus.archives, true);
  const GuardedBuffer input(bytes.data(), bytes.size(), m.Coin());
  ++report.archiveRuns;
  const std::string where = "archive iteration " + std::to_string(iteration);
  auto reader = DuiLib::CZipReader::OpenMemory(input.data(), bytes.size(), "");
  if (!reader) return;
  ++report.archivesOpened;
  DuiLib::CResourceSettings settings;
  // The settings read the same guarded bytes, so the ParseFile call below also goes through the
  // archive code inside the guard pages.
  settings.SetArchiveMemory(input.data(), bytes.size(), L"");
  const int entries = std::min(reader->EntryCount(), 32);
  for (int i = 0; i < entries; ++i) {
    const std::wstring name = reader->EntryName(i);
    int index = -1;
    std::uint32_t size = 0;
    // Looking up an entry's own name must succeed and give an index no greater than i. A lower
    // index is allowed because an earlier entry may carry the same name.
    if (reader->FindEntry(name, true, &index, &size) != DuiLib::ZipResult::Ok || index < 0 || index > i) {
      report.faults.push_back(where + ": an entry's own name is not found");
      continue;
    }
    // Entries that claim more than 1 MiB are not extracted, so a forged size cannot make the test
    // allocate that much.
    if (size <= (1u << 20)) {
      // Half the time the output holds only half the entry, e.g. 5 bytes of 10, and MoreData is
      // then allowed. With a full-size buffer, MoreData is a fault.
      const std::uint32_t part = m.Coin() ? size : size / 2;
      // The output also sits against a guard page, so writing beyond part bytes, or before the
      // start, faults.
      const GuardedBuffer output(nullptr, part, m.Coin());
      const auto result = reader->ExtractEntry(i, output.data(), part);
      if (result == DuiLib::ZipResult::Ok) ++report.entriesRead;
      if (result == DuiLib::ZipResult::MoreData && part == size) report.faults.push_back(where + ": more data");
    }
    DuiLib::CMarkup markup;
    // The tree check uses the entry's stated size as its bound on text and element count.
    if (markup.ParseFile(settings, name)) {
      CheckTree(markup, size, where, report.faults);
    } else if (!KnownMessage(markup.GetLastErrorMessage())) {
      report.faults.push_back(where + ": unknown message");
    }
  }
}

// Concatenates piece the given number of times; a count of zero gives an empty string.
std::string Repeated(const std::string& piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Emits the low bytes of value, least significant first; e.g. 54 with 4 bytes gives 36 00 00 00.
std::string LittleEndian(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

// Emits four bytes, most significant first; e.g. 13 gives 00 00 00 0D.
std::string BigEndian(std::uint32_t value) {
  std::string out;
  for (int i = 3; i >= 0; --i) out += static_cast<char>(value >> (8 * i));
  return out;
}

// A 32-bit BMP header of that size and no pixels: a decoder that trusts it
// allocates width x height x 4 bytes before it reads a row.
std::string BmpHeader(std::uint32_t width, std::uint32_t height) {
  // Width and height are written little-endian after the fixed leading fields, and 24 zero bytes
  // finish the header. No pixel data follows unless the caller appends it, as small.bmp does with
  // 4 x 4 x 4 = 64 bytes.
  return "BM" + LittleEndian(54, 4) + LittleEndian(0, 4) + LittleEndian(54, 4) + LittleEndian(40, 4) +
         LittleEndian(width, 4) + LittleEndian(height, 4) + LittleEndian(1, 2) + LittleEndian(32, 2) +
         std::string(24, '\0');
}

// A PNG whose header claims that size, with one tiny (empty) image chunk.
std::string PngHeader(std::uint32_t width, std::uint32_t height) {
  // The header chunk body is 4 + 4 + 5 = 13 bytes, which matches the length 13 written before it.
  // The image chunk body after its type is 8 bytes, which matches the length 8.
  const std::string ihdr = "IHDR" + BigEndian(width) + BigEndian(height) + std::string("\x08\x06\0\0\0", 5);
  const std::string idat = std::string("IDAT\x78\x9c\x03\0\0\0\0\x01", 12);
  return std::string("\x89PNG\r\n\x1a\n", 8) + BigEndian(13) + ihdr + BigEndian(0) + BigEndian(8) + idat +
         BigEndian(0) + BigEndian(0) + "IEND" + BigEndian(0);
}

// Groups that each need a layer and a clip mask of their own (opacity, a
// clip path that is clipped in turn, `depth` deep), nested `depth` deep
// around one rectangle, on a canvas of size x size.
std::string LayeredSvg(int size, int depth) {
  const std::string side = std::to_string(size);
  const std::string full = "<rect width=\"" + side + "\" height=\"" + side + "\"/>";
  std::string clips = "<clipPath id=\"c0\">" + full + "</clipPath>";
  for (int i = 1; i < depth; ++i) {
    clips += "<clipPath id=\"c" + std::to_string(i) + "\" clip-path=\"url(#c" + std::to_string(i - 1) + ")\">" +
             full + "</clipPath>";
  }
  const std::string group = "<g opacity=\"0.9\" clip-path=\"url(#c" + std::to_string(depth - 1) + ")\">";
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side + "\" height=\"" + side + "\"><defs>" +
         clips + "</defs>" + Repeated(group, depth) + "<rect width=\"10\" height=\"10\" fill=\"red\"/>" +
         Repeated("</g>", depth) + "</svg>";
}

// One file of the hostile set, named relative to the output folder with backslashes.
struct HostileFile {
  const wchar_t* name;
  std::string bytes;
};

// Builds the files WriteHostileSkins writes. They include include cycles (self, ping and pong), an
// include repeated two billion times, and 3000-deep nesting with and without images. The set also
// holds images whose headers claim huge sizes. sound.xml stays within the limits: it includes
// chain.xml twice, each ending in three leaf copies (6 in all), beside 40 nested layouts.
std::vector<HostileFile> HostileFiles() {
  const std::string deep = "<Window>" + Repeated("<Container>", 3000) + Repeated("</Container>", 3000) + "</Window>";
  const std::string deepImages = "<Window>" + Repeated("<Container bkimage=\"Image/a.png\">", 3000) +
                                 Repeated("</Container>", 3000) + "</Window>";
  return {
      {L"Layout\\self.xml", "<Window><Include source=\"Layout/self.xml\"/></Window>"},
      {L"Layout\\ping.xml", "<Window><VerticalLayout><Include source=\"Layout/pong.xml\"/></VerticalLayout></Window>"},
      {L"Layout\\pong.xml", "<Window><Include source=\"Layout/ping.xml\"/></Window>"},
      {L"Layout\\leaf.xml", "<Window><Control/></Window>"},
      {L"Layout\\many.xml",
       "<Window><VerticalLayout><Include source=\"Layout/leaf.xml\" count=\"2000000000\"/></VerticalLayout></Window>"},
      {L"Layout\\deep.xml", deep},
      {L"Layout\\deep_images.xml", deepImages},
      {L"Layout\\chain.xml", "<Window><Include source=\"Layout/chain1.xml\"/></Window>"},
      {L"Layout\\chain1.xml", "<Window><Include source=\"Layout/chain2.xml\"/></Window>"},
      {L"Layout\\chain2.xml", "<Window><Include source=\"Layout/leaf.xml\" count=\"3\"/></Window>"},
      {L"Layout\\sound.xml", "<Window><VerticalLayout><Include source=\"Layout/chain.xml\" count=\"2\"/>" +
                                  Repeated("<HorizontalLayout>", 40) + "<Label text=\"deep\"/>" +
                                  Repeated("</HorizontalLayout>", 40) + "</VerticalLayout></Window>"},
      {L"Layout\\big_images.xml",
       "<Window><VerticalLayout bkimage=\"Image/large.bmp\"><Label bkimage=\"Image/huge.png\"/>"
       "<Label bkimage=\"Image/layers.svg\"/><Label bkimage=\"Image/small.bmp\"/></VerticalLayout></Window>"},
      {L"Image\\huge.bmp", BmpHeader(16384, 16384)},
      {L"Image\\tall.bmp", BmpHeader(1, 16384 * 16384)},
      {L"Image\\large.bmp", BmpHeader(16384, 8191)},
      {L"Image\\huge.png", PngHeader(16384, 16384)},
      {L"Image\\small.bmp", BmpHeader(4, 4) + std::string(64, '\x7f')},
      {L"Image\\wide.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16384\" height=\"16384\"/>"},
      {L"Image\\layers.svg", LayeredSvg(2048, 16)},
      {L"Image\\layers_fit.svg", LayeredSvg(1400, 16)},
      {L"Image\\groups.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">" +
                                   Repeated("<g>", 20000) + Repeated("</g>", 20000) + "</svg>"},
  };
}

// kEither accepts both outcomes, so for those cases only an exception or a crash counts against
// them.
enum class Expect { kRefused, kAccepted, kEither };

// A skin to build, named the way the builder is asked for it (forward slashes), and the outcome it
// must have.
struct HostileMarkup {
  const wchar_t* skin;
  Expect build;
};

// What the builder must make of each skin.
const HostileMarkup kHostileMarkup[] = {
    {L"Layout/self.xml", Expect::kRefused},   {L"Layout/ping.xml", Expect::kRefused},
    {L"Layout/many.xml", Expect::kRefused},   {L"Layout/deep.xml", Expect::kRefused},
    {L"Layout/deep_images.xml", Expect::kRefused}, {L"Layout/sound.xml", Expect::kAccepted},
    {L"Layout/leaf.xml", Expect::kAccepted},
};

struct HostileImage {
  const wchar_t* name;
  Expect decode;
};

// Expected decode outcome for each image. huge.bmp would need 16384 x 16384 x 4 = 1 GiB, and
// tall.bmp the same from a single column. large.bmp needs 16384 x 8191 x 4, just under 512 MiB,
// and must be refused too.
const HostileImage kHostileImages[] = {
    {L"Image/huge.bmp", Expect::kRefused},  {L"Image/tall.bmp", Expect::kRefused},
    {L"Image/large.bmp", Expect::kRefused},
    {L"Image/huge.png", Expect::kRefused},  {L"Image/wide.svg", Expect::kRefused},
    {L"Image/layers.svg", Expect::kRefused}, {L"Image/layers_fit.svg", Expect::kEither},
    {L"Image/groups.svg", Expect::kEither},  {L"Image/small.bmp", Expect::kAccepted},
};

// True when the outcome is allowed; kEither allows both.
bool Meets(Expect expect, bool accepted) {
  return expect == Expect::kEither || accepted == (expect == Expect::kAccepted);
}

// Truncates each wide code unit to one byte, which is exact for the ASCII names in these tables.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// For each skin, the build outcome must match the table, and any root that was built is deleted
// before the next case. The same file is then parsed and given to the first-view planner at 150%
// scale, with every variant reported as present. A plan of more than 1000 image requests is a
// fault.
void CheckBuilder(std::vector<std::string>& faults) {
  for (const HostileMarkup& test : kHostileMarkup) {
    DuiLib::CDialogBuilder builder;
    DuiLib::CControlUI* root = builder.Create(test.skin);
    if (!Meets(test.build, root != nullptr))
      faults.push_back("builder: " + Narrow(test.skin) + (root ? " was built" : " was refused"));
    delete root;
    // The planner reads the same markup on the prefetch thread.
    DuiLib::CMarkup markup;
    if (markup.ParseFile(test.skin)) {
      DuiLib::DescriptorContext context;
      context.scalePercent = 150;
      context.variantExists = [](const std::wstring&) { return true; };
      const auto requests = DuiLib::FirstViewImages(markup.GetRoot(), context);
      if (requests.size() > 1000) faults.push_back("planner: " + Narrow(test.skin) + " asks for too many images");
    }
  }
}

// Decodes each hostile image directly; an exception is a fault and skips the outcome check for
// that image. Then a prefetch of big_images.xml at 100% scale must plan all four images. It must
// hand out none of the three oversized ones and still deliver small.bmp.
void CheckImages(std::vector<std::string>& faults) {
  for (const HostileImage& test : kHostileImages) {
    DuiLib::DecodedImage image;
    bool decoded = false;
    try {
      decoded = DuiLib::DecodeSkinImage(test.name, {}, 0, image);
    } catch (const std::exception& e) {
      faults.push_back("image: " + Narrow(test.name) + " threw " + e.what());
      continue;
    }
    if (!Meets(test.decode, decoded))
      faults.push_back("image: " + Narrow(test.name) + (decoded ? " was decoded" : " was refused"));
  }
  // The same images on the prefetch thread: an exception there would end
  // the process.
  DuiLib::CImagePrefetch prefetch(L"Layout/big_images.xml", 100);
  // Waits for the background decodes, so Take below sees finished results instead of racing the
  // thread.
  prefetch.WaitUntilDecoded();
  if (prefetch.Requests().size() != 4) faults.push_back("prefetch: the plan misses images");
  for (const wchar_t* name : {L"Image/large.bmp", L"Image/huge.png", L"Image/layers.svg"}) {
    DuiLib::DecodedImage image;
    if (prefetch.Take(name, {}, 0, image)) faults.push_back("prefetch: " + Narrow(name) + " was decoded");
  }
  DuiLib::DecodedImage small;
  if (!prefetch.Take(L"Image/small.bmp", {}, 0, small)) faults.push_back("prefetch: a sound image was lost");
}

}  // namespace

// Directory creation results are ignored, so a folder that already exists is fine; only the file
// writes decide the result. written is on the right of &&, so every file is still attempted after
// one fails.
bool WriteHostileSkins(const std::wstring& folder) {
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW((folder + L"\\Layout").c_str(), nullptr);
  CreateDirectoryW((folder + L"\\Image").c_str(), nullptr);
  bool written = true;
  for (const HostileFile& file : HostileFiles()) written = WriteBytes(folder + L"\\" + file.name, file.bytes) && written;
  return written;
}

// Collects the skins whose build is expected to be refused, in table order.
std::vector<std::wstring> RefusedHostileSkins() {
  std::vector<std::wstring> skins;
  for (const HostileMarkup& test : kHostileMarkup) {
    if (test.build == Expect::kRefused) skins.push_back(test.skin);
  }
  return skins;
}

// Failing to write the files, or archive mode, is recorded as a fault, but both checks still run.
// The resource path gets a trailing backslash so relative names join onto it. The previous path is
// put back after both checks.
std::vector<std::string> RunHostileSkins(const std::wstring& folder) {
  std::vector<std::string> faults;
  if (!WriteHostileSkins(folder)) faults.push_back("cannot write the hostile skin files");
  if (DuiLib::UiProcess().Resources().IsArchiveMode()) faults.push_back("skin files come from an archive");
  const std::wstring saved = DuiLib::GetResourcePath();
  DuiLib::SetResourcePath(folder + L"\\");
  CheckBuilder(faults);
  CheckImages(faults);
  DuiLib::SetResourcePath(saved);
  return faults;
}

// Copies the built-in markup seeds and takes ownership of the given archive images.
MutationCorpus DefaultCorpus(std::vector<std::string> archives) {
  MutationCorpus corpus;
  corpus.markup.assign(std::begin(kSeedMarkup), std::end(kSeedMarkup));
  corpus.archives = std::move(archives);
  return corpus;
}

// Each iteration runs one markup case and one archive case, skipping a kind whose corpus is empty,
// and i labels any faults. The one Mutator spans all iterations, so iteration n depends on every
// draw made before it.
MutationReport RunMutations(const MutationCorpus& corpus, std::uint32_t seed, int iterations) {
  MutationReport report;
  Mutator m(seed);
  for (int i = 0; i < iterations; ++i) {
    if (!corpus.markup.empty()) RunMarkup(m, corpus, i, report);
    if (!corpus.archives.empty()) RunArchive(m, corpus, i, report);
  }
  return report;
}

}  // namespace kwtest
