include(SonivaultTestEntries)

# Warnings for our own code; JUCE's headers are included as system headers and stay quiet.
add_library(sv_warnings INTERFACE)
target_compile_options(sv_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wno-missing-field-initializers)

# The JUCE headers that nearly every file of ours includes are parsed once for the whole build
# rather than once per file: most of a clean build's time used to go into reading them again.
# GCC only accepts a precompiled header made with the same code-generation options, and
# libraries compile with -fPIC while programs compile with -fPIE, so there is one set for the
# libraries (sv_pch) and one for the programs (sv_program_pch), made from the same headers.
# Every target that reuses a set must compile with the same JUCE settings (sv_juce's).
option(SONIVAULT_PRECOMPILED_HEADERS "Share precompiled JUCE headers between the libraries and programs" ON)

# The files of each library and test program are compiled in batches of a few files, which
# spares reading the same headers and instantiating the same templates for every file. A file
# whose file-local names clash with another's in its batch can leave the batches with
#   set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# in its folder's CMakeLists.txt. Turn the batches off to check that every file compiles on
# its own.
option(SONIVAULT_UNITY_BUILD "Compile the files of each library and test program in batches" ON)
set(SONIVAULT_UNITY_BUILD_BATCH_SIZE 16 CACHE STRING "Files per batch when SONIVAULT_UNITY_BUILD is on")

set(SV_JUCE_PRECOMPILED_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>)

# The same for the libraries without a user interface, which must not see the GUI headers.
set(SV_JUCE_HEADLESS_PRECOMPILED_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>)

# The test programs are compiled without optimisation, unlike the code they test: they are nearly
# all GoogleTest macros and fixtures, whose optimisation took nearly half of a clean build and
# buys the tests next to nothing, because the work they check runs in the libraries.
set(SONIVAULT_TEST_OPTIMISATION "-O0" CACHE STRING "Optimisation of the test programs' own files")

# sv_add_precompiled_headers(<name> [PROGRAMS] LINK <targets> HEADERS <headers> [OPTIONS <options>])
# A target that does nothing but make a set of precompiled headers for other targets to reuse
# with sv_use_precompiled_headers. LINK names what gives the headers their settings; PROGRAMS
# makes the set for executables (-fPIE) instead of libraries (-fPIC); OPTIONS are compile options
# that every target reusing the set compiles with as well.
function(sv_add_precompiled_headers name)
    cmake_parse_arguments(ARG "PROGRAMS" "" "LINK;HEADERS;OPTIONS" ${ARGN})

    if(NOT SONIVAULT_PRECOMPILED_HEADERS)
        return()
    endif()

    set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}/${name}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Compiled only to make the precompiled headers.\n")
    add_library(${name} OBJECT "${source}")
    target_link_libraries(${name} PRIVATE ${ARG_LINK} sv_warnings)
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})

    if(ARG_PROGRAMS)
        set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
        target_compile_options(${name} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    endif()

    target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
endfunction()

# sv_use_precompiled_headers(<target> <set>)
function(sv_use_precompiled_headers target set)
    if(SONIVAULT_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} REUSE_FROM ${set})
    endif()
endfunction()

# sv_compile_in_batches(<target>)
function(sv_compile_in_batches target)
    set_target_properties(${target} PROPERTIES
        UNITY_BUILD ${SONIVAULT_UNITY_BUILD}
        UNITY_BUILD_BATCH_SIZE ${SONIVAULT_UNITY_BUILD_BATCH_SIZE})

    # GCC warns about a class with a base in an anonymous namespace unless both are in the file
    # being compiled; in a batch, every test fixture of an included file would be reported.
    if(SONIVAULT_UNITY_BUILD)
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

sv_add_precompiled_headers(sv_pch LINK sv_juce HEADERS ${SV_JUCE_PRECOMPILED_HEADERS})
sv_add_precompiled_headers(sv_headless_pch LINK sv_juce_headless HEADERS ${SV_JUCE_HEADLESS_PRECOMPILED_HEADERS})
sv_add_precompiled_headers(sv_program_pch PROGRAMS LINK sv_juce HEADERS ${SV_JUCE_PRECOMPILED_HEADERS})

# sv_add_library(<name> [HEADLESS] [EXCLUDE <files>] [PUBLIC_DEPENDS ...] [PRIVATE_DEPENDS ...])
# One library per subsystem folder, made of every .cpp file in that folder and its sub-folders
# but the EXCLUDEd ones. Headers are included as <folder/file.h>, from within the library too
# ("file.h" finds a header beside the including file); the folder itself is no include root.
# PUBLIC_DEPENDS are the libraries whose headers this library's headers include, PRIVATE_DEPENDS
# those only its .cpp files include.
# A HEADLESS library sees only the JUCE modules without a user interface (sv_juce_headless) and
# may depend only on other headless libraries, so that it builds and tests without a display.
function(sv_add_library name)
    cmake_parse_arguments(ARG "HEADLESS" "" "EXCLUDE;PUBLIC_DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")

    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
    endforeach()

    # A room whose code is still to come makes no library yet; its dependencies are declared
    # already, so its first file builds on the right floor.
    if(NOT sources)
        return()
    endif()

    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/Source" "${PROJECT_SOURCE_DIR}/modules")
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPENDS} PRIVATE sv_warnings ${ARG_PRIVATE_DEPENDS})
    set_target_properties(${name} PROPERTIES SV_HEADLESS ${ARG_HEADLESS})

    if(ARG_HEADLESS)
        foreach(dependency IN LISTS ARG_PUBLIC_DEPENDS ARG_PRIVATE_DEPENDS)
            if(dependency MATCHES "^sv_|^zel")
                get_target_property(dependencyIsHeadless ${dependency} SV_HEADLESS)

                if(NOT dependencyIsHeadless)
                    message(FATAL_ERROR "${name} has no user interface, but depends on ${dependency}, which has")
                endif()
            endif()
        endforeach()

        target_link_libraries(${name} PUBLIC sv_juce_headless)
        sv_use_precompiled_headers(${name} sv_headless_pch)
    else()
        target_link_libraries(${name} PUBLIC sv_juce)
        sv_use_precompiled_headers(${name} sv_pch)
    endif()

    sv_compile_in_batches(${name})
endfunction()

# sv_add_test(<name> DEPENDS ... [DISPLAY] [DESKTOP] [SHARDS <count>] [TIMEOUT <seconds>]
#             [COST <cost>])
# One GoogleTest program per subsystem, made of every *_test.cpp file in the folder.
# DISPLAY runs it under a virtual X server.
# SHARDS runs the program as that many CTest entries, <name>.1 to <name>.<count>, each a process
# of its own running every count-th test (GoogleTest's sharding), so that a parallel run keeps
# every core busy instead of waiting for one long program at its end; `ctest -R <name>` still
# runs them all. TIMEOUT (600 s unless given) and COST apply to each entry. COST is about the
# seconds an entry took in a full run: CTest starts the entries of highest cost first, from its
# own measurements once a build folder has run the tests, from COST in a fresh one (a clean clone
# in continuous integration), so that no long entry starts last and leaves a core idle.
# DESKTOP marks a program that keeps a whole desktop busy (the real program with its stand-ins,
# whole browsers with their windows): each entry takes one of the "desktops" that the test script
# offers CTest (scripts/run-tests.sh: one per core), while it gives CTest four slots per core, as
# most programs spend their time waiting on what they start. So the other programs run
# beside them, but never more of these side by side than one per core. A plain `ctest` run
# without the script's resource file ignores it.
function(sv_add_test name)
    cmake_parse_arguments(ARG "DISPLAY;DESKTOP" "SHARDS;TIMEOUT;COST" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")

    # A folder whose tests are still to come makes no program yet.
    if(NOT sources)
        return()
    endif()

    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE sv_test_support ${ARG_DEPENDS} sv_warnings)
    target_compile_options(${name} PRIVATE ${SONIVAULT_TEST_OPTIMISATION})
    sv_use_precompiled_headers(${name} sv_test_pch)
    sv_compile_in_batches(${name})

    if(ARG_DISPLAY)
        set(command ${SONIVAULT_XVFB_RUN} $<TARGET_FILE:${name}>)
    else()
        set(command $<TARGET_FILE:${name}>)
    endif()

    set(options "")

    foreach(option SHARDS TIMEOUT COST)
        if(ARG_${option})
            list(APPEND options ${option} ${ARG_${option}})
        endif()
    endforeach()

    if(ARG_DESKTOP)
        list(APPEND options DESKTOP)
    endif()

    sv_add_test_entries(${name} ${options} COMMAND ${command})
endfunction()

# sv_share_plugin_processor_modules(<plug-in target>...)
# juce_audio_processors compiles to the same code in each of our plug-ins: of a plug-in's
# JucePlugin_* settings it reads only the format switches (AU, AAX, Standalone) and ARA, which
# every one of them sets alike (VST3 alone, no ARA); names, codes and versions only reach the
# plug-in client modules. So the module compiles once, with the first plug-in's settings, and each
# plug-in takes in the same objects, instead of compiling the largest module after gui_basics
# once per plug-in. The application's copy (sv_juce) hosts plug-ins and keeps its own.
function(sv_share_plugin_processor_modules first)
    set(plugins ${first} ${ARGN})

    foreach(plugin IN LISTS plugins)
        get_target_property(formats ${plugin} JUCE_FORMATS)
        get_target_property(ara ${plugin} JUCE_IS_ARA_EFFECT)

        if(NOT formats STREQUAL "VST3" OR ara)
            message(FATAL_ERROR "${plugin} builds ${formats} (ARA: ${ara}): its processor modules would "
                                "compile to other code than the VST3-only plug-ins' shared ones")
        endif()
    endforeach()

    get_target_property(sources juce_audio_processors INTERFACE_SOURCES)
    target_sources(sv_juce PRIVATE ${sources})
    # From here on a target linking the module gets its settings but not its sources.
    set_property(TARGET juce_audio_processors PROPERTY INTERFACE_SOURCES "")

    add_library(sv_plugin_juce_processors OBJECT ${sources})
    target_compile_definitions(sv_plugin_juce_processors PRIVATE $<TARGET_PROPERTY:${first},COMPILE_DEFINITIONS>)
    target_include_directories(sv_plugin_juce_processors PRIVATE $<TARGET_PROPERTY:${first},INCLUDE_DIRECTORIES>)
    target_compile_options(sv_plugin_juce_processors PRIVATE -w)
    set_target_properties(sv_plugin_juce_processors PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)

    foreach(plugin IN LISTS plugins)
        target_sources(${plugin} PRIVATE $<TARGET_OBJECTS:sv_plugin_juce_processors>)
    endforeach()
endfunction()
