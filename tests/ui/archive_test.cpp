/*
 * Tests that skin files reach CMarkup and CResourceSettings from three sources: an in-memory ZIP
 * archive, an archive file found on the resource path, and a plain folder. CZipReader is also
 * tested on its own. Extracted bytes are compared with staged copies of the same files. Every
 * unusable entry or archive must give one exact error message. Names must match regardless of
 * separator and, where asked, case, and extraction must not write past the buffer it is given. The
 * last test checks that the process-wide resource archive keeps the first archive it was given.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "temp_folder.h"
#include "ui/skin/markup.h"
#include "ui/skin/resource_settings.h"
#include "ui/skin/zip_reader.h"
#include "ui_data.h"

namespace {

using DuiLib::CMarkup;
using DuiLib::CResourceSettings;
using DuiLib::CZipReader;
using DuiLib::ZipResult;
using kwtest::UiData;
using kwtest::UiDataPath;

// Turns the bytes into a std::string so they can be compared with UiData and ReadBytes results in
// EXPECT_EQ and printed on failure.
std::string AsString(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The same skin written by two different ZIP writers.
const wchar_t* const kSkinArchives[] = {L"zip-skin.zip", L"python-skin.zip"};

// Both archives must hold the same skin, so every check in the loop runs once per archive.
TEST(SkinArchive, BothWritersArchivesServeTheStagedFiles) {
  for (const wchar_t* archive : kSkinArchives) {
    const std::string& zip = UiData(archive);
    ASSERT_FALSE(zip.empty()) << archive;
    CResourceSettings settings;
    settings.SetArchiveMemory(zip.data(), zip.size(), L"");
    ASSERT_TRUE(settings.IsArchiveMode());
    // Deflated (markup) and stored (noise) entries come out byte for byte.
    for (const wchar_t* name : {L"Layout/Layout.xml", L"Layout/font.xml", L"Image/noise.bin"}) {
      std::vector<unsigned char> bytes;
      const wchar_t* error = nullptr;
      ASSERT_TRUE(settings.ReadSkinFile(name, bytes, &error)) << archive << " " << name << ": " << error;
      // The archive name uses '/', but the staged copy is on disk under backslashes:
      // "Layout/Layout.xml" becomes "stage\Layout\Layout.xml".
      std::wstring staged = std::wstring(L"stage\\") + name;
      for (auto& c : staged) c = c == L'/' ? L'\\' : c;
      EXPECT_EQ(AsString(bytes), kwtest::ReadBytes(UiDataPath(staged))) << archive << " " << name;
    }
    // A backslash and a name in a different case both resolve to the same entry, so ParseFile
    // matches names regardless of separator and case.
    for (const wchar_t* name : {L"Layout\\Layout.xml", L"layout/LAYOUT.XML"}) {
      CMarkup markup;
      ASSERT_TRUE(markup.ParseFile(settings, name)) << archive << " " << name << ": " << markup.GetLastErrorMessage();
      EXPECT_STREQ(markup.GetRoot().GetName(), L"Window");
      EXPECT_STREQ(markup.GetRoot().GetAttributeValue(L"size"), L"600,400");
      EXPECT_STREQ(markup.GetRoot().GetFirstChild().GetAttributeValue(L"source"), L"Layout/font.xml");
    }
    // HasArchiveEntry accepts the same loose names. A directory entry with or without its slash,
    // and a name that is absent, both report false.
    EXPECT_TRUE(settings.HasArchiveEntry(L"image\\NOISE.bin")) << archive;
    EXPECT_FALSE(settings.HasArchiveEntry(L"Image/")) << archive;  // the directory entry is empty
    EXPECT_FALSE(settings.HasArchiveEntry(L"Image")) << archive;
    EXPECT_FALSE(settings.HasArchiveEntry(L"Image/missing.png")) << archive;
  }
}

// One entry to parse from one archive, with the message ParseFile must report.
struct ReadCase {
  const wchar_t* archive;
  const wchar_t* name;
  const wchar_t* error;  // null: the file parses
};

// The messages are compared exactly as ParseFile reports them. An entry exactly at the size limit
// parses and one over it fails. Empty entries, including a directory entry, report "File is
// empty". Entries that are damaged, stored wrongly, encrypted or compressed with bzip2 all give
// the same unzip message, while a sound entry in the same damaged archive still parses.
const ReadCase kReads[] = {
    {L"limits.zip", L"Big/Exact.xml", nullptr},
    {L"limits.zip", L"Big/Over.xml", L"File too large"},
    {L"limits.zip", L"Empty.xml", L"File is empty"},
    {L"limits.zip", L"Missing.xml", L"Could not find ziped file"},
    {L"python-skin.zip", L"Layout/", L"File is empty"},
    {L"corrupt.zip", L"Good.xml", nullptr},
    {L"corrupt.zip", L"Bad/Stream.xml", L"Could not unzip file"},
    {L"corrupt.zip", L"Bad/Crc.xml", L"Could not unzip file"},
    {L"corrupt.zip", L"Bad/Longer.xml", L"Could not unzip file"},
    {L"corrupt.zip", L"Bad/Shorter.xml", L"Could not unzip file"},
    {L"corrupt.zip", L"Bad/Truncated.xml", L"Could not unzip file"},
    {L"corrupt.zip", L"Bad/Stored.xml", L"Could not unzip file"},
    {L"corrupt.zip", L"Bad/Encrypted.xml", L"Could not unzip file"},
    {L"corrupt.zip", L"Bad/Bzip2.xml", L"Could not unzip file"},
};

// A fresh CResourceSettings and CMarkup are used for each case so no earlier error carries over.
TEST(SkinArchive, EntriesThatCannotBeUsedGiveTheirMessage) {
  for (const ReadCase& c : kReads) {
    const std::string& zip = UiData(c.archive);
    CResourceSettings settings;
    settings.SetArchiveMemory(zip.data(), zip.size(), L"");
    CMarkup markup;
    const bool parsed = markup.ParseFile(settings, c.name);
    EXPECT_EQ(parsed, c.error == nullptr) << c.name;
    EXPECT_EQ(markup.GetLastErrorMessage(), c.error ? c.error : L"") << c.name;
    // These errors come from reading the file, not from parsing it, so no location is reported.
    EXPECT_EQ(markup.GetLastErrorLocation(), L"") << c.name;
    if (parsed) {
      EXPECT_STREQ(markup.GetRoot().GetName(), L"Window") << c.name;
    }
  }
}

// The 17 is "<Window>" (8 characters) plus "</Window>" (9). The root's text must be the whole file
// at the limit minus the tags, showing that nothing was cut off.
TEST(SkinArchive, AnEntryOfExactlyTheLimitKeepsAllItsText) {
  const std::string& zip = UiData(L"limits.zip");
  CResourceSettings settings;
  settings.SetArchiveMemory(zip.data(), zip.size(), L"");
  CMarkup markup;
  ASSERT_TRUE(markup.ParseFile(settings, L"Big\\Exact.xml"));
  EXPECT_EQ(std::wstring(markup.GetRoot().GetText()).size(), CResourceSettings::kMaxSkinFile - 17);
}

// The inputs are empty bytes, 2 bytes, 100 bytes of junk, the archive short by one byte, half the
// archive, and its last 22 bytes, which is the size of a ZIP end-of-central-directory record with
// no comment. OpenMemory must refuse each one, and ParseFile must report the open failure, not a
// missing entry.
TEST(SkinArchive, BytesThatAreNoArchiveCannotBeOpened) {
  const std::string& good = UiData(L"zip-skin.zip");
  const std::string cases[] = {
      "", "PK", std::string(100, 'x'), good.substr(0, good.size() - 1), good.substr(0, good.size() / 2),
      good.substr(good.size() - 22),  // the end record alone points at a directory that is not there
  };
  for (const std::string& bytes : cases) {
    EXPECT_EQ(CZipReader::OpenMemory(bytes.data(), bytes.size(), ""), nullptr) << bytes.size();
    CResourceSettings settings;
    settings.SetArchiveMemory(bytes.data(), bytes.size(), L"");
    CMarkup markup;
    EXPECT_FALSE(markup.ParseFile(settings, L"Layout/Layout.xml"));
    EXPECT_EQ(markup.GetLastErrorMessage(), L"Error opening zip file");
  }
}

// The second FindEntry argument chooses case-insensitive matching. An exact lookup with the wrong
// case is NotFound. The case-insensitive lookup must also match the non-ASCII ä/Ä. A prefix of a
// name does not match, and a failed lookup resets index to -1.
TEST(ZipReader, FindsNamesExactlyOrIgnoringCase) {
  const std::string& zip = UiData(L"python-skin.zip");
  auto reader = CZipReader::OpenMemory(zip.data(), zip.size(), "");
  ASSERT_NE(reader, nullptr);
  int index = -1;
  std::uint32_t size = 0;
  EXPECT_EQ(reader->FindEntry(L"Layout/Layout.xml", false, &index, &size), ZipResult::Ok);
  EXPECT_EQ(reader->EntryName(index), L"Layout/Layout.xml");
  // The size reported is the uncompressed length, equal to the staged file.
  EXPECT_EQ(size, UiData(L"stage\\Layout\\Layout.xml").size());
  EXPECT_EQ(reader->FindEntry(L"layout/layout.xml", false, &index, &size), ZipResult::NotFound);
  EXPECT_EQ(reader->FindEntry(L"layout/ärger.XML", true, &index, &size), ZipResult::Ok);
  EXPECT_EQ(reader->EntryName(index), L"Layout/Ärger.xml");
  EXPECT_EQ(reader->FindEntry(L"Layout/Layout.xm", true, &index, &size), ZipResult::NotFound);
  EXPECT_EQ(index, -1);
}

// The buffer is 8 bytes longer than the entry and filled with '#', so any write past the limit or
// past the entry's end shows up.
TEST(ZipReader, ExtractsIntoTheBufferItIsGivenAndNoFurther) {
  const std::string& zip = UiData(L"zip-skin.zip");
  const std::string& layout = UiData(L"stage\\Layout\\Layout.xml");
  auto reader = CZipReader::OpenMemory(zip.data(), zip.size(), "");
  ASSERT_NE(reader, nullptr);
  int index = -1;
  // A null size pointer is accepted when only the index is wanted.
  ASSERT_EQ(reader->FindEntry(L"Layout/Layout.xml", false, &index, nullptr), ZipResult::Ok);
  std::string buffer(layout.size() + 8, '#');
  // With a limit of 10, only the first 10 bytes are written, and MoreData reports that the entry
  // is longer.
  EXPECT_EQ(reader->ExtractEntry(index, buffer.data(), 10), ZipResult::MoreData);
  EXPECT_EQ(buffer.substr(0, 10), layout.substr(0, 10));
  EXPECT_EQ(buffer.substr(10), std::string(buffer.size() - 10, '#'));
  EXPECT_EQ(reader->ExtractEntry(index, buffer.data(), buffer.size()), ZipResult::Ok);
  EXPECT_EQ(buffer.substr(0, layout.size()), layout);
  EXPECT_EQ(buffer.substr(layout.size()), "########");
  // Index -1, index EntryCount() (one past the last) and a null buffer are all rejected before
  // anything is written.
  EXPECT_EQ(reader->ExtractEntry(-1, buffer.data(), buffer.size()), ZipResult::BadArgument);
  EXPECT_EQ(reader->ExtractEntry(reader->EntryCount(), buffer.data(), buffer.size()), ZipResult::BadArgument);
  EXPECT_EQ(reader->ExtractEntry(index, nullptr, 5), ZipResult::BadArgument);
}

// In both the cached and uncached modes, the archive file is found under the folder set by
// SetPath.
TEST(SkinArchive, ArchiveFilesAreReadFromTheResourcePathCachedOrNot) {
  for (bool cached : {false, true}) {
    CResourceSettings settings;
    settings.SetPath(kwtest::ExeFolder() + L"\\ui_data");
    settings.SetArchiveFile(L"zip-skin.zip", L"", cached);
    CMarkup markup;
    EXPECT_TRUE(markup.ParseFile(settings, L"Layout\\font.xml")) << markup.GetLastErrorMessage();
    EXPECT_TRUE(settings.HasArchiveEntry(L"Layout/Layout.xml"));
    CResourceSettings missing;
    missing.SetPath(kwtest::ExeFolder() + L"\\ui_data");
    missing.SetArchiveFile(L"no-such.zip", L"", cached);
    // A missing archive gives the same message as bytes that are not an archive. The same `markup`
    // is reused, so its last message is the one from this call.
    EXPECT_FALSE(markup.ParseFile(missing, L"Layout\\font.xml"));
    EXPECT_EQ(markup.GetLastErrorMessage(), L"Error opening zip file");
    EXPECT_FALSE(missing.HasArchiveEntry(L"Layout/Layout.xml"));
  }
}

// TempFolderTest supplies `folder`, a temporary directory for the files written below.
class SkinFolder : public kwtest::TempFolderTest {};

TEST_F(SkinFolder, FilesAreReadFromTheResourcePath) {
  ASSERT_TRUE(kwtest::WriteBytes(folder + L"\\Empty.xml", ""));
  // 8 + (kMaxSkinFile - 17) + 9 = kMaxSkinFile bytes, exactly the limit. Over.xml adds one space
  // to go one byte past it.
  const std::string exact = "<Window>" + std::string(CResourceSettings::kMaxSkinFile - 17, 'x') + "</Window>";
  ASSERT_TRUE(kwtest::WriteBytes(folder + L"\\Exact.xml", exact));
  ASSERT_TRUE(kwtest::WriteBytes(folder + L"\\Over.xml", exact + " "));
  // The file starts with a UTF-8 byte order mark and has a multibyte UTF-8 attribute value, so the
  // folder reader must handle both.
  ASSERT_TRUE(kwtest::WriteBytes(folder + L"\\Layout.xml", "\xEF\xBB\xBF<Window a=\"\xC3\xA9\"/>"));
  struct {
    const wchar_t* name;
    const wchar_t* error;
  } const cases[] = {
      {L"Layout.xml", nullptr},        {L"Exact.xml", nullptr},
      {L"Over.xml", L"File too large"}, {L"Empty.xml", L"File is empty"},
      {L"Missing.xml", L"Error opening file"},
  };
  CResourceSettings settings;
  settings.SetPath(folder);  // no trailing separator: one is added
  // Folder mode is not archive mode, so HasArchiveEntry is false even for a file that exists on
  // disk.
  EXPECT_FALSE(settings.IsArchiveMode());
  EXPECT_FALSE(settings.HasArchiveEntry(L"Layout.xml"));
  for (const auto& c : cases) {
    CMarkup markup;
    EXPECT_EQ(markup.ParseFile(settings, c.name), c.error == nullptr) << c.name;
    EXPECT_EQ(markup.GetLastErrorMessage(), c.error ? c.error : L"") << c.name;
    if (!c.error) {
      EXPECT_STREQ(markup.GetRoot().GetName(), L"Window") << c.name;
    }
  }
}

// The process-wide settings: the first in-memory archive stays.
TEST(ProcessResources, TheFirstArchiveStaysForTheProcess) {
  const std::string& first = UiData(L"python-skin.zip");
  const std::string& second = UiData(L"limits.zip");
  // The resource instance must read back as the module handle it was set to.
  DuiLib::SetResourceInstance(GetModuleHandleW(nullptr));
  EXPECT_EQ(DuiLib::GetResourceInstance(), GetModuleHandleW(nullptr));
  DuiLib::SetResourceArchive(first.data(), first.size(), L"");
  // The second archive is ignored. Ärger.xml, found only in python-skin.zip, is present, and
  // Big/Exact.xml, found only in limits.zip, is not.
  DuiLib::SetResourceArchive(second.data(), second.size(), L"");
  EXPECT_TRUE(DuiLib::ResourceArchiveHasEntry(L"Layout\\Ärger.xml"));
  EXPECT_FALSE(DuiLib::ResourceArchiveHasEntry(L"Big/Exact.xml"));
  CMarkup markup;
  // The overload without settings reads from the process-wide archive, and still resolves lower
  // case and backslashes.
  EXPECT_TRUE(markup.ParseFile(L"layout\\layout.xml", DuiLib::MarkupUtf8)) << markup.GetLastErrorMessage();
  EXPECT_EQ(AsString(DuiLib::ReadResourceFile(L"Image\\noise.bin")), UiData(L"stage\\Image\\noise.bin"));
  // ReadResourceFile reports failure as an empty vector, for an empty directory entry and for a
  // missing entry alike.
  EXPECT_TRUE(DuiLib::ReadResourceFile(L"Layout/").empty());
  EXPECT_TRUE(DuiLib::ReadResourceFile(L"Image/missing.png").empty());
}

}  // namespace
