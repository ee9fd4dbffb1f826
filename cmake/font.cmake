# The screen font is an 8x8 VGA font from Debian's console-setup-linux,
# turned into a C++ table at build time so the binary needs no font file.
set(MORVANE_PSF_FONT "/usr/share/consolefonts/Lat15-VGA8.psf.gz" CACHE FILEPATH "8x8 PSF1 font with a Unicode table")
if(NOT EXISTS "${MORVANE_PSF_FONT}")
  message(FATAL_ERROR "Font ${MORVANE_PSF_FONT} not found: install Debian's console-setup-linux (scripts/deps.sh)")
endif()
find_package(ZLIB REQUIRED)
add_executable(morvane_fontgen tools/fontgen.cpp)
target_link_libraries(morvane_fontgen PRIVATE ZLIB::ZLIB)
target_include_directories(morvane_fontgen PRIVATE ${CMAKE_SOURCE_DIR}/src)
set(MORVANE_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/font.cpp)
add_custom_command(
  OUTPUT ${MORVANE_FONT_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND morvane_fontgen ${MORVANE_PSF_FONT} ${MORVANE_FONT_SOURCE}
  DEPENDS morvane_fontgen ${MORVANE_PSF_FONT}
  COMMENT "Embedding the 8x8 screen font")
