# The bundle must load and run on any x86-64 machine: AVX instructions may
# appear only in the functions compiled for AVX2 machines, which are reached
# only when the processor has AVX2. An AVX instruction anywhere else (say an
# inline function compiled for AVX2 and picked by the linker for a baseline
# caller) would stop older machines with an illegal instruction.
# Run by CTest with -DLIBRARY and -DOBJDUMP.
#
# The AVX2 functions carry Avx2 in their names; the detector's wide lanes
# (detector::wide) are inlined into them and compiled for AVX2 alone.
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn -C ${LIBRARY}
                COMMAND awk "/^[0-9a-f]+ <.*>:$/ { name = $0; next }
                             /\\tv[a-z0-9]+ / { if (! (name in seen)) { seen[name] = 1; print name } }"
                OUTPUT_VARIABLE functions
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "objdump failed: ${result}")
endif()

string(REPLACE "\n" ";" functions "${functions}")
set(avx2_functions 0)
foreach(function IN LISTS functions)
    if(function MATCHES "Avx2|detector::wide::")
        math(EXPR avx2_functions "${avx2_functions} + 1")
    elseif(NOT function STREQUAL "")
        message(SEND_ERROR "AVX instructions outside the AVX2 versions: ${function}")
    endif()
endforeach()

# The AVX2 versions exist at all (a build that lost them would pass the above).
if(avx2_functions EQUAL 0)
    message(FATAL_ERROR "No AVX2 versions found in ${LIBRARY}")
endif()
message(STATUS "${avx2_functions} AVX2 functions, no AVX instructions elsewhere")
