-- NoteBox's uninstall logic, run by Uninstall.exe with Uninst.dar0 (the
-- configuration) loaded first: the events it calls in order.

function QRVSE_BeforeInit()
  Lua_Logout("NoteBox uninstall " .. global_version)
end

function QRVSE_OnUninstall()
  local folder = Lua_RegQuery("HKLM", global_reg_sub_key, "InstallFolder")
  Lua_KillAllTaskByName(global_main_app_name)
  Lua_RegVarByCSIDL("COMMPROGRAMS", 23)
  Lua_DeleteFile("%COMMPROGRAMS%\\" .. global_product_name .. ".lnk")
  Lua_RegDel("HKLM", global_uninst_sub_key)
  Lua_RegDel("HKLM", global_reg_sub_key)
  if folder then Lua_DelFileRecursive(folder) end
  return true
end

function QRVSE_FeedBack()
end

function QRVSE_AfterUnintall()
end
