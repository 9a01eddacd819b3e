# The install dialog: its rules in-process, and a person's installation by
# mouse and keys in fresh 64-bit prefixes at 96 and 144 DPI (screenshots of
# the three views stay in build/win32/dialog-work/artefacts).
kw_add_gtest(dialog_tests dialog/install_rules_test.cpp dialog/dialog_script_test.cpp dialog/skin_texts_test.cpp)
target_link_libraries(dialog_tests PRIVATE kw_dialog)

foreach(dpi 96 144)
  add_test(NAME dialog.window_install_${dpi}
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/dialog/window_install.py $<TARGET_FILE:KWSweepSetup>
            ${CMAKE_BINARY_DIR}/dialog-work --dpi ${dpi})
  set_tests_properties(dialog.window_install_${dpi} PROPERTIES TIMEOUT 600 RESOURCE_LOCK desktop)
endforeach()

# The demo installer asking for no free space of its own: its extraction is
# what fills the small volume of the window's failed-extraction case.
file(READ ${PROJECT_SOURCE_DIR}/scripts/GLOBAL_VAR.lua any_space_globals)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/demo_any_space_global.lua @ONLY CONTENT
  "${any_space_globals}\nglobal_need_disk_space = 1\n")
kw_add_installer(kwtest_demo_any_space
  GLOBAL_VAR ${CMAKE_CURRENT_BINARY_DIR}/demo_any_space_global.lua
  INSTSCRIPT ${PROJECT_SOURCE_DIR}/scripts/common.lua ${PROJECT_SOURCE_DIR}/scripts/INSTSCRIPT.lua
  UNINSTSCRIPT ${PROJECT_SOURCE_DIR}/scripts/common.lua ${PROJECT_SOURCE_DIR}/scripts/UNINSTSCRIPT.lua
  PAYLOAD_DIR ${KW_DEMO_PAYLOAD_DIR} PAYLOAD_DEPENDS ${KW_DEMO_PAYLOAD_STAMP}
  SKIN_DIR ${KW_SKIN_DIR})

# The same installation by keys alone, with a screen reader's view of it
# (the probe walks the accessible tree and listens to the window's events);
# screenshots of the focus ring at every stop stay in the artefacts.
foreach(dpi 96 144)
  add_test(NAME dialog.window_keyboard_${dpi}
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/dialog/window_keyboard.py $<TARGET_FILE:KWSweepSetup>
            $<TARGET_FILE:accessibility_probe> ${CMAKE_BINARY_DIR}/dialog-work --dpi ${dpi})
  set_tests_properties(dialog.window_keyboard_${dpi} PROPERTIES TIMEOUT 600 RESOURCE_LOCK desktop)
endforeach()

add_test(NAME dialog.window_edges
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/dialog/window_edges.py $<TARGET_FILE:KWSweepSetup>
          $<TARGET_FILE:kwtest_listen_window> ${CMAKE_BINARY_DIR}/dialog-work
          $<TARGET_FILE:kwtest_demo_any_space> ${KW_DEMO_PAYLOAD_DIR})
set_tests_properties(dialog.window_edges PROPERTIES TIMEOUT 600 RESOURCE_LOCK desktop)


# The shipped configuration and skin with install events that record
# themselves and last as long as the test asks, and the caller's listen
# window: the dialog's remaining cases, by mouse and keys.
file(READ ${PROJECT_SOURCE_DIR}/scripts/GLOBAL_VAR.lua dialog_globals)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/dialog_cases_global.lua @ONLY CONTENT
  "${dialog_globals}\nglobal_app_id = tonumber(os.getenv(\"KW_DIALOG_APP_ID\") or \"\") or global_app_id\n")
kw_add_installer(kwtest_dialog
  GLOBAL_VAR ${CMAKE_CURRENT_BINARY_DIR}/dialog_cases_global.lua
  INSTSCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/dialog/dialog_events.lua
  SKIN_DIR ${KW_SKIN_DIR})
add_executable(kwtest_listen_window WIN32 dialog/listen_window.c)
target_link_libraries(kwtest_listen_window PRIVATE shell32)
target_link_options(kwtest_listen_window PRIVATE -municode)
add_test(NAME dialog.window_cases
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/dialog/window_cases.py $<TARGET_FILE:kwtest_dialog>
          $<TARGET_FILE:kwtest_listen_window> ${CMAKE_BINARY_DIR}/dialog-work)
set_tests_properties(dialog.window_cases PROPERTIES TIMEOUT 600 RESOURCE_LOCK desktop)

# The same installer with the shipped skin's install progress bar at maximum
# 0, programs to plant beside it, and the dialog against planted programs,
# boxes of the script, failing and exiting events.
set(zero_max_skin ${CMAKE_CURRENT_BINARY_DIR}/skin_zero_max)
add_custom_command(OUTPUT ${zero_max_skin}.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zero_max_skin}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${KW_SKIN_DIR} ${zero_max_skin}
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/dialog/zero_max_skin.py ${zero_max_skin}
  COMMAND ${CMAKE_COMMAND} -E touch ${zero_max_skin}.stamp
  DEPENDS ${KW_SKIN_STAMP} ${CMAKE_CURRENT_SOURCE_DIR}/dialog/zero_max_skin.py VERBATIM)
kw_add_installer(kwtest_dialog_zero_max
  GLOBAL_VAR ${CMAKE_CURRENT_BINARY_DIR}/dialog_cases_global.lua
  INSTSCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/dialog/dialog_events.lua
  SKIN_DIR ${zero_max_skin} SKIN_DEPENDS ${zero_max_skin}.stamp)
add_executable(canary_program WIN32 programs/canary.c)
target_compile_definitions(canary_program PRIVATE KW_CANARY_PROGRAM)
target_link_options(canary_program PRIVATE -municode)
add_test(NAME dialog.window_guards
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/dialog/window_guards.py $<TARGET_FILE:kwtest_dialog>
          $<TARGET_FILE:kwtest_dialog_zero_max> $<TARGET_FILE:kwtest_listen_window>
          $<TARGET_FILE:canary_program> $<TARGET_FILE:report_args> ${CMAKE_BINARY_DIR}/dialog-work)
set_tests_properties(dialog.window_guards PROPERTIES TIMEOUT 600 RESOURCE_LOCK desktop)

# An English vendor's skin (the shipped one with a string table) around the
# same events: the title, the progress text and the close box are the
# vendor's.
set(vendor_skin ${CMAKE_CURRENT_BINARY_DIR}/vendor-skin)
add_custom_command(OUTPUT ${vendor_skin}.stamp
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/dialog/make_vendor_skin.py ${KW_SKIN_DIR}
          ${PROJECT_SOURCE_DIR}/examples/notebox/skin/strings.xml ${vendor_skin} ${vendor_skin}.stamp
  DEPENDS ${KW_SKIN_STAMP} ${CMAKE_CURRENT_SOURCE_DIR}/dialog/make_vendor_skin.py
          ${PROJECT_SOURCE_DIR}/examples/notebox/skin/strings.xml
  VERBATIM)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/dialog_vendor_global.lua @ONLY CONTENT
  "${dialog_globals}\nglobal_product_name = \"NoteBox\"\n")
kw_add_installer(kwtest_dialog_vendor
  GLOBAL_VAR ${CMAKE_CURRENT_BINARY_DIR}/dialog_vendor_global.lua
  INSTSCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/dialog/dialog_events.lua
  SKIN_DIR ${vendor_skin} SKIN_DEPENDS ${vendor_skin}.stamp)
add_test(NAME dialog.window_vendor
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/dialog/window_vendor.py $<TARGET_FILE:kwtest_dialog_vendor>
          ${CMAKE_BINARY_DIR}/dialog-work)
set_tests_properties(dialog.window_vendor PROPERTIES TIMEOUT 600 RESOURCE_LOCK desktop)

# The events installer around the vendor's skin: a script error before the
# window (process_tests, error_report_test.cpp) shows the vendor's box.
kw_add_installer(kwtest_events_vendor
  GLOBAL_VAR_TEXT ${PROJECT_SOURCE_DIR}/tests/scripts/test_global.lua
  INSTSCRIPT ${PROJECT_SOURCE_DIR}/tests/scripts/test_install.lua
  SKIN_DIR ${vendor_skin} SKIN_DEPENDS ${vendor_skin}.stamp)
add_dependencies(process_tests kwtest_events_vendor)

# The English example (examples/notebox), packed by kwpack: a person's
# install by mouse and keys at 96 and 144 DPI, every text the vendor's.
foreach(dpi 96 144)
  add_test(NAME dialog.window_notebox_${dpi}
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/dialog/window_notebox.py ${KW_NOTEBOX_SETUP}
            $<TARGET_FILE:kwtest_listen_window> $<TARGET_FILE:file_holder> ${PROJECT_SOURCE_DIR}
            ${CMAKE_BINARY_DIR}/dialog-work --dpi ${dpi})
  set_tests_properties(dialog.window_notebox_${dpi} PROPERTIES TIMEOUT 600 RESOURCE_LOCK desktop)
endforeach()
