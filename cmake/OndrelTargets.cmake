# The instrument plug-ins' layers (engine-source/oe-shell/source/<layer>/) are libraries of their
# own, apart from the application's rooms: the engine and the script host must not see JUCE, and
# both plug-ins link the same compiled objects, so every layer is position independent.

include(SonivaultTestEntries)

# The layers and their test programs compile in batches of files, as the application's rooms do
# (SONIVAULT_UNITY_BUILD in cmake/SonivaultTargets.cmake; the sanitizer builds, which have no such
# setting, batch as well): most of a layer's compile time is the same engine, script host and
# JUCE headers read again for every file.
function(oe_compile_in_batches target)
    if(DEFINED SONIVAULT_UNITY_BUILD AND NOT SONIVAULT_UNITY_BUILD)
        return()
    endif()

    set(batchSize 16)

    if(SONIVAULT_UNITY_BUILD_BATCH_SIZE)
        set(batchSize ${SONIVAULT_UNITY_BUILD_BATCH_SIZE})
    endif()

    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batchSize})
    # GCC warns about a class with a base in an anonymous namespace unless both are in the file
    # being compiled; in a batch, every test fixture of an included file would be reported.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# oe_add_layer(<name> [SEPARATE_FILES] [PUBLIC_DEPENDS ...] [PRIVATE_DEPENDS ...])
# A library made of every .cpp file in the calling folder and its sub-folders. Headers are
# included as <layer/file.h> (engine-source/oe-shell/source is the include root). A layer whose
# code is still to come makes no library yet. SEPARATE_FILES compiles each file alone, for a
# layer whose files each keep file-local helpers of the same names (one file that clashes with
# another leaves the batches with SKIP_UNITY_BUILD_INCLUSION instead).
function(oe_add_layer name)
    cmake_parse_arguments(ARG "SEPARATE_FILES" "" "PUBLIC_DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")

    if(NOT sources)
        return()
    endif()

    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${OE_SOURCE_ROOT}")
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPENDS} PRIVATE sv_warnings ${ARG_PRIVATE_DEPENDS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)

    if(NOT ARG_SEPARATE_FILES)
        oe_compile_in_batches(${name})
    endif()
endfunction()

# oe_add_test(<name> [RECURSE] [SEPARATE_FILES] [SHARDS <count>] [COST <cost>] DEPENDS ...)
# A GoogleTest program of every *_test.cpp file in the calling folder (and its sub-folders with
# RECURSE), without JUCE, so that the sanitizer builds compile only the layers under test.
# SEPARATE_FILES as for oe_add_layer; SHARDS and COST as for sv_add_test (SonivaultTestEntries.cmake):
# <name>.1 to <name>.<count>, each running every count-th test.
function(oe_add_test name)
    cmake_parse_arguments(ARG "RECURSE;SEPARATE_FILES" "TIMEOUT;SHARDS;COST" "DEPENDS" ${ARGN})

    if(ARG_RECURSE)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
    else()
        file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
    endif()

    if(NOT sources)
        return()
    endif()

    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main sv_warnings)
    target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_compile_options(${name} PRIVATE ${SONIVAULT_TEST_OPTIMISATION})

    if(NOT ARG_SEPARATE_FILES)
        oe_compile_in_batches(${name})
    endif()

    set(options "")

    foreach(option TIMEOUT SHARDS COST)
        if(ARG_${option})
            list(APPEND options ${option} ${ARG_${option}})
        endif()
    endforeach()

    sv_add_test_entries(${name} ${options} COMMAND $<TARGET_FILE:${name}>)
endfunction()

# The layers, each a folder of engine-source/oe-shell/source, in the order they are added; a
# build that must not see JUCE (the sanitizer builds) keeps only the first ones.
if(NOT DEFINED OE_LAYERS)
    set(OE_LAYERS engine modules scripting ui controls builtins shell)
endif()
