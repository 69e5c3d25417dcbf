# cmake -P script: install BUILD_DIR into WORK_DIR/prefix, build the consumer and the example host
# there and run them.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${ARGN}\nfailed (${result}):\n${out}")
    endif()
    message(STATUS "${out}")
endfunction()

# Configures and builds the project in `source` into WORK_DIR/`name`, as a host would: only the
# prefix to find the package in (and the compiler and flags of this build).
function(build_host name source)
    run(${CMAKE_COMMAND} -S ${source} -B ${WORK_DIR}/${name} -G Ninja
        -DCMAKE_PREFIX_PATH=${prefix}
        -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
        "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
    run(${CMAKE_COMMAND} --build ${WORK_DIR}/${name})
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
build_host(build ${CONSUMER_DIR})
run(${WORK_DIR}/build/consumer)
# The installed host program finds every library it links (the drawing one too) in the prefix.
if(EXISTS ${prefix}/bin/lumora-capture)
    run(${prefix}/bin/lumora-capture --help)
endif()

# The example host passes a capture on scripted faces and writes the photo and crop where it runs.
build_host(example ${EXAMPLE_DIR})
set(host ${WORK_DIR}/example/example-host)
file(MAKE_DIRECTORY ${WORK_DIR}/scripted)
execute_process(COMMAND ${host} WORKING_DIRECTORY ${WORK_DIR}/scripted RESULT_VARIABLE result
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "\"capture_status\":\"SUCCESS\""
   OR NOT EXISTS ${WORK_DIR}/scripted/photo.png OR NOT EXISTS ${WORK_DIR}/scripted/crop.png)
    message(FATAL_ERROR "the example host on scripted faces ended ${result}:\n${out}\n${err}")
endif()

# On a film, the landmark detector reads the real face: the smile passes and the turn to the left
# is asked for; the film (a smile, then a face looking ahead) ends without one, so no report comes.
set(film ${MEDIA_DIR}/examples/smile-then-neutral.mov)
if(NOT EXISTS ${film})
    message(STATUS "the example host's film run is skipped: ${film} is missing (scripts/fetch-media)")
    return()
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/film)
execute_process(COMMAND ${host} ${film} WORKING_DIRECTORY ${WORK_DIR}/film
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 4 OR NOT err MATCHES "test 1 started"
   OR NOT out MATCHES "\"capture_status\":\"EXECUTING\"")
    message(FATAL_ERROR "the example host on ${film} ended ${result}:\n${out}\n${err}")
endif()
