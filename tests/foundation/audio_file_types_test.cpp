// Which file names the application takes for audio.

#include <foundation/sv_audio_file_types.h>

#include <gtest/gtest.h>

TEST (SupportedAudioFiles, OnlyTheTextAfterTheLastDotCounts)
{
    // Case is ignored, so KICK.WAV passes. Kick.wav.txt fails because its last extension is txt,
    // and in .wav/notes the dot belongs to a folder, which leaves the file name without an
    // extension.
    const std::pair<const char*, bool> cases[] = {
        {"Kick.wav", true},   {"KICK.WAV", true},      {"/lib/Pack/Loop 01.aiff", true},
        {"a.b.c.flac", true}, {"x.m4a", true},         {"x.caf", true},
        {"x.ogg", true},      {"x.mp3", true},         {"x.aif", true},
        {"wav", false},       {"Kick.wav.txt", false}, {"Kick.", false},
        {"", false},          {".wav/notes", false},   {"/lib/wav.folder/Kick", false},
        {"Kick.wave", false}, {"Kick.rx2", false},
    };

    for (const auto& [name, expected] : cases)
    {
        EXPECT_EQ (isSupportedAudioFile (name), expected) << name;
        // getChildFile takes an absolute path such as /lib/Pack/Loop 01.aiff as it stands, so /tmp
        // plays no part there.
        EXPECT_EQ (hasSupportedAudioExtension (juce::File ("/tmp").getChildFile (name)), expected) << name;
    }

    EXPECT_FALSE (hasSupportedAudioExtension (juce::File()));
}
