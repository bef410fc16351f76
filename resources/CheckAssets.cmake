# Runs the asset generator twice and checks that it writes exactly the listed
# files, byte for byte the same both times.
#   cmake -DGENERATOR=<exe> -DWORK_DIR=<dir> -DASSET_LIST=<file> -P CheckAssets.cmake
file(REMOVE_RECURSE ${WORK_DIR})
foreach(run first second)
    file(MAKE_DIRECTORY ${WORK_DIR}/${run})
    execute_process(COMMAND ${GENERATOR} ${WORK_DIR}/${run} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "generator failed (${result})")
    endif()
endforeach()

file(STRINGS ${ASSET_LIST} expected)
file(GLOB written RELATIVE ${WORK_DIR}/first ${WORK_DIR}/first/*)
list(SORT expected)
list(SORT written)
if(NOT expected STREQUAL written)
    message(FATAL_ERROR "generator output differs from the asset list:\n expected ${expected}\n written ${written}")
endif()

foreach(name IN LISTS expected)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/first/${name} ${WORK_DIR}/second/${name}
                    RESULT_VARIABLE different)
    if(different)
        message(FATAL_ERROR "${name} differs between two runs")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
