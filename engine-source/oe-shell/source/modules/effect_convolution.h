#pragma once

#include <engine/content/lossless_block_decoder.h>
#include <engine/dsp/convolution.h>
#include <engine/effect.h>
#include <engine/engine_context.h>
#include <engine/streamed_sample.h>
#include <modules/effect_tail.h>

#include <cstdint>

namespace OndrelEngine
{
struct StreamChunk;

/** "EffectConvolution": the impulse-response reverb of an FX bus. "Impulse" lists sample names,
    one a line, bound in the instrument's sample pool and kept wholly in memory; "Select Impulse"
    (from 1) picks one. Changing the selection, "Decay" or "Size" only raises a request: the
    impulse is then loaded from the start, resampled to the engine rate, stretched by "Size" and
    shaped by "Decay", one step per rendered block across all convolution reverbs of the engine
    (prepare completes it at once, waiting at most two seconds for the pool to deliver the data).
    "Mode" shows the loaded impulse's layout, or "Calculating..." while one loads; a four-channel
    impulse convolves left into left and right (channels 0 and 1) and right into left and right
    (channels 2 and 3). */
class EffectConvolution : public Effect, public Convolution
{
public:
    explicit EffectConvolution (void* parent) noexcept;
    ~EffectConvolution() override;

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Row : int32_t
    {
        impulseRow = 3,
        modeRow,
        qualityRow,
        inputWidthRow,
        preDelayRow,
        dryRow,
        wetRow,
        decayRow,
        selectImpulseRow,
        mixRow,
        sizeRow
    };

    static const Param table[];

    /** Longest wait of prepare for impulse data the pool has not delivered. */
    static constexpr double preparedWaitSeconds = 2.0;
    /** The longest impulse the engine is sized for, in seconds at the engine rate. */
    static constexpr double longestImpulseSeconds = 60.0;

    char* impulseText = nullptr;
    int32_t selectImpulse = 1;

    int getNumImpulses() const noexcept { return impulseCount; }
    /** The list index of the impulse in use, −1 when none. */
    int getImpulseInUse() const noexcept { return impulseInUse; }
    bool isRequestPending() const noexcept { return requestCounter != appliedRequest; }
    int32_t getTailLength() const noexcept { return tail.length; }

protected:
    int readImpulseFrames (float* destination, int maxFrames, bool& moreRemain) noexcept override;

private:
    void setImpulseList();
    void releaseList (SampleUser* list, int count) noexcept;
    void configureEngine();
    void startImpulse() noexcept;
    void wakeBus() noexcept;
    void requestLoad() noexcept;
    void updateLevels() noexcept;
    bool takeLoadingTurn() noexcept;
    const StreamChunk* findWholeRegion (const StreamedSample& sample) const noexcept;

    /** One pool record per list entry; the pool links them, so they never move. */
    SampleUser* impulses = nullptr;
    int impulseCount = 0;
    SamplePool* boundPool = nullptr;
    bool listChanged = false;
    bool engineConfigured = false;

    uint32_t requestCounter = 0, appliedRequest = 0;
    int impulseInUse = -1;
    double lastDecay = 0.501, lastSize = 0.3333333;
    int32_t longestImpulse = 0;
    EffectTail tail;

    // The loader's reading.
    const StreamedSample* loadingSample = nullptr;
    const StreamChunk* loadingRegion = nullptr;
    int64_t loadingPosition = 0;
    bool waitingForData = false;
    LosslessBlockDecoder decoder;
    float readBuffer[1024] = {};

    float spare[EngineContext::engineBlockSize]{};
};

} // namespace OndrelEngine
