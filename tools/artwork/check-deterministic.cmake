# Draws the artwork again into a scratch folder and requires byte-identical files.
#   cmake -DGENERATOR=<tallowmere-artwork> -DEXPECTED=<build/artwork> -DSCRATCH=<folder> -P check-deterministic.cmake
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND "${GENERATOR}" generate "${SCRATCH}" RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "tallowmere-artwork failed: ${result}")
endif()

file(GLOB drawn RELATIVE "${SCRATCH}" "${SCRATCH}/*.png")
list(LENGTH drawn count)
if(NOT count EQUAL 13)
    message(FATAL_ERROR "expected 13 images, the generator wrote ${count}")
endif()

foreach(name IN LISTS drawn)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${SCRATCH}/${name}" "${EXPECTED}/${name}"
                    RESULT_VARIABLE different)
    if(different)
        message(FATAL_ERROR "${name} differs from the copy the build embedded")
    endif()
endforeach()

file(REMOVE_RECURSE "${SCRATCH}")
message(STATUS "13 images drawn byte-identical")
