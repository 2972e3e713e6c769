/*
 * Convolves a stereo signal in place with a mono, stereo or four-channel impulse by partitioned
 * FFT overlap-add. Short head partitions answer within the same call, while long tail partitions
 * spread their work over many head blocks and come in exactly where the head's share of the
 * impulse ends. Audio passes a width mix, a crossfading pre-delay tap and a first difference, then
 * the head and tail stages, a leaky integrator, an optional limiter and the dry/wet mix. The
 * impulse is read, resampled and transformed one partition per load step, with the wet gain at 0
 * meanwhile. A new rate takes reset, then configure, then startImpulseLoad and repeated
 * loadImpulseStep calls.
 */
#include <engine/dsp/convolution.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace OndrelEngine
{
namespace
{
void zeroFloats (float* destination, int count) noexcept
{
    std::memset (destination, 0, sizeof (float) * static_cast<size_t> (count));
}

/** A NaN or an infinity taken into the line would ring through the partitions for the impulse's
    length and stick the integrator on it for good: it is taken as silence instead, by the dry
    path too. */
inline float finiteOrSilence (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}

/** A state that decayed below any audible level becomes 0, so that a tail into silence does not
    linger among subnormal numbers, which the processor handles on a slow path. */
inline void settle (float& state) noexcept
{
    if (std::abs (state) < 1.0e-30f)
        state = 0.0f;
}
} // namespace

//==============================================================================
float* PartitionedConvolver::prepare (int newBlockSize, int impulseLength, FftHolder* newFft, int newSpread)
{
    // The transform is twice the block because a block convolved with a partition of the same
    // length needs room for its overlap.
    assert (newBlockSize > 0 && newFft != nullptr && newFft->getSize() == 2 * newBlockSize);
    // A spread of 8 is the least that works: its half has 4 steps, and clearing and the two
    // transforms take 3, leaving one for the multiplies.
    assert (newSpread == 1 || (newSpread >= 8 && newBlockSize % newSpread == 0));

    // Rounds up, so 100 frames in blocks of 64 take 2 partitions. An empty impulse has 0
    // partitions but still gets one slot, so that callers can write input and read silence through
    // valid pointers.
    const int newPartitions = impulseLength > 0 ? (impulseLength + newBlockSize - 1) / newBlockSize : 0;
    const int slots = std::max (newPartitions, 1);
    // accumulators, partitions, input slots, then the part block's three buffers
    const int used = 2 * newBlockSize * (3 + slots + slots + 1 + 3);

    fft = newFft;
    spread = newSpread;

    // Unchanged sizes keep the allocation, the loaded count and the band; the contents are zeroed
    // below in either case.
    if (storage == nullptr || newBlockSize != blockSize || newPartitions != partitionCount)
    {
        // 16 floats more, so that the spectra can start on a 64-byte boundary
        storage = std::make_unique<float[]> (static_cast<size_t> (used + 16));
        blockSize = newBlockSize;
        partitionCount = newPartitions;
        loadedPartitions = newPartitions;
        activeBins = newBlockSize;
    }

    // Skips to the next 64-byte boundary: an address 16 bytes past one moves on by 48 bytes, or 12
    // floats. A float array needs at most 15, which the 16 spare ones cover.
    const auto address = reinterpret_cast<std::uintptr_t> (storage.get());
    accumulators = storage.get() + ((64 - address % 64) % 64) / sizeof (float);
    partitions = accumulators + 3 * 2 * blockSize;
    inputSlots = partitions + slots * 2 * blockSize;
    partialInput = inputSlots + (slots + 1) * 2 * blockSize;
    history = partialInput + 2 * blockSize;
    partialSum = history + 2 * blockSize;
    zeroFloats (accumulators, used);

    rewind();
    return inputWrite;
}

// Expects the accumulators and input slots to be zero already. Output and overlap both start on
// accumulator 0, which stays silent through the first spread block because that block's result
// goes to accumulator 1.
void PartitionedConvolver::rewind() noexcept
{
    inputIndex = 0;
    accumulatorIndex = 0;
    subBlock = 0;
    blockPartitions = loadedPartitions;
    historyPartitions = -1;
    inputWrite = inputSlot (0);
    outputRead = accumulator (0);
    overlapRead = accumulator (0);
}

// Forgets the audio but keeps the impulse spectra and their count, so the same impulse sounds on
// without a new load.
void PartitionedConvolver::clearSignal() noexcept
{
    if (storage == nullptr)
        return;

    zeroFloats (accumulators, 3 * 2 * blockSize);
    zeroFloats (inputSlots, (std::max (partitionCount, 1) + 1) * 2 * blockSize);
    rewind();
}

void PartitionedConvolver::setActiveBins (int bins) noexcept
{
    activeBins = std::clamp (bins, 1, std::max (blockSize, 1));
}

// Setting the loaded count to 0 is enough to silence the old impulse: its spectra stay in memory,
// but the partition loops stop at that count.
float* PartitionedConvolver::restartImpulse() noexcept
{
    loadSlot = 0;
    loadedPartitions = 0;
    historyPartitions = -1;
    return partitions;
}

// Takes the time-domain frames already written to the current slot and transforms them in place.
// The zeroed upper half keeps the convolution from wrapping round. The partition counts as loaded
// at once; the answer is where the next one goes, or null when the stage is full.
float* PartitionedConvolver::addImpulsePartition() noexcept
{
    if (partitions == nullptr || loadSlot >= partitionCount)
        return nullptr;

    float* slot = partition (loadSlot);
    zeroFloats (slot + blockSize, blockSize);
    fft->forward (slot);

    ++loadSlot;
    loadedPartitions = loadSlot;
    historyPartitions = -1;
    return loadSlot < partitionCount ? partition (loadSlot) : nullptr;
}

void PartitionedConvolver::multiplyAccumulate (float* destination, const float* input,
                                               const float* impulse) const noexcept
{
    // The first pair holds two real values, DC and Nyquist, which the complex multiply takes for
    // one complex value: their sums are kept aside and put back after it. The Nyquist value is
    // the bin just above the last complex one, so a narrowed band leaves it out. Starting at pair
    // 0 keeps the multiply on the spectra's alignment and, for the whole band, an even count.
    const int bins = std::min (activeBins, blockSize);
    const float dc = destination[0] + input[0] * impulse[0];
    const float nyquist = bins >= blockSize ? destination[1] + input[1] * impulse[1] : destination[1];

    complexMultiplyAccumulate (destination, input, impulse, bins);

    destination[0] = dc;
    destination[1] = nyquist;
}

// Convolves one whole block at once. The input slot turns into its own spectrum and stays in the
// ring for later blocks, so it is transformed even when the multiplies are skipped.
PartitionedConvolver::Output PartitionedConvolver::processDirect (bool skipMultiply) noexcept
{
    if (partitionCount == 0)
        return {accumulator (0), accumulator (0), inputWrite};

    float* input = inputSlot (inputIndex);
    zeroFloats (input + blockSize, blockSize);
    fft->forward (input);

    float* sum = accumulator (accumulatorIndex);
    zeroFloats (sum, 2 * blockSize);

    if (!skipMultiply)
    {
        for (int i = 0; i < loadedPartitions; ++i)
        {
            // The ring is filled downwards, so slot inputIndex + i holds the block from i blocks
            // ago, which belongs with partition i.
            const int older = (inputIndex + i) % partitionCount;
            multiplyAccumulate (sum, inputSlot (older), partition (i));
        }

        fft->inverse (sum);
    }

    // The output has two parts for the caller to add: the first half of this block's sum and the
    // second half of the previous one, which (index + 2) % 3 finds.
    Output output{sum, accumulator ((accumulatorIndex + 2) % 3) + blockSize, nullptr};

    accumulatorIndex = (accumulatorIndex + 1) % 3;
    inputIndex = inputIndex == 0 ? partitionCount - 1 : inputIndex - 1;
    inputWrite = inputSlot (inputIndex);
    output.nextInput = inputWrite;
    historyPartitions = -1;
    return output;
}

// Answers for a block of which only the first frames are in. Nothing advances and the input slot
// keeps its time-domain frames, so the block can grow and at last go through processDirect.
PartitionedConvolver::Output PartitionedConvolver::processPartial (int filled, bool skipMultiply) noexcept
{
    if (partitionCount == 0)
        return {accumulator (0), accumulator (0), inputWrite};

    const Output output{partialSum, accumulator ((accumulatorIndex + 2) % 3) + blockSize, inputWrite};
    zeroFloats (partialSum, 2 * blockSize);

    if (skipMultiply || loadedPartitions == 0)
        return output;

    // The older blocks are complete: their share of this block is the same for every part of it.
    if (historyPartitions != loadedPartitions)
    {
        // Cached until the block is finished or a partition is added; the loop starts at 1 because
        // partition 0 meets the unfinished block itself.
        zeroFloats (history, 2 * blockSize);

        for (int i = 1; i < loadedPartitions; ++i)
            multiplyAccumulate (history, inputSlot ((inputIndex + i) % partitionCount), partition (i));

        historyPartitions = loadedPartitions;
    }

    // The frames still to come are zeros here; being later, they cannot change the earlier ones.
    const int frames = std::clamp (filled, 0, blockSize);
    // Works on a copy, since transforming the slot in place would destroy frames that the next
    // part of the block still needs.
    std::copy_n (inputSlot (inputIndex), frames, partialInput);
    zeroFloats (partialInput + frames, 2 * blockSize - frames);
    fft->forward (partialInput);

    std::copy_n (history, 2 * blockSize, partialSum);
    multiplyAccumulate (partialSum, partialInput, partition (0));
    fft->inverse (partialSum);
    return output;
}

// Does one slice of the work for the last completed block: step 0 clears, step 1 transforms the
// input, the last step transforms back, and those between share out the multiplies. The result
// goes to the accumulator after the one being read, so the running output is not disturbed.
void PartitionedConvolver::spreadStep (int step, bool skipMultiply) noexcept
{
    const int half = spread / 2;
    // The ring has one slot more than there are partitions, because a new block fills while the
    // completed one and its predecessors are still being multiplied. The completed block lies one
    // above the filling one, wrapping to 0.
    const int completed = inputIndex == partitionCount ? 0 : inputIndex + 1;
    float* input = inputSlot (completed);
    float* sum = accumulator ((accumulatorIndex + 1) % 3);

    if (step == 0)
    {
        zeroFloats (input + blockSize, blockSize);
        zeroFloats (sum, 2 * blockSize);
        // The count is held for the whole block, so that partitions loaded meanwhile do not shift
        // the limits of the shares.
        blockPartitions = loadedPartitions;
    }
    else if (step == 1)
    {
        fft->forward (input);
    }
    else if (step == half - 1)
    {
        fft->inverse (sum);
    }
    else if (!skipMultiply)
    {
        // With a spread of 32, half is 16 and 13 steps share the multiplies. For 26 partitions,
        // step 2 takes 0 and 1, and step 14 takes 24 and 25; the integer limits leave no gap or
        // overlap for other counts either.
        const int shares = half - 3;
        const int first = (step - 2) * blockPartitions / shares;
        const int end = (step - 1) * blockPartitions / shares;

        for (int i = first; i < end; ++i)
        {
            const int older = (completed + i) % (partitionCount + 1);
            multiplyAccumulate (sum, inputSlot (older), partition (i));
        }
    }
}

// Called once per head block. The channel number (0 or 1) picks the half of the tail block in
// which this stage works, so that two stages do not load the same calls. The pointers returned
// have already moved on by one sub-block.
PartitionedConvolver::Output PartitionedConvolver::processSpread (int channel, bool skipMultiply) noexcept
{
    if (partitionCount == 0)
        return {accumulator (0), accumulator (0), inputWrite};

    const int half = spread / 2;
    const int step = subBlock - channel * half;

    if (step >= 0 && step < half)
        spreadStep (step, skipMultiply);

    const int frames = blockSize / spread;
    inputWrite += frames;
    outputRead += frames;
    overlapRead += frames;

    if (++subBlock == spread)
    {
        // The block is complete; what was worked out during it is read from the next call on.
        subBlock = 0;
        // The swap happens in the same call as channel 1's last step, which has just finished its
        // sum. The last input frames are written after this call, through the pointer fetched
        // before it, and the work on them starts with the next call.
        inputIndex = inputIndex == 0 ? partitionCount : inputIndex - 1;
        inputWrite = inputSlot (inputIndex);
        accumulatorIndex = (accumulatorIndex + 1) % 3;
        outputRead = accumulator (accumulatorIndex);
        overlapRead = accumulator ((accumulatorIndex + 2) % 3) + blockSize;
    }

    return {outputRead, overlapRead, inputWrite};
}

//==============================================================================
Convolution::Convolution() = default;
Convolution::~Convolution() = default;

// Narrows the band that is multiplied; its upper edge is about 2000 · 10^quality Hz. At quality 0
// and 48 kHz a block of 64 gives 4000 · 64 / 48000 = 5.33, hence 6 bins, and a block of 2048 gives
// 171.
void Convolution::setQuality (double newQuality) noexcept
{
    quality = newQuality;

    const auto binsFor = [this] (int block)
    {
        if (quality >= 0.99 || sampleRate <= 0.0)
            return block;

        // truncated as a float product, as the bins were always counted; never below −block, so
        // the conversion stays in range
        const float product = -4000.0f * std::exp (2.303f * static_cast<float> (quality)) *
                              static_cast<float> (block) / static_cast<float> (sampleRate);
        return std::min (block, 1 - static_cast<int> (std::max (product, -static_cast<float> (block))));
    };

    const int headBins = binsFor (headBlock);

    for (auto* stage : {&headLeft, &headRight, &headLeftToRight, &headRightToLeft})
        stage->setActiveBins (headBins);

    const int tailBins = binsFor (tailBlock);

    for (auto* stage : {&tailLeft, &tailRight, &tailLeftToRight, &tailRightToLeft})
        stage->setActiveBins (tailBins);
}

void Convolution::reset (double newSampleRate)
{
    // The stages are cleared here for an unchanged rate. After a change it is configure that
    // clears them and counts the active bins for the new rate, so it has to follow.
    if (newSampleRate != sampleRate)
    {
        sampleRate = newSampleRate;
    }
    else
    {
        for (auto* convolver : {&headLeft, &headRight, &tailLeft, &tailRight, &headLeftToRight,
                                &headRightToLeft, &tailLeftToRight, &tailRightToLeft})
            convolver->clearSignal();
    }

    blockFill = 0;

    // The line holds 0.21 seconds of interleaved stereo: 10080 frames, or 20160 floats, at 48 kHz.
    // Its even length keeps left and right on their own parity when an index wraps.
    const int lineFrames = sampleRate > 0.0 ? static_cast<int> (0.21 * sampleRate) : 0;
    delayLine.assign (static_cast<size_t> (lineFrames) * 2, 0.0f);
    writeIndex = 0;

    // taps kept from another rate must stay inside the new line
    const int longest = std::max (0, 2 * lineFrames - 2);
    tapFrom = std::min (tapFrom, longest);
    tapTo = std::min (tapTo, longest);
    tapFade = 0.0f;

    previousTap[0] = previousTap[1] = 0.0f;
    integrator[0] = integrator[1] = 0.0f;

    if (sampleRate > 0.0)
    {
        // A leaky integrator that undoes the first difference taken at the input. Together they
        // form a high-pass near 125 / 2π, about 20 Hz, so a constant offset does not reach the wet
        // signal.
        integratorCoefficient = static_cast<float> (1.0 - 125.0 / sampleRate);
        // An impulse resampled to twice the rate has about twice the energy and twice the terms in
        // each sum. This factor makes its gain fall by half rather than by the square root of 2,
        // so the loudness stays.
        normReference = static_cast<float> (std::sqrt (44100.0 / sampleRate));
        rampRate = static_cast<float> (60.0 / sampleRate);
    }
}

void Convolution::configure (int newImpulseLength, int newChannels, int engineBlockSize)
{
    const int newHeadBlock = engineBlockSize == 32 ? 32 : 64;
    // Head block times spread is the tail block: 64 · 32 or 32 · 64 frames.
    const int spread = newHeadBlock == 32 ? 64 : 32;

    if (headFft == nullptr || newHeadBlock != headBlock)
        headFft = std::make_unique<FftHolder> (2 * newHeadBlock);

    if (tailFft == nullptr)
        tailFft = std::make_unique<FftHolder> (2 * tailBlock);

    headBlock = newHeadBlock;
    configuredChannels = newChannels >= 4 ? 4 : newChannels >= 2 ? 2 : 1;
    channels = configuredChannels;
    impulseLength = std::max (0, newImpulseLength);
    blockFill = 0;

    // The tail answers 2 × 2048 − headBlock frames late: the head covers exactly that much.
    headLength = headBlock * (2 * spread - 1);
    const int headFrames = std::min (headLength, impulseLength);
    const int tailFrames = std::max (0, impulseLength - headLength);

    // Stages that the channel count does not use get length 0, which makes them answer with
    // silence and do no work.
    headLeft.prepare (headBlock, headFrames, headFft.get(), 1);
    headRight.prepare (headBlock, channels >= 2 ? headFrames : 0, headFft.get(), 1);
    tailLeft.prepare (tailBlock, tailFrames, tailFft.get(), spread);
    tailRight.prepare (tailBlock, channels >= 2 ? tailFrames : 0, tailFft.get(), spread);
    headLeftToRight.prepare (headBlock, channels == 4 ? headFrames : 0, headFft.get(), 1);
    headRightToLeft.prepare (headBlock, channels == 4 ? headFrames : 0, headFft.get(), 1);
    tailLeftToRight.prepare (tailBlock, channels == 4 ? tailFrames : 0, tailFft.get(), spread);
    tailRightToLeft.prepare (tailBlock, channels == 4 ? tailFrames : 0, tailFft.get(), spread);

    // A stage whose sizes changed is back at the full band, so the quality has to be applied again
    // after the prepare calls.
    setQuality (quality);
    normGain = 0.0f;
}

//==============================================================================
PartitionedConvolver& Convolution::convolverFor (bool head, int channel) noexcept
{
    // Four-channel impulses are ordered left to left, left to right, right to left, right to
    // right, so channel 1 is a cross path here but the plain right side in a stereo impulse.
    if (channels == 4)
    {
        switch (channel)
        {
            case 1:
                return head ? headLeftToRight : tailLeftToRight;
            case 2:
                return head ? headRightToLeft : tailRightToLeft;
            case 3:
                return head ? headRight : tailRight;
            default:
                break;
        }
    }
    else if (channel == 1)
    {
        return head ? headRight : tailRight;
    }

    return head ? headLeft : tailLeft;
}

void Convolution::startImpulseLoad (int impulseChannels) noexcept
{
    const int wanted = impulseChannels <= 0   ? configuredChannels
                       : impulseChannels >= 4 ? 4
                       : impulseChannels >= 2 ? 2
                                              : 1;
    // Capped because configure gave partitions to the configured paths alone: a four-channel
    // request on a stereo setup loads two channels.
    channels = std::min (wanted, configuredChannels);

    readIndex = readEnd = 0;
    ownerHasMore = true;
    phase = 0.0;

    for (int c = 0; c < 4; ++c)
    {
        previousFiltered[c] = currentFiltered[c] = 0.0f;
        energy[c] = 0.0;
        writePointer[c] = nullptr;
    }

    // every stage empties, so that one an impulse with fewer channels leaves unused stays silent
    for (auto* stage : {&headLeft, &headRight, &tailLeft, &tailRight, &headLeftToRight, &headRightToLeft,
                        &tailLeftToRight, &tailRightToLeft})
        stage->restartImpulse();

    for (int c = 0; c < channels; ++c)
        writePointer[c] = convolverFor (true, c).restartImpulse();

    loadingHead = true;

    // a new impulse is silent until it is whole, even when the stage sizes did not change
    normGain = 0.0f;
    loaderState = loaderCalculating;
}

bool Convolution::moreFramesRemain() const noexcept
{
    return readIndex < readEnd || ownerHasMore;
}

bool Convolution::takeImpulseFrame (float* frame) noexcept
{
    if (readIndex >= readEnd && ownerHasMore)
    {
        // The buffer's 128 floats hold 32 frames of four channels or 128 of one. The clamp keeps a
        // count outside that range from moving the read position past the buffer.
        readEnd =
            std::clamp (readImpulseFrames (frameBuffer, 128 / channels, ownerHasMore), 0, 128 / channels);
        readIndex = 0;
    }

    if (readIndex >= readEnd)
    {
        // Frames past the end are silence, which pads the last partition. Waiting for a late owner
        // happens in loadImpulseStep, before a partition is begun, not here.
        std::fill_n (frame, 4, 0.0f);
        return false;
    }

    for (int c = 0; c < channels; ++c)
        frame[c] = frameBuffer[readIndex * channels + c];

    ++readIndex;
    return true;
}

void Convolution::fillPartition (int frames) noexcept
{
    // where in this partition the fade begins (frames: not in it)
    int fadeFrom = frames;

    // The countdown runs in output frames across partitions: 100 with partitions of 64 leaves 36,
    // then starts the fade at frame 36 of the second. From then on -1 means fading from the first
    // frame; 0 means no fade.
    if (fadeCountdown > 0)
    {
        if (fadeCountdown <= frames)
        {
            fadeFrom = fadeCountdown;
            fadeCountdown = -1;
        }
        else
        {
            fadeCountdown -= frames;
        }
    }
    else if (fadeCountdown < 0)
    {
        fadeFrom = 0;
    }

    const double halfStep = 0.5 * frameStep;

    for (int i = 0; i < frames; ++i)
    {
        float value[4] = {};

        for (int half = 0; half < 2; ++half)
        {
            // Each output frame adds two interpolated points half a step apart, which softens
            // aliasing when frames are skipped. It is a sum, not a mean; the energy gain absorbs
            // the factor of 2. A large frameStep consumes several frames in the inner loop.
            phase += halfStep;

            while (phase >= 1.0)
            {
                phase -= 1.0;
                float frame[4] = {};
                takeImpulseFrame (frame);

                // a gentle lift of the highs; the tiny offset keeps the energy above zero
                for (int c = 0; c < channels; ++c)
                {
                    previousFiltered[c] = currentFiltered[c];
                    // Passes a constant unchanged but nearly doubles the highest frequency (1.33 /
                    // 0.67). A jump from 0 to 1 gives 1.33, then 0.891, and settles.
                    currentFiltered[c] += 1.33f * (frame[c] + 0.00000001f - currentFiltered[c]);
                }
            }

            const auto weight = static_cast<float> (phase);

            for (int c = 0; c < channels; ++c)
                value[c] += previousFiltered[c] + weight * (currentFiltered[c] - previousFiltered[c]);
        }

        float gain = envelope;

        if (i >= fadeFrom)
        {
            gain *= fadeGain;
            fadeGain = std::max (0.0f, fadeGain + fadeStep);
        }

        for (int c = 0; c < channels; ++c)
        {
            const float v = value[c] * gain;
            // Summed after envelope and fade over head and tail alike, so the gain fits the
            // impulse as it will sound.
            energy[c] += static_cast<double> (v) * v;
            writePointer[c][i] = v;
        }

        envelope *= envelopeFactor;
    }

    // a rising envelope stops growing
    if (envelope > 100.0f)
        envelopeFactor = 1.0f;
}

// Prepares at most one partition per call, the head's first and then the tail's. It answers 0
// while there is more to do or nothing to load, and a positive value from the call that finishes.
float Convolution::loadImpulseStep() noexcept
{
    if (loaderState != loaderCalculating || headFft == nullptr || writePointer[0] == nullptr)
        return 0.0f;

    if (readIndex >= readEnd)
    {
        if (!ownerHasMore)
            return finishLoading (energyGain());

        readEnd =
            std::clamp (readImpulseFrames (frameBuffer, 128 / channels, ownerHasMore), 0, 128 / channels);
        readIndex = 0;

        if (readEnd == 0)
        {
            // nothing yet: try again on the next call, unless the owner has nothing at all left
            if (ownerHasMore)
                return 0.0f;

            return finishLoading (energyGain());
        }
    }

    fillPartition (loadingHead ? headBlock : tailBlock);

    const float gain = energyGain();
    // The gain was set to 0 when the load began, so the minimum holds it there until finishLoading
    // puts in the final one.
    normGain = std::min (normGain, gain);

    for (int c = 0; c < channels; ++c)
        writePointer[c] = convolverFor (loadingHead, c).addImpulsePartition();

    // The loading channels' stages have equal partition counts, so the left pointer tells for all
    // of them whether the stage is full.
    const float* nextLeft = writePointer[0];

    if (loadingHead)
    {
        if (nextLeft == nullptr)
        {
            // The head is full: writing goes on at the tail's first partition, and later calls
            // fill tail-sized blocks.
            for (int c = 0; c < channels; ++c)
                writePointer[c] = convolverFor (false, c).restartImpulse();

            loadingHead = false;
        }

        if (moreFramesRemain())
            return 0.0f;
    }
    else if (nextLeft != nullptr && moreFramesRemain())
    {
        return 0.0f;
    }

    return finishLoading (gain);
}

float Convolution::energyGain() const noexcept
{
    // the loudest channel sets the gain, so that a stereo or a four-channel impulse keeps its
    // balance
    const double loudest = *std::max_element (energy, energy + 4);
    // At 44.1 kHz an energy of 4 gives a gain of 0.5. No energy gives 0 rather than a division by
    // zero.
    return loudest > 0.0 ? static_cast<float> (normReference / std::sqrt (loudest)) : 0.0f;
}

float Convolution::finishLoading (float gain) noexcept
{
    if (loadingHead)
        for (int c = 0; c < channels; ++c)
            convolverFor (false, c).restartImpulse();

    std::fill_n (writePointer, 4, nullptr);
    loaderState = channels == 4 ? loaderTrueStereo : channels == 2 ? loaderStereo : loaderMono;
    normGain = gain;
    integratorCoefficient = static_cast<float> (1.0 - 125.0 / sampleRate);
    return static_cast<float> (125.0 / sampleRate);
}

//==============================================================================
void Convolution::updateTaps (int n) noexcept
{
    const int lineFrames = static_cast<int> (delayLine.size() / 2);
    const double frames =
        std::clamp (sampleRate * preDelaySeconds, 0.0, static_cast<double> (lineFrames - 1));
    // Offsets are even because the line is interleaved: a delay of 10 frames is 20 floats.
    const int wanted = 2 * static_cast<int> (frames);

    tapStep = 0.0f;

    if (tapFrom == wanted && tapTo == wanted)
    {
        // With both taps equal the fade has no effect; setting it to 1 lets the next change of
        // delay start at once.
        tapFade = 1.0f;
    }
    else if (tapFade > 0.999f)
    {
        tapFrom = tapTo;
        tapTo = wanted;
        tapFade = 0.0f;
    }
    else
    {
        // A running fade is finished before a newer delay is taken up. Its step is 6 / sampleRate,
        // 0.000125 at 48 kHz, so it lasts 8000 samples; the second bound keeps it from passing 1
        // within the block.
        tapStep = std::min (0.1f * rampRate, (1.0f - tapFade) / static_cast<float> (n));
    }
}

void Convolution::processBlock (float* left, float* right, int n, bool skipMultiply) noexcept
{
    if (n <= 0 || headFft == nullptr || delayLine.empty())
        return;

    int done = 0;

    while (done < n)
    {
        if (blockFill == 0)
            beginBlock (skipMultiply);

        // Calls are cut at head block boundaries: with 10 frames already in a block of 64, a call
        // of 100 becomes 54 and 46. Ramps and taps are set where blocks begin, so the cuts do not
        // alter them.
        const int count = std::min (n - done, headBlock - blockFill);
        processSegment (left + done, right + done, count, skipMultiply);
        done += count;
    }
}

void Convolution::beginBlock (bool skipMultiply) noexcept
{
    widthRamp.start (rampRate);
    dryRamp.start (rampRate);
    wetRamp.start (rampRate);
    updateTaps (headBlock);

    // The tail's output for this block comes from blocks before it, so it is known before the
    // block's input is: fetched now, a block that arrives in parts reads it as a whole one does.
    // Its input goes where it was asked for before the call.
    PartitionedConvolver* const stages[4] = {&tailLeft, &tailRight, &tailLeftToRight, &tailRightToLeft};
    const int workHalf[4] = {0, 1, 0, 1};

    for (int s = 0; s < 4; ++s)
    {
        float* const input = stages[s]->getInputWrite();
        tailOutput[s] = stages[s]->processSpread (workHalf[s], skipMultiply);
        tailOutput[s].nextInput = input;
    }
}

void Convolution::processSegment (float* left, float* right, int count, bool skipMultiply) noexcept
{
    const int first = blockFill;
    const int end = first + count;
    const int lineLength = static_cast<int> (delayLine.size());

    const auto tapValue = [&] (int position)
    {
        // The write index runs downwards, so adding an offset goes back in time. Both offsets are
        // shorter than the line, so a single subtraction wraps them.
        int from = position + tapFrom;
        int to = position + tapTo;
        from -= from >= lineLength ? lineLength : 0;
        to -= to >= lineLength ? lineLength : 0;
        return delayLine[static_cast<size_t> (from)] +
               tapFade * (delayLine[static_cast<size_t> (to)] - delayLine[static_cast<size_t> (from)]);
    };

    // Inputs per stage: left to left, right to right, left to right, right to left.
    float* const headIn[4] = {headLeft.getInputWrite(), headRight.getInputWrite(),
                              headLeftToRight.getInputWrite(), headRightToLeft.getInputWrite()};

    for (int i = first; i < end; ++i)
    {
        const int k = i - first;
        const float inLeft = left[k] = finiteOrSilence (left[k]);
        const float inRight = right[k] = finiteOrSilence (right[k]);
        widthRamp.current += widthRamp.step;
        // Moves each side toward the other: 0 leaves them as they are, 0.5 gives mono on both, and
        // negative values widen. For left 1, right 0 and 0.5 the amount is -0.5 and both sides
        // become 0.5.
        const float spreadAmount = widthRamp.current * (inRight - inLeft);

        int positions[2];
        positions[0] = writeIndex;
        delayLine[static_cast<size_t> (writeIndex)] = inLeft + spreadAmount;
        writeIndex = writeIndex == 0 ? lineLength - 1 : writeIndex - 1;
        positions[1] = writeIndex;
        delayLine[static_cast<size_t> (writeIndex)] = inRight - spreadAmount;
        writeIndex = writeIndex == 0 ? lineLength - 1 : writeIndex - 1;

        float difference[2];

        for (int c = 0; c < 2; ++c)
        {
            const float value = tapValue (positions[c]);
            difference[c] = value - previousTap[c];
            previousTap[c] = value;
        }

        if (channels == 1)
        {
            // Head and tail get the same input; they differ in the part of the impulse they hold.
            // A mono impulse takes the mean of both sides, and its output feeds both.
            headIn[0][i] = tailOutput[0].nextInput[i] = 0.5f * (difference[0] + difference[1]);
        }
        else
        {
            headIn[0][i] = tailOutput[0].nextInput[i] = difference[0];
            headIn[1][i] = tailOutput[1].nextInput[i] = difference[1];

            if (channels == 4)
            {
                headIn[2][i] = tailOutput[2].nextInput[i] = difference[0];
                headIn[3][i] = tailOutput[3].nextInput[i] = difference[1];
            }
        }

        tapFade += tapStep;
    }

    // A whole block is convolved as it is; a part of one against the blocks before it, and the
    // block is finished once its last frame is in.
    const bool complete = end == headBlock;
    const auto headOutput = [&] (PartitionedConvolver& stage)
    { return complete ? stage.processDirect (skipMultiply) : stage.processPartial (end, skipMultiply); };

    const auto headL = headOutput (headLeft);
    const auto headR = channels >= 2 ? headOutput (headRight) : headL;
    const auto& tailL = tailOutput[0];
    const auto& tailR = channels >= 2 ? tailOutput[1] : tailOutput[0];
    const bool crossed = channels == 4;
    const auto headLR = crossed ? headOutput (headLeftToRight) : headL;
    const auto headRL = crossed ? headOutput (headRightToLeft) : headL;

    for (int i = first; i < end; ++i)
    {
        const int k = i - first;
        float sumLeft = headL.current[i] + headL.overlap[i] + tailL.current[i] + tailL.overlap[i];
        float sumRight = headR.current[i] + headR.overlap[i] + tailR.current[i] + tailR.overlap[i];

        if (crossed)
        {
            // Index 3 is the right-to-left path and index 2 the left-to-right one, in the order of
            // the stages in beginBlock rather than the impulse's channel order.
            sumLeft +=
                headRL.current[i] + headRL.overlap[i] + tailOutput[3].current[i] + tailOutput[3].overlap[i];
            sumRight +=
                headLR.current[i] + headLR.overlap[i] + tailOutput[2].current[i] + tailOutput[2].overlap[i];
        }

        integrator[0] = integratorCoefficient * integrator[0] + sumLeft;
        integrator[1] = integratorCoefficient * integrator[1] + sumRight;

        wetRamp.current += wetRamp.step;
        float wetLeft = wetRamp.current * normGain * integrator[0];
        float wetRight = wetRamp.current * normGain * integrator[1];

        if (limitThreshold > 0.0f)
        {
            // The peak rises at once and falls slowly, and one scale for both sides keeps the
            // stereo balance. The threshold grows by 0.001 % per sample, so a limit of 0.5 takes
            // about 69300 samples to reach 1, after which the block's end switches it off.
            float peak = std::max (std::abs (wetLeft), std::abs (wetRight));

            if (limitPeak >= peak)
                peak = limitPeak * 0.99999f;

            limitPeak = peak;
            limitThreshold *= 1.00001f;

            if (peak > limitThreshold)
            {
                const float scale = limitThreshold / peak;
                wetLeft *= scale;
                wetRight *= scale;
            }
        }

        dryRamp.current += dryRamp.step;
        // The buffer still holds the cleaned input, because the loop above read this whole segment
        // before any output was written over it.
        left[k] = dryRamp.current * left[k] + wetLeft;
        right[k] = dryRamp.current * right[k] + wetRight;
    }

    blockFill = complete ? 0 : end;

    if (complete)
    {
        settle (integrator[0]);
        settle (integrator[1]);
        settle (limitPeak);

        if (limitThreshold > 1.0f)
            limitThreshold = 0.0f;
    }
}
} // namespace OndrelEngine
