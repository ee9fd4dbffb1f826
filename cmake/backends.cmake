# Libraries behind the platform layer: libpng for the screen snapshots
# (required) and SDL2 for the desktop window (optional; without it only the
# headless display exists).
find_package(PNG REQUIRED)
file(GLOB morvane_png_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/*_png.cpp)
target_sources(morvane_platform PRIVATE ${morvane_png_sources})
target_link_libraries(morvane_platform PUBLIC PNG::PNG)

option(MORVANE_WINDOW "Build the SDL2 window backend when SDL2 is found" ON)
if(MORVANE_WINDOW)
  find_package(SDL2 QUIET)
endif()
if(MORVANE_WINDOW AND SDL2_FOUND AND TARGET SDL2::SDL2)
  file(GLOB morvane_sdl_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/*_sdl.cpp)
  target_sources(morvane_platform PRIVATE ${morvane_sdl_sources})
  target_link_libraries(morvane_platform PUBLIC SDL2::SDL2)
  target_compile_definitions(morvane_platform PUBLIC MORVANE_HAVE_SDL=1)
  set(MORVANE_WINDOW_BUILT ON)
  message(STATUS "Window display: SDL2 ${SDL2_VERSION}")
else()
  set(MORVANE_WINDOW_BUILT OFF)
  message(STATUS "Window display: not built (SDL2 not found or MORVANE_WINDOW=OFF)")
endif()
