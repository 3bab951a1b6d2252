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
#
#   kvoc_link_components(<target> <PUBLIC|PRIVATE> <components...>)
#
# Links a target with components by their short names.

add_library(kvoc_headers INTERFACE)
target_include_directories(kvoc_headers INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
    $<INSTALL_INTERFACE:include/KvOcSchemaUtil>)

function(kvoc_link_components target scope)
    foreach(component IN LISTS ARGN)
        target_link_libraries(${target} ${scope} kvoc_${component})
    endforeach()
endfunction()

function(kvoc_component name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LIBS" ${ARGN})
    add_library(kvoc_${name} STATIC ${ARG_SOURCES})
    target_link_libraries(kvoc_${name} PUBLIC kvoc_headers ${ARG_LIBS})
    kvoc_link_components(kvoc_${name} PUBLIC ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY KVOC_COMPONENTS kvoc_${name})
endfunction()

function(kvoc_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(test_${name} ${ARG_SOURCES})
    target_link_libraries(test_${name} PRIVATE KvOcRefHost GTest::gtest_main GTest::gmock)
    # The reference host implements the host seam; every test needs both.
    kvoc_link_components(test_${name} PRIVATE ${ARG_DEPS} hostsdk)
    target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR})
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "KVOC_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
