# The skin's own font: Chinese text drawn with glyphs in the usual prefix
# and in a fresh prefix made without the mapping of the skin's face.
kw_add_gtest(ui_font_tests ui/fonts/skin_font_test.cpp)
target_link_libraries(ui_font_tests PRIVATE kw_ui)
target_include_directories(ui_font_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ui)
target_compile_definitions(ui_font_tests PRIVATE KW_SKIN_FOLDER=L"Z:${KW_SKIN_DIR}/")
add_dependencies(ui_font_tests skin)

# The guest's prefixes are copies of one made with the mapping: natively only.
if(NOT KW_WINE_VM)
  add_test(NAME ui_fontless_prefix.SkinFont
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/fresh_prefix.sh ${CMAKE_BINARY_DIR}/fresh-prefixes/fontless win64
            $<TARGET_FILE:ui_font_tests>)
  set_tests_properties(ui_fontless_prefix.SkinFont PROPERTIES TIMEOUT 300
    ENVIRONMENT "KW_WINE_FONT_MAPPING=0;KW_EXPECT_MISSING_FACE=1" WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endif()
