# The window on a virtual X display (Xvfb): keys typed into it with xdotool
# reach the program, and at every control-panel moment the window shows
# exactly the PNG snapshot of that moment.
if(NOT MORVANE_WINDOW_BUILT)
  return()
endif()
find_package(X11)
if(X11_FOUND)
  add_executable(morvane_window_compare ${CMAKE_SOURCE_DIR}/tests/platform/tools/window_compare.cpp)
  target_link_libraries(morvane_window_compare PRIVATE X11::X11 PNG::PNG)
  add_test(NAME window_e2e
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/platform/window_e2e.sh
                   $<TARGET_FILE:morvane> $<TARGET_FILE:morvane_window_compare>)
else()
  # Never pass silently: without Xlib the window cannot be checked.
  add_test(NAME window_e2e COMMAND sh -c "echo 'window_e2e: the X11 development files were not found (Debian: libx11-dev)'; exit 1")
endif()
set_tests_properties(window_e2e PROPERTIES LABELS "window;nosan" TIMEOUT 300)
