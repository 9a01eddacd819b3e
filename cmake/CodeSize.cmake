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
# log, the UI's markup, layout, controls and paint manager, and the SVG
# renderer's parsing, styling and geometry. What runs per pixel stays at -O2:
# the payload and its decoder (the extraction), PNG decoding, image drawing,
# surfaces and shadows, and the SVG renderer's rasteriser (the first frame).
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

# Link-time optimisation for the installers. The engine's libraries carry
# GCC's intermediate code beside the machine code (fat objects): installers
# link them with -flto, and the compiler then drops and inlines across files
# and libraries; the test programs link the machine code as before, at the
# usual speed. Each function keeps the optimisation options of its file
# (-Os or -O2 above), which GCC streams with it.
option(KW_LTO "Link the installers with link-time optimisation" ON)
if(KW_LTO)
  # Programs not linked with LTO say so: otherwise the linker plugin takes
  # the intermediate code anyway (and -fno-lto anywhere on a link line turns
  # the plugin off, so the installers must not carry it).
  add_link_options($<$<NOT:$<BOOL:$<TARGET_PROPERTY:KW_LINK_TIME_OPTIMIZED>>>:-fno-lto>)
endif()
function(kw_link_time_optimizable)
  if(KW_LTO)
    foreach(target ${ARGN})
      target_compile_options(${target} PRIVATE -flto -ffat-lto-objects)
    endforeach()
  endif()
endfunction()
function(kw_link_time_optimize target)
  if(KW_LTO)
    # The program's own files too: GCC for mingw mixes the comdat copies of
    # plain objects and intermediate code badly.
    target_compile_options(${target} PRIVATE -flto -ffat-lto-objects)
    # One partition: GCC 12 for mingw fails inside the alias pass when the
    # program is split (an internal error in binds_to_current_def_p).
    target_link_options(${target} PRIVATE -flto=auto -flto-partition=one -ffunction-sections -fdata-sections)
    set_target_properties(${target} PROPERTIES KW_LINK_TIME_OPTIMIZED ON)
  endif()
endfunction()

# The engine's budget without skin and payload (tests: pe_image.size_table)
# is the 1.2 MB we promise vendors. Linked with LTO it is 1,195,033 bytes
# (1,174,791 before the extraction's Unix-path creation, streaming and
# restart staging joined), from 1,589,622 before our terminate
# handler, the log's own sink, LTO and -Os beyond the per-pixel code. The
# largest pieces left: the unwind tables (165 KB, which the linker keeps
# whole), the UI (136 KB), the C runtime (93 KB: printf and scanf for Lua and
# our formatting), libstdc++ (88 KB, most of it the exception classes and the
# strings they pull), Lua (86 KB), the SVG renderer (66 KB) and stb_image
# (52 KB). Without LTO the engine is larger; its budget then stays where it
# was before LTO.
if(KW_LTO)
  set(KW_ENGINE_BUDGET_BYTES 1200000)
else()
  set(KW_ENGINE_BUDGET_BYTES 1600000)
endif()
