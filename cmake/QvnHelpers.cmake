# Small helpers so that each area of the tree declares itself in a few lines.

function(qvn_add_area dir)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${PROJECT_SOURCE_DIR}/${dir})
  endif()
endfunction()

# qvn_library(<name> [DEPS ...] [PRIVATE_DEPS ...])
# A static library of every .cpp file in the current source folder.
function(qvn_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# qvn_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [QT] [ENVIRONMENT ...] [TIMEOUT s])
# A GoogleTest executable whose tests ctest discovers one by one.
# QT: the test links the Qt main (QApplication on the offscreen platform unless a display is asked for).
function(qvn_test name)
  cmake_parse_arguments(ARG "QT" "TIMEOUT" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} qvn_qt_test_main Qt6::Test GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest_main GTest::gmock)
  endif()
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  set(env QT_QPA_PLATFORM=offscreen ${ARG_ENVIRONMENT})
  if("desktop" IN_LIST labels OR "wayland" IN_LIST labels)
    set(env ${ARG_ENVIRONMENT})
  endif()
  set(timeout 120)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  math(EXPR timeout "${timeout} * ${QVN_TEST_TIMEOUT_SCALE}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT ${timeout})
  # gtest_discover_tests splits a list-valued property into separate arguments, so the environment
  # is set by a script ctest reads after the discovered tests, on all of them at once.
  if(env)
    set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
    file(WRITE ${env_file}
      "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${env}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
  endif()
endfunction()

# qvn_bench(<name> [QT] SOURCES ... [DEPS ...])
# QT: the benchmark links the Qt main (QApplication on the offscreen platform unless a display is
# given).
function(qvn_bench name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests
                             ${PROJECT_SOURCE_DIR}/bench)
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} qvn_qt_bench_main benchmark::benchmark)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  endif()
endfunction()
