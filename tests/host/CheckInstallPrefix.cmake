# Installs the build into a fresh prefix as a packager would and checks that
# the bundle lands under lib/vst3. Run by CTest with -DBUILD_DIR and -DPREFIX.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(library ${PREFIX}/lib/vst3/Solvar.vst3/Contents/x86_64-linux/Solvar.so)
if(NOT EXISTS ${library})
    message(FATAL_ERROR "Not installed: ${library}")
endif()

file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
if(NOT installed STREQUAL "lib/vst3/Solvar.vst3/Contents/x86_64-linux/Solvar.so")
    message(FATAL_ERROR "Installed more than the bundle: ${installed}")
endif()
file(REMOVE_RECURSE ${PREFIX})
