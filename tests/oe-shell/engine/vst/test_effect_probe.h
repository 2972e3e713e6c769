#pragma once

#include <engine/vst/vst_effect_record.h>

#include <cstdint>

/** What the test gain effect library and the tests share. The library's effect (two parameters,
    "Gain" and "Hold") multiplies its input by the gain; while "Hold" is above 0 it goes on
    sounding for `soundingFrames` after its input stops. A test attaches a probe of its own with the
    dispatcher call attachProbeOpcode (ptr: the probe); the effect then records its calls there
    and reads its settings from it. The probe outlives the effect, which may free itself on close. */
namespace test_effect
{

/** A dispatcher code no host uses: ptr is the TestEffectProbe to attach. */
constexpr int32_t attachProbeOpcode = 0x7e570001;

/** A dispatcher code no host uses: the effect asks its host for the time and answers the pointer. */
constexpr int32_t askHostTimeOpcode = 0x7e570002;

/** A dispatcher code no host uses: the effect asks its host for its version and answers it. */
constexpr int32_t askHostVersionOpcode = 0x7e570003;

struct TestEffectProbe
{
    // settings, read by the effect
    intptr_t reportedTail = 0;  ///< the answer to the tail query
    int32_t soundingFrames = 0; ///< frames of output after the input stops while "Hold" is on
    const char* gainLabel = "dB";
    const char* holdDisplay = "hold";

    // what the effect saw
    int32_t opcodes[64] = {}; ///< the host's dispatcher calls in order
    intptr_t values[64] = {}; ///< the value argument of each
    int32_t numOpcodes = 0;
    float sampleRate = 0.0f;
    intptr_t blockSize = 0;
    intptr_t mains = -1;
    int32_t processCalls = 0;
    int64_t framesProcessed = 0;
    int64_t framesWithoutInput = 0; ///< frames processed whose input was all zero
    float lastSetValue[2] = {-1.0f, -1.0f};
    bool closed = false;
};

} // namespace test_effect
