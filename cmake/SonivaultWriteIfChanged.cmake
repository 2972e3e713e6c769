# Writes a patched copy of a JUCE file only when its text changes, so that a new configure does
# not compile the module again, and puts a module's patched main file in place of JUCE's own. The
# fuzz build, which configures none of the program, includes it through the copy of
# juce_audio_formats.
include_guard(GLOBAL)

function(sv_write_if_changed path text)
    set(written "")

    if(EXISTS "${path}")
        file(READ "${path}" written)
    endif()

    if(NOT written STREQUAL text)
        file(WRITE "${path}" "${text}")
    endif()
endfunction()

# Puts the copy in place of the module's main file (main_file, a file name such as
# "juce_events.cpp") in the list of sources held by sources_variable. A list without that file (a
# JUCE that names or lists its sources otherwise) stops the configure, rather than build the
# module from JUCE's own file without the repairs its copy carries.
function(sv_swap_juce_main_file sources_variable main_file copy)
    string(REPLACE "." "\\." main_file_pattern "${main_file}")
    set(matching ${${sources_variable}})
    list(FILTER matching INCLUDE REGEX "(^|/)${main_file_pattern}$")

    if(NOT matching)
        message(FATAL_ERROR "The sources of JUCE's module hold no ${main_file} to put ${copy} in place of "
                            "(the JUCE in ${JUCE_MODULES_DIR} differs from the one the copy was made for):\n"
                            "${${sources_variable}}")
    endif()

    list(TRANSFORM ${sources_variable} REPLACE "(^|.*/)${main_file_pattern}$" "${copy}")
    set(${sources_variable} "${${sources_variable}}" PARENT_SCOPE)
endfunction()
