// An AIFF file's marker and comment chunks as the formats for users' files read them: entries are
// read while the chunk and the file hold them, whatever count the chunk claims. A count believed
// past the chunk's bytes made a 50-byte file turn into hundreds of thousands of empty entries.

#include <foundation/sv_user_audio_formats.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
void appendBigEndian (std::string& out, juce::uint32 value, int numBytes)
{
    for (int i = numBytes; --i >= 0;)
        out += (char)((value >> (8 * i)) & 0xff);
}

std::string chunk (const char* id, const std::string& body)
{
    std::string out (id, 4);
    appendBigEndian (out, (juce::uint32)body.size(), 4);
    out += body;

    if (body.size() % 2 != 0)
        out += '\0';

    return out;
}

/** A mono 16-bit file of 100 samples at 44.1 kHz with the given chunks after its audio. */
juce::MemoryBlock aiffWith (const std::string& chunks)
{
    std::string common;
    appendBigEndian (common, 1, 2);   // channels
    appendBigEndian (common, 100, 4); // frames
    appendBigEndian (common, 16, 2);  // bits
    common += std::string ("\x40\x0e\xac\x44\0\0\0\0\0\0", 10); // 44100 as an 80-bit float

    std::string sound;
    appendBigEndian (sound, 0, 4 * 2); // offset and block size
    for (int i = 0; i < 100; ++i)
        appendBigEndian (sound, (juce::uint32)(i * 300), 2);

    const auto body = std::string ("AIFF") + chunk ("COMM", common) + chunk ("SSND", sound) + chunks;
    std::string file ("FORM");
    appendBigEndian (file, (juce::uint32)body.size(), 4);
    file += body;
    return juce::MemoryBlock (file.data(), file.size());
}
} // namespace

TEST (AiffMetadata, EntriesAreReadOnlyWhileTheChunkHoldsThem)
{
    // Each claims 65535 entries and holds one, the last chunk of the file.
    std::string markers;
    appendBigEndian (markers, 0xffff, 2); // markers
    appendBigEndian (markers, 3, 2);      // the first one's identifier
    appendBigEndian (markers, 40, 4);     // its position
    markers += std::string ("\x04" "Kick\0", 6);

    std::string comments;
    appendBigEndian (comments, 0xffff, 2); // comments
    appendBigEndian (comments, 0, 4);      // the first one's time
    appendBigEndian (comments, 3, 2);      // its marker
    appendBigEndian (comments, 4, 2);      // its length
    comments += "Loud";

    struct Case
    {
        const char* id;
        std::string body;
        const char* firstEntry;
        const char* value;
        const char* secondEntry;
    };

    const Case cases[] = {
        { "MARK", markers, "CueLabel0Text", "Kick", "Cue1Identifier" },
        { "COMT", comments, "CueNote0Text", "Loud", "CueNote1Identifier" },
    };

    juce::AudioFormatManager formats;
    registerUserAudioFormats (formats);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.findFormatForFileExtension (".aiff")->createReaderFor (
            new juce::MemoryInputStream (aiffWith (chunk (c.id, c.body)), true), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, 100);
        EXPECT_EQ (reader->metadataValues[c.firstEntry], c.value);
        EXPECT_FALSE (reader->metadataValues.containsKey (c.secondEntry));
    }
}
