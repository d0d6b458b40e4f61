# orvane_add_test(NAME LABEL unit|net|gui SOURCES ... LIBS ...)
# One GoogleTest executable registered with ctest under the given label, so that
# `ctest -L unit` runs the fast tests only. XDG_STATE_HOME points into the build folder, so a
# program a test runs without --devices never touches the device list of whoever runs it.
function(orvane_add_test name)
    cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE orvane_options GTest::gtest_main orvane_test_support ${T_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}"
                         ENVIRONMENT "ORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};XDG_STATE_HOME=${PROJECT_BINARY_DIR}/test-state")
endfunction()
