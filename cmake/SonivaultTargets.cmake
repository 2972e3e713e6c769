# Warnings for our own code; JUCE's headers are included as system headers and stay quiet.
add_library(sv_warnings INTERFACE)
target_compile_options(sv_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wno-missing-field-initializers)

# sv_add_library(<name> SOURCES ... [PUBLIC_DEPENDS ...] [PRIVATE_DEPENDS ...])
# One library per subsystem folder. Its folder is its include root, so headers are included
# by file name within the library and by "folder/file.h" from outside.
function(sv_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/Source" "${PROJECT_SOURCE_DIR}/modules")
    target_link_libraries(${name} PUBLIC sv_juce ${ARG_PUBLIC_DEPENDS} PRIVATE sv_warnings ${ARG_PRIVATE_DEPENDS})
endfunction()

# sv_add_test(<name> SOURCES ... DEPENDS ... [DISPLAY])
# One GoogleTest program per subsystem. DISPLAY runs it under a virtual X server.
function(sv_add_test name)
    cmake_parse_arguments(ARG "DISPLAY" "" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE sv_test_support ${ARG_DEPENDS} sv_warnings)
    if(ARG_DISPLAY)
        add_test(NAME ${name} COMMAND xvfb-run -a $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
