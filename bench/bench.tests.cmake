# Every benchmark in its small mode (--smoke): seconds on inputs of a few MB
# through the same packing, installing, measuring and printing as a full run.
# They fail when the benchmark itself is broken (a crash, a missing tool or
# build output, an install that did not produce its files), never on a time.
set(bench_dir ${PROJECT_SOURCE_DIR}/bench)
set(bench_work ${CMAKE_BINARY_DIR}/bench-smoke)

# Natively built and run; alone, like the native SVG checks whose build it shares.
add_test(NAME bench.svg_smoke
  COMMAND python3 ${bench_dir}/svg/bench.py --smoke --build ${PROJECT_BINARY_DIR}/svg-native)
set_tests_properties(bench.svg_smoke PROPERTIES TIMEOUT 600 RUN_SERIAL ON DEPENDS svg_native.compare_sample)

# Under Wine: natively only (in the guest every Wine start costs seconds).
if(NOT KW_WINE_VM)
  add_test(NAME bench.payload_smoke COMMAND python3 ${bench_dir}/payload_bench.py --smoke ${bench_work}/payload)
  add_test(NAME bench.nsis_smoke COMMAND python3 ${bench_dir}/nsis_bench.py --smoke ${bench_work}/nsis)
  set_tests_properties(bench.payload_smoke bench.nsis_smoke PROPERTIES TIMEOUT 300)
  add_test(NAME bench.window_smoke COMMAND python3 ${bench_dir}/window_bench.py --smoke ${bench_work}/window)
  add_test(NAME bench.ui_framework_smoke
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:ui_framework_bench> --smoke)
  set_tests_properties(bench.window_smoke bench.ui_framework_smoke PROPERTIES TIMEOUT 300 RESOURCE_LOCK desktop)
endif()
