-- Install events for the dialog tests: each one recorded to the file named
-- by KW_DIALOG_EVENTS; the install itself lasts KW_DIALOG_INSTALL_SECONDS, or
-- until the file named by KW_DIALOG_HOLD exists.
-- KW_DIALOG_BOX makes QRVSE_BeforeInstall wait on a box captioned "KWBox"
-- ("script": Lua_MsgBox; "native": MessageBoxW without owner, through a
-- native call). KW_DIALOG_FAILURE makes QRVSE_OnInstall fail without the
-- error report ("memory": memory runs out; "handler": the error's text
-- fails while the report is made) or end the process ("exit": os.exit with
-- KW_DIALOG_EXIT_CODE). KW_DIALOG_LAUNCHES makes QRVSE_OnInstall start the
-- system's cmd.exe by its bare name, as the shipped script does.
local function record(line)
  local file = assert(io.open(os.getenv("KW_DIALOG_EVENTS"), "a"))
  file:write(line, "\n")
  file:close()
end

local failure = os.getenv("KW_DIALOG_FAILURE")

-- Collected only when the script state is closed: it records whether the
-- process closed the state on its way out.
if failure == "exit" then
  state_witness = setmetatable({}, {__gc = function() record("StateClosed") end})
end

function QRVSE_BeforeInit() record("BeforeInit") end

function QRVSE_BeforeInstall()
  record("BeforeInstall " .. tostring(InstallPath))
  global_install_path = InstallPath  -- as the shipped script: the start button starts it there
  local box = os.getenv("KW_DIALOG_BOX")
  if box == "script" then
    Lua_MsgBox("Continue?", "KWBox")
  elseif box == "native" then
    local show = GLibTab.User32:Get("MessageBoxW", "int")
    show(0, WString.New(nil, "Continue?"), WString.New(nil, "KWBox"), 0)
  end
end

function QRVSE_OnInstall()
  record("OnInstall")
  if os.getenv("KW_DIALOG_LAUNCHES") then
    record("ShellExec " .. tostring(Lua_ShellExec("cmd.exe", "/c exit")))
    record("Exec " .. tostring(Lua_Exec("cmd.exe", nil, "/c exit", true)))
  end
  if failure == "memory" then
    local text = "x"
    while true do text = text .. text end
  elseif failure == "handler" then
    -- No error's text can be made, the text of that failure neither.
    getmetatable("").__tostring = function() error("no text") end
    error("failed")
  elseif failure == "exit" then
    os.exit(tonumber(os.getenv("KW_DIALOG_EXIT_CODE")))
  end
  local seconds = tonumber(os.getenv("KW_DIALOG_INSTALL_SECONDS") or "0")
  local start = os.time()
  local until_clock = os.clock() + seconds
  -- Lua has no sleep: wait on the processor clock, bounded by the wall clock.
  while os.clock() < until_clock and os.difftime(os.time(), start) <= seconds + 1 do end
  local hold = os.getenv("KW_DIALOG_HOLD")
  if hold then
    local sleep = GLibTab.kernel32:Get("Sleep")
    while not io.open(hold) do sleep(50) end
  end
end

function QRVSE_BeforeComplete() record("BeforeComplete") end

function QRVSE_AfterComplete() record("AfterComplete") end
