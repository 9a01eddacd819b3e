-- NoteBox's install logic: the five events the engine calls in order.
-- The dialog writes InstallPath (the folder field) and one boolean per
-- option (named by the option's userdata: StartMenuShortcutChk) before
-- QRVSE_BeforeInstall; a silent run (/InstallSlience true) sets InstallPath
-- from global_install_path.

local exit_failed = 1603  -- the exit code deployment tools read as "failed"
local retry_seconds = 120  -- how long a file another program holds open is waited for

-- Any function of a system library, called from the script (GLibTab).
local sleep = GLibTab.kernel32:Get("Sleep")

local function program_files()
  -- A 32-bit installer on 64-bit Windows: the 32-bit Program Files.
  if Lua_IsWow64() then return Lua_ExpandEnv("%ProgramFiles(x86)%") end
  return Lua_ExpandEnv("%ProgramFiles%")
end

function QRVSE_BeforeInit()
  Lua_Logout("NoteBox setup " .. global_version)
  -- An earlier installation's folder, else Program Files\NoteBox.
  global_install_path = Lua_RegQuery("HKLM", global_reg_sub_key, "InstallFolder")
    or (program_files() .. "\\" .. global_install_basepath)
end

function QRVSE_BeforeInstall()
  global_install_path = InstallPath
  Lua_Logout("installing into " .. global_install_path)
end

function QRVSE_OnInstall()
  local folder = global_install_path
  Lua_KillAllTaskByName(global_main_app_name)
  -- A file another program holds open (a note open in an editor): wait
  -- until it is let go, then answer 0 (try it once more); 1 would skip the
  -- file, anything else stops the extraction.
  local function file_in_use(path, code)
    if code ~= 32 and code ~= 33 then return 2 end  -- not a sharing or lock violation
    Lua_Logout(string.format("%s is in use (error %d): waiting", path, code))
    for _ = 1, retry_seconds do
      sleep(1000)
      local file = io.open(path, "r+b")
      if file then
        file:close()
        return 0
      end
    end
    return 2
  end
  -- The payload goes into an existing folder.
  if not Lua_CreateDirectory(folder) or not Lua_UnCompress7z("App.7z", folder, false, nil, file_in_use) then
    Lua_MsgBox("NoteBox could not be installed into " .. folder .. ".", "NoteBox Setup")
    os.exit(exit_failed)
  end
  -- The uninstaller's configuration and logic, beside Uninstall.exe.
  Lua_ExtractResource("LUA", "GLOBAL_VAR.LUAC", folder .. "\\Uninst.dar0")
  Lua_ExtractResource("LUA", "UNINSTSCRIPT.LUAC", folder .. "\\Uninst.dar1")

  Lua_RegAdd("HKLM", global_reg_sub_key, "InstallFolder", "REG_SZ", folder, true)
  Lua_RegAdd("HKLM", global_reg_sub_key, "Version", "REG_SZ", global_version, true)
  local uninstall = global_uninst_sub_key
  Lua_RegAdd("HKLM", uninstall, "DisplayName", "REG_SZ", global_product_name, true)
  Lua_RegAdd("HKLM", uninstall, "DisplayVersion", "REG_SZ", global_version, true)
  Lua_RegAdd("HKLM", uninstall, "Publisher", "REG_SZ", global_company_name, true)
  Lua_RegAdd("HKLM", uninstall, "InstallLocation", "REG_SZ", folder, true)
  Lua_RegAdd("HKLM", uninstall, "DisplayIcon", "REG_SZ", folder .. "\\" .. global_main_app_name, true)
  Lua_RegAdd("HKLM", uninstall, "UninstallString", "REG_SZ", '"' .. folder .. '\\Uninstall.exe"', true)

  if StartMenuShortcutChk then
    Lua_RegVarByCSIDL("COMMPROGRAMS", 23)
    Lua_CreateShortcut(folder .. "\\" .. global_main_app_name,
      "%COMMPROGRAMS%\\" .. global_product_name .. ".lnk", "", global_product_name)
  end
end

function QRVSE_BeforeComplete()
  Lua_Logout("NoteBox installed")
end

function QRVSE_AfterComplete()
end
