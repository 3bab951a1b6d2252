# Configures, builds and runs the consumer project against the library.
# Arguments: MODE (package: install the build tree into a scratch prefix and
# use it through find_package; subdirectory: build the library's sources as
# part of the consumer), BUILD_DIR (the build tree to install), SOURCE_DIR
# (the consumer), LIBRARY_DIR (the library's source tree), WORK_DIR,
# GENERATOR, CXX_COMPILER, CXX_FLAGS, LINKER_FLAGS (the flags the library was
# built with, so that a sanitized library links), TOOL and MANUAL_PAGE (where
# the package puts the ocschema program and its manual page, relative to the
# prefix).
file(REMOVE_RECURSE ${WORK_DIR})
function(run_step)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed (${status}): ${ARGN}")
    endif()
endfunction()
if(MODE STREQUAL "package")
    run_step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
    if(NOT EXISTS ${WORK_DIR}/prefix/${MANUAL_PAGE})
        message(FATAL_ERROR "the package has no manual page ${MANUAL_PAGE}")
    endif()
    # Runs from the prefix: finds the installed library beside it.
    run_step(${WORK_DIR}/prefix/${TOOL} --version)
    set(consume -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix)
elseif(MODE STREQUAL "subdirectory")
    set(consume -DKVOC_SOURCE_DIR=${LIBRARY_DIR})
else()
    message(FATAL_ERROR "MODE must be package or subdirectory, not '${MODE}'")
endif()
run_step(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} ${consume}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run_step(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run_step(${WORK_DIR}/build/consumer)
