# The README, the manual page, the examples and the install target, checked
# by running what they say.
add_test(NAME docs_and_examples
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/docs/docs_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(docs_and_examples PROPERTIES TIMEOUT 60)
