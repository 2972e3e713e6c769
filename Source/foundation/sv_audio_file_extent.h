#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

/*
    How far the audio of a user's file really reaches.

    A header can claim any length: a size field set huge, a VBR tag whose frame count is damaged,
    or one that has no frame count at all (JUCE's MP3 reader then takes its length from memory it
    never set, so the same file claims a different length each time it is opened). JUCE's readers
    believe the claim and hand out silence, without failing, for everything past the data they
    hold. A reader that reads "to the end" would read silence for as long as the header says,
    which can be days.

    So createRegularFileReader() refuses a file whose claim no file of its size could hold in its
    format (claimsMoreThanItsFileCanHold()), cuts each reader's length to what its file can hold
    (getLengthTheFileHolds()), and whoever reads a file from start to end also stops once the
    reader has nothing left but silence (hasHandedOutAllItsAudio()). The program's FLAC reader
    cuts its length itself where its frames end.
*/

/**
    Whether the reader claims more audio than a file of fileSize bytes could hold in the reader's
    format even at its densest coding: a header no real file of that size can have, so a damaged
    one. FLAC: a frame holds at most 65535 frames of audio in no less than 10 bytes. Ogg Vorbis:
    a packet gives at most 4096 frames and takes at least a byte of the file (its lacing value).
    WAV, AIFF and MP3 are never refused here: their real end is known exactly from the file
    (getLengthTheFileHolds()), and a recording whose header was never finished is still sound.
*/
bool claimsMoreThanItsFileCanHold (const juce::AudioFormatReader& reader, juce::int64 fileSize);

/**
    The frames of audio that the file can really give, never more than the reader claims.

    WAV and AIFF: as many frames as the file's bytes from where its sample data starts can hold;
    none without sample data (JUCE's AIFF reader would read such a file from wherever its
    uninitialised start points). MP3: the samples of the MPEG audio
    frames the file holds, counted header by header (a leading Xing or Info tag frame holds no
    audio); when that tag has no frame count the count replaces the reader's claim outright,
    because the claim then means nothing. FLAC: up to the end of the last frame whose header
    follows on from the one before it, found in the file's last 64 kB or, failing that, its last
    512 kB (a frame cut off by the end of the file counts whole). Ogg Vorbis keeps its claim: it
    compresses silence so well that the file's size bounds it only loosely
    (claimsMoreThanItsFileCanHold()), and hasHandedOutAllItsAudio() finds its end.

    @param file  a stream of the reader's file, read from its start; left at any position
*/
juce::int64 getLengthTheFileHolds (const juce::AudioFormatReader& reader, juce::InputStream& file);

/**
    The samples of the MPEG audio frames in a stream, walking from frame header to frame header
    (past an ID3v2 tag, and over damaged stretches to the next frame header), or -1 when no frame
    is found or one uses a free bit rate, whose frames cannot be walked. A leading Xing or Info tag
    frame is not counted; hasTagWithoutFrameCount tells whether there was one without a count.
*/
juce::int64 countMpegAudioSamples (juce::InputStream& stream, bool& hasTagWithoutFrameCount);

/**
    Whether a reader that has just read up to position (exclusive) has nothing more than silence
    to give: the position has reached its length, or it takes its audio from its file as it goes
    and has read the whole file. Ask it after a read that came out silent: a decoder may still
    hold audio it took in before the file ran out. A reader that decoded everything when it was
    opened (a REX loop) holds all of its audio in memory, so only its length counts.
*/
bool hasHandedOutAllItsAudio (const juce::AudioFormatReader& reader, juce::int64 position);

/**
    The extension of the format that the stream's content is in, told by how its files begin
    whatever they are called: ".wav" (RIFF or RF64 holding WAVE), ".aiff" (FORM holding AIFF or
    AIFC), ".flac" (fLaC, also after an ID3v2 tag, which libFLAC skips), ".ogg" (OggS) or ".mp3"
    (an ID3v2 tag, or two MPEG audio frame headers one frame apart at the start); empty when it
    begins like none of them. Only the stream's first bytes (and those after an ID3v2 tag) are
    read; the stream is read from its start and left at any position.

    A match says which format to try, not that the file is sound: the format's reader still
    decides.
*/
juce::String findAudioExtensionByContent (juce::InputStream& stream);
