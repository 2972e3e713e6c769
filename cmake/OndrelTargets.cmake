# The instrument plug-ins' layers (engine-source/oe-shell/source/<layer>/) are libraries of their
# own, apart from the application's rooms: the engine and the script host must not see JUCE, and
# both plug-ins link the same compiled objects, so every layer is position independent.

# oe_add_layer(<name> [PUBLIC_DEPENDS ...] [PRIVATE_DEPENDS ...])
# A library made of every .cpp file in the calling folder and its sub-folders. Headers are
# included as <layer/file.h> (engine-source/oe-shell/source is the include root). A layer whose
# code is still to come makes no library yet.
function(oe_add_layer name)
    cmake_parse_arguments(ARG "" "" "PUBLIC_DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")

    if(NOT sources)
        return()
    endif()

    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${OE_SOURCE_ROOT}")
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPENDS} PRIVATE sv_warnings ${ARG_PRIVATE_DEPENDS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# oe_add_test(<name> [RECURSE] DEPENDS ...)
# A GoogleTest program of every *_test.cpp file in the calling folder (and its sub-folders with
# RECURSE), without JUCE, so that the sanitizer builds compile only the layers under test.
function(oe_add_test name)
    cmake_parse_arguments(ARG "RECURSE" "TIMEOUT" "DEPENDS" ${ARGN})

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

    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()

    add_test(NAME ${name} COMMAND $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# The layers in the order of engine-source/oe-shell/source/README.md; a build that must not see
# JUCE (the sanitizer builds) keeps only the first ones.
if(NOT DEFINED OE_LAYERS)
    set(OE_LAYERS engine modules scripting ui controls builtins shell)
endif()
