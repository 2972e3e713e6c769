# sv_add_test_entries(<name> COMMAND <command>... [DESKTOP] [SHARDS <count>] [TIMEOUT <seconds>]
#                     [COST <cost>] [ENVIRONMENT <variable=value>...])
# The CTest entries of a GoogleTest program, as sv_add_test describes them, for a program made
# otherwise; ENVIRONMENT is set for every entry.
function(sv_add_test_entries name)
    cmake_parse_arguments(ARG "DESKTOP" "SHARDS;TIMEOUT;COST" "COMMAND;ENVIRONMENT" ${ARGN})

    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()

    if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
        add_test(NAME ${name} COMMAND ${ARG_COMMAND})
        set(entries ${name})

        if(ARG_ENVIRONMENT)
            set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
        endif()
    else()
        set(entries "")
        math(EXPR lastShard "${ARG_SHARDS} - 1")

        foreach(shard RANGE ${lastShard})
            math(EXPR number "${shard} + 1")
            add_test(NAME ${name}.${number} COMMAND ${ARG_COMMAND})
            set(environment GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${shard} ${ARG_ENVIRONMENT})
            set_tests_properties(${name}.${number} PROPERTIES ENVIRONMENT "${environment}")
            list(APPEND entries ${name}.${number})
        endforeach()
    endif()

    set_tests_properties(${entries} PROPERTIES TIMEOUT ${ARG_TIMEOUT})

    if(ARG_COST)
        set_tests_properties(${entries} PROPERTIES COST ${ARG_COST})
    endif()

    if(ARG_DESKTOP)
        set_tests_properties(${entries} PROPERTIES RESOURCE_GROUPS "desktops:1")
    endif()
endfunction()
