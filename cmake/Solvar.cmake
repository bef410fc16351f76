# What the plug-in, the fuzz build and the host test share: the version, the
# plug-in's own sources and the JUCE configuration they are compiled with.
# Included by the root CMakeLists.txt, tests/fuzz (a project of its own, built
# by clang) and tests/host.
include_guard(GLOBAL)

get_filename_component(SOLVAR_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The version is written once, in the root project() line. A project
# configured on its own (include this before its project()) reads it there.
if(PROJECT_NAME STREQUAL "Solvar")
    set(SOLVAR_VERSION ${PROJECT_VERSION})
else()
    file(STRINGS ${SOLVAR_ROOT}/CMakeLists.txt solvar_project_line REGEX "^project\\(Solvar VERSION ")
    string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" SOLVAR_VERSION "${solvar_project_line}")
    if(NOT SOLVAR_VERSION)
        message(FATAL_ERROR "No version found in the project() line of ${SOLVAR_ROOT}/CMakeLists.txt")
    endif()
endif()

# Debian's JUCE: no web browser, curl, FLAC or Ogg (the system codec libraries
# would have to be linked), no VST2 SDK, no splash screen or usage reports;
# menus and file choosers run asynchronously.
set(SOLVAR_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=0)

# The version as code and tests read it.
set(SOLVAR_VERSION_DEFINITION SOLVAR_VERSION_STRING="${SOLVAR_VERSION}")

# The plug-in's own sources, sub-folders included.
file(GLOB_RECURSE SOLVAR_PLUGIN_SOURCES CONFIGURE_DEPENDS
    ${SOLVAR_ROOT}/processor/*.cpp
    ${SOLVAR_ROOT}/engine/*.cpp
    ${SOLVAR_ROOT}/editor/*.cpp
    ${SOLVAR_ROOT}/controls/*.cpp
    ${SOLVAR_ROOT}/platform/*.cpp)
