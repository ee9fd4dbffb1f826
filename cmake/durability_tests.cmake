# The durability of the output files, seen from outside the program: a small
# library loaded into it notes every fsync and rename
# (tests/driver/tools/sync_log.c), and a driver test reads the order.
add_library(morvane_sync_log SHARED ${CMAKE_SOURCE_DIR}/tests/driver/tools/sync_log.c)
target_link_libraries(morvane_sync_log PRIVATE ${CMAKE_DL_LIBS})
# Loaded before the sanitizers' runtime, it must not need it.
set_target_properties(morvane_sync_log PROPERTIES LINK_OPTIONS "" COMPILE_OPTIONS "-Wall;-Wextra;-fno-sanitize=all")
target_compile_definitions(test_driver PRIVATE MORVANE_SYNC_LOG_LIBRARY="$<TARGET_FILE:morvane_sync_log>")
add_dependencies(test_driver morvane_sync_log)
