// The instrument while it plays: preparation, MIDI, rendering in slices, parameter ramps, the
// state conditions and controllers read, solo and the additional state.

#include <engine/instrument.h>

#include <engine/containers/condition.h>
#include <engine/containers/data_file.h>
#include <engine/containers/effect_bus.h>
#include <engine/containers/group.h>
#include <engine/containers/mapping.h>
#include <engine/containers/voice_group.h>
#include <engine/containers/wavetable.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/engine_text.h>
#include <engine/random.h>
#include <engine/sample_pool.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace OndrelEngine
{
namespace
{
// These three values serve twice: they name a condition's source in updateConditionRanges, and
// they index conditionState where the current position is kept. They therefore have to stay inside
// that array.
constexpr int32_t keyswitchEntry = Condition::keyswitchSource;
constexpr int32_t alternateEntry = Condition::alternateSource;
constexpr int32_t randomEntry = Condition::randomSource;
// The highest controller index that setControllerValue accepts as a plain controller; above it
// only the three condition entries are written.
constexpr int32_t aftertouchController = 129;

// Each section of the additional state opens with one of these words, and a zero word ends the
// state.
constexpr uint32_t dataTag = 0x64617461u;
constexpr uint32_t zoneUseTag = 0x70757267u;
// An owner word is one of these bases plus the zero-based list index, so the second group is
// 0x1000001. Zone numbers follow it as small words starting at 1; they must stay below groupOwner
// or the reader would take them for owners.
constexpr uint32_t groupOwner = 0x1000000u;
constexpr uint32_t mappingOwner = 0x2000000u;

/** Flags bit 2: the row takes a script's smoothed change at once. */
constexpr uint32_t unsmoothedRow = 4u;

// The cast is unchecked, so Child must be the type that the given list really holds.
template <typename Child, typename Function> void forEachChild (const ModuleList& list, Function&& function)
{
    for (auto* module : list)
        function (*static_cast<Child*> (module));
}

// Here a must end in a zero, while b only needs length readable bytes, which lets it point
// straight into a saved state. Bytes outside A to Z have to match exactly.
bool equalsIgnoringAsciiCase (const char* a, const char* b, size_t length) noexcept
{
    if (std::strlen (a) != length)
        return false;

    for (size_t i = 0; i < length; ++i)
    {
        auto x = static_cast<unsigned char> (a[i]);
        auto y = static_cast<unsigned char> (b[i]);

        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char> (x - 'A' + 'a');

        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char> (y - 'A' + 'a');

        if (x != y)
            return false;
    }

    return true;
}

// Writes the lowest byte first whatever the machine's own byte order: 0x1000001 becomes 01 00 00
// 01. WordReader reassembles words the same way.
void appendWord (std::vector<uint8_t>& out, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<uint8_t> (word >> (8 * i)));
}

/** Reads little-endian words from outside input; every read checks the end. */
struct WordReader
{
    const uint8_t* data;
    size_t size;
    size_t position = 0;

    // The subtraction cannot wrap as long as position never passes size, so code that moves
    // position by hand must check the remaining bytes first. On failure word keeps its old
    // content.
    bool read (uint32_t& word) noexcept
    {
        if (size - position < 4)
            return false;

        word = static_cast<uint32_t> (data[position]) | static_cast<uint32_t> (data[position + 1]) << 8 |
               static_cast<uint32_t> (data[position + 2]) << 16 | static_cast<uint32_t> (data[position + 3]) << 24;
        position += 4;
        return true;
    }

    size_t wordsLeft() const noexcept { return (size - position) / 4; }
};
} // namespace

//==============================================================================
void Instrument::prepare (EngineContext* context) noexcept
{
    // A null context means "prepare again with the one we have"; the voice pool is then left at
    // its size.
    const bool newContext = context != nullptr;

    if (context != nullptr)
        engineContext = context;

    if (engineContext == nullptr)
        return;

    engineContext->preparedClock = engineContext->sampleClock.load (std::memory_order_relaxed);
    // The share of the remaining distance that a ramp covers in each advance call. With a sample
    // period of 1/48000 it is 3000 / 48000 = 0.0625.
    rampCoefficient = 3000.0 * static_cast<double> (engineContext->samplePeriod);

    // Parameters reach their targets before the groups, mappings and buses are prepared below, so
    // none of them starts from a value halfway through a ramp.
    finishRamps();

    if (conditionRangesDirty)
        updateConditionRanges();

    // Only a state of 0, meaning no keyswitch yet, takes the default; preparing again keeps the
    // keyswitch the player chose.
    if (conditionState[keyswitchEntry] == 0)
        conditionState[keyswitchEntry] = defaultKeyswitch;

    // Equal indices mean an empty ring, so messages still held back are dropped here.
    midiRead = midiWrite = 0;
    dispatchedInBlock = 0;

    // The voices may play zones that the edit preparing us is about to remove.
    voicePool.setVoiceGroups (&lists[static_cast<int> (List::voiceGroups)]);
    voicePool.update();
    voicePool.freeAll();

    if (newContext)
        growVoicePool();

    forEachChild<Group> (lists[static_cast<int> (List::groups)],
                         [this] (Group& group) { group.prepare (*engineContext, &playHost, &voicePool); });
    forEachChild<Mapping> (lists[static_cast<int> (List::mappings)],
                           [this] (Mapping& mapping) { mapping.prepare (*engineContext); });

    // During a rebuild the runtime is left alone. Otherwise the timing count is noted as well, so
    // that render does not call updateTiming again for changes that this preparation has already
    // seen.
    if (!rebuilding)
    {
        runtime.prepare (engineContext);
        timingChangeCount = engineContext->changeCount;
    }

    forEachChild<EffectBus> (lists[static_cast<int> (List::fxBusses)],
                             [this] (EffectBus& bus) { bus.prepare (*engineContext); });
}

// Sizes the pool from the first voice group alone; without a voice group only the reserve is asked
// for. The pool is left as it is when both its voice count and its arena are already large enough.
void Instrument::growVoicePool() noexcept
{
    int32_t maxVoices = 0;
    const auto& voiceGroups = lists[static_cast<int> (List::voiceGroups)];

    if (voiceGroups.size() > 0)
    {
        auto& first = *static_cast<VoiceGroup*> (voiceGroups[0]);
        const auto& param = first.parameters[VoiceGroup::maxVoicesRow];

        // A state text may store any number: the row's range bounds what the pool is made for.
        maxVoices = static_cast<int32_t> (std::clamp (static_cast<double> (first.maxVoices), param.minimum, param.maximum));
    }

    // A tenth is added on top of the limit, in whole numbers: 64 voices give 64 + 6 +
    // voiceReserve.
    const int target = maxVoices + maxVoices / 10 + voiceReserve;
    const int arenaBytes = std::max (voicePool.getArenaBytes(), static_cast<int> (minimumVoiceArenaBytes));

    if (voicePool.getSize() >= target && voicePool.getArenaBytes() >= arenaBytes)
        return;

    // The function is noexcept, so an allocation failure that escaped from here would end the
    // process.
    try
    {
        voicePool.grow (target, arenaBytes);
    }
    catch (const std::bad_alloc&)
    {
        // The pool keeps the voices it has; allocation takes from those.
    }
}

//==============================================================================
void Instrument::handleMidi (int status, int data1, int data2, float offset) noexcept
{
    // Drops the channel in the low four bits: 0xb0 and 0xb3 are both controller messages, so an
    // assignment answers on every channel.
    const int type = status & 0xf0;

    // Controller 0 cannot be assigned because slot 0 of controllers holds the pending learn.
    if (type == 0xb0 && data1 >= 1 && data1 < numControllers)
    {
        // Taking the pending learn and clearing it is one step, so a learn armed from the
        // message thread meanwhile is either completed here or kept for the next controller.
        if (const auto* learned = controllers[0].exchange (nullptr, std::memory_order_acq_rel))
            controllers[data1].store (learned, std::memory_order_release);

        const auto assignment = getController (data1);

        if (assignment.module != nullptr && assignment.row >= 1 &&
            assignment.row < assignment.module->parameterCount)
        {
            auto& module = *assignment.module;
            const auto& param = module.parameters[assignment.row];
            // Normalized rows use this 0 to 1 value directly, real and integer rows stretch it
            // over their range. A row from -12 to 12 that receives 64 gets -12 + 24 * 64 / 127,
            // about 0.09, which an integer row rounds to 0.
            double value = std::clamp (data2, 0, 127) / 127.0;

            if (param.type == ParameterType::Real || param.type == ParameterType::Integer)
                value = param.minimum + (param.maximum - param.minimum) * value;

            if (param.type == ParameterType::Integer)
            {
                const auto integer = roundHalfAwayFromZero (value);
                module.setParameter (assignment.row, {&integer, 0});
            }
            else if (param.type == ParameterType::Real || param.type == ParameterType::Normalized)
            {
                module.setParameter (assignment.row, {&value, 0});
            }

            // The counters and the notification tell observers and scripts of the new value. The
            // message itself ends here: an assigned controller is neither queued nor passed to the
            // runtime as MIDI.
            ++module.changeCount;
            ++parameterChangeCount;
            runtime.notifyParameterChanged (&module, assignment.row);
            ++changeCount;
            return;
        }
    }

    const QueuedMidi message{status, data1, data2, offset};

    if (simultaneousMax > 0)
    {
        // Only note-offs, note-ons and controllers can be held. Other messages, such as pitch
        // bend, go out at once and may overtake held ones, yet they still count towards the
        // block's limit below.
        const bool holdable = type == 0x80 || type == 0x90 || type == 0xb0;

        // Once anything is waiting, later holdable messages queue behind it even if the limit has
        // room, since a note-off could otherwise pass its own note-on. With a limit of 2, the
        // third note of a block waits and so does everything holdable after it.
        if (holdable && (dispatchedInBlock >= simultaneousMax || midiRead != midiWrite))
        {
            // One slot stays unused so that a full ring can be told from an empty one; it holds at
            // most midiRingSize - 1 messages.
            const int nextWrite = (midiWrite + 1) % midiRingSize;

            // A full ring never blocks: its oldest message goes out early.
            if (nextWrite == midiRead)
            {
                const auto oldest = midiRing[midiRead];
                midiRead = (midiRead + 1) % midiRingSize;
                dispatchMidi (oldest);
            }

            midiRing[midiWrite] = message;
            midiWrite = nextWrite;
            return;
        }

        ++dispatchedInBlock;
    }

    dispatchMidi (message);
}

void Instrument::dispatchMidi (const QueuedMidi& message) noexcept
{
    runtime.processMidi (message.status, message.data1, message.data2, message.offset);
    ++changeCount;
}

//==============================================================================
void Instrument::render (int offset, int frames) noexcept
{
    // Offset 0 marks the start of a block. When a block is rendered in several calls, only the
    // first runs pending controls and releases held messages.
    if (offset == 0)
    {
        // Controls changed from another thread run their callbacks here on the audio thread,
        // before the block's events.
        runtime.runPendingControls (false);

        // Messages held back while "Simultaneous Max" was set still go out after it was switched
        // off, all at once: a held-back note-off is never lost.
        while (midiRead != midiWrite && (simultaneousMax <= 0 || dispatchedInBlock < simultaneousMax))
        {
            // The slot is copied and freed before dispatching, so the ring is already consistent
            // while the runtime handles the message. Each release uses up the same per-block
            // allowance that handleMidi checks.
            const auto message = midiRing[midiRead];
            midiRead = (midiRead + 1) % midiRingSize;
            ++dispatchedInBlock;
            dispatchMidi (message);
        }
    }

    // Catches changes to the context's timing since the last look, before the scheduler below
    // measures anything with the old timing.
    if (engineContext != nullptr && engineContext->changeCount != timingChangeCount)
    {
        runtime.updateTiming();
        timingChangeCount = engineContext->changeCount;
    }

    // A call without frames still runs what is due now, and ramps jump to their targets instead of
    // waiting for advance.
    if (frames <= 0)
    {
        runtime.runScheduler (0);
        finishRamps();
        return;
    }

    const auto& groups = lists[static_cast<int> (List::groups)];

    // The block is cut wherever the scheduler has something to do, so that events start on their
    // exact frame. If 512 frames are asked for and the scheduler returns 200, the groups render 0
    // to 199, then the scheduler is asked again with 312 frames left at offset 200.
    while (frames > 0)
    {
        // Set before the scheduler runs, so that whatever it triggers can tell where in the block
        // this slice begins.
        if (engineContext != nullptr)
            engineContext->blockOffset = offset;

        const auto n = std::min (runtime.runScheduler (frames), frames);

        // Without this exit a scheduler that returned 0 would keep the loop running forever on the
        // audio thread.
        if (n <= 0)
            break;

        if (engineContext != nullptr)
            forEachChild<Group> (groups, [offset, n] (Group& group) { group.render (offset, n); });

        offset += n;
        frames -= n;
    }

    if (engineContext != nullptr)
        engineContext->blockOffset = 0;
}

// Closes the block once the groups have rendered: ramps take one step, buses are mixed on in list
// order, then the meter reads the finished output. The step does not depend on frames.
void Instrument::advance (int frames) noexcept
{
    for (int i = 0; i < numRamps;)
    {
        auto& ramp = ramps[i];
        // Each step covers a fixed share of what is left. From 0 to 1 with a coefficient of 0.0625
        // the values run 0.0625, 0.1211 and so on, fast at first and then ever slower.
        ramp.current += (ramp.target - ramp.current) * rampCoefficient;

        // The approach never quite arrives by itself, so the last thousandth is skipped and the
        // exact target stored.
        const bool ends = std::abs (ramp.target - ramp.current) <= 0.001;

        if (ends)
            ramp.current = ramp.target;

        storeRampValue (ramp);

        if (!ends)
        {
            ++i;
            continue;
        }

        // Observers hear of a ramp once, when it has arrived; the steps in between only store the
        // value.
        runtime.notifyParameterChanged (ramp.module, ramp.row);
        ++parameterChangeCount;
        // The last ramp fills the gap, and i stays put because the moved ramp has not had its step
        // yet. The order of the ramps therefore carries no meaning.
        ramps[i] = ramps[--numRamps];
    }

    if (engineContext != nullptr)
    {
        const auto& buses = lists[static_cast<int> (List::fxBusses)];
        int32_t index = 0;

        forEachChild<EffectBus> (buses,
                                 [this, frames, &buses, &index] (EffectBus& bus)
                                 {
                                     bool toFxBus = false;
                                     auto* destination = findOutputBus (bus.output, toFxBus);
                                     // The instrument's gain is applied only where a bus leaves
                                     // for an output. Applying it between buses as well would
                                     // count it several times along a chain.
                                     const float scale = toFxBus ? 1.0f : gain;

                                     // Side inputs read the next bus: the next of the list, or the
                                     // instrument's output after the last.
                                     const AudioBus* nextBus = nullptr;
                                     bool nextIsFxBus = false;

                                     // After the increment index is the position of the following
                                     // bus: while bus 0 is handled it is 1.
                                     if (++index < buses.size())
                                         nextBus = &static_cast<EffectBus*> (buses[index])->bus;
                                     else
                                         nextBus = findOutputBus (0, nextIsFxBus);

                                     bus.advance (frames, destination, scale, nextBus);
                                 });

        // Every group and bus has reached the outputs by now.
        if (meter != nullptr)
        {
            // This has to run after the bus loop, as the buses may still add to the main output.
            // With no output to measure, the levels decay so that the meter falls back instead of
            // freezing.
            bool isFxBus = false;
            const float rate = 30.0f * engineContext->samplePeriod;
            outputLevels.fitTo (meter->valueCount);

            if (const auto* mainOutput = findOutputBus (0, isFxBus))
                outputLevels.update (*mainOutput, frames, rate, 1.0f);
            else
                outputLevels.decay (frames, rate);

            showOnMeter (outputLevels.levels, outputLevels.numLevels);
        }
    }

    // Gives the next block its full allowance of simultaneous messages.
    dispatchedInBlock = 0;
}

//==============================================================================
void Instrument::rampParameter (Module& module, int32_t rowIndex, double target) noexcept
{
    // Row 0 is refused just like a row past the end.
    if (rowIndex < 1 || rowIndex >= module.parameterCount)
        return;

    const auto& param = module.parameters[rowIndex];

    // Ramps exist only for single normalized values; a request for any other row is dropped
    // without storing anything.
    if (param.type != ParameterType::Normalized || param.count != 1)
        return;

    for (int i = 0; i < numRamps; ++i)
    {
        // A parameter has at most one ramp. A new target bends the running one from where it
        // stands: at 0.3 on the way to 1, a new target of 0 leads down from 0.3 without a jump.
        if (ramps[i].module == &module && ramps[i].row == rowIndex)
        {
            ramps[i].target = target;
            return;
        }
    }

    // Rows flagged as unsmoothed, and requests that find the ramp table full, skip this branch and
    // take the target immediately.
    if ((param.flags & unsmoothedRow) == 0 && numRamps < maxRamps)
    {
        const auto& entry = module.getValueEntries()[rowIndex];
        // Without a stored value to start from, the ramp begins at its target and ends with the
        // next advance.
        const double current = entry.values != nullptr ? *static_cast<const double*> (entry.values) : target;
        ramps[numRamps++] = {&module, rowIndex, current, target};
        return;
    }

    module.setParameter (rowIndex, {&target, 0});
}

void Instrument::storeRampValue (const ParameterRamp& ramp) noexcept
{
    ramp.module->setParameter (ramp.row, {&ramp.current, 0});
}

// Stores the targets without notifying the runtime or raising parameterChangeCount, unlike a ramp
// that ends in advance.
void Instrument::finishRamps() noexcept
{
    for (int i = 0; i < numRamps; ++i)
    {
        ramps[i].current = ramps[i].target;
        storeRampValue (ramps[i]);
    }

    numRamps = 0;
}

//==============================================================================
void Instrument::dispatchToGroups (ScriptEvent& event) noexcept
{
    // A release carries only the id of its note. The groups are handed the original note event
    // together with a flag, so they can find what that note started.
    ScriptEvent* note = &event;
    const bool isRelease = event.kind == ScriptEvent::release;

    if (isRelease)
    {
        note = runtime.findEvent (event.related);

        // The note is no longer known to the runtime, so there is nothing left to release.
        if (note == nullptr)
            return;

        note->releaseVelocity = event.value;
    }
    else if (event.kind != ScriptEvent::noteOn)
    {
        return;
    }
    else
    {
        // The three condition positions move before the groups see the note, because this very
        // note must already be judged by them. A keyswitch note still goes on to the groups.
        // Without keyswitch conditions the range is 127 to 0 and no note fits.
        if (event.note >= keyswitchLow && event.note <= keyswitchHigh)
            conditionState[keyswitchEntry] = event.note;

        if (highestAlternate > 0)
        {
            auto& position = conditionState[alternateEntry];
            // Counts from 1 to the highest position and starts over: with 3 the notes get 1, 2, 3,
            // 1. The initial 0 makes the first note 1.
            position = position >= highestAlternate ? 1 : position + 1;
        }

        if (randomCount > 0)
        {
            const auto draw = drawEngineRandom();
            // With three or more conditions the step is 1 to count - 1, so the same one never
            // plays twice running: from 2 of 3, step 1 leads to 3 and step 2 leads to 4, wrapped
            // to 1. With two, the step is 0 or 1, so repeats are possible.
            const auto count = randomCount;
            // The low bits of this generator repeat quickly (bit 0 alternates), so a step taken
            // from them would visit only two of three conditions: the step comes from the top
            // 16 bits instead.
            const auto step = count < 3 ? static_cast<int32_t> ((draw >> 6) & 1u)
                                        : static_cast<int32_t> ((draw >> 16) % static_cast<uint32_t> (count - 1)) + 1;
            auto& position = conditionState[randomEntry];

            // A position the conditions no longer cover (none yet, or fewer conditions than
            // before) counts as the last one, so that the step always lands on a condition.
            if (position < 1 || position > count)
                position = count;

            position += step;

            if (position > count)
                position -= count;
        }
    }

    // Groups play only once prepared: they have no voices before.
    if (engineContext == nullptr)
        return;

    const auto& groups = lists[static_cast<int> (List::groups)];

    for (int32_t i = 0; i < groups.size(); ++i)
        if (note->reachesGroup (i))
            static_cast<Group*> (groups[i])->handleNote (*note, isRelease);
}

// Takes integer values as MIDI delivers them. Each write goes to the given channel and also to the
// channel-independent set, which thus holds the latest value from any channel.
void Instrument::setControllerValue (int32_t controller, int32_t value, int32_t channel, float normalized) noexcept
{
    float form;

    if (controller == pitchBendController)
    {
        value = std::clamp (value, -8192, 8191);
        // -8192 is one step further than 8191: it still means full scale down.
        form = value == -8192 ? -1.0f : static_cast<float> (value) / 8191.0f;
    }
    else if (controller >= 0 && controller <= aftertouchController)
    {
        value = std::clamp (value, 0, 127);
        // A normalized argument of 0 means "not given", and the form is then derived from the
        // integer: 64 becomes about 0.504. A true zero comes out as 0 either way if value is 0
        // too.
        form = normalized != 0.0f ? normalized : static_cast<float> (value) / 127.0f;
    }
    else
    {
        // The condition entries have no normalised form: the groups test them as integers.
        if (controller == keyswitchEntry || controller == alternateEntry || controller == randomEntry)
            conditionState[controller] = std::clamp (value, 0, 127);

        return;
    }

    // Keeps the array index within 0 to 15 whatever channel is passed.
    const int c = channel & 0x0f;
    conditionState[controller] = value;
    globalNormalized[controller] = form;
    channelValues[c][controller] = value;
    channelNormalized[c][controller] = form;
}

// Lock-free for exactly one writing and one reading thread, since each side stores its own counter
// without a compare-and-swap. A full queue refuses the message and leaves it to the caller.
bool Instrument::queueControlMessage (const ControlMessage& message) noexcept
{
    const auto written = controlWritten.load (std::memory_order_relaxed);

    // The counters only count up and their difference is the number of waiting messages. The
    // acquire pairs with the release in takeControlMessage: a slot is reused only after the reader
    // has copied it out.
    if (written - controlRead.load (std::memory_order_acquire) >= static_cast<uint32_t> (controlQueueSize))
        return false;

    controlQueue[written % controlQueueSize] = message;
    // Publishing the counter last ensures that the reader never sees a slot whose message is only
    // half written.
    controlWritten.store (written + 1, std::memory_order_release);
    return true;
}

bool Instrument::takeControlMessage (ControlMessage& message) noexcept
{
    const auto read = controlRead.load (std::memory_order_relaxed);

    if (read == controlWritten.load (std::memory_order_acquire))
        return false;

    message = controlQueue[read % controlQueueSize];
    // Hands the slot back to the writer, so the copy above has to come first.
    controlRead.store (read + 1, std::memory_order_release);
    return true;
}

void Instrument::setControllerValue (int32_t controller, float value) noexcept
{
    // Values that are not finite are turned away because the clamp would let NaN through and
    // converting it to an integer is undefined.
    if (controller < 0 || controller > aftertouchController || !std::isfinite (value))
        return;

    value = std::clamp (value, controller == pitchBendController ? -1.0f : 0.0f, 1.0f);
    // The fraction just below the next whole number lets the truncating cast reach the top value:
    // 1.0 gives 127 and 0.5 gives 63. Bend runs from -8191 to 8191 here.
    const auto integer = static_cast<int32_t> (value * (controller == pitchBendController ? 8191.999f : 127.999f));

    conditionState[controller] = integer;
    globalNormalized[controller] = value;
    // A value without a channel counts as channel 0; the other channels keep theirs.
    channelValues[0][controller] = integer;
    channelNormalized[0][controller] = value;
}

int32_t Instrument::getControllerValue (int32_t controller, int32_t channel) const noexcept
{
    if (controller < 0 || controller >= numControllerValues)
        return 0;

    // Any channel outside 0 to 15, such as -1, reads the set shared by all channels.
    return channel >= 0 && channel < 16 ? channelValues[channel][controller] : conditionState[controller];
}

float Instrument::getNormalizedController (int32_t controller, int32_t channel) const noexcept
{
    if (controller < 0 || controller >= numControllerValues)
        return 0.0f;

    return channel >= 0 && channel < 16 ? channelNormalized[channel][controller] : globalNormalized[controller];
}

// Returns the live array, so the values behind the pointer change as controllers arrive.
const float* Instrument::getControllerValues (int32_t channel) const noexcept
{
    return channel >= 0 && channel < 16 ? channelNormalized[channel] : globalNormalized;
}

// The condition entries are cleared too. A keyswitch of 0 is replaced by the default the next time
// prepare runs.
void Instrument::resetControllerState() noexcept
{
    std::fill (std::begin (conditionState), std::end (conditionState), 0);
    std::fill (std::begin (globalNormalized), std::end (globalNormalized), 0.0f);

    for (int c = 0; c < 16; ++c)
    {
        std::fill (std::begin (channelValues[c]), std::end (channelValues[c]), 0);
        std::fill (std::begin (channelNormalized[c]), std::end (channelNormalized[c]), 0.0f);
    }
}

//==============================================================================
void Instrument::updateConditionRanges() noexcept
{
    // Too early to scan: the flag stays set and makes prepare call this again.
    if (!isPrepared())
    {
        conditionRangesDirty = true;
        return;
    }

    // The keyswitch range starts inverted, so without any keyswitch condition it stays empty
    // rather than covering a note by accident.
    int32_t low = 127, high = 0, alternate = 0, random = 0;

    forEachChild<Group> (lists[static_cast<int> (List::groups)],
                         [&] (Group& group)
                         {
                             forEachChild<Condition> (group.conditions,
                                                      [&] (Condition& condition)
                                                      {
                                                          switch (condition.source)
                                                          {
                                                              case keyswitchEntry:
                                                                  // The range spans all keyswitch conditions of all
                                                                  // groups, gaps included: conditions on 24 and 36
                                                                  // make every note from 24 to 36 a keyswitch.
                                                                  low = std::min (low, condition.from);
                                                                  high = std::max (high, condition.to);
                                                                  break;
                                                              case alternateEntry:
                                                                  alternate = std::max (alternate, condition.from);
                                                                  break;
                                                              case randomEntry:
                                                                  ++random;
                                                                  // Random conditions are numbered through all groups
                                                                  // in list order, replacing their own range. Three of
                                                                  // them become 1, 2 and 3, so each position that
                                                                  // dispatchToGroups draws matches exactly one.
                                                                  condition.from = condition.to = random;
                                                                  break;
                                                              default:
                                                                  break;
                                                          }
                                                      });
                         });

    keyswitchLow = low;
    keyswitchHigh = high;
    highestAlternate = alternate;
    randomCount = random;
    conditionRangesDirty = false;
}

// Rebuilds only the groups and mappings marked dirty. With a context they are prepared in full;
// before there is one, just their own structures are rebuilt.
void Instrument::rebuildPending() noexcept
{
    mappingsDirty = false;

    const auto rebuildDirty = [this] (Mapping& mapping)
    {
        if (!mapping.isDirty())
            return;

        if (engineContext != nullptr)
            mapping.prepare (*engineContext);
        else
            mapping.rebuild();
    };

    forEachChild<Group> (lists[static_cast<int> (List::groups)],
                         [&] (Group& group)
                         {
                             if (!group.isDirty())
                                 return;

                             // Set separately because rebuild, unlike prepare, is not given the
                             // pool.
                             group.setVoicePool (&voicePool);

                             if (engineContext != nullptr)
                                 group.prepare (*engineContext, &playHost, &voicePool);
                             else
                                 group.rebuild();
                         });
    forEachChild<Mapping> (lists[static_cast<int> (List::mappings)], rebuildDirty);
}

// Numbers start at 1 here, so 0 can stand for no mapping, whereas getWavetable counts from 0.
Mapping* Instrument::getMapping (int32_t number) noexcept
{
    const auto& mappings = lists[static_cast<int> (List::mappings)];
    return number >= 1 && number <= mappings.size() ? static_cast<Mapping*> (mappings[number - 1]) : nullptr;
}

Wavetable* Instrument::getWavetable (int32_t index) noexcept
{
    const auto& wavetables = lists[static_cast<int> (List::wavetables)];
    return index >= 0 && index < wavetables.size() ? static_cast<Wavetable*> (wavetables[index]) : nullptr;
}

// Negative codes name effect buses, -1 being the first, and positive codes name outputs, 1 being
// the first. Code 0 and anything out of range fall back to the instrument's own output, clamped to
// those that exist. Null is returned only when a fallback or output is needed and there are none.
AudioBus* Instrument::findOutputBus (int32_t outputCode, bool& isFxBus) noexcept
{
    isFxBus = false;
    const auto& buses = lists[static_cast<int> (List::fxBusses)];

    // Widened before negating, since the smallest 32-bit integer has no positive counterpart.
    if (outputCode < 0 && -static_cast<int64_t> (outputCode) <= buses.size())
    {
        isFxBus = true;
        return &static_cast<EffectBus*> (buses[-outputCode - 1])->bus;
    }

    if (engineContext == nullptr || engineContext->outputBuses == nullptr || engineContext->numOutputBuses < 1)
        return nullptr;

    const auto count = engineContext->numOutputBuses;

    if (outputCode >= 1 && outputCode <= count)
        return &engineContext->outputBuses[outputCode - 1];

    return &engineContext->outputBuses[std::clamp (output, 1, count) - 1];
}

//==============================================================================
std::vector<uint8_t> Instrument::getAdditionalState (int option) const
{
    (void) option;
    std::vector<uint8_t> out;

    forEachChild<DataFile> (lists[static_cast<int> (List::dataFiles)],
                            [&out] (DataFile& file)
                            {
                                // Only files that ask for their changes to be kept are written;
                                // each takes the tag, its padded name, a count and then the
                                // values.
                                if (file.saveChanges == 0)
                                    return;

                                appendWord (out, dataTag);

                                const auto* text = file.name != nullptr ? file.name : "";
                                const auto length = std::strlen (text);
                                out.insert (out.end(), text, text + length);
                                // Adds one to four zeros, so the name always has an end: "abc"
                                // gets one, "abcd" gets four. The reader's rounding must match
                                // this exactly.
                                out.resize (out.size() + (4 - length % 4), 0);

                                const auto count = std::max (file.data.length, 0);
                                appendWord (out, static_cast<uint32_t> (count));

                                for (int32_t i = 0; i < count; ++i)
                                    appendWord (out, static_cast<uint32_t> (file.data.data[i]));
                            });

    // This section has no length or end mark of its own; the final zero word closes it. It must
    // therefore remain the last one.
    if (pool != nullptr && pool->purged)
    {
        appendWord (out, zoneUseTag);

        const auto writeOwners = [&out] (const ModuleList& owners, uint32_t ownerBase)
        {
            for (int32_t i = 0; i < owners.size(); ++i)
            {
                bool ownerWritten = false;
                // Groups pass through here as well, which relies on a Group being a Mapping.
                const auto& zones = static_cast<Mapping*> (owners[i])->zones;

                for (int32_t z = 0; z < zones.size(); ++z)
                {
                    if (static_cast<Zone*> (zones[z])->forcePreload != 1)
                        continue;

                    // The owner word waits for the first zone to be listed, so owners without one
                    // take no space. Zones 1 and 3 of the second group are written as 0x1000001,
                    // 1, 3.
                    if (!ownerWritten)
                        appendWord (out, ownerBase + static_cast<uint32_t> (i));

                    ownerWritten = true;
                    appendWord (out, static_cast<uint32_t> (z + 1));
                }
            }
        };

        writeOwners (lists[static_cast<int> (List::groups)], groupOwner);
        writeOwners (lists[static_cast<int> (List::mappings)], mappingOwner);
    }

    // An empty result means there is nothing to keep, and setAdditionalState accepts it as such.
    if (!out.empty())
        appendWord (out, 0);

    return out;
}

// Applies sections while reading them. When it returns false, on a cut-off state or an unknown
// tag, everything restored up to that point stays in place.
bool Instrument::setAdditionalState (const uint8_t* data, size_t size)
{
    if (data == nullptr || size == 0)
        return true;

    WordReader reader{data, size};

    for (;;)
    {
        uint32_t tag;

        if (!reader.read (tag))
            return false;

        if (tag == 0)
            return true;

        if (tag == dataTag)
        {
            // The name runs to its zero inside the state, then pads to a whole word.
            const auto* start = data + reader.position;
            const auto* zero = static_cast<const uint8_t*> (std::memchr (start, 0, size - reader.position));

            if (zero == nullptr)
                return false;

            const auto nameLength = static_cast<size_t> (zero - start);
            // Counts the ending zero and rounds up to whole words: a name of 3 bytes takes 4, one
            // of 4 bytes takes 8.
            const auto padded = (nameLength / 4 + 1) * 4;

            if (size - reader.position < padded)
                return false;

            reader.position += padded;

            uint32_t count;

            // Checking against the words left keeps the copy below inside the state, and keeps 4 *
            // count from running past its end.
            if (!reader.read (count) || count > reader.wordsLeft())
                return false;

            const auto* saved = data + reader.position;
            const char* savedName = reinterpret_cast<const char*> (start);

            forEachChild<DataFile> (lists[static_cast<int> (List::dataFiles)],
                                    [&] (DataFile& file)
                                    {
                                        // A file too short for the saved values is skipped whole;
                                        // a longer one keeps its values beyond count. Every file
                                        // with a matching name is filled, not just the first.
                                        if (file.data.length < static_cast<int64_t> (count) ||
                                            !equalsIgnoringAsciiCase (file.name != nullptr ? file.name : "",
                                                                      savedName, nameLength))
                                            return;

                                        for (uint32_t i = 0; i < count; ++i)
                                        {
                                            const auto* v = saved + 4 * i;
                                            file.data.data[i] = static_cast<int32_t> (
                                                static_cast<uint32_t> (v[0]) | static_cast<uint32_t> (v[1]) << 8 |
                                                static_cast<uint32_t> (v[2]) << 16 | static_cast<uint32_t> (v[3]) << 24);
                                        }
                                    });

            reader.position += 4 * static_cast<size_t> (count);
            continue;
        }

        if (tag == zoneUseTag)
        {
            // Zone numbers apply to the owner named last. Until one is named, or after an index
            // that no longer exists, it is null and the numbers are passed over.
            const ModuleList* owner = nullptr;
            bool marked = false;
            bool ended = false;
            uint32_t word;

            while (reader.read (word))
            {
                if (word == 0)
                {
                    ended = true;
                    break;
                }

                if (word >= groupOwner && word < mappingOwner + groupOwner)
                {
                    const auto& owners = lists[static_cast<int> (word >= mappingOwner ? List::mappings : List::groups)];
                    const auto index = word - (word >= mappingOwner ? mappingOwner : groupOwner);
                    owner = index < static_cast<uint32_t> (owners.size())
                                ? &static_cast<Mapping*> (owners[static_cast<int32_t> (index)])->zones
                                : nullptr;
                    continue;
                }

                if (owner != nullptr && word >= 1 && word <= static_cast<uint32_t> (owner->size()))
                {
                    static_cast<Zone*> ((*owner)[static_cast<int32_t> (word - 1)])->forcePreload = 1;
                    marked = true;
                }
            }

            if (pool != nullptr)
            {
                // The presence of this section alone switches the pool to purged, even when no
                // zone is listed. The generation is raised after the flags are written, so a
                // thread that acquires the new number also sees them.
                const bool wasPurging = pool->purged;
                pool->purged = true;
                pool->forceRefresh = false;

                if (!wasPurging)
                    pool->requestedGeneration.fetch_add (1, std::memory_order_acq_rel);

                if (marked)
                    pool->requestedGeneration.fetch_add (1, std::memory_order_acq_rel);
            }

            // The zero that ends the zone list also ends the state, so nothing is read after it.
            return ended;
        }

        // Sections carry no common length, so an unknown one cannot be skipped.
        return false;
    }
}
} // namespace OndrelEngine
