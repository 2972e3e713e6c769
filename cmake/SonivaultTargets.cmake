# Warnings for our own code; JUCE's headers are included as system headers and stay quiet.
add_library(sv_warnings INTERFACE)
target_compile_options(sv_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wno-missing-field-initializers)

# The JUCE headers that nearly every file of ours includes, parsed once per target instead of
# once per file: most of a clean build's time went into reading them again.
option(SONIVAULT_PRECOMPILED_HEADERS "Precompile the JUCE headers of each library and test" ON)

function(sv_precompile_juce_headers name)
    if(SONIVAULT_PRECOMPILED_HEADERS)
        target_precompile_headers(${name} PRIVATE
            <juce_core/juce_core.h>
            <juce_events/juce_events.h>
            <juce_data_structures/juce_data_structures.h>
            <juce_graphics/juce_graphics.h>
            <juce_gui_basics/juce_gui_basics.h>
            ${ARGN})
    endif()
endfunction()

# sv_add_library(<name> [PUBLIC_DEPENDS ...] [PRIVATE_DEPENDS ...])
# One library per subsystem folder, made of every .cpp file in that folder and its sub-folders.
# The folder is the library's include root, so headers are included by file name within the
# library and by "folder/file.h" from outside.
function(sv_add_library name)
    cmake_parse_arguments(ARG "" "" "PUBLIC_DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/Source" "${PROJECT_SOURCE_DIR}/modules")
    target_link_libraries(${name} PUBLIC sv_juce ${ARG_PUBLIC_DEPENDS} PRIVATE sv_warnings ${ARG_PRIVATE_DEPENDS})
    sv_precompile_juce_headers(${name})
endfunction()

# sv_add_test(<name> DEPENDS ... [DISPLAY])
# One GoogleTest program per subsystem, made of every *_test.cpp file in the folder.
# DISPLAY runs it under a virtual X server.
function(sv_add_test name)
    cmake_parse_arguments(ARG "DISPLAY" "" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE sv_test_support ${ARG_DEPENDS} sv_warnings)
    sv_precompile_juce_headers(${name} <gtest/gtest.h>)
    if(ARG_DISPLAY)
        add_test(NAME ${name} COMMAND xvfb-run -a $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
