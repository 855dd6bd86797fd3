# Helpers that build the project's libraries and tests from the files found in
# a folder, so adding a source or a test file needs no CMake edit.

# recovery_glob_sources(out dir [EXCLUDE regex]): every .cpp/.c below dir.
function(recovery_glob_sources out dir)
  cmake_parse_arguments(ARG "" "EXCLUDE" "" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(ARG_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# recovery_static_library(name dir [EXCLUDE regex] [LIBS ...]): a static
# library of every source below dir, with the project root on the include path.
function(recovery_static_library name dir)
  cmake_parse_arguments(ARG "" "EXCLUDE" "LIBS" ${ARGN})
  recovery_glob_sources(srcs ${dir} EXCLUDE "${ARG_EXCLUDE}")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  recovery_target_defaults(${name})
endfunction()

set(RECOVERY_TEST_ENV
    "TZ=Europe/Berlin"
    "LC_ALL=C.UTF-8"
    "LANG=C.UTF-8"
    "QT_QPA_PLATFORM=offscreen"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# recovery_test_build_settings(target): test code is built for a short
# build rather than for speed: no optimisation, line tables only (enough
# for backtraces), and the headers nearly every test file includes
# precompiled once per program (with Qt's widget and test headers for the
# programs that link Qt).
function(recovery_test_build_settings target)
  target_compile_options(${target} PRIVATE -O0 -g1)
  set(headers <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <memory>
      <functional> <filesystem> <algorithm> <cstdint> <cstring>)
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(libs MATCHES "Qt6::Test|recoveryui|postvanegui")
    list(APPEND headers <QtTest/QTest> <QtWidgets/QApplication> <QtWidgets/QWidget>
        <QtWidgets/QAbstractItemView> <QtWidgets/QPushButton> <QtWidgets/QLabel>
        <QtWidgets/QLineEdit>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  # Unity batches: gtest, gmock and the fixtures are compiled once per 8 files, not per file.
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# recovery_gtest(name dir [ONE_TEST] [MAIN file] [SOURCES ...] [LIBS ...]):
# one test program of every *_test.cpp below dir and the further sources;
# each test case is a CTest test of its own, or with ONE_TEST the whole
# program is one CTest test (its cases then run one after another).
function(recovery_gtest name dir)
  cmake_parse_arguments(ARG "ONE_TEST" "MAIN" "SOURCES;LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${ARG_SOURCES} ${ARG_MAIN})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} recovery_testsupport GTest::gmock GTest::gtest)
  if(NOT ARG_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
      TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      TEST_APP_DIR="${RECOVERY_APP_DIR}"
      TEST_BIN_DIR="${RECOVERY_BIN_DIR}")
  recovery_target_defaults(${name})
  recovery_test_build_settings(${name})
  if(ARG_ONE_TEST)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${RECOVERY_TEST_ENV}" TIMEOUT 900)
    return()
  endif()
  # In shards, each a process that runs every n-th case: the fixtures a
  # program makes once are then made once per shard instead of once per case.
  if(RECOVERY_TEST_SHARDS GREATER 0)
    math(EXPR last "${RECOVERY_TEST_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}.shard${i} COMMAND ${name})
      set_tests_properties(${name}.shard${i} PROPERTIES
          ENVIRONMENT "${RECOVERY_TEST_ENV};GTEST_TOTAL_SHARDS=${RECOVERY_TEST_SHARDS};GTEST_SHARD_INDEX=${i}"
          TIMEOUT 900)
    endforeach()
    return()
  endif()
  gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      NO_PRETTY_VALUES
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${RECOVERY_TEST_ENV}" TIMEOUT 600)
endfunction()

# A target that copies the files of dir matching pattern into the program
# folder's subfolder whenever a source changes.
function(recovery_copy_to_app target dir pattern subfolder)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/${pattern})
  set(outputs)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME)
    set(out ${RECOVERY_APP_DIR}/${subfolder}/${name})
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${RECOVERY_APP_DIR}/${subfolder}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src} ${out}
        DEPENDS ${src}
        COMMENT "Copying ${subfolder}/${name}")
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
