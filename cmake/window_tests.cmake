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
  add_executable(morvane_window_close ${CMAKE_SOURCE_DIR}/tests/platform/tools/window_close.cpp)
  target_link_libraries(morvane_window_close PRIVATE X11::X11)
  add_test(NAME window_e2e
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/platform/window_e2e.sh
                   $<TARGET_FILE:morvane> $<TARGET_FILE:morvane_window_compare>)
  add_test(NAME window_close_e2e
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/platform/window_close_e2e.sh
                   $<TARGET_FILE:morvane> $<TARGET_FILE:morvane_window_close>)
else()
  # Never pass silently: without Xlib the window cannot be checked.
  foreach(t window_e2e window_close_e2e)
    add_test(NAME ${t} COMMAND sh -c "echo '${t}: the X11 development files were not found (Debian: libx11-dev)'; exit 1")
  endforeach()
endif()
set_tests_properties(window_e2e window_close_e2e PROPERTIES LABELS "window;nosan" TIMEOUT 60)
