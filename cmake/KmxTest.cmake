include(GoogleTest)

# kmx_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest program; its cases are registered with ctest when ctest runs,
# so the build never executes test code.
function(kmx_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/testsupport/test_env.cpp)
  target_compile_definitions(${name} PRIVATE
    KMX_BUILD_BIN_DIR="${KMX_BIN_DIR}" KMX_BUILD_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${name}."
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# kmx_area(<target> [TESTS_NAME <name>] [LIBS <targets...>])
# Adds every .cpp of the calling folder to <target> and builds the folder's
# tests/*.cpp into one test program <name> (default: <folder>_tests).
function(kmx_area target)
  cmake_parse_arguments(A "" "TESTS_NAME" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  target_sources(${target} PRIVATE ${srcs})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT A_TESTS_NAME)
    set(A_TESTS_NAME ${folder}_tests)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    kmx_add_test(${A_TESTS_NAME} SOURCES ${tests} LIBS ${target} ${A_LIBS})
  endif()
endfunction()
