# One helper through which every part of the library declares itself.
#
#   kvoc_component(<name> SOURCES <files...>
#                  [PUBLIC_HEADERS <files...>] [INTERNAL_HEADERS <files...>]
#                  [DEPS <components...>] [LIBS <targets...>])
#
# A component is a static, position-independent library `kvoc_<name>` of one
# subsystem's sources. DEPS names the lower components it uses (dependencies
# point one way: a component never names one above it). Tests link the
# components they exercise; the shared library KvOcSchemaUtil takes every
# component whole.
#
# Every header under src/ is declared once, by its component, as one of:
# - PUBLIC_HEADERS: what a user of the library includes. Installed, and the
#   only headers that programs built against the shared library see.
# - INTERNAL_HEADERS: included only by the library's own sources and the
#   tests (templates and helpers). Never installed, never included by a
#   public header, and never marked KVOC_API, so nothing of theirs is
#   exported.
# kvoc_check_headers() enforces this when the project is configured.
#
#   kvoc_declare_headers(PUBLIC|INTERNAL <files...>)
#
# Declares headers that belong to no component (the umbrella header).
#
#   kvoc_test(<name> SOURCES <files...> DEPS <components...>)
#   kvoc_test(<name> SOURCES <files...> SHARED)
#
# A GoogleTest executable `test_<name>` linked with the reference host and
# either the named components or (SHARED) the shared library, registered with
# CTest. A program links one or the other, never both: each holds the
# library-wide state (the installed host services, the COM class registry),
# and two copies in one process would not see each other. The reference host
# holds none of it, so it goes beside either.
#
#   kvoc_link_components(<target> <PUBLIC|PRIVATE> <components...>)
#
# Links a target with components by their short names.

# The public headers, as users include them ("types/primitive_type.h"): in
# the build tree a tree of links to the public headers under src/
# (kvoc_check_headers makes it), installed under include/KvOcSchemaUtil.
set(KVOC_PUBLIC_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
add_library(kvoc_headers INTERFACE)
target_include_directories(kvoc_headers INTERFACE
    $<BUILD_INTERFACE:${KVOC_PUBLIC_INCLUDE_DIR}>
    $<INSTALL_INTERFACE:include/KvOcSchemaUtil>)

# Every header under src/, for the library's own sources and the tests.
add_library(kvoc_internal_headers INTERFACE)
target_include_directories(kvoc_internal_headers INTERFACE ${PROJECT_SOURCE_DIR}/src)

function(kvoc_link_components target scope)
    foreach(component IN LISTS ARGN)
        target_link_libraries(${target} ${scope} kvoc_${component})
    endforeach()
endfunction()

function(kvoc_declare_headers kind)
    set_property(GLOBAL APPEND PROPERTY KVOC_${kind}_HEADERS ${ARGN})
endfunction()

function(kvoc_component name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_HEADERS;INTERNAL_HEADERS;DEPS;LIBS" ${ARGN})
    add_library(kvoc_${name} STATIC ${ARG_SOURCES} ${ARG_PUBLIC_HEADERS} ${ARG_INTERNAL_HEADERS})
    target_link_libraries(kvoc_${name} PUBLIC kvoc_internal_headers ${ARG_LIBS})
    kvoc_link_components(kvoc_${name} PUBLIC ${ARG_DEPS})
    set_property(GLOBAL APPEND PROPERTY KVOC_COMPONENTS kvoc_${name})
    kvoc_declare_headers(PUBLIC ${ARG_PUBLIC_HEADERS})
    kvoc_declare_headers(INTERNAL ${ARG_INTERNAL_HEADERS})
endfunction()

# Checks the header declarations against the headers under src/ and makes
# the build tree's public include folder. Call once, after every component.
function(kvoc_check_headers)
    get_property(public GLOBAL PROPERTY KVOC_PUBLIC_HEADERS)
    get_property(internal GLOBAL PROPERTY KVOC_INTERNAL_HEADERS)
    set(src ${PROJECT_SOURCE_DIR}/src)
    file(GLOB_RECURSE present RELATIVE ${src} CONFIGURE_DEPENDS ${src}/*.h)
    set(problems "")
    foreach(header IN LISTS present)
        list(FIND public ${header} in_public)
        list(FIND internal ${header} in_internal)
        if(in_public EQUAL -1 AND in_internal EQUAL -1)
            string(APPEND problems "\n  ${header}: declared by no component "
                "(add it to PUBLIC_HEADERS or INTERNAL_HEADERS in src/CMakeLists.txt)")
        elseif(NOT in_public EQUAL -1 AND NOT in_internal EQUAL -1)
            string(APPEND problems "\n  ${header}: declared both public and internal")
        endif()
    endforeach()
    foreach(header IN LISTS public internal)
        if(NOT EXISTS ${src}/${header})
            string(APPEND problems "\n  ${header}: declared but not under src/")
        endif()
    endforeach()
    foreach(header IN LISTS internal)
        file(STRINGS ${src}/${header} exported REGEX "KVOC_API|KVOC_EXTERN_C")
        if(exported)
            string(APPEND problems "\n  ${header}: an internal header exports (KVOC_API)")
        endif()
    endforeach()
    if(problems)
        message(FATAL_ERROR "Header declarations do not match src/:${problems}")
    endif()

    # Links, not copies: an edit of a header under src/ is seen at once, and
    # an internal header is simply absent, so that a public header including
    # one fails to compile in the header checks.
    file(REMOVE_RECURSE ${KVOC_PUBLIC_INCLUDE_DIR})
    foreach(header IN LISTS public)
        get_filename_component(folder ${KVOC_PUBLIC_INCLUDE_DIR}/${header} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(CREATE_LINK ${src}/${header} ${KVOC_PUBLIC_INCLUDE_DIR}/${header} SYMBOLIC)
    endforeach()
endfunction()

function(kvoc_test name)
    cmake_parse_arguments(ARG "SHARED" "" "SOURCES;DEPS" ${ARGN})
    add_executable(test_${name} ${ARG_SOURCES})
    target_link_libraries(test_${name} PRIVATE KvOcRefHost GTest::gtest_main GTest::gmock)
    if(ARG_SHARED)
        target_link_libraries(test_${name} PRIVATE KvOcSchemaUtil)
    else()
        # The reference host implements the host seam; every test needs both.
        kvoc_link_components(test_${name} PRIVATE ${ARG_DEPS} hostsdk)
    endif()
    target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR})
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "KVOC_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
