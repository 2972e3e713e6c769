#pragma once

#include <shell/varnholt_audio_processor.h>

/** Makes the entries anew and binds the host slots to them, as every rebuild of the published
    parameters does: for a test that changed its loaded instrument's declarations (which
    parameters the host sees, which the state saves) after the load. */
struct VarnholtAudioProcessorTestAccess
{
    static void remakeParameterEntries (VarnholtAudioProcessor& processor) { processor.makeParameterEntries(); }

    /** What the processor's timer does: the waiting host reports, the bindings' poll. */
    static void runTimer (VarnholtAudioProcessor& processor) { processor.timerCallback(); }
};
