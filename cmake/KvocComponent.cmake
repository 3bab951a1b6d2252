# One helper through which every part of the library declares itself.
#
#   kvoc_component(<name> SOURCES <files...> [DEPS <components...>] [LIBS <targets...>])
#
# A component is a static, position-independent library `kvoc_<name>` of one
# subsystem's sources. DEPS names the lower components it uses (dependencies
# point one way: a component never names one above it). Tests link the
# components they exercise; the shared library KvOcSchemaUtil takes every
# component whole.
#
#   kvoc_test(<name> SOURCES <files...> DEPS <components...>)
#
# A GoogleTest executable `test_<name>` linked with the reference host and the
# named components, registered with CTest.

add_library(kvoc_headers INTERFACE)
target_include_directories(kvoc_headers INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
    $<INSTALL_INTERFACE:include/KvOcSchemaUtil>)

function(kvoc_component name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LIBS" ${ARGN})
    add_library(kvoc_${name} STATIC ${ARG_SOURCES})
    target_link_libraries(kvoc_${name} PUBLIC kvoc_headers ${ARG_LIBS})
    foreach(dep IN LISTS ARG_DEPS)
        target_link_libraries(kvoc_${name} PUBLIC kvoc_${dep})
    endforeach()
    target_compile_definitions(kvoc_${name} PRIVATE KVOC_BUILDING_LIBRARY)
    set_property(GLOBAL APPEND PROPERTY KVOC_COMPONENTS kvoc_${name})
endfunction()

function(kvoc_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(test_${name} ${ARG_SOURCES})
    target_link_libraries(test_${name} PRIVATE KvOcRefHost GTest::gtest_main GTest::gmock)
    foreach(dep IN LISTS ARG_DEPS)
        target_link_libraries(test_${name} PRIVATE kvoc_${dep})
    endforeach()
    # The reference host implements the host seam; every test needs both.
    target_link_libraries(test_${name} PRIVATE kvoc_hostsdk)
    target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR})
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "KVOC_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
