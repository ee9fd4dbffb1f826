# Fuzz targets for the readers of hostile input and for the report's figures
# and pictures on any values: tests/fuzz/fuzz_*.cpp, each with its seed
# corpus in tests/fuzz/corpus/<target>/.
#
# MORVANE_FUZZ=ON (clang only): libFuzzer executables, with every layer
# instrumented for coverage, AddressSanitizer and UndefinedBehaviorSanitizer;
# scripts/ci-extra.sh runs them for a fixed time. In every build, each
# target is also linked with a small main that replays its corpus, so the
# seeds and every input that once broke a reader stay a plain CTest test.
option(MORVANE_FUZZ "Build the libFuzzer targets of tests/fuzz (needs clang)" OFF)

file(GLOB morvane_fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_*.cpp)
set(morvane_fuzz_corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus)

if(MORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "MORVANE_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)")
  endif()
  set(morvane_fuzz_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  foreach(lib morvane_platform morvane_net morvane_display morvane_report morvane_engine morvane_driver)
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link ${morvane_fuzz_san})
    target_link_options(${lib} INTERFACE -fsanitize=address,undefined)
  endforeach()
endif()

foreach(src ${morvane_fuzz_sources})
  get_filename_component(target ${src} NAME_WE)
  if(MORVANE_FUZZ)
    add_executable(${target} ${src})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer ${morvane_fuzz_san})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    set(replay ${target})
    set(replay_args -runs=0)
  else()
    set(replay ${target}_replay)
    add_executable(${replay} ${src} ${CMAKE_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    set(replay_args)
  endif()
  target_include_directories(${replay} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz)
  target_link_libraries(${replay} PRIVATE morvane_driver morvane_net morvane_platform)
  add_test(NAME ${target}.corpus COMMAND ${replay} ${replay_args} ${morvane_fuzz_corpus}/${target})
  set_tests_properties(${target}.corpus PROPERTIES TIMEOUT 60)
endforeach()
