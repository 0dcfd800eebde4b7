# Tests of the Windows build run under wine (CMAKE_CROSSCOMPILING_EMULATOR, cmake/wine-run.sh).
# One wine prefix inside the build tree serves every test: a setup fixture creates it and starts a
# persistent wine server, a cleanup fixture stops the server and removes the prefix. In builds
# without an emulator (native, i686 Linux) these functions do nothing.

set(VOXCLEAN_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
set(VOXCLEAN_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)

# Adds the setup and cleanup tests of the fixture "wine". Call once.
function(voxclean_add_wine_fixture)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  add_test(NAME wine_prefix_setup COMMAND ${VOXCLEAN_WINE_RUN} --setup)
  add_test(NAME wine_prefix_cleanup COMMAND ${VOXCLEAN_WINE_RUN} --cleanup)
  set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine)
  set_tests_properties(wine_prefix_setup wine_prefix_cleanup PROPERTIES
                       ENVIRONMENT VOXCLEAN_WINEPREFIX=${VOXCLEAN_WINEPREFIX} TIMEOUT 120)
endfunction()

# Makes every test of the calling directory, including those added after this call, require the
# fixture and use the shared prefix. The work is deferred to the end of the directory.
function(voxclean_require_wine_fixture)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  set_property(DIRECTORY PROPERTY VOXCLEAN_WINE_FIXTURE ON)
  cmake_language(DEFER CALL _voxclean_require_wine_fixture_now)
endfunction()

function(_voxclean_require_wine_fixture_now)
  get_property(tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests wine_prefix_setup wine_prefix_cleanup)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY FIXTURES_REQUIRED wine)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT
                 VOXCLEAN_WINEPREFIX=${VOXCLEAN_WINEPREFIX})
  endif()
endfunction()

# Fails the configuration if a directory below DIR has tests that do not require the fixture, so
# that a test added elsewhere cannot run without the prefix (wine would then create one itself,
# concurrently, with its server attached to CTest's output).
function(voxclean_check_wine_fixture dir)
  get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
  get_property(covered DIRECTORY ${dir} PROPERTY VOXCLEAN_WINE_FIXTURE)
  if(tests AND NOT covered)
    file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${dir})
    message(FATAL_ERROR "Tests in ${where}/ run under wine without the prefix fixture: call "
                        "voxclean_require_wine_fixture() in ${where}/CMakeLists.txt "
                        "(see cmake/WineTests.cmake).")
  endif()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    voxclean_check_wine_fixture(${subdir})
  endforeach()
endfunction()
