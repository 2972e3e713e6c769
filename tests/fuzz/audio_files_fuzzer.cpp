// A user's audio file as the program opens it: the formats it registers for users' files (WAV,
// AIFF, FLAC, Ogg Vorbis, MP3), tried by the manager in turn as for a file of unknown kind, or
// the one the first byte picks as for a file with that format's extension. Whatever reader comes
// is read as the analysis and previews read: its start, a stretch from a position the input picks
// and its end, with its length cut to what the file can hold.

#include "sv_fuzz_input.h"

#include <foundation/sv_audio_file_extent.h>
#include <foundation/sv_user_audio_formats.h>

using fuzzinput::require;

namespace
{
juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    static const bool registered = [] {
        registerUserAudioFormats (manager);
        return true;
    }();
    juce::ignoreUnused (registered);
    return manager;
}

void readStretch (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& buffer, juce::int64 start)
{
    // Any sample value may come (a float file may hold NaNs); what counts is that reading stays
    // within the reader's buffers and the file.
    buffer.clear();
    reader.read (&buffer, 0, buffer.getNumSamples(), start, true, true);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;

    auto& manager = formats();
    const auto choice = (int)(data[0] % (manager.getNumKnownFormats() + 1));
    const auto where = data[1];
    data += 2;
    size -= 2;

    std::unique_ptr<juce::AudioFormatReader> reader;

    if (choice == manager.getNumKnownFormats())
        reader.reset (manager.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, size, false)));
    else
        reader.reset (manager.getKnownFormat (choice)->createReaderFor (new juce::MemoryInputStream (data, size, false), true));

    if (reader == nullptr)
        return 0;

    // The program sizes buffers from what a header claims: only a usable shape comes out.
    require (hasUsableShape (*reader));

    juce::MemoryInputStream file (data, size, false);
    const auto length = getLengthTheFileHolds (*reader, file);
    // An MP3 whose tag has no frame count claims nothing meaningful: its count replaces the claim.
    require (length >= 0 && (length <= reader->lengthInSamples || reader->getFormatName() == "MP3 file"));
    reader->lengthInSamples = length;

    juce::AudioBuffer<float> buffer ((int)juce::jmin (reader->numChannels, 8u), 2048);
    readStretch (*reader, buffer, 0);
    readStretch (*reader, buffer, length * where / 255);
    readStretch (*reader, buffer, juce::jmax ((juce::int64)0, length - 100));
    juce::ignoreUnused (hasHandedOutAllItsAudio (*reader, length));
    return 0;
}
