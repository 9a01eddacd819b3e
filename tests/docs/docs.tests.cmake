# The vendor's documentation: the reference pages are what
# tools/docs/make_reference.py makes of the sources, and the walkthrough
# (docs/first-installer.md) packs and installs as written.
add_test(NAME docs.reference COMMAND python3 ${PROJECT_SOURCE_DIR}/tools/docs/make_reference.py --check)
add_test(NAME docs.first_installer
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/first_installer.py ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
          ${CMAKE_BINARY_DIR}/docs-work)
set_tests_properties(docs.reference PROPERTIES TIMEOUT 60)
set_tests_properties(docs.first_installer PROPERTIES TIMEOUT 600)
