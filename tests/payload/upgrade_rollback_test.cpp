// An extraction is all or nothing: over a product of 240 files in five solid
// blocks (product_v1.7z, product_v2.7z from make_fixtures.py), a volume that
// fills up, a process killed at many moments and a file held open leave the
// folder either exactly as version 1 left it or exactly version 2: every
// byte, time and attribute, folder times included where the run failed.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "child_process.h"
#include "held_file.h"
#include "payload/extract.h"
#include "payload/sources.h"
#include "payload_test_support.h"
#include "temp_folder.h"

namespace {

using namespace kwtest;

struct TreeEntry {
  std::wstring path;  // relative; folders end in '\'
  DWORD attributes = 0;
  ULONGLONG modified = 0;
  std::string bytes;
};
using Tree = std::vector<TreeEntry>;

void SnapshotInto(const std::wstring& root, const std::wstring& relative, Tree& out) {
  WIN32_FIND_DATAW found;
  const kw::UniqueFind find(FindFirstFileW((root + L"\\" + relative + L"*").c_str(), &found));
  if (!find.Valid()) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const bool folder = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    TreeEntry entry{relative + name + (folder ? L"\\" : L""), found.dwFileAttributes,
                    (ULONGLONG{found.ftLastWriteTime.dwHighDateTime} << 32) | found.ftLastWriteTime.dwLowDateTime, {}};
    if (folder) {
      out.push_back(entry);
      SnapshotInto(root, entry.path, out);
    } else {
      entry.bytes = ReadBytes(root + L"\\" + entry.path);
      out.push_back(std::move(entry));
    }
  } while (FindNextFileW(find.Get(), &found));
}

// Everything below root, sorted by path.
Tree Snapshot(const std::wstring& root) {
  Tree tree;
  SnapshotInto(root, L"", tree);
  std::sort(tree.begin(), tree.end(), [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
  return tree;
}

// "" when equal, else the first difference. A folder's time tells when its
// entries last changed: compared where the folder must be exactly as before.
std::wstring FirstDifference(const Tree& expected, const Tree& actual, bool folderTimes) {
  for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    if (i >= expected.size()) return L"unexpected " + actual[i].path;
    if (i >= actual.size()) return L"missing " + expected[i].path;
    const TreeEntry& e = expected[i];
    const TreeEntry& a = actual[i];
    if (e.path != a.path) return L"expected " + e.path + L", found " + a.path;
    if (e.attributes != a.attributes)
      return e.path + L": attributes " + std::to_wstring(e.attributes) + L" became " + std::to_wstring(a.attributes);
    const bool folder = e.path.back() == L'\\';
    if (e.modified != a.modified && (!folder || folderTimes)) return e.path + L": last-write time changed";
    if (e.bytes != a.bytes) return e.path + L": bytes differ";
  }
  return L"";
}

std::wstring Fixture(const wchar_t* name) { return FixtureFolder() + L"\\" + name; }

SRes ExtractFile(const std::wstring& archive, const std::wstring& destination, const std::wstring& productKey,
                 int* written = nullptr) {
  kw::FileSource source;
  if (!source.Open(archive)) return SZ_ERROR_READ;
  int count = 0;
  const SRes result = kw::ExtractArchive(
      source.Stream(), destination, [&](const std::wstring&) { ++count; }, nullptr, productKey);
  kw::WaitForExtractionCleanups();
  if (written) *written = count;
  return result;
}

bool KeyExists(const std::wstring& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

// The test's own product key, so that no other installer of the suite
// plays its records back.
class UpgradeRollback : public TempFolderTest {
 protected:
  void SetUp() override {
    productKey = L"SOFTWARE\\KWSweepTest\\" + SuiteTag() + L"-" + std::to_wstring(GetCurrentProcessId());
  }
  void TearDown() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, productKey.c_str()); }
  std::wstring PendingKey() const { return productKey + L"\\PendingExtraction"; }

  // Version 1 freshly installed into `destination`; its snapshot.
  Tree InstallV1(const std::wstring& destination) {
    RemoveTree(destination);
    CreateDirectoryW(destination.c_str(), nullptr);
    EXPECT_EQ(ExtractFile(Fixture(L"product_v1.7z"), destination, productKey), SZ_OK);
    return Snapshot(destination);
  }
  // Version 2 installed over version 1 where nothing goes wrong.
  Tree ReferenceV2() {
    const std::wstring reference = Path(L"reference");
    InstallV1(reference);
    EXPECT_EQ(ExtractFile(Fixture(L"product_v2.7z"), reference, productKey), SZ_OK);
    Tree tree = Snapshot(reference);
    RemoveTree(reference);
    return tree;
  }

  std::wstring productKey;
};

// ---- a volume that fills up ------------------------------------------------

// A tmpfs of a chosen size, mounted by the host (as root) and seen by Wine
// below Z:. Host programs cannot be waited for: the volume's size shows when
// a command took effect.
class SmallVolume {
 public:
  SmallVolume() : unix_("/tmp/kwtest-volume-" + std::to_string(GetCurrentProcessId())) {
    windows_ = L"Z:" + std::wstring(unix_.begin(), unix_.end());
    std::replace(windows_.begin(), windows_.end(), L'/', L'\\');
  }
  ~SmallVolume() {
    if (!mounted_) return;
    Host("umount " + unix_ + " && rmdir " + unix_);
    for (int i = 0; i < 100 && GetFileAttributesW(windows_.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
  }
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;

  // Mounts, or resizes, the volume to `kib` KiB.
  bool Resize(unsigned kib) {
    const std::string size = "size=" + std::to_string(kib) + "k";
    Host(mounted_ ? "mount -o remount," + size + " " + unix_
                  : "mkdir -p " + unix_ + " && mount -t tmpfs -o " + size + ",mode=0777 tmpfs " + unix_);
    for (int i = 0; i < 100; ++i) {
      if (TotalBytes() == ULONGLONG{kib} * 1024) return mounted_ = true;
      Sleep(20);
    }
    return false;
  }
  ULONGLONG UsedBytes() const {
    ULARGE_INTEGER free{}, total{};
    GetDiskFreeSpaceExW((windows_ + L"\\").c_str(), &free, &total, nullptr);
    return total.QuadPart - free.QuadPart;
  }
  const std::wstring& Root() const { return windows_; }

 private:
  ULONGLONG TotalBytes() const {
    ULARGE_INTEGER total{};
    if (!GetDiskFreeSpaceExW((windows_ + L"\\").c_str(), nullptr, &total, nullptr)) return 0;
    return total.QuadPart;
  }
  static void Host(const std::string& command) {
    std::wstring line = L"sh -c \"" + std::wstring(command.begin(), command.end()) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
      ProcessHandles closed(process);
  }

  std::string unix_;
  std::wstring windows_;
  bool mounted_ = false;
};

std::wstring AsWide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The volume grows in steps from just above what version 1 takes: each
// upgrade that does not fit fails and leaves version 1 exactly; the first
// that fits installs version 2. The failures fall in every solid block.
TEST_F(UpgradeRollback, UpgradeOntoAVolumeThatFillsUpLeavesVersionOneExactly) {
  SmallVolume volume;
  if (!volume.Resize(8192)) GTEST_SKIP() << "mounting a small volume needs root and a host shell";
  const std::wstring destination = volume.Root() + L"\\app";
  const Tree v1 = InstallV1(destination);
  ASSERT_GT(v1.size(), 200u);
  const unsigned v1Kib = static_cast<unsigned>(volume.UsedBytes() / 1024);
  std::set<int> failedAfter;  // files written before the volume was full
  bool installed = false;
  for (unsigned kib = v1Kib + 4; kib < v1Kib + 4096 && !installed; kib += 96) {
    SCOPED_TRACE(kib);
    ASSERT_TRUE(volume.Resize(kib));
    int written = 0;
    const SRes result = ExtractFile(Fixture(L"product_v2.7z"), destination, productKey, &written);
    EXPECT_FALSE(KeyExists(PendingKey()));
    if (result == SZ_OK) {
      installed = true;
      EXPECT_EQ(FirstDifference(ReferenceV2(), Snapshot(destination), false), L"");
    } else {
      EXPECT_EQ(result, SZ_ERROR_FAIL);
      EXPECT_EQ(FirstDifference(v1, Snapshot(destination), true), L"");
      failedAfter.insert(written);
    }
  }
  EXPECT_TRUE(installed);
  ASSERT_GE(failedAfter.size(), 10u);
  EXPECT_LT(*failedAfter.begin(), 64);    // in the first block
  EXPECT_GE(*failedAfter.rbegin(), 192);  // and in the last
}

// A fresh install that does not fit leaves the folder empty, as it was.
TEST_F(UpgradeRollback, FreshInstallOntoAVolumeThatFillsUpLeavesNothing) {
  SmallVolume volume;
  if (!volume.Resize(4096)) GTEST_SKIP() << "mounting a small volume needs root and a host shell";
  const std::wstring destination = volume.Root() + L"\\app";
  ASSERT_TRUE(CreateDirectoryW(destination.c_str(), nullptr));
  const Tree before = Snapshot(volume.Root());
  std::set<int> failedAfter;
  for (unsigned kib = 64; kib < 1600; kib += 160) {
    SCOPED_TRACE(kib);
    ASSERT_TRUE(volume.Resize(kib));
    int written = 0;
    const SRes result = ExtractFile(Fixture(L"product_v1.7z"), destination, productKey, &written);
    EXPECT_FALSE(KeyExists(PendingKey()));
    if (result == SZ_OK) break;
    EXPECT_EQ(result, SZ_ERROR_FAIL);
    EXPECT_EQ(FirstDifference(before, Snapshot(volume.Root()), true), L"");
    failedAfter.insert(written);
  }
  EXPECT_GE(failedAfter.size(), 5u);
}

// Under Wine an old file goes aside by its Unix path, the aside folders
// are made so too: a failed upgrade brings every old file back under the
// name it had, with its bytes, time and attributes, whatever its characters,
// whatever case later items give its folders, and where a later item names
// it with the trailing dots or spaces Win32 drops.
TEST_F(UpgradeRollback, FailedUpgradeBringsBackEveryOldFileUnderItsName) {
  struct Named {
    const wchar_t* before;  // as version 1 stores it
    const wchar_t* after;   // as version 2 does
  };
  const Named names[] = {
      {L"\u6570\u636e/\u6587\u4ef6 \u00df.txt", L"\u6570\u636e/\u6587\u4ef6 \u00df.txt"},  // beyond ASCII
      {L"Data/one.txt", L"data/one.txt"},  // the folder in other cases
      {L"Data/two.txt", L"DATA/two.txt"},
      {L"deep/a/b/c.bin", L"Deep/A/b/c.bin"},
      {L"with space/x y.txt", L"with space/x y.txt"},
      {L"top.txt", L"top.txt"},
      {L"notes", L"notes."},  // Win32 drops trailing dots and spaces
      {L"sub/spaced", L"sub/spaced . "},
  };
  constexpr std::uint64_t kV1Time = 129067776000000000, kV2Time = 132223104000000000;
  std::vector<ArchiveItem> v1, v2;
  for (const Named& name : names) {
    const bool readOnly = v1.size() % 2 == 0;
    v1.push_back({name.before, false, "version 1 of " + std::to_string(v1.size()),
                  readOnly ? FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_ARCHIVE, kV1Time});
    v2.push_back({name.after, false, "version 2 of " + std::to_string(v2.size()), FILE_ATTRIBUTE_ARCHIVE, kV2Time});
  }
  // Last, after every old file has gone aside: data that fails its CRC.
  const std::string lastData = "the last file, broken";
  v2.push_back({L"zz-last.txt", false, lastData});
  std::string broken = BuildArchive(v2);
  broken[broken.find(lastData)] ^= 0x20;
  const std::wstring v1Archive = folder + L"\\v1.7z", v2Archive = folder + L"\\v2.7z";
  ASSERT_TRUE(WriteBytes(v1Archive, BuildArchive(v1)));
  ASSERT_TRUE(WriteBytes(v2Archive, broken));

  const std::wstring destination = Path(L"app \u00fc\u76ee");
  ASSERT_TRUE(CreateDirectoryW(destination.c_str(), nullptr));
  ASSERT_EQ(ExtractFile(v1Archive, destination, productKey), SZ_OK);
  const Tree before = Snapshot(destination);
  ASSERT_EQ(before.size(), 15u);
  int written = 0;
  EXPECT_NE(ExtractFile(v2Archive, destination, productKey, &written), SZ_OK);
  EXPECT_EQ(written, static_cast<int>(std::size(names)));
  EXPECT_EQ(FirstDifference(before, Snapshot(destination), true), L"");
  EXPECT_FALSE(KeyExists(PendingKey()));
}

// ---- killed processes and files held open ------------------------------------

class KilledUpgrade : public UpgradeRollback {
 protected:
  void SetUp() override {
    UpgradeRollback::SetUp();
    destination = folder + L"\\app";
  }

  struct Killing {
    int pauseAt = 0;       // kill when paused after this many files (0: not)
    bool afterCall = false;  // kill when paused after the call returned
    DWORD delayMs = 0;       // else: kill this long after the first file
  };

  // Runs the installer over `destination` with version 2 and kills it as
  // told; false when it ended before the kill came.
  bool RunKilled(const Killing& killing) {
    const std::wstring paused = folder + L"\\paused", record = folder + L"\\record.txt";
    DeleteFileW(paused.c_str());
    DeleteFileW(record.c_str());
    const std::wstring extract = L"Lua_UnCompress7z(os.getenv('KW_TEST_ARCHIVE'), dest, true, progress, onError)";
    ULONGLONG firstFile = 0;
    ChildOptions options;
    options.commandLine = Quote(ExeFolder() + L"\\kwtest_uncompress.exe") + L" /InstallSlience true";
    options.environment = {
        {L"KW_TEST_CALL", killing.afterCall ? L"local r = " + extract + L" pause() return r" : L"return " + extract},
        {L"KW_TEST_ARCHIVE", Fixture(L"product_v2.7z")},
        {L"KW_TEST_DEST", destination},
        {L"KW_TEST_RECORD", record},
        {L"KW_TEST_PAUSED", paused},
        {L"KW_TEST_PAUSE_AT", std::to_wstring(killing.pauseAt)},
        {L"KW_TEST_REG_KEY", productKey},
        {L"TEMP", folder},
        {L"TMP", folder}};
    options.whileRunning = [&](DWORD pid) {
      bool kill = FileExists(paused);
      if (!killing.pauseAt && !killing.afterCall) {
        if (!firstFile && FileExists(record)) firstFile = GetTickCount64();
        kill = firstFile && GetTickCount64() - firstFile >= killing.delayMs;
      }
      if (!kill) return;
      if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
        TerminateProcess(process, 9);
        CloseHandle(process);
      }
    };
    const ChildRun run = RunChild(options);
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    return run.exitCode == 9;
  }

  // The next start of the installer, which runs no extraction of its own.
  void RunNext() {
    ChildOptions options;
    options.commandLine = Quote(ExeFolder() + L"\\kwtest_uncompress.exe") + L" /InstallSlience true";
    options.environment = {{L"KW_TEST_CALL", L"return true"},
                           {L"KW_TEST_DEST", destination},
                           {L"KW_TEST_RECORD", folder + L"\\next.txt"},
                           {L"KW_TEST_REG_KEY", productKey},
                           {L"TEMP", folder},
                           {L"TMP", folder}};
    const ChildRun run = RunChild(options);
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);

  }

  // The daily log's lines about interrupted extractions so far.
  std::vector<std::wstring> RestoreLogLines() const {
    std::vector<std::wstring> lines;
    WIN32_FIND_DATAW found;
    const kw::UniqueFind find(FindFirstFileW((folder + L"\\Install_*.log").c_str(), &found));
    if (!find.Valid()) return lines;
    for (const std::wstring& line : Lines(ReadTextFile(folder + L"\\" + found.cFileName)))
      if (line.find(L"Interrupted extraction into " + destination) != std::wstring::npos) lines.push_back(line);
    return lines;
  }

  std::wstring destination;
};

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Killed after 1 to 264 files (each solid block and its edges), after the
// call returned, and at timed moments that fall inside files and the final
// cleanup: the next start brings back version 1, or completes version 2,
// and says so in the log.
TEST_F(KilledUpgrade, NextStartRestoresVersionOneOrCompletesVersionTwo) {
  std::vector<Killing> killings;
  // Thirty kills in the middle of the extraction that land for certain (the
  // walk waits there), at block and file boundaries; then kills at moments
  // that depend on the machine's pace, which may come after the end.
  const int pauses[] = {1,   2,   3,   5,   7,   15,  20,  30,  40,  50,  63,  64,  65,  90,  100,
                        127, 128, 129, 150, 160, 191, 192, 193, 200, 210, 230, 240, 255, 263, 264};
  static_assert(std::size(pauses) >= 30);
  for (int files : pauses) killings.push_back({files, false, 0});
  killings.push_back({0, true, 0});
  for (DWORD delay = 0; delay <= 160; delay += 40) killings.push_back({0, false, delay});

  const Tree v2 = ReferenceV2();
  Tree v1 = InstallV1(destination);
  int sawV1 = 0, sawV2 = 0;
  for (const Killing& killing : killings) {
    SCOPED_TRACE(testing::Message() << "pause at " << killing.pauseAt << ", after call " << killing.afterCall
                                    << ", delay " << killing.delayMs);
    const bool killed = RunKilled(killing);

    if (killing.pauseAt || killing.afterCall) EXPECT_TRUE(killed);
    // Only a run killed before it finished leaves a record.
    const bool pending = KeyExists(PendingKey());
    // A run killed after the call may still be deleting the aside copies
    // in the background: its record, committed, is completed by the next.
    if (killing.pauseAt) EXPECT_TRUE(pending) << "a killed run leaves its record";
    const std::size_t logged = RestoreLogLines().size();
    RunNext();
    EXPECT_FALSE(KeyExists(PendingKey()));
    const std::vector<std::wstring> lines = RestoreLogLines();
    ASSERT_EQ(lines.size(), logged + (pending ? 1 : 0));
    const Tree now = Snapshot(destination);
    const bool isV1 = FirstDifference(v1, now, true).empty();
    const bool isV2 = FirstDifference(v2, now, false).empty();
    EXPECT_TRUE(isV1 || isV2) << "version 1: " << testing::PrintToString(FirstDifference(v1, now, true))
                              << "; version 2: " << testing::PrintToString(FirstDifference(v2, now, false));
    if (killing.pauseAt) EXPECT_TRUE(isV1);
    if (killing.afterCall) EXPECT_TRUE(isV2);
    if (pending)
      EXPECT_TRUE(EndsWith(lines.back(), isV2 ? L"had finished; its cleanup is completed."
                                              : L"the folder is as it was before."))
          << testing::PrintToString(lines.back());
    sawV1 += isV1;
    sawV2 += isV2;
    if (isV2) v1 = InstallV1(destination);
  }
  EXPECT_GE(sawV1, static_cast<int>(std::size(pauses)));
  EXPECT_GE(sawV2, 1);
}

// A version 1 file held open without sharing blocks the upgrade; the error
// callback is asked once. Once the holder lets go the upgrade completes with
// the new file in place; while it holds on, the answer 2 stops the upgrade
// and version 1 stays exactly.
TEST_F(KilledUpgrade, FileHeldOpenGoesThroughTheErrorCallback) {
  struct Case {
    const wchar_t* answer;
    bool upgraded;
  };
  const Case cases[] = {{L"wait", true}, {L"2", false}};
  const Tree v2 = ReferenceV2();
  const std::wstring held = destination + L"\\bin\\file001.dll";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.answer)));
    const Tree v1 = InstallV1(destination);
    const std::wstring record = folder + L"\\record.txt", asked = folder + L"\\asked",
                       released = folder + L"\\released";
    for (const std::wstring& file : {record, asked, released}) DeleteFileW(file.c_str());
    auto holder = std::make_unique<HeldFile>(held);
    ASSERT_TRUE(holder->Held());
    ChildOptions options;
    options.commandLine = Quote(ExeFolder() + L"\\kwtest_uncompress.exe") + L" /InstallSlience true";
    options.environment = {
        {L"KW_TEST_CALL", L"return Lua_UnCompress7z(os.getenv('KW_TEST_ARCHIVE'), dest, true, nil, onError)"},
        {L"KW_TEST_ARCHIVE", Fixture(L"product_v2.7z")},
        {L"KW_TEST_DEST", destination},
        {L"KW_TEST_RECORD", record},
        {L"KW_TEST_ANSWER", c.answer},
        {L"KW_TEST_ASKED", asked},
        {L"KW_TEST_RELEASED", released},
        {L"KW_TEST_REG_KEY", productKey},
        {L"TEMP", folder},
        {L"TMP", folder}};
    options.whileRunning = [&](DWORD) {
      if (holder && FileExists(asked)) {
        holder.reset();
        WriteBytes(released, "");
      }
    };
    const ChildRun run = RunChild(options);
    holder.reset();
    EXPECT_TRUE(run.started);
    const std::vector<std::wstring> expected = {L"error " + held + L" 32",
                                                c.upgraded ? L"result true" : L"result false"};
    EXPECT_EQ(Lines(ReadTextFile(record)), expected);
    EXPECT_FALSE(KeyExists(PendingKey()));
    if (c.upgraded)
      EXPECT_EQ(FirstDifference(v2, Snapshot(destination), false), L"");
    else
      EXPECT_EQ(FirstDifference(v1, Snapshot(destination), true), L"");
  }
}

// The error callback moves a held version 1 file aside itself, as the
// shipped install script does, and answers 0. When a later block of the
// archive is damaged the upgrade fails, and the moved file comes back to its
// place byte for byte (nothing is left where the script put it); without the
// damage the new file is in place and the old one where the script put it.
TEST_F(KilledUpgrade, OldFileTheCallbackMovedAsideComesBackWhenALaterBlockFails) {
  // One flipped byte in the packed data of a later block (the headers are at
  // the end of the archive).
  std::string damaged = ReadBytes(Fixture(L"product_v2.7z"));
  ASSERT_GT(damaged.size(), 4096u);
  damaged[damaged.size() * 7 / 10] ^= 0x20;
  const std::wstring damagedArchive = folder + L"\\damaged_v2.7z";
  ASSERT_TRUE(WriteBytes(damagedArchive, damaged));
  struct Case {
    std::wstring archive;
    bool upgraded;
  };
  const Case cases[] = {{damagedArchive, false}, {Fixture(L"product_v2.7z"), true}};
  const Tree v2 = ReferenceV2();
  const std::wstring held = destination + L"\\bin\\file001.dll", moved = folder + L"\\moved-by-script.tmp";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.archive));
    const Tree v1 = InstallV1(destination);
    const std::string oldBytes = ReadBytes(held);
    const std::wstring record = folder + L"\\record.txt";
    DeleteFileW(record.c_str());
    // Held the way a running program holds its image: it may be renamed.
    auto holder = std::make_unique<HeldFile>(held, FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_TRUE(holder->Held());
    ChildOptions options;
    options.commandLine = Quote(ExeFolder() + L"\\kwtest_uncompress.exe") + L" /InstallSlience true";
    options.environment = {
        {L"KW_TEST_CALL", L"return Lua_UnCompress7z(os.getenv('KW_TEST_ARCHIVE'), dest, true, nil, onError)"},
        {L"KW_TEST_ARCHIVE", c.archive},
        {L"KW_TEST_DEST", destination},
        {L"KW_TEST_RECORD", record},
        {L"KW_TEST_ANSWER", L"move"},
        {L"KW_TEST_MOVED", moved},
        {L"KW_TEST_REG_KEY", productKey},
        {L"TEMP", folder},
        {L"TMP", folder}};
    const ChildRun run = RunChild(options);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(ReadBytes(held) == oldBytes, !c.upgraded);
    holder.reset();
    const std::vector<std::wstring> expected = {L"error " + held + L" 32",
                                                c.upgraded ? L"result true" : L"result false"};
    EXPECT_EQ(Lines(ReadTextFile(record)), expected);
    EXPECT_FALSE(KeyExists(PendingKey()));
    // Upgraded, the old file is where the script put it (its deletion at
    // restart is the script's); rolled back, it is in its place again.
    EXPECT_EQ(FileExists(moved), c.upgraded);
    DeleteFileW(moved.c_str());
    if (c.upgraded)
      EXPECT_EQ(FirstDifference(v2, Snapshot(destination), false), L"");
    else
      EXPECT_EQ(FirstDifference(v1, Snapshot(destination), true), L"");
  }
}

}  // namespace
