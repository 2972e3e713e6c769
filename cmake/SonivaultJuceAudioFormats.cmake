# JUCE 7.0.5's MP3 decoder trusts a frame's scale factor bands in its intensity-stereo pass: a
# damaged frame walks the band index past the 576 values of a granule and writes beyond the
# decoder's buffers. juce_audio_formats is compiled from a copy of its main file in the build
# folder, beside a copy of the MP3 codec whose loops stop at the granule's end; every other file
# of the module is still read from JUCE's folder.
#
# Every repair is a replacement of JUCE's own text: a JUCE whose text differs stops the configure
# with the text it no longer holds, rather than building a decoder that silently lacks the repair.
# Sets SV_JUCE_AUDIO_FORMATS_SOURCE to the copy of the main file, to put in place of the module's own juce_audio_formats.cpp; sv_use_juce_audio_formats_copy()
# gives it the include path it needs in the calling folder.
include("${CMAKE_CURRENT_LIST_DIR}/SonivaultWriteIfChanged.cmake")

# Replaces every occurrence of from with to in the codec text held by variable; stops the configure
# when JUCE's file holds no such text. The texts hold semicolons: each is passed as one quoted
# string, never as an item of a list.
function(sv_repair_juce_codec variable file from to)
    string(FIND "${${variable}}" "${from}" at)

    if(at LESS 0)
        message(FATAL_ERROR "${file}: a repair of JUCE's decoder no longer finds the text it replaces "
                            "(the JUCE in ${JUCE_MODULES_DIR} differs from the one it was written for):\n${from}")
    endif()

    string(REPLACE "${from}" "${to}" result "${${variable}}")
    set(${variable} "${result}" PARENT_SCOPE)
endfunction()

set(sv_mp3_codec_file "codecs/juce_MP3AudioFormat.cpp")
file(READ "${JUCE_MODULES_DIR}/juce_audio_formats/${sv_mp3_codec_file}" sv_mp3_codec_text)

function(sv_bound_mp3_loop loop)
    string(REPLACE "sb > 0;" "sb > 0 && index < 32 * 18;" bounded_loop "${loop}")
    sv_repair_juce_codec(sv_mp3_codec_text "${sv_mp3_codec_file}" "${loop}" "${bounded_loop}")
    set(sv_mp3_codec_text "${sv_mp3_codec_text}" PARENT_SCOPE)
endfunction()

sv_bound_mp3_loop("for (; sb > 0; --sb, ++index)")
sv_bound_mp3_loop("for (int sb = bi.longDiff[21]; sb > 0; --sb, ++index)")

# Its AIFF reader turns the text of cue labels and comments (MARK and COMT chunks) into strings
# as UTF-8 without looking at it first: damaged text trips the decoder's assertion and lets it read
# past the end of the text. The copy keeps only text that is valid UTF-8 within its own bytes.
set(sv_aiff_codec_file "codecs/juce_AiffAudioFormat.cpp")
file(READ "${JUCE_MODULES_DIR}/juce_audio_formats/${sv_aiff_codec_file}" sv_aiff_codec_text)
set(sv_aiff_text_read "metadataValuesMap.emplace (prefixLabel + \"Text\", textBlock.toString())"
                      "metadataValuesMap.emplace (prefix + \"Text\", textBlock.toString())")

foreach(read IN LISTS sv_aiff_text_read)
    string(REPLACE "textBlock.toString()"
                   "(CharPointer_UTF8::isValidString (static_cast<const char*> (textBlock.getData()), (int) textBlock.getSize()) ? textBlock.toString() : String())"
                   checked_read "${read}")
    sv_repair_juce_codec(sv_aiff_codec_text "${sv_aiff_codec_file}" "${read}" "${checked_read}")
endforeach()

# Its instrument chunk has a fixed size, but is given a buffer of the length its header claims: a
# damaged header has it allocate gigabytes. The copy reads no more than the chunk's fields.
sv_repair_juce_codec(sv_aiff_codec_text "${sv_aiff_codec_file}"
    "inst.calloc (jmax ((size_t) length + 1, sizeof (InstChunk)), 1);\n                        input->read (inst, (int) length);"
    "inst.calloc (sizeof (InstChunk), 1);\n                        input->read (inst, (int) jmin ((size_t) length, sizeof (InstChunk)));")

# Its reader of category (cate) chunks tests each tag's first three characters wherever a tag may
# start, up to the last byte of the chunk, reading past the end of the chunk's text. The copy puts
# zeros after the text, which no tag starts with.
sv_repair_juce_codec(sv_aiff_codec_text "${sv_aiff_codec_file}"
    "auto* data = static_cast<const char*> (mb.getData());\n            auto* dataEnd = data + mb.getSize();"
    "const auto textSize = mb.getSize();\n            mb.setSize (textSize + 4, true);\n            auto* data = static_cast<const char*> (mb.getData());\n            auto* dataEnd = data + textSize;")

# A MARK or COMT chunk's count of up to 65535 entries is believed past the chunk's own bytes, and
# past the end of the file: a 50-byte file makes hundreds of thousands of empty entries. The copy
# reads entries only while the chunk and the file hold bytes for them.
foreach(count numCues numNotes)
    sv_repair_juce_codec(sv_aiff_codec_text "${sv_aiff_codec_file}"
        "for (uint16 i = 0; i < ${count}; ++i)"
        "for (uint16 i = 0; i < ${count} && input->getPosition() < chunkEnd && ! input->isExhausted(); ++i)")
endforeach()

# Its WAV reader, too, turns the text of broadcast (bext), axml, iXML, cue label, note, region and
# loop-info chunks into strings as UTF-8 without looking at it first, and parses the axml and iXML documents with the recursive XML
# parser, whose stack a file nesting deep enough overflows. The copy reads that text as LIST INFO's
# is read, as UTF-8 when it is valid within its bytes and as Latin-1 (Windows-1252) otherwise, and
# leaves unparsed a document that opens more tags than the parser's stack holds comfortably.
set(sv_wav_codec_file "codecs/juce_WavAudioFormat.cpp")
file(READ "${JUCE_MODULES_DIR}/juce_audio_formats/${sv_wav_codec_file}" sv_wav_codec_text)

sv_repair_juce_codec(sv_wav_codec_text "${sv_wav_codec_file}" "String::fromUTF8 (" "String::createStringFromData (")

foreach(block axml ixml textBlock tracktion)
    sv_repair_juce_codec(sv_wav_codec_text "${sv_wav_codec_file}" "${block}.toString()"
                         "String::createStringFromData (${block}.getData(), (int) ${block}.getSize())")
endforeach()

# No document nests deeper than the number of tags it opens. The parser also asserts on each
# element or attribute name it reads that is not a valid XML name (one starting with a digit):
# such a document is left unparsed too, found by a walk that takes names where the parser does
# and gives up on whatever it does not follow as the parser would.
set(sv_wav_bounded_parse [=[
    static bool hasOnlyValidXmlNames (const String& text)
    {
        const auto isNameCharacter = [] (juce_wchar c)
        {
            const bool letterOrDigit = c < 160 ? c < 128 && CharacterFunctions::isLetterOrDigit (c)
                                               : CharacterFunctions::isLetterOrDigit (c);
            return letterOrDigit || c == '_' || c == '-' || c == ':' || c == '.';
        };

        const auto isValidName = [&] (String::CharPointerType& p)
        {
            const auto start = p;

            while (isNameCharacter (*p))
                ++p;

            return XmlElement::isValidXmlName (String (start, p));
        };

        const auto skipSpace = [] (String::CharPointerType& p)
        {
            while (p.isWhitespace())
                ++p;
        };

        const auto skipPast = [] (String::CharPointerType& p, const char* end)
        {
            p = CharacterFunctions::find (p, CharPointer_ASCII (end));

            if (p.isEmpty())
                return false;

            p += (int) strlen (end);
            return true;
        };

        // The parser passes over an instruction as whitespace and, when text follows, rolls back
        // to read the text from before the instruction, which it takes for the text's end: it
        // goes round for ever.
        const auto isFollowedByMarkup = [&] (String::CharPointerType p)
        {
            for (;;)
            {
                skipSpace (p);

                if (p.compareUpTo (CharPointer_ASCII ("<?"), 2) == 0 ? ! skipPast (p, "?>")
                    : p.compareUpTo (CharPointer_ASCII ("<!--"), 4) == 0 ? ! skipPast (p, "-->")
                    : true)
                    return ! p.isEmpty() && *p == '<';
            }
        };

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            if (p.getAndAdvance() != '<' || *p == '/')
                continue;

            if (*p == '?' || *p == '!')
            {
                const bool instruction = *p == '?';
                const char* end = instruction ? "?>"
                                : p.compareUpTo (CharPointer_ASCII ("!--"), 3) == 0 ? "-->"
                                : p.compareUpTo (CharPointer_ASCII ("![CDATA["), 8) == 0 ? "]]>" : nullptr;

                if (end == nullptr || ! skipPast (p, end) || (instruction && ! isFollowedByMarkup (p)))
                    return false;

                continue;
            }

            skipSpace (p);

            if (! isValidName (p))
                return false;

            for (;;)
            {
                skipSpace (p);

                if (*p == '>' || (*p == '/' && p[1] == '>'))
                    break;

                if (! isValidName (p))
                    return false;

                skipSpace (p);

                if (*p != '=')
                    return false;

                ++p;
                skipSpace (p);
                const auto quote = *p;

                if (quote != '"' && quote != '\'')
                    return false;

                ++p;

                while (! p.isEmpty() && *p != quote)
                    ++p;

                if (p.isEmpty())
                    return false;

                ++p;
            }
        }

        return true;
    }

    static std::unique_ptr<XmlElement> parseXMLOfBoundedDepth (const String& text)
    {
        int tags = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p == '<' && ++tags > 2048)
                return {};

        if (! hasOnlyValidXmlNames (text))
            return {};

        return parseXML (text);
    }

]=])
# Into the first of the helpers' namespaces, before the chunks' readers.
set(sv_wav_helpers_start "namespace WavFileHelpers\n{\n")
string(FIND "${sv_wav_codec_text}" "${sv_wav_helpers_start}" sv_wav_helpers_at)

if(sv_wav_helpers_at LESS 0)
    message(FATAL_ERROR "${sv_wav_codec_file}: JUCE's WAV reader has no helpers' namespace to put the bounded XML reader in")
endif()

string(LENGTH "${sv_wav_helpers_start}" sv_wav_helpers_length)
math(EXPR sv_wav_helpers_end "${sv_wav_helpers_at} + ${sv_wav_helpers_length}")
string(SUBSTRING "${sv_wav_codec_text}" 0 ${sv_wav_helpers_end} sv_wav_text_before)
string(SUBSTRING "${sv_wav_codec_text}" ${sv_wav_helpers_end} -1 sv_wav_text_after)
set(sv_wav_codec_text "${sv_wav_text_before}${sv_wav_bounded_parse}${sv_wav_text_after}")
sv_repair_juce_codec(sv_wav_codec_text "${sv_wav_codec_file}" "if (auto xml = parseXML (source))"
                     "if (auto xml = parseXMLOfBoundedDepth (source))")

# It also sizes the buffers of broadcast, sampler, instrument and cue chunks from the length their
# header claims and reads each entry the claimed length holds: a damaged header claiming gigabytes
# has it allocate them and turn each zero of them into an entry (a cue list of millions, each six
# texts). In the copy what is read of such a chunk is at most what is left of the file, and at
# most 4 MiB, far more than any of them holds.
set(sv_wav_held_length [=[
                auto chunkEnd = input->getPosition() + length + (length & 1);
                const auto bytesLeft = input->getTotalLength() - input->getPosition();
                const auto heldLength = (uint32) jmin ((int64) length, (int64) 4 * 1024 * 1024,
                                                       bytesLeft >= 0 ? bytesLeft : (int64) length);
]=])
sv_repair_juce_codec(sv_wav_codec_text "${sv_wav_codec_file}"
    "                auto chunkEnd = input->getPosition() + length + (length & 1);\n\n                if (chunkType == chunkName (\"fmt \"))"
    "${sv_wav_held_length}\n                if (chunkType == chunkName (\"fmt \"))")
sv_repair_juce_codec(sv_wav_codec_text "${sv_wav_codec_file}" "(size_t) length + 1, sizeof (" "(size_t) heldLength + 1, sizeof (")

foreach(block bwav smpl inst cue)
    sv_repair_juce_codec(sv_wav_codec_text "${sv_wav_codec_file}" "input->read (${block}, (int) length);"
                         "input->read (${block}, (int) heldLength);")
endforeach()

# The instrument chunk is read into its own fields, never copied out of the buffer.
foreach(block bwav smpl cue)
    sv_repair_juce_codec(sv_wav_codec_text "${sv_wav_codec_file}" "${block}->copyTo (dict, (int) length);"
                         "${block}->copyTo (dict, (int) heldLength);")
endforeach()

# A WAVE_FORMAT_EXTENSIBLE header of tens of thousands of channels has it number untyped channels
# past the 1024 a channel layout holds, which JUCE's layouts assert against. The copy stops there:
# the reader's layout then no longer matches its channel count and it answers the canonical one,
# as for any other such mismatch (and the formats for users' files refuse so many channels).
sv_repair_juce_codec(sv_wav_codec_text "${sv_wav_codec_file}"
    "while (wavFileChannelLayout.size() < static_cast<int> (totalNumChannels))"
    "while (wavFileChannelLayout.size() < static_cast<int> (totalNumChannels) && discreteSpeaker < 1024)")

set(sv_audio_formats_dir "${CMAKE_BINARY_DIR}/juce-audio-formats")
sv_write_if_changed("${sv_audio_formats_dir}/${sv_mp3_codec_file}" "${sv_mp3_codec_text}")
sv_write_if_changed("${sv_audio_formats_dir}/${sv_aiff_codec_file}" "${sv_aiff_codec_text}")
sv_write_if_changed("${sv_audio_formats_dir}/${sv_wav_codec_file}" "${sv_wav_codec_text}")

# The main file names the codecs it takes from copies: a compiler cache that remembers where an
# include was found before a copy existed would otherwise keep the module's own codec.
file(READ "${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp" sv_audio_formats_main)
sv_write_if_changed("${sv_audio_formats_dir}/juce_audio_formats.cpp"
                    "// Codec copies: mp3 ON, aiff ON, wav ON\n${sv_audio_formats_main}")
set(SV_JUCE_AUDIO_FORMATS_SOURCE "${sv_audio_formats_dir}/juce_audio_formats.cpp")

# Replaces juce_audio_formats.cpp in the list of sources with the copy, which finds the module's
# other files, included as "name", in the module's own folder (source properties hold per folder,
# so call it in the folder of the target that compiles the list).
function(sv_use_juce_audio_formats_copy sources_variable)
    if(SV_JUCE_AUDIO_FORMATS_SOURCE)
        sv_swap_juce_main_file(${sources_variable} juce_audio_formats.cpp "${SV_JUCE_AUDIO_FORMATS_SOURCE}")
        set_source_files_properties("${SV_JUCE_AUDIO_FORMATS_SOURCE}" PROPERTIES
            COMPILE_OPTIONS "-iquote;${JUCE_MODULES_DIR}/juce_audio_formats")
        set(${sources_variable} "${${sources_variable}}" PARENT_SCOPE)
    endif()
endfunction()
