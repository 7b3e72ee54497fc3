# The README and the guides (tests/docs/): every relative link and image in
# README.md and docs/*.md resolves (and the check finds exactly the broken
# links of its fixture), and the README's tool examples run as written
# against the tools of this tree.
find_program(DOCS_PYTHON python3)
if(NOT DOCS_PYTHON)
  skip_test_group(docs e2e "README and guides" "missing: python3" python3)
  return()
endif()
add_test(NAME docs.links
  COMMAND ${DOCS_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/docs/links.py ${CMAKE_SOURCE_DIR})
add_test(NAME docs.links_fixture
  COMMAND ${DOCS_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/docs/links.py
    ${CMAKE_CURRENT_SOURCE_DIR}/docs/fixture --expect
    ${CMAKE_CURRENT_SOURCE_DIR}/docs/fixture/broken.txt)
add_test(NAME docs.readme_examples
  COMMAND ${DOCS_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/docs/readme_examples.py
    ${CMAKE_SOURCE_DIR}/README.md $<TARGET_FILE_DIR:anemometer-capture>)
set_tests_properties(docs.links docs.links_fixture docs.readme_examples PROPERTIES LABELS e2e
  TIMEOUT 300 ENVIRONMENT "SDL_VIDEODRIVER=dummy")
