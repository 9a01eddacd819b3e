// What the build embeds into the installer.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "child_process.h"
#include "core/handles.h"
#include "script/engine.h"
#include "script_runner.h"

namespace {

using namespace kwtest;

const unsigned char kChunkHeader[] = {0x1B, 0x4C, 0x75, 0x61, 0x52, 0x00, 0x01, 0x04, 0x04,
                                      0x04, 0x08, 0x00, 0x19, 0x93, 0x0D, 0x0A, 0x1A, 0x0A};

// Returns the resource's bytes with their full size, so embedded zero bytes stay, or an empty
// string when the resource is missing or cannot be locked; callers treat empty as absent.
std::string Resource(HMODULE module, const wchar_t* type, const wchar_t* name) {
  HRSRC info = FindResourceW(module, name, type);
  if (!info) return {};
  HGLOBAL loaded = LoadResource(module, info);
  const char* data = static_cast<const char*>(LockResource(loaded));
  return data ? std::string(data, SizeofResource(module, info)) : std::string();
}

class DemoInstaller : public testing::Test {
 protected:
  void SetUp() override {
    // Mapped as a data file and image resource only, so the installer's code never runs while its
    // resources are read.
    module.Reset(LoadLibraryExW((ExeFolder() + L"\\KWSweepSetup.exe").c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    // A failed assert in SetUp ends the test before its body uses the null module.
    ASSERT_TRUE(module);
  }
  kw::UniqueModule module;
};

TEST_F(DemoInstaller, ChunksAre32BitLua52NamedByTheirFileAndLoad) {
  for (const wchar_t* name : {L"GLOBAL_VAR.LUAC", L"INSTSCRIPT.LUAC", L"UNINSTSCRIPT.LUAC"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
    const std::string chunk = Resource(module.Get(), L"LUA", name);
    // Strictly greater, so substr below has its whole prefix and a chunk holding only the header
    // still fails.
    ASSERT_GT(chunk.size(), sizeof(kChunkHeader));
    EXPECT_EQ(chunk.substr(0, sizeof(kChunkHeader)),
              std::string(reinterpret_cast<const char*>(kChunkHeader), sizeof(kChunkHeader)));
    // Line information under the script's own file name alone (no path of
    // the machine that built it), so an error says "INSTSCRIPT.lua:12: ...".
    const std::wstring file(name);
    // Drops the five characters of ".LUAC" and copies each wide character into one byte, which
    // keeps only ASCII names intact; for example "GLOBAL_VAR.LUAC" becomes "@GLOBAL_VAR.lua".
    const std::string source = "@" + std::string(file.begin(), file.end() - 5) + ".lua";  // X.LUAC: @X.lua
    EXPECT_NE(chunk.find(source), std::string::npos) << source;
  }
  // The configuration chunk loads into our engine.
  const std::string config = Resource(module.Get(), L"LUA", L"GLOBAL_VAR.LUAC");
  // An empty error text means the chunk loaded; the engine is a shared instance, so the global
  // read next exists only after this load.
  EXPECT_EQ(ScriptError(config, "GLOBAL_VAR.LUAC"), "");
  EXPECT_EQ(kw::QRVScriptEngine::Instance().GetGlobalInteger("global_app_id"), 163);
}

TEST_F(DemoInstaller, CarriesPayloadSkinIconAndVersion) {
  const std::string payload = Resource(module.Get(), L"_7Z", L"APP.7Z");
  ASSERT_GE(payload.size(), 6u);
  EXPECT_EQ(payload.substr(0, 6), std::string("z7\xBC\xAF\x27\x1C", 6)) << "first two signature bytes exchanged";
  const std::string skin = Resource(module.Get(), L"ZIP", MAKEINTRESOURCEW(249));
  EXPECT_EQ(skin.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_NE(FindResourceW(module.Get(), MAKEINTRESOURCEW(128), RT_GROUP_ICON), nullptr);
  EXPECT_FALSE(Resource(module.Get(), RT_MANIFEST, MAKEINTRESOURCEW(1)).empty());

  const std::string version = Resource(module.Get(), RT_VERSION, MAKEINTRESOURCEW(1));
  // The fixed info starts 40 bytes in, so the resource must be longer than that plus the structure
  // before it is cast.
  ASSERT_GT(version.size(), 40u + sizeof(VS_FIXEDFILEINFO));
  // VS_VERSIONINFO: header, "VS_VERSION_INFO", padding, then the fixed info.
  const auto* fixed = reinterpret_cast<const VS_FIXEDFILEINFO*>(version.data() + 40);
  // A wrong signature means the offset of 40 missed the fixed info, so the version fields are not
  // checked.
  ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Major in the high word, minor in the low word: (1 << 16) | 0 is 1.0, and the next line gives
  // 0.1, so the whole version reads 1.0.0.1.
  EXPECT_EQ(fixed->dwProductVersionMS, (1u << 16) | 0u);
  EXPECT_EQ(fixed->dwProductVersionLS, (0u << 16) | 1u);
}

TEST_F(DemoInstaller, ManifestAsksForAdministratorAndCommonControls6) {
  const std::string manifest = Resource(module.Get(), RT_MANIFEST, MAKEINTRESOURCEW(1));
  EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos);
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(manifest.find("{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"), std::string::npos) << "Windows 7 listed";
  EXPECT_EQ(manifest.find("dpiAware"), std::string::npos) << "DPI awareness is set at run time";
}

}  // namespace
