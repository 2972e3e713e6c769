// A WAV file's metadata chunks as the formats for users' files read them. Text that is valid
// UTF-8 within its bytes is read as UTF-8 and any other as Latin-1 (Windows-1252), in every chunk
// that holds text, never decoded past its bytes. An axml or iXML document nesting far deeper than
// a parser's stack holds is left unparsed instead of ending the program; an ordinary one is still
// read. A chunk whose header claims more than the file holds is read as far as the file goes,
// instead of as gigabytes of entries.

#include <foundation/sv_user_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
void appendLittleEndian (std::string& out, juce::uint32 value, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        out += (char)((value >> (8 * i)) & 0xff);
}

/** A chunk whose header claims the length given, or the body's own. */
std::string chunk (const char* id, const std::string& body, juce::uint32 claimedLength = 0)
{
    std::string out (id, 4);
    appendLittleEndian (out, claimedLength != 0 ? claimedLength : (juce::uint32)body.size(), 4);
    out += body;

    if (body.size() % 2 != 0)
        out += '\0';

    return out;
}

/** A mono 16-bit file of 100 samples with the given chunks after its audio. */
juce::MemoryBlock wavWith (const std::string& chunks)
{
    std::string format;
    appendLittleEndian (format, 1, 2);         // PCM
    appendLittleEndian (format, 1, 2);         // channels
    appendLittleEndian (format, 44100, 4);     // rate
    appendLittleEndian (format, 44100 * 2, 4); // bytes per second
    appendLittleEndian (format, 2, 2);         // bytes per frame
    appendLittleEndian (format, 16, 2);        // bits

    std::string audio;
    for (int i = 0; i < 100; ++i)
        appendLittleEndian (audio, (juce::uint32)(i * 300), 2);

    const auto body = std::string ("WAVE") + chunk ("fmt ", format) + chunk ("data", audio) + chunks;
    std::string file ("RIFF");
    appendLittleEndian (file, (juce::uint32)body.size(), 4);
    file += body;
    return juce::MemoryBlock (file.data(), file.size());
}

/** Broadcast information with the text as its description and as its coding history. */
std::string bext (const std::string& text)
{
    std::string body (602, '\0');
    std::memcpy (body.data(), text.data(), text.size()); // description: 256 bytes
    return chunk ("bext", body + text);
}

std::string listInfoTitle (const std::string& text)
{
    return chunk ("LIST", "INFO" + chunk ("INAM", text));
}

/** A cue's label and a region's text in an associated data list. */
std::string adtl (const std::string& text)
{
    std::string label;
    appendLittleEndian (label, 1, 4); // the cue's identifier

    std::string region;
    appendLittleEndian (region, 1, 4);     // the cue's identifier
    appendLittleEndian (region, 100, 4);   // length in samples
    appendLittleEndian (region, 0, 4);     // purpose
    appendLittleEndian (region, 0, 2 * 4); // country, language, dialect and code page

    return chunk ("LIST", "adtl" + chunk ("labl", label + text) + chunk ("ltxt", region + text));
}

juce::StringPairArray metadataOf (const juce::MemoryBlock& wav)
{
    juce::AudioFormatManager formats;
    registerUserAudioFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.findFormatForFileExtension (".wav")->createReaderFor (
        new juce::MemoryInputStream (wav, true), true));

    if (reader == nullptr)
    {
        ADD_FAILURE() << "the file is not read";
        return {};
    }

    EXPECT_EQ (reader->lengthInSamples, 100);
    return reader->metadataValues;
}

juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}
} // namespace

TEST (WavMetadataText, IsReadAsUtf8WhenValidAndAsLatin1Otherwise)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        juce::String expected;
    };

    const Case cases[] = {
        { "ASCII", "Kick 01", "Kick 01" },
        { "valid UTF-8", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac", utf8 ("Gr\xc3\xbc\xc3\x9f \xe2\x82\xac") },
        { "Latin-1", "Caf\xe9 na\xefve", utf8 ("Caf\xc3\xa9 na\xc3\xafve") },
        { "a UTF-8 sequence cut off at the end", "Snare \xe2\x82", utf8 ("Snare \xc3\xa2\xe2\x80\x9a") },
        { "a lead byte at the end", "Hat \xc3", utf8 ("Hat \xc3\x83") },
        { "continuation bytes alone", "\x80\x80 ride", utf8 ("\xe2\x82\xac\xe2\x82\xac ride") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto metadata = metadataOf (wavWith (bext (c.bytes) + listInfoTitle (c.bytes) + adtl (c.bytes)));

        EXPECT_EQ (metadata[juce::WavAudioFormat::bwavDescription], c.expected);
        EXPECT_EQ (metadata[juce::WavAudioFormat::bwavCodingHistory], c.expected);
        EXPECT_EQ (metadata[juce::WavAudioFormat::riffInfoTitle], c.expected);
        EXPECT_EQ (metadata["CueLabel0Text"], c.expected);
        EXPECT_EQ (metadata["CueRegion0Text"], c.expected);
    }
}

TEST (WavMetadataText, XmlDocumentsAreParsedUnlessTheyNestTooDeeply)
{
    const std::string ordinary = "<?xml version=\"1.0\"?>\n<BWFXML><IXML_VERSION>3.01</IXML_VERSION><ASWG><category>Foley</category>"
                                 "<library>Caf\xe9</library></ASWG></BWFXML>";
    const auto read = metadataOf (wavWith (chunk ("iXML", ordinary)));
    EXPECT_EQ (read[juce::WavAudioFormat::aswgCategory], "Foley");
    EXPECT_EQ (read[juce::WavAudioFormat::aswgLibrary], utf8 ("Caf\xc3\xa9"));

    // Deep enough for any thread's stack: a recursive parse of it overflows the stack and ends
    // the program. Names the parser reads but asserts are no XML names, and text after an
    // instruction, which the parser never gets past. Each file still opens, its audio intact, the
    // document unread.
    std::string deep = "<BWFXML><ASWG><category>Foley</category></ASWG>";
    for (int i = 0; i < 300000; ++i)
        deep += "<a>";

    const std::string badNames[] = {
        "<BWFXML><ASWG><category>Foley</category></ASWG><9track/></BWFXML>",
        "<BWFXML><ASWG><category>Foley</category></ASWG><track -id=\"1\"/></BWFXML>",
        "<BWFXML><ASWG><category>Foley</category></ASWG><!-- <x a=\" --><9track/><!-- \" --></BWFXML>",
        // Text after an instruction sends the parser round for ever.
        "<BWFXML><ASWG><category>Foley</category></ASWG><?note?> take 2</BWFXML>",
    };

    for (const auto* id : { "iXML", "axml" })
    {
        for (const auto& document : { deep, badNames[0], badNames[1], badNames[2], badNames[3] })
        {
            SCOPED_TRACE (juce::String (id) + ": " + document.substr (0, 120));
            const auto metadata = metadataOf (wavWith (chunk (id, document)));
            EXPECT_EQ (metadata[juce::WavAudioFormat::aswgCategory], "");
        }
    }
}

TEST (WavMetadata, AChunkClaimingMoreThanTheFileHoldsIsReadAsFarAsTheFileGoes)
{
    // Each list claims two billion entries and holds one; its header claims 1.5 GB.
    constexpr juce::uint32 claimed = 0x60000000;

    std::string cue;
    appendLittleEndian (cue, 0x7fffffff, 4); // cue points
    appendLittleEndian (cue, 7, 4);          // the first one's identifier
    appendLittleEndian (cue, 0, 4 * 5);      // its position, chunk, starts and offset

    std::string sampler;
    appendLittleEndian (sampler, 0, 4 * 7);          // manufacturer to SMPTE offset
    appendLittleEndian (sampler, 0x7fffffff, 4);     // loops
    appendLittleEndian (sampler, 0, 4);              // sampler data
    appendLittleEndian (sampler, 9, 4);              // the first loop's identifier
    appendLittleEndian (sampler, 0, 4);              // its type
    appendLittleEndian (sampler, 10, 4);             // its start
    appendLittleEndian (sampler, 90, 4);             // its end
    appendLittleEndian (sampler, 0, 4 * 2);          // its fraction and play count

    struct Case
    {
        const char* id;
        std::string body;
        const char* firstEntry;
        const char* value;
        const char* secondEntry;
    };

    const Case cases[] = {
        { "cue ", cue, "Cue0Identifier", "7", "Cue1Identifier" },
        { "smpl", sampler, "Loop0End", "90", "Loop1End" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto metadata = metadataOf (wavWith (chunk (c.id, c.body, claimed)));
        EXPECT_EQ (metadata[c.firstEntry], c.value);
        EXPECT_FALSE (metadata.containsKey (c.secondEntry));
    }
}
