# Tests of the Windows build run under wine (CMAKE_CROSSCOMPILING_EMULATOR, cmake/wine-run.sh).
# One wine prefix inside the build tree serves every test: a setup fixture creates it and starts a
# persistent wine server, a cleanup fixture stops the server and removes the prefix.

set(VOXCLEAN_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
set(VOXCLEAN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)

# Adds the setup and cleanup tests of the fixture "wine". Call once.
function(voxclean_add_wine_fixture)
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
