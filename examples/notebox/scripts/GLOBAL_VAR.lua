-- NoteBox by Acme Tools: the configuration every script and the engine read.
-- Addresses are placeholders under the reserved ".invalid" domain.

global_product_name = "NoteBox"            -- the window's title (with the skin's TitleSuffix)
global_company_name = "Acme Tools"
global_version = "2.1.0.0"
global_install_basepath = "NoteBox"        -- added to a folder the person picks
global_main_app_name = "NoteBox.exe"       -- started by the completion view's button
global_app_id = 7                          -- any id but 163: no animated install background
global_need_disk_space = 2097152           -- bytes the install folder's drive must have free
global_licence_url = "https://www.acme-tools.invalid/notebox/licence.html"
global_show_completewindow = true
global_startuseexplorer_level = true       -- start NoteBox as the person, not elevated
global_startup_check_visable = false
global_enable_ss_install = true
global_install_mutex_guid = "Global\\AcmeTools.NoteBox.Setup"
global_reg_sub_key = "SOFTWARE\\Acme Tools\\NoteBox"
global_uninst_sub_key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NoteBox"
