# What keeps the executables small (tools/size_table.py shows where the bytes go).
#
# Every function and object in a section of its own, and the linker drops the
# ones nothing reaches. It drops little of our own C++ (the linker script
# keeps all unwind information, and with it the functions it describes) but
# much of the static libstdc++ and the import libraries' GUIDs. A side
# effect: zero-filled arrays of the C libraries land in .data (12 KB).
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections)

# Cold code is compiled for size: start-up, the script library and the Lua VM
# that runs a few hundred lines of install script, the dialog, statistics, the
# log and the UI's markup, layout and controls. The payload decoder, the SVG
# renderer and the UI's image decoding and painting stay at -O2: the first
# frame and the extraction run through them.
function(kw_optimize_for_size)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -Os)
  endforeach()
endfunction()

# The files of DIRECTORY (searched below it, by name, so they keep it when
# they move within it) whose names match one of PATTERNS stay at -O2 in a
# target compiled for size.
function(kw_keep_fast directory)
  set(files)
  foreach(pattern ${ARGN})
    file(GLOB_RECURSE found ${directory}/${pattern})
    list(APPEND files ${found})
  endforeach()
  if(files)
    set_source_files_properties(${files} DIRECTORY ${directory} PROPERTIES COMPILE_OPTIONS -O2)
  endif()
endfunction()

# C code that C++ exceptions never cross needs no unwind tables (the Lua VM
# raises its errors with longjmp; the decoder calls nothing that throws).
function(kw_no_unwind_tables)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -fno-asynchronous-unwind-tables)
  endforeach()
endfunction()

# The engine's budget without skin and payload (tests: pe_image.size_table):
# 1.52 MB now, with room for work in flight. The aim is 1.2 MB; the largest
# pieces left are the UI (410 KB), libstdc++ (160 KB, 46 KB of it the
# demangler of the verbose terminate handler), the SVG renderer (140 KB) and
# spdlog with the header-only fmt (about 100 KB).
set(KW_ENGINE_BUDGET_BYTES 1600000)
