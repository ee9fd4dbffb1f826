# The map quality report as a user meets it: its figures against numpy on a
# table of small fixtures, the runs unchanged by it, and its page in a real
# browser (Debian's python3-numpy and chromium; scripts/deps.sh installs them).
find_program(MORVANE_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
add_test(NAME report_figures
         COMMAND ${MORVANE_DEBIAN_PYTHON} ${CMAKE_SOURCE_DIR}/tests/report/check_figures.py $<TARGET_FILE:morvane>)
# Every picture on the page against the run's tables: colours, places, hover
# texts, scale ends and ticks.
add_test(NAME report_pictures
         COMMAND ${MORVANE_DEBIAN_PYTHON} ${CMAKE_SOURCE_DIR}/tests/report/check_pictures.py $<TARGET_FILE:morvane>)
add_test(NAME report_same_output
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/report/same_output.sh $<TARGET_FILE:morvane> ${CMAKE_SOURCE_DIR})
# The screenshot stays in the build folder, for a person to look at.
add_test(NAME report_browser
         COMMAND ${MORVANE_DEBIAN_PYTHON} ${CMAKE_SOURCE_DIR}/tests/report/browser_check.py $<TARGET_FILE:morvane>
                 ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/report_page.png)
set_tests_properties(report_figures report_pictures report_same_output PROPERTIES LABELS "report" TIMEOUT 60)
set_tests_properties(report_browser PROPERTIES LABELS "report;browser" TIMEOUT 60)
