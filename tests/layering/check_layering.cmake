cmake_minimum_required(VERSION 3.22)

# Checks that each library of the application declares exactly the libraries it includes:
# every header included from another library's folder belongs to a library it links directly,
# and every library it links is included somewhere. Run by CTest:
#   cmake -DLIBRARIES=<file written by tests/layering/CMakeLists.txt> -P check_layering.cmake
# Each line of that file reads "<library>|<folder>|<kind>|<linked libraries, ;-separated>", the kind
# being "views", "headless" (no JUCE user-interface module) or "viewless" (headless, and no file
# names juce::Component either).

# The include prefix (the first folder of <prefix/file.h>) names the library that owns it.
set(owner_of_account sv_account)
set(owner_of_analysis sv_analysis)
set(owner_of_api sv_api)
set(owner_of_audition sv_audition)
set(owner_of_auditionplayer sv_auditionplayer)
set(owner_of_browser sv_browser)
set(owner_of_collections sv_collections)
set(owner_of_collections_views sv_collections_views)
set(owner_of_database sv_database)
set(owner_of_debug_windows sv_debug_windows)
set(owner_of_daw_link sv_daw_link)
set(owner_of_editor sv_editor)
set(owner_of_editor_views sv_editor_views)
set(owner_of_foundation sv_foundation)
set(owner_of_help sv_help)
set(owner_of_librarytree sv_librarytree)
set(owner_of_maintenance sv_maintenance)
set(owner_of_network sv_network)
set(owner_of_preferences sv_preferences)
set(owner_of_product_content sv_product_content)
set(owner_of_purchases sv_purchases)
set(owner_of_results sv_results)
set(owner_of_search sv_search)
set(owner_of_searchbox sv_searchbox)
set(owner_of_shell sv_shell)
set(owner_of_sidebars sv_sidebars)
set(owner_of_store sv_store)
set(owner_of_svsdk sv_svsdk)
set(owner_of_sync sv_sync)
set(owner_of_testmode sv_testmode)
set(owner_of_ui sv_ui)
set(owner_of_usercontent sv_usercontent)
set(owner_of_workspace sv_workspace)
set(owner_of_elektron sv_elektron)
set(owner_of_elektron_views sv_elektron_views)
set(owner_of_local_api sv_local_api)
set(owner_of_local_api_routes sv_local_api_routes)
set(owner_of_import_formats sv_import_formats)
set(owner_of_zel zel)
foreach(platform_folder audio instance midi process signals update volumes x11)
    set(owner_of_${platform_folder} sv_platform)
endforeach()
set(owner_of_rex sv_rex)

file(STRINGS "${LIBRARIES}" lines)
set(problems "")

foreach(line IN LISTS lines)
    string(REPLACE "|" ";" fields "${line}")
    list(GET fields 0 library)
    list(GET fields 1 folder)
    list(GET fields 2 kind)
    list(LENGTH fields field_count)
    set(linked "")
    if(field_count GREATER 3)
        list(SUBLIST fields 3 -1 linked)
    endif()

    file(GLOB_RECURSE files "${folder}/*.h" "${folder}/*.cpp")
    set(included "")

    if(kind STREQUAL "viewless" AND NOT "sv_juce_headless" IN_LIST linked)
        string(APPEND problems "${library}: should know no view, but is not headless\n")
    endif()

    foreach(file IN LISTS files)
        if(NOT kind STREQUAL "views")
            file(RELATIVE_PATH shown "${folder}" "${file}")
            file(STRINGS "${file}" view_includes REGEX "^#include <juce_(gui_[a-z]+|audio_processors|audio_utils|opengl)/")
            foreach(include IN LISTS view_includes)
                string(APPEND problems "${library}: ${shown} is headless but has ${include}\n")
            endforeach()
        endif()

        if(kind STREQUAL "viewless")
            # A forward declaration ("class Component;" in namespace juce) counts as much as a use.
            file(STRINGS "${file}" view_names REGEX "juce::Component|^[ \t]*class Component[ \t]*;")
            foreach(name IN LISTS view_names)
                string(STRIP "${name}" name)
                string(APPEND problems "${library}: ${shown} knows no view but names a component: ${name}\n")
            endforeach()
        endif()

        file(STRINGS "${file}" includes REGEX "^#include <[a-z_]+/")
        foreach(include IN LISTS includes)
            string(REGEX REPLACE "^#include <([a-z_]+)/.*" "\\1" prefix "${include}")
            set(owner "${owner_of_${prefix}}")

            if(owner AND NOT owner STREQUAL library)
                list(APPEND included ${owner})
                if(NOT owner IN_LIST linked)
                    file(RELATIVE_PATH shown "${folder}" "${file}")
                    string(APPEND problems "${library}: ${shown} includes <${prefix}/…> but does not link ${owner}\n")
                endif()
            endif()
        endforeach()
    endforeach()

    foreach(dependency IN LISTS linked)
        # Only our own libraries that own an include folder can be checked this way.
        if(dependency MATCHES "^(sv_[a-z_]+|zel)$" AND NOT dependency IN_LIST included
           AND NOT dependency MATCHES "^sv_(ui_fonts|juce|juce_headless|warnings)$")
            string(APPEND problems "${library}: links ${dependency} but includes none of its headers\n")
        endif()
    endforeach()
endforeach()

if(problems)
    message(FATAL_ERROR "Libraries and their declared layering differ:\n${problems}")
endif()

list(LENGTH lines library_count)
message(STATUS "${library_count} libraries declare exactly what they include; the headless ones include no view")
