#pragma once

#include <shell/varnholt_audio_processor.h>

/** Makes entries (and host parameters) for an instrument a test loaded into the processor's
    engine, as the constructor does for the content's: the host parameters of the content's
    instrument go with its entries, so the test's are the only ones, from index 0 on. */
struct VarnholtAudioProcessorTestAccess
{
    static void remakeParameterEntries (VarnholtAudioProcessor& processor)
    {
        processor.parameterEntries.clear();
        processor.entriesById.clear();
        processor.entriesByName.clear();
        processor.setParameterTree ({});
        processor.makeParameterEntries();
    }
};
