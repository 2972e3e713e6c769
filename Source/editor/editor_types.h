#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    The playback format of the loop editor: the output sample rate and the session tempo.

    A sample rate that is not positive means the rate is not known yet; a tempo that is not
    positive means the audio has no tempo of its own, and beats are then taken as seconds.
*/
struct SessionTimebase
{
    double sampleRate = 0.0; ///< Hz
    double tempo = 0.0;      ///< beats per minute

    bool operator== (const SessionTimebase& other) const noexcept
    {
        return sampleRate == other.sampleRate && tempo == other.tempo;
    }

    bool operator!= (const SessionTimebase& other) const noexcept { return ! operator== (other); }
};

/** The sample count of a span of beats at the given timebase: 0 when the sample rate is not
    positive, else round (sampleRate * beats * 60 / tempo + 1.5e-8), the beats being seconds when
    the tempo is not positive.
*/
juce::int64 beatsToSamples (const SessionTimebase& timebase, double beats) noexcept;

//==============================================================================
/**
    The format in which editor audio is requested, processed and cached: the timebase, the
    transposition relative to the source in semitones, and whether the samples run backwards.
*/
struct AudioProcessingSpec
{
    SessionTimebase timebase;
    double pitchshift = 0.0;
    bool reversed = false;

    bool operator== (const AudioProcessingSpec& other) const noexcept
    {
        return timebase == other.timebase && pitchshift == other.pitchshift && reversed == other.reversed;
    }

    bool operator!= (const AudioProcessingSpec& other) const noexcept { return ! operator== (other); }

    /** The form the loader's log lines use:
        "{ timebase:{ sampleRate:44100, tempo:120}, pitchshift:0, reversed:no}".
    */
    juce::String toString() const;
};

//==============================================================================
/** Where a block of editor audio came from. A track reports noAudioYet for a region that has
    no audio yet.
*/
enum AudioSourceKind : int
{
    localFile = 0,          ///< the item's own file
    preview = 1,            ///< a catalogue preview
    watermarkedPreview = 2, ///< a preview with the catalogue's watermark
    noAudioYet = 3
};
