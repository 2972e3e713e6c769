# -DSONIVAULT_SANITIZE=thread (or address,undefined) builds, with that sanitizer, only what
# needs no JUCE: the first layers of the instrument plug-ins and their test programs, into a
# build folder of their own (scripts/run-tests.sh makes one).
# Line tables are enough for the reports' stack traces and compile far faster than full debug
# information.
add_compile_options(-fsanitize=${SONIVAULT_SANITIZE} -fno-omit-frame-pointer -g1)

# the assertions stay in: which thread may touch what is asserted, and these builds are where a
# wrong thread is caught
foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
    string(REPLACE "-DNDEBUG" "" CMAKE_C_FLAGS_${config} "${CMAKE_C_FLAGS_${config}}")
    string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_${config} "${CMAKE_CXX_FLAGS_${config}}")
endforeach()
add_link_options(-fsanitize=${SONIVAULT_SANITIZE})

# The address and undefined-behaviour checks optimised at -O1, as their makers advise: at -O2 the
# instrumented engine took half as long again to compile (571 against 380 processor seconds),
# far more than its test programs gain in running (17 seconds)
if(SONIVAULT_SANITIZE MATCHES "address")
    foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
        string(REGEX REPLACE "-O[23s]" "-O1" CMAKE_C_FLAGS_${config} "${CMAKE_C_FLAGS_${config}}")
        string(REGEX REPLACE "-O[23s]" "-O1" CMAKE_CXX_FLAGS_${config} "${CMAKE_CXX_FLAGS_${config}}")
    endforeach()
endif()

# libnode is built without run-time type information, which the undefined-behaviour sanitizer's
# check of dynamic types needs of every class it sees
if(SONIVAULT_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize=vptr)
endif()

# what SonivaultTargets.cmake gives the other builds, without its JUCE headers
add_library(sv_warnings INTERFACE)
target_compile_options(sv_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wno-missing-field-initializers)
# The test files unoptimised: instrumented optimisation of the test files cost most of the build.
set(SONIVAULT_TEST_OPTIMISATION "-O0" CACHE STRING "Optimisation of the test programs' own files")

list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_SOURCE_DIR}/cmake")
include(OndrelTargets)
set(OE_LAYERS engine modules scripting)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
enable_testing()

add_subdirectory(engine-source/oe-shell/source)
add_subdirectory(tests/oe-shell)
