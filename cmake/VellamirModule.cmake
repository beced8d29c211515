# One library per source folder: every *.cpp except *_test.cpp (and the
# platform files of other systems) forms the library; every *_test.cpp forms
# one test executable for the folder. Adding a file needs no CMake change.
# POSIX_ONLY_TESTS names test files that stand on POSIX alone (permission
# bits, capabilities, mounts); the Windows build leaves them out, and its
# own *_win32_test.cpp files cover the same ground there.
#
# Code includes a module's headers as "<folder>/<name>.h". Each module has
# an include root of its own, a folder that holds only a link named
# <folder> to src/<folder>, so a module sees the headers of what it links
# (DEPS, passed on to whatever links it) and nothing else.

function(vellamir_include_root target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

function(vellamir_module name dir)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS;POSIX_ONLY_TESTS" ${ARGN})
  get_filename_component(folder ${dir} NAME)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(WIN32)
    foreach(posix_test IN LISTS M_POSIX_ONLY_TESTS)
      list(REMOVE_ITEM tests ${dir}/${posix_test})
    endforeach()
  else()
    list(FILTER tests EXCLUDE REGEX "_win32_test\\.cpp$")
  endif()
  list(FILTER sources EXCLUDE REGEX "(/main|_main)\\.cpp$")  # executables add their own
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  add_library(${name} STATIC ${sources})
  vellamir_include_root(${name} ${folder})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
  if(VELLAMIR_BUILD_TESTS AND tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_DEPS}
                          vellamir_testing GTest::gtest GTest::gtest_main GTest::gmock)
    vellamir_windows_program(${name}_tests)
    # Listing the tests runs the program: under Wine, only when the tests
    # run (in the runner's prefix), not at build time.
    if(CMAKE_CROSSCOMPILING)
      set(discovery DISCOVERY_MODE PRE_TEST)
    else()
      set(discovery)
    endif()
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 ${discovery}
                         PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# A Windows program reads its arguments and paths as UTF-8 and may use
# paths longer than 260 characters (the manifest); nothing on Linux.
function(vellamir_windows_program target)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/windows/program.rc)
  endif()
endfunction()
