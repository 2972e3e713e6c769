# Writes a patched copy of a JUCE file only when its text changes, so that a new configure does
# not compile the module again. The fuzz build, which configures none of the program, includes it
# through the copy of juce_audio_formats.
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
