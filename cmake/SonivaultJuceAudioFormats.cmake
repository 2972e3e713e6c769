# JUCE 7.0.5's MP3 decoder trusts a frame's scale factor bands in its intensity-stereo pass: a
# damaged frame walks the band index past the 576 values of a granule and writes beyond the
# decoder's buffers. juce_audio_formats is compiled from a copy of its main file in the build
# folder, beside a copy of the MP3 codec whose loops stop at the granule's end; every other file
# of the module is still read from JUCE's folder. A JUCE without those loops compiles as it is.
#
# Sets SV_JUCE_AUDIO_FORMATS_SOURCE to the copy of the main file (empty when nothing was changed),
# to put in place of the module's own juce_audio_formats.cpp; sv_use_juce_audio_formats_copy()
# gives it the include path it needs in the calling folder.
set(sv_mp3_codec_file "codecs/juce_MP3AudioFormat.cpp")
file(READ "${JUCE_MODULES_DIR}/juce_audio_formats/${sv_mp3_codec_file}" sv_mp3_codec_text)
set(SV_JUCE_AUDIO_FORMATS_SOURCE "")
set(sv_mp3_changed OFF)

# The loops hold semicolons: each is passed as one quoted string, never as an item of a list.
function(sv_bound_mp3_loop loop)
    string(FIND "${sv_mp3_codec_text}" "${loop}" loop_at)

    if(loop_at GREATER_EQUAL 0)
        string(REPLACE "sb > 0;" "sb > 0 && index < 32 * 18;" bounded_loop "${loop}")
        string(REPLACE "${loop}" "${bounded_loop}" text "${sv_mp3_codec_text}")
        set(sv_mp3_codec_text "${text}" PARENT_SCOPE)
        set(sv_mp3_changed ON PARENT_SCOPE)
    endif()
endfunction()

sv_bound_mp3_loop("for (; sb > 0; --sb, ++index)")
sv_bound_mp3_loop("for (int sb = bi.longDiff[21]; sb > 0; --sb, ++index)")

# Its AIFF reader turns the text of cue labels and comments (MARK and COMT chunks) into strings
# as UTF-8 without looking at it first: damaged text trips the decoder's assertion and lets it read
# past the end of the text. The copy keeps only text that is valid UTF-8 within its own bytes.
set(sv_aiff_codec_file "codecs/juce_AiffAudioFormat.cpp")
file(READ "${JUCE_MODULES_DIR}/juce_audio_formats/${sv_aiff_codec_file}" sv_aiff_codec_text)
set(sv_aiff_changed OFF)
set(sv_aiff_text_read "metadataValuesMap.emplace (prefixLabel + \"Text\", textBlock.toString())"
                      "metadataValuesMap.emplace (prefix + \"Text\", textBlock.toString())")

foreach(read IN LISTS sv_aiff_text_read)
    string(FIND "${sv_aiff_codec_text}" "${read}" read_at)

    if(read_at GREATER_EQUAL 0)
        string(REPLACE "textBlock.toString()"
                       "(CharPointer_UTF8::isValidString (static_cast<const char*> (textBlock.getData()), (int) textBlock.getSize()) ? textBlock.toString() : String())"
                       checked_read "${read}")
        string(REPLACE "${read}" "${checked_read}" sv_aiff_codec_text "${sv_aiff_codec_text}")
        set(sv_aiff_changed ON)
    endif()
endforeach()

if(sv_mp3_changed OR sv_aiff_changed)
    set(sv_audio_formats_dir "${CMAKE_BINARY_DIR}/juce-audio-formats")

    if(sv_mp3_changed)
        sv_write_if_changed("${sv_audio_formats_dir}/${sv_mp3_codec_file}" "${sv_mp3_codec_text}")
    endif()

    if(sv_aiff_changed)
        sv_write_if_changed("${sv_audio_formats_dir}/${sv_aiff_codec_file}" "${sv_aiff_codec_text}")
    endif()

    # The main file names the codecs it takes from copies: a compiler cache that remembers where
    # an include was found before a copy existed would otherwise keep the module's own codec.
    file(READ "${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp" sv_audio_formats_main)
    sv_write_if_changed("${sv_audio_formats_dir}/juce_audio_formats.cpp"
                        "// Codec copies: mp3 ${sv_mp3_changed}, aiff ${sv_aiff_changed}\n${sv_audio_formats_main}")
    set(SV_JUCE_AUDIO_FORMATS_SOURCE "${sv_audio_formats_dir}/juce_audio_formats.cpp")
endif()

# Replaces juce_audio_formats.cpp in the list of sources with the copy, which finds the module's
# other files, included as "name", in the module's own folder (source properties hold per folder,
# so call it in the folder of the target that compiles the list).
function(sv_use_juce_audio_formats_copy sources_variable)
    if(SV_JUCE_AUDIO_FORMATS_SOURCE)
        list(TRANSFORM ${sources_variable} REPLACE ".*/juce_audio_formats\\.cpp$" "${SV_JUCE_AUDIO_FORMATS_SOURCE}")
        set_source_files_properties("${SV_JUCE_AUDIO_FORMATS_SOURCE}" PROPERTIES
            COMPILE_OPTIONS "-iquote;${JUCE_MODULES_DIR}/juce_audio_formats")
        set(${sources_variable} "${${sources_variable}}" PARENT_SCOPE)
    endif()
endfunction()
