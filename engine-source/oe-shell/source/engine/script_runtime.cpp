/*
 * Turns MIDI messages and script requests into events, runs them through the instrument's scripts
 * in slot order, and then lets the groups, the controllers or the note's release act on them.
 * Incoming MIDI is dispatched at once, while what scripts make waits in a queue that the outermost
 * dispatch or the scheduler drains. A callback that waits is parked as a timer, in a time-sorted
 * list that also holds delayed note releases. Events and timers come from fixed pools threaded as
 * linked lists, so prepare must rebuild them before use. Ids rather than pointers link events that
 * may outlive each other.
 */
#include <engine/script_runtime.h>

#include <engine/engine_context.h>
#include <engine/engine_output.h>
#include <engine/containers/group.h>
#include <engine/containers/script.h>
#include <engine/instrument.h>
#include <engine/sample_pool.h>
#include <engine/parameter_change.h>
#include <engine/streamed_sample.h>
#include <engine/voice/voice.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace OndrelEngine
{
namespace
{
// An event id is a serial number above nine slot bits. Serial 3 in slot 5 gives 3 * 512 + 5 =
// 1541, and 1541 & 511 leads back to slot 5.
constexpr int32_t slotBits = 9;
constexpr int32_t slotMask = (1 << slotBits) - 1;
// The largest serial that keeps an id positive after the shift: 4194303.
constexpr int32_t largestSerial = 0x7fffffff >> slotBits;
constexpr int32_t pitchBendController = 128;
constexpr int32_t channelPressureController = 129;
constexpr int32_t lastConditionController = 132;
constexpr int32_t allNotesOff = 123;

// findEvent indexes the pool with the masked bits unchecked, so the pool must have exactly as many
// entries as the mask can name.
static_assert (ScriptRuntime::eventPoolSize == 1 << slotBits, "an id's slot bits address the pool");

/** Rounds half away from zero, as the scripts' integers do. */
int32_t toScriptInteger (double value) noexcept
{
    // 2.5 becomes 3 and -2.5 becomes -3. The clamp comes before the cast because converting a
    // double outside the integer's range is undefined.
    const auto rounded = value < 0.0 ? std::ceil (value - 0.5) : std::floor (value + 0.5);
    return static_cast<int32_t> (std::clamp (rounded, -2147483648.0, 2147483647.0));
}
} // namespace

// Threads both pools into their free lists and points the built-in variables at the members that
// hold their values, so later updates only write those members.
ScriptRuntime::ScriptRuntime()
{
    // Counting down and pushing at the front leaves slot 0 at the head, so the first event taken
    // is slot 0.
    for (int i = eventPoolSize; --i >= 0;)
    {
        events[i].runtime = this;
        events[i].next = freeList;
        freeList = &events[i];
        timers[i].next = freeTimers;
        freeTimers = &timers[i];
    }

    eventIdVariable.integers = &eventIdValue;
    eventNoteVariable.integers = &eventNoteValue;
    eventVelocityVariable.integers = &eventVelocityValue;

    // The order matters: lendVariables hands these out as six consecutive built-in variables, the
    // three chord values first.
    int32_t* hostValues[] = {&hostChord[0],   &hostChord[1],   &hostChord[2],
                             &hostSection[0], &hostSection[1], &hostSection[2]};

    for (int i = 0; i < 6; ++i)
        hostVariables[i].integers = hostValues[i];

    midiDragVariable.integers = midiDragData;
}

// Returns the runtime to an empty state for a context, dropping every event and timer. The serial
// counter keeps running, so an id from before does not match the next event in its slot straight
// away.
void ScriptRuntime::prepare (EngineContext* context) noexcept
{
    engineContext = context;

    // The instrument freed its voices before: nothing refers to an event any more.
    freeList = nullptr;
    activeEvents = nullptr;
    delayedEvents = nullptr;
    queuedHead = nullptr;
    queuedTail = nullptr;

    for (int i = eventPoolSize; --i >= 0;)
    {
        auto& event = events[i];
        // Wiping the event also clears its back pointer, which is why the runtime is set again
        // after it.
        event = ScriptEvent{};
        event.runtime = this;
        event.next = freeList;
        freeList = &event;
    }

    activeEventCount = 0;
    currentEvent = nullptr;
    hasLastNote = false;
    reset();
    // reset keeps the delayed releases because their notes normally live on. Here the notes are
    // gone too, so those timers go as well.
    dropTimers (true);
    updateTiming();
}

void ScriptRuntime::updateTiming() noexcept
{
    // Written as a negated comparison so that a tempo that is not a number is refused along with
    // zero and negative ones. The previous timing then stays in force.
    if (engineContext == nullptr || !(engineContext->tempo > 0.0))
        return;

    // At a tempo of 120 this gives 2 beats per second and 500000 microseconds per quarter. The bar
    // is measured in quarters: 6/8 gives 6 * 4 / 8 = 3, and a missing beat unit counts as 4.
    beatsPerSecond = engineContext->tempo / 60.0;
    quarterMicroseconds = 60000000.0 / engineContext->tempo;
    barLengthBeats = engineContext->beatUnit > 0 ? engineContext->beatsPerBar * 4.0 / engineContext->beatUnit
                                                 : 4.0;
}

// Takes the first event off a list linked by `next`, or returns null when it is empty. It knows
// nothing of a tail, so whoever pops the queue must clear queuedTail when the last event leaves.
ScriptEvent* ScriptRuntime::popList (ScriptEvent*& head) noexcept
{
    auto* event = head;

    if (event != nullptr)
        head = event->next;

    return event;
}

// Hands out a blank event with a fresh id, linked into no list. When the pool is used up, the
// oldest queued event not marked `held` is taken instead. Active events are not touched, so the
// result can be null and callers have to check it.
ScriptEvent* ScriptRuntime::allocateEvent() noexcept
{
    auto* event = popList (freeList);

    if (event == nullptr)
    {
        EngineOutput::print ("NO FREE EVENTS - STEALING\n");

        ScriptEvent* previous = nullptr;

        for (auto* candidate = queuedHead; candidate != nullptr;
             previous = candidate, candidate = candidate->next)
        {
            if (candidate->held)
                continue;

            (previous != nullptr ? previous->next : queuedHead) = candidate->next;

            // Were the tail left on the taken event, the next queueEvent would append behind an
            // event that is no longer in the queue.
            if (queuedTail == candidate)
                queuedTail = previous;

            event = candidate;
            break;
        }

        if (event == nullptr)
            return nullptr;
    }

    // The position in the array is the slot. It is fixed for the event's memory, while the serial
    // changes with each use.
    const auto slot = static_cast<int32_t> (event - events);
    *event = ScriptEvent{};
    event->runtime = this;
    event->id = nextEventSerial << slotBits | slot;
    // Wraps to 1 rather than 0: serial 0 in slot 0 would give id 0, which means no event.
    nextEventSerial = nextEventSerial >= largestSerial ? 1 : nextEventSerial + 1;

    event->time = engineContext != nullptr ? engineContext->sampleClock.load (std::memory_order_relaxed) : 0u;
    return event;
}

// Appends to the queue, which runs oldest first. The `next` link is shared with the free list, so
// an event can stand in only one of the two at a time.
void ScriptRuntime::queueEvent (ScriptEvent* event) noexcept
{
    if (event == nullptr)
        return;

    event->next = nullptr;
    (queuedTail != nullptr ? queuedTail->next : queuedHead) = event;
    queuedTail = event;
}

// Puts an event back on the free list. It must already be out of the queue and the active list,
// since its `next` link is overwritten here.
void ScriptRuntime::release (ScriptEvent* event) noexcept
{
    // A returned event's id no longer finds it.
    event->id = 0;
    event->next = freeList;
    freeList = event;
}

// Finds an event by id, or returns null when that event has been returned. Comparing the whole id,
// not just the slot, rejects an old id whose slot now holds a newer event.
ScriptEvent* ScriptRuntime::findEvent (int32_t id) noexcept
{
    // Returned events carry id 0, so without this test a search for 0 could match a free slot.
    if (id <= 0)
        return nullptr;

    auto& event = events[id & slotMask];
    return event.id == id ? &event : nullptr;
}

//==============================================================================
void ScriptRuntime::activate (ScriptEvent& event) noexcept
{
    event.active = true;
    event.previousActive = nullptr;
    event.nextActive = activeEvents;

    if (activeEvents != nullptr)
        activeEvents->previousActive = &event;

    activeEvents = &event;
    ++activeEventCount;
}

// Ends an event's life: it is unlinked from the active list if it is there, then returned to the
// pool. References to the event must not be used afterwards, and a walk over the active list has
// to read the following event first.
void ScriptRuntime::retire (ScriptEvent& event) noexcept
{
    if (event.active)
    {
        (event.previousActive != nullptr ? event.previousActive->nextActive : activeEvents) = event.nextActive;

        if (event.nextActive != nullptr)
            event.nextActive->previousActive = event.previousActive;

        event.active = false;
        event.nextActive = event.previousActive = nullptr;
        activeEventCount = std::max (0, activeEventCount - 1);
    }

    release (&event);
}

int ScriptRuntime::getNumActiveEvents() const noexcept
{
    int count = 0;

    for (auto* event = activeEvents; event != nullptr; event = event->nextActive)
        ++count;

    return count;
}

// Called when an event's voices have ended. A note needs both its release and the end of its last
// voice before it goes back to the pool. This covers the voices ending last; the release case of
// dispatchEvent covers the release coming last.
void ScriptRuntime::voicesEnded (ScriptEvent& event, bool dying) noexcept
{
    (void) dying;

    if (event.id > 0 && event.active && event.released && event.voices == nullptr)
        retire (event);
}

//==============================================================================
void ScriptRuntime::dispatchEvent (ScriptEvent* event) noexcept
{
    if (event == nullptr)
        return;

    // Controls changed from another thread run before the events that follow their change.
    if (dispatchDepth == 0)
        runPendingControls (false);

    if (listener != nullptr)
        listener->eventDispatched (*event);

    const DispatchScope scope (*this);
    // The scripts come before the effect, so what they change in the event, or their ignoring it,
    // decides what happens below.
    runScripts (*event);

    switch (event->kind)
    {
        case ScriptEvent::noteOn:
            // An ignored note is never activated. It falls through to the pool, and with its id
            // gone, a release meant for it later finds no note.
            if (event->ignored)
                break;

            // Needs to come before activate, so that the list of held notes does not hold this one
            // yet, and before the groups start its voices.
            startGlide (*event);

            if (instrument != nullptr)
                instrument->dispatchToGroups (*event);

            // The note sounds until its release, and then for as long as its voices play.
            activate (*event);
            // The active list owns the note now. Clearing the pointer keeps the end of this method
            // from returning it to the pool.
            event = nullptr;
            break;

        case ScriptEvent::release:
        {
            auto* note = findEvent (event->related);

            // Cleared even when a script ignored this release: the note then goes on sounding, and
            // releaseNote must be able to queue another one for it.
            if (note != nullptr)
                note->releasePending = false;

            if (event->ignored)
                break;

            if (instrument != nullptr)
                instrument->dispatchToGroups (*event);

            // Notes tied to this one get releases of their own, queued to run after this event.
            releaseTiedNotes (event->related);

            if (note != nullptr && note->active)
            {
                // Voices may still be fading out. With none left the note goes now; otherwise
                // voicesEnded returns it after the last one.
                note->released = true;

                if (note->voices == nullptr)
                    retire (*note);
            }

            break;
        }

        case ScriptEvent::controller:
            // The controller takes its new value only after the scripts had the event, so a script
            // that ignores it keeps the value from reaching the instrument.
            if (!event->ignored && instrument != nullptr)
                instrument->setControllerValue (event->related, event->value, event->channel, 0.0f);
            break;

        case ScriptEvent::stateChanged:
            // From here on another persistence change may queue a new event; until now further
            // changes were folded into this one.
            persistencePending = false;
            break;

        default:
            break;
    }

    if (event != nullptr)
        release (event);

    // The events the callbacks made follow at once.
    if (dispatchDepth == 1)
        runQueued();
}

// Sets how far from its own pitch a note begins, in octaves. With the last note at 60 and this one
// at 67 the glide is 0 - 7/12, about -0.58, so it starts seven semitones below. The pitch is
// remembered even when nothing glides, ready for the next note.
void ScriptRuntime::startGlide (ScriptEvent& note) noexcept
{
    // The pitch after the scripts had the note: a script that moves or tunes it glides from
    // where it sounds.
    const float pitch = static_cast<float> (note.note - 60) / 12.0f + note.tune;
    bool glides = false;

    // The first note after prepare has nothing to glide from, and a pitch that is not finite would
    // spoil the difference.
    if (hasLastNote && std::isfinite (lastNotePitch) && std::isfinite (pitch))
    {
        if (glide == glideOn)
            glides = true;
        else if (glide == glideAuto)
            // Legato: a note still held when this one starts (the note itself is not active yet).
            for (auto* held = activeEvents; held != nullptr && !glides; held = held->nextActive)
                glides = held != &note && held->kind == ScriptEvent::noteOn && !held->released;
    }

    note.glide = glides ? lastNotePitch - pitch : 0.0f;
    lastNotePitch = pitch;
    hasLastNote = true;
}

// Runs the event's callback in each script from the event's own slot upwards. An event made by the
// script in slot 1 begins at slot 2, so that script does not meet it again. Once a script ignores
// the event, the later ones are skipped.
void ScriptRuntime::runScripts (ScriptEvent& event) noexcept
{
    const auto count = getNumScripts();

    for (int32_t slot = std::max (event.scriptSlot, 0); slot < count && !event.ignored; ++slot)
    {
        auto* script = getScript (slot);

        if (script == nullptr)
            continue;

        // The event's kind doubles as the callback number, so the two numberings must agree.
        const auto address = script->getCallbackEntry (event.kind);

        if (address >= 0)
            runCallback (*script, slot, address, &event, false);
    }
}

// Fills in the values behind the event variables and lends them to the script's context. There is
// one set for all scripts, so it has to be filled before every start and every resume.
void ScriptRuntime::lendVariables (ScriptCallContext& context, int32_t id, int32_t note, int32_t velocity) noexcept
{
    // Copies: a callback that waits sees its own event's values when it resumes.
    eventIdValue = id;
    eventNoteValue = note;
    eventVelocityValue = velocity;

    auto** lent = context.builtInVariables;
    lent[static_cast<int> (ScriptBuiltInVariable::eventId)] = &eventIdVariable;
    lent[static_cast<int> (ScriptBuiltInVariable::eventNote)] = &eventNoteVariable;
    lent[static_cast<int> (ScriptBuiltInVariable::eventVelocity)] = &eventVelocityVariable;

    // Reaches six built-in variables by counting up from hostChord, so they must stay numbered in
    // a row, in the order the constructor used.
    for (int i = 0; i < 6; ++i)
        lent[static_cast<int> (ScriptBuiltInVariable::hostChord) + i] = &hostVariables[i];

    // Set on every call because the data may have moved to lent storage and back. A single value
    // is given a count of 0; 128 values keep the count 128.
    midiDragVariable.integers = midiDragData;
    midiDragVariable.count = midiDragDataCount > 1 ? midiDragDataCount : 0;
    lent[static_cast<int> (ScriptBuiltInVariable::midiDragData)] = &midiDragVariable;
}

// Starts a callback and, if it waits, parks it as a timer that runDueTimers resumes. The event may
// be null, for callbacks that belong to none; the event variables then read 0.
ScriptRunResult ScriptRuntime::runCallback (Script& script, int32_t slot, int32_t address, ScriptEvent* event,
                                            bool direct) noexcept
{
    auto* program = script.getProgram();

    if (program == nullptr || address < 0)
        return {};

    auto& context = script.getContext();
    context.runtime = this;
    context.scriptSlot = slot;

    // A script's release callback sees the id of the note being released, not that of the release
    // event. The timer keeps this id too.
    const int32_t id = event == nullptr ? 0 : (event->kind == ScriptEvent::release ? event->related : event->id);
    const int32_t note = event != nullptr ? event->note : 0;
    const int32_t velocity = event != nullptr ? event->value : 0;
    lendVariables (context, id, note, velocity);

    // Callbacks can nest, as when a direct one starts inside an event callback. The outer one's
    // event, script and slot are put back at the end, or events it makes afterwards would start at
    // the wrong slot.
    auto* const previousEvent = currentEvent;
    auto* const previousScript = currentScript;
    const auto previousSlot = runningSlot;
    currentEvent = event;
    currentScript = &script;
    runningSlot = slot;
    const DispatchScope scope (*this);

    // A direct callback uses the upper half of the stack: it may run inside an event callback,
    // never inside another direct one (Script counts those as pending instead).
    const bool wasDirect = context.direct;
    script.runningDirect += direct ? 1 : 0;

    ScriptPosition position;
    const auto result = ScriptInterpreter::start (*program, context, address, direct, position);

    script.runningDirect -= direct ? 1 : 0;
    context.direct = wasDirect;

    if (result.status == ScriptRunResult::suspended)
    {
        if (auto* timer = takeTimer())
        {
            // Everything a resume needs is copied, because the event itself may be back in the
            // pool by then.
            timer->script = &script;
            timer->slot = slot;
            timer->position = position;
            timer->eventId = id;
            timer->eventNote = note;
            timer->eventVelocity = velocity;
            // A note that sounds later in the block counts its waits from its own frame.
            const auto onset = event != nullptr && event->kind == ScriptEvent::noteOn && !event->active
                                   ? std::max (event->startDelayFrames, 0)
                                   : 0;
            // At 44100 frames a second a wait of 1000 microseconds is 44 frames; for a note
            // starting 10 frames into the block it falls due 54 frames from now.
            timer->due = now() + static_cast<uint32_t> (onset + microsecondsToFrames (result.waitMicroseconds));
            schedule (timer);
        }
    }

    currentEvent = previousEvent;
    currentScript = previousScript;
    runningSlot = previousSlot;
    return result;
}

// Continues a parked callback with the event values it started with. The timer's position is
// updated in place, so that the same timer can carry the next wait. Without a program the result
// counts as finished, and the caller frees the timer.
ScriptRunResult ScriptRuntime::resumeTimer (Timer& timer) noexcept
{
    auto& script = *timer.script;
    auto* program = script.getProgram();

    if (program == nullptr)
        return {};

    auto& context = script.getContext();
    context.runtime = this;
    context.scriptSlot = timer.slot;
    lendVariables (context, timer.eventId, timer.eventNote, timer.eventVelocity);

    // Null when the event is gone. For a release callback this is the released note, because the
    // timer holds the note's id.
    currentEvent = findEvent (timer.eventId);
    currentScript = &script;
    runningSlot = timer.slot;
    const DispatchScope scope (*this);

    const auto result = ScriptInterpreter::resume (*program, context, timer.position);
    currentEvent = nullptr;
    currentScript = nullptr;
    // With the slot at -1, an event made outside any callback starts at slot 0 and so reaches
    // every script.
    runningSlot = -1;
    return result;
}

// Takes a blank timer from the pool, or null when all are in use. Until it is scheduled it stands
// in no list, and the caller must schedule it or hand it back.
ScriptRuntime::Timer* ScriptRuntime::takeTimer() noexcept
{
    auto* timer = freeTimers;

    if (timer == nullptr)
        return nullptr;

    freeTimers = timer->next;
    *timer = Timer{};
    return timer;
}

// Inserts a timer into the sorted list.
void ScriptRuntime::schedule (Timer* timer) noexcept
{
    // Soonest first; among equal times the earlier scheduled first.
    const auto reference = now();
    auto** link = &scheduled;

    while (*link != nullptr &&
           static_cast<int32_t> ((*link)->due - reference) <= static_cast<int32_t> (timer->due - reference))
        link = &(*link)->next;

    timer->next = *link;
    *link = timer;
}

// Handles every timer that is due at the current frame, soonest first. The clock stands still in
// this loop, and a positive wait lasts at least one frame, so a callback that waits again is left
// for a later step.
void ScriptRuntime::runDueTimers() noexcept
{
    for (;;)
    {
        auto* timer = scheduled;

        if (timer == nullptr || static_cast<int32_t> (timer->due - now()) > 0)
            return;

        // Unlinked before it runs, because the callback may itself schedule timers or end waits
        // and so change the list.
        scheduled = timer->next;

        if (timer->isRelease)
        {
            // The note may have ended early; its id then finds nothing and the timer is simply
            // freed.
            if (auto* note = findEvent (timer->eventId))
                releaseNote (*note);
        }
        else
        {
            const auto result = resumeTimer (*timer);

            if (result.status == ScriptRunResult::suspended)
            {
                // The callback waits again, so its timer goes back into the list with the new time
                // rather than to the pool.
                timer->due = now() + static_cast<uint32_t> (microsecondsToFrames (result.waitMicroseconds));
                timer->ended = false;
                schedule (timer);
                runQueued();
                continue;
            }
        }

        timer->next = freeTimers;
        freeTimers = timer;
        // Events this callback made run before the next timer, so a later callback finds their
        // effects in place.
        runQueued();
    }
}

// Dispatches queued events until none is left, including those added by the ones it runs. Each
// event leaves the queue before its dispatch, so it can no longer be stolen from there.
void ScriptRuntime::runQueued() noexcept
{
    while (auto* event = popList (queuedHead))
    {
        // A tail left behind would make the next queued event hang off one that has already gone.
        if (queuedHead == nullptr)
            queuedTail = nullptr;

        dispatchEvent (event);
    }
}

// Runs everything due now and returns how many of the given frames may pass before the next timer
// needs attention. With 256 frames asked for and a wait due in 100, it returns 100.
int ScriptRuntime::runScheduler (int frames) noexcept
{
    frames = std::max (frames, 0);

    // The controls changed from outside that ask for it run before anything else.
    runPendingControls (false);

    // The events due now: those queued since the last step, oldest first, then the waits and
    // delayed releases that fall due.
    {
        // Keeps the dispatches below nested, so that the loop in runQueued and not each single
        // event drains the queue.
        const DispatchScope scope (*this);
        runQueued();
        runDueTimers();
    }

    return std::min (frames, framesUntilNextScheduled (frames));
}

int ScriptRuntime::framesUntilNextScheduled (int frames) const noexcept
{
    if (scheduled == nullptr)
        return frames;

    // A timer already overdue gives a negative distance, which the clamp lifts to 1 so that time
    // always moves on. runScheduler still returns 0 when it was asked for 0 frames.
    const auto remaining = static_cast<int32_t> (scheduled->due - now());
    return std::clamp (remaining, 1, std::max (frames, 1));
}

// The current frame: the sample clock plus the offset within the block. It wraps at 32 bits, so
// two times have to be compared by their signed difference.
uint32_t ScriptRuntime::now() const noexcept
{
    if (engineContext == nullptr)
        return 0u;

    return engineContext->sampleClock.load (std::memory_order_relaxed) +
           static_cast<uint32_t> (std::max (engineContext->blockOffset, 0));
}

// A wait of zero or less is 0 frames, and any positive one is at least 1: one microsecond at 44100
// is 0.04 frames and still becomes 1. The upper limit keeps due times within the signed distance
// that schedule compares. Without a sample rate, 44100 is assumed.
int32_t ScriptRuntime::microsecondsToFrames (int64_t microseconds) const noexcept
{
    if (microseconds <= 0)
        return 0;

    const double rate = engineContext != nullptr && engineContext->sampleRate > 0.0f
                            ? static_cast<double> (engineContext->sampleRate)
                            : 44100.0;
    const auto frames = std::llround (static_cast<double> (microseconds) * rate / 1000000.0);
    return static_cast<int32_t> (std::clamp<long long> (frames, 1, 0x3fffffff));
}

int ScriptRuntime::getNumWaitingCallbacks() const noexcept
{
    int count = 0;

    for (auto* timer = scheduled; timer != nullptr; timer = timer->next)
        if (!timer->isRelease)
            ++count;

    return count;
}

// Tells whether a parked callback falls due at or before the given clock, which counts like now().
// Delayed note releases are left out.
bool ScriptRuntime::hasWaitDueBy (uint32_t clock) const noexcept
{
    for (auto* timer = scheduled; timer != nullptr; timer = timer->next)
        if (!timer->isRelease && static_cast<int32_t> (timer->due - clock) <= 0)
            return true;

    return false;
}

// Returns parked callbacks to the timer pool, so they never resume, and with releasesToo the
// delayed note releases as well.
void ScriptRuntime::dropTimers (bool releasesToo) noexcept
{
    auto** link = &scheduled;

    while (auto* timer = *link)
    {
        if (timer->isRelease && !releasesToo)
        {
            link = &timer->next;
            continue;
        }

        *link = timer->next;
        timer->next = freeTimers;
        freeTimers = timer;
    }
}

// Drops what belongs to the running scripts: parked callbacks and queued events. Active notes stay
// and keep sounding.
void ScriptRuntime::reset() noexcept
{
    // A note's delayed release belongs to no program: it still ends the note.
    dropTimers (false);

    while (auto* event = popList (queuedHead))
    {
        // The queued release will never run now. Were its mark to stay on the note, releaseNote
        // would refuse every later release.
        if (auto* note = event->kind == ScriptEvent::release ? findEvent (event->related) : nullptr)
            note->releasePending = false;

        release (event);
    }

    queuedTail = nullptr;
    persistencePending = false;
}

int32_t ScriptRuntime::getNumScripts() const noexcept
{
    return instrument != nullptr ? instrument->getList (Instrument::List::scripts).size() : 0;
}

// The script in a slot, or null for a slot out of range or an entry that is not a Script.
Script* ScriptRuntime::getScript (int32_t slot) const noexcept
{
    if (slot < 0 || slot >= getNumScripts())
        return nullptr;

    return dynamic_cast<Script*> (instrument->getList (Instrument::List::scripts)[slot]);
}

// Runs the control callbacks that changes from outside have left pending. The atomic count lets
// the common case, with nothing changed, return without visiting any script.
void ScriptRuntime::runPendingControls (bool onlySynchronous) noexcept
{
    if (pendingControls.load() <= 0)
        return;

    // Cleared before the scripts are walked, so that a change counted meanwhile is not lost.
    pendingControls.store (0);

    const DispatchScope scope (*this);

    for (int32_t slot = 0; slot < getNumScripts(); ++slot)
    {
        if (auto* script = getScript (slot); script != nullptr && script->hasPendingControls())
        {
            script->runPendingControls (onlySynchronous);

            // The changes left for the next event processing stay counted here too.
            if (script->hasPendingControls())
                pendingControls.fetch_add (1);
        }
    }
}

// Runs the first script that defines the callback and no other. The result tells only that one was
// found, whatever the callback did.
bool ScriptRuntime::runMidiDrag (int32_t* storage, int count) noexcept
{
    for (int32_t slot = 0; slot < getNumScripts(); ++slot)
    {
        auto* script = getScript (slot);
        const auto midiDrag = static_cast<int32_t> (ScriptCallback::midiDrag);
        const auto address = script != nullptr ? script->getCallbackEntry (midiDrag) : -1;

        if (address < 0)
            continue;

        // The caller's storage is lent for this call alone. A callback that waits finds the
        // runtime's own data when it resumes, since lendVariables points there again.
        setMidiDragData (storage, count);
        runCallback (*script, slot, address, nullptr, true);
        restoreMidiDragData();
        return true;
    }

    return false;
}

// Marks the whole sample pool as purged or not; `force` also sets its purgeNoted mark.
void ScriptRuntime::purge (bool purging, bool force) noexcept
{
    auto* pool = instrument != nullptr ? instrument->getSamplePool() : nullptr;

    if (pool == nullptr)
        return;

    pool->purged = purging;

    if (force)
        pool->purgeNoted = true;
}

// Purges or loads one group, or all of them for -1, and returns 1 for loaded and 0 for purged.
// State 0 purges, askPurgeState only asks, and any other value loads. A group out of range changes
// nothing and returns 0.
int32_t ScriptRuntime::changePurge (int32_t group, int32_t state) noexcept
{
    if (instrument == nullptr)
        return 0;

    const auto& groups = instrument->getList (Instrument::List::groups);
    const int32_t count = std::min (groupCount, groups.size());

    if (group != -1 && (group < 0 || group >= count))
        return 0;

    if (state != askPurgeState)
    {
        const bool purging = state == 0;
        bool changed = false;

        for (int32_t i = group == -1 ? 0 : group; i < (group == -1 ? count : group + 1); ++i)
        {
            auto& target = *static_cast<Group*> (groups[i]);

            // The exchange sets the new state and tells the old one in a single step, so a group
            // already in that state is skipped and its voices are left alone.
            if (target.purged.exchange (purging, std::memory_order_acq_rel) == purging)
                continue;

            changed = true;

            // What it plays stops: its samples are about to leave memory.
            if (purging)
                for (auto* voice = target.firstVoice; voice != nullptr; voice = voice->nextInGroup)
                    voice->kill();
        }

        // Only a call for all groups moves this flag. Purging every group singly leaves the answer
        // for -1 as it was.
        if (group == -1)
            instrumentPurged = purging;

        if (changed)
            if (auto* pool = instrument->getSamplePool())
                pool->requestedGeneration.fetch_add (1, std::memory_order_acq_rel);
    }

    if (group == -1)
        return instrumentPurged ? 0 : 1;

    return static_cast<const Group*> (groups[group])->purged.load (std::memory_order_acquire) ? 0 : 1;
}

//==============================================================================
ScriptEvent* ScriptRuntime::takeEvent() noexcept
{
    auto* event = allocateEvent();

    if (event == nullptr)
        return nullptr;

    // Behind the running script: the later scripts see what this one made.
    event->scriptSlot = runningSlot + 1;
    queueEvent (event);
    return event;
}

// Queues a release for a note rather than dispatching it, so the running callback finishes first.
// The test at the top lets a note have one release under way at a time and turns away events that
// are no notes.
void ScriptRuntime::releaseNote (ScriptEvent& note) noexcept
{
    if (note.id <= 0 || note.kind != ScriptEvent::noteOn || note.released || note.releasePending)
        return;

    auto* event = takeEvent();

    if (event == nullptr)
        return;

    // A release runs the scripts its note ran: a script never sees its own notes' releases.
    event->scriptSlot = std::max (note.scriptSlot, 0);
    event->kind = ScriptEvent::release;
    event->related = note.id;
    event->note = note.note;
    event->value = note.releaseVelocity;
    event->channel = note.channel;
    event->noteOnClock = note.noteOnClock;
    // Holds back further releases until dispatchEvent has run this one, or reset has discarded it.
    note.releasePending = true;
}

// Queues releases for the active notes whose parent is the given note. Nothing is retired while
// the list is walked, because the releases run later.
void ScriptRuntime::releaseTiedNotes (int32_t parent) noexcept
{
    if (parent <= 0)
        return;

    for (auto* event = activeEvents; event != nullptr; event = event->nextActive)
        if (event->parentId == parent)
            releaseNote (*event);
}

// Queues a note for the running script and returns its id, or 0 when no event is free. A length of
// -1 ties it to the note that the current event belongs to, -2 sets noSustain, and a positive
// length is its time in microseconds. With 0 no release is arranged here.
int32_t ScriptRuntime::createNote (int32_t note, int32_t velocity, int32_t startMicroseconds, int32_t length) noexcept
{
    auto* parent = currentEvent;
    auto* event = takeEvent();

    if (event == nullptr)
        return 0;

    // A note beyond the keys keeps its pitch through tuning: 130 becomes key 127 tuned up by 3/12
    // = 0.25 octaves.
    const auto key = std::clamp (note, 0, 127);
    // The kind must be set before releaseNote can be called on this event below, as that accepts
    // nothing but notes.
    event->kind = ScriptEvent::noteOn;
    event->note = key;
    event->tune = static_cast<float> (static_cast<double> (note) - key) / 12.0f;
    event->value = std::clamp (velocity, 1, 127);
    event->channel = parent != nullptr ? parent->channel : 0;
    event->noteOnClock = now();
    event->startOffset = static_cast<float> (std::max (startMicroseconds, 0) / 1000000.0);

    // Inside a release callback the parent is the note being released, not the release event
    // itself.
    const auto* parentNote = parent == nullptr ? nullptr
                             : parent->kind == ScriptEvent::release ? findEvent (parent->related)
                                                                     : parent;

    if (length == -1)
    {
        // Tied to a note that is gone or released already, it ends at once rather than never.
        if (parentNote != nullptr && parentNote->kind == ScriptEvent::noteOn && !parentNote->released &&
            !parentNote->releasePending)
            event->parentId = parentNote->id;
        else
            releaseNote (*event);
    }
    else if (length == -2)
        event->noSustain = true;
    else if (length > 0)
    {
        if (auto* timer = takeTimer())
        {
            timer->isRelease = true;
            timer->eventId = event->id;
            // The timer stores the note's id, so it does no harm when the note ends before its
            // time.
            timer->due = now() + static_cast<uint32_t> (microsecondsToFrames (length));
            schedule (timer);
        }
    }

    return event->id;
}

// Sends a controller value from a script by one of three ways. A direct one from 0 to 129 reaches
// the instrument at once, unseen by any script. Numbers above 132 go to the instrument's message
// queue. The others become an event for the later scripts, and so does a direct 130 to 132.
// Negative numbers are dropped.
void ScriptRuntime::sendController (int32_t type, int32_t number, int32_t value, bool direct) noexcept
{
    (void) type;
    const auto channel = currentEvent != nullptr ? currentEvent->channel : 0;

    if (direct && number >= 0 && number <= channelPressureController)
    {
        if (instrument != nullptr)
            instrument->setControllerValue (number, value, channel, 0.0f);

        return;
    }

    if (number < 0)
        return;

    // Past the condition entries (130 to 132, which the groups' conditions test) a number is a
    // control message for whoever reads the instrument's queue.
    if (number > lastConditionController)
    {
        if (instrument != nullptr)
            instrument->queueControlMessage ({number, value, channel});

        return;
    }

    if (auto* event = takeEvent())
    {
        event->kind = ScriptEvent::controller;
        event->related = number;
        event->value = value;
        event->channel = channel;
    }
}

// Notes that persistent values changed. A direct change is only counted, and checkStateChanges
// turns the count into an event later; any other change queues the event here, unless one is
// waiting already.
void ScriptRuntime::notePersistenceChange (bool direct) noexcept
{
    if (direct)
    {
        ++persistenceChangeCount;
        persistenceChanged = true;
        return;
    }

    if (persistencePending)
        return;

    if (auto* event = takeEvent())
    {
        event->kind = ScriptEvent::stateChanged;
        // Undoes the slot given by takeEvent: all scripts are to see this event, the one that
        // caused it included.
        event->scriptSlot = 0;
        persistencePending = true;
    }
}

// Marks an event as ignored without removing it from anywhere; dispatchEvent then skips its effect
// and returns it to the pool. In a release callback the released note's id also names the release.
void ScriptRuntime::ignoreEvent (int32_t id) noexcept
{
    if (currentEvent != nullptr &&
        (id == currentEvent->id || (currentEvent->kind == ScriptEvent::release && id == currentEvent->related)))
    {
        currentEvent->ignored = true;
        return;
    }

    // A queued event has not reached anything yet.
    for (auto* event = queuedHead; event != nullptr; event = event->next)
        if (event->id == id)
            event->ignored = true;
}

// Cuts short the waits of an event's callbacks and tells whether there were any. Delayed releases
// of the same event stay as they are, and an id of 0, which callbacks without an event carry, ends
// nothing.
bool ScriptRuntime::endDelay (int32_t id, bool atOnce) noexcept
{
    // A wait ended at once resumes at this very frame; otherwise at the next block boundary, as
    // waits counted in blocks would.
    uint32_t due = now();

    // With the clock at 1000, 64 frames into a block of 256, the callbacks resume at 1256, or at
    // 1064 when ended at once. At the start of a block both are the same.
    if (!atOnce && engineContext != nullptr && engineContext->blockOffset > 0)
        due = engineContext->sampleClock.load (std::memory_order_relaxed) +
              static_cast<uint32_t> (std::max (engineContext->blockSize, 1));

    // The timers are gathered first and scheduled afterwards, because schedule inserts into the
    // very list being walked and the loop could meet them again.
    Timer* taken = nullptr;

    for (auto** link = &scheduled; *link != nullptr;)
    {
        auto* timer = *link;

        if (timer->isRelease || timer->eventId != id || id <= 0)
        {
            link = &timer->next;
            continue;
        }

        *link = timer->next;
        timer->next = taken;
        taken = timer;
    }

    if (taken == nullptr)
        return false;

    while (auto* timer = taken)
    {
        taken = timer->next;
        timer->due = due;
        // printEvents shows an ended wait with no time remaining, though it may still stand until
        // the next block.
        timer->ended = true;
        schedule (timer);
    }

    return true;
}

// Prints the active events and then all timers, delayed releases among them.
void ScriptRuntime::printEvents() noexcept
{
    static const char* const names[] = {"on init",          "on note",
                                        "on release",       "on controller",
                                        "on listener",      "on rpn",
                                        "on nrpn",          "on new_event",
                                        "on pgs_changed",   "on io_changed",
                                        "on mapping_changed", "on chord_changed",
                                        "on section_changed", "on poly_at"};

    // The table ends at kind 13; any other kind prints as "on event" instead of reading past it.
    auto nameOf = [] (int32_t kind) { return kind >= 0 && kind < 14 ? names[kind] : "on event"; };
    char line[160];

    EngineOutput::print ("### Note Events ###\n");

    for (auto* event = activeEvents; event != nullptr; event = event->nextActive)
    {
        std::snprintf (line, sizeof (line), "%s %d key=%d vel=%d", nameOf (event->kind), event->id, event->note,
                       event->value);
        EngineOutput::print (line);
        EngineOutput::print ("\n");
    }

    EngineOutput::print ("### Delayed Events ###\n");

    for (auto* timer = scheduled; timer != nullptr; timer = timer->next)
    {
        const auto* event = findEvent (timer->eventId);
        const auto remaining = timer->ended ? 0 : static_cast<int32_t> (timer->due - now());
        // A timer whose event is gone, or that never had one, is listed as "on init". Overdue
        // times print as 0.
        std::snprintf (line, sizeof (line), "%s %d del=%d", nameOf (event != nullptr ? event->kind : 0),
                       timer->eventId, std::max (remaining, 0));
        EngineOutput::print (line);
        EngineOutput::print ("\n");
    }
}

// Called with the frames to come, it turns counted persistence changes into an event and then runs
// the scheduler, which dispatches that event in the same call. Ten changes since the last call
// still make one event.
int ScriptRuntime::checkStateChanges (int frames) noexcept
{
    // A persistence change counted since the last call runs "on pgs_changed" once.
    if (persistenceChangeCount != lastPersistenceCount)
    {
        lastPersistenceCount = persistenceChangeCount;

        if (!persistencePending)
            if (auto* event = allocateEvent())
            {
                event->kind = ScriptEvent::stateChanged;
                persistencePending = true;
                queueEvent (event);
            }
    }

    return runScheduler (frames);
}

void ScriptRuntime::notifyParameterChanged (Module* module, int row) noexcept
{
    if (changeCallback != nullptr)
        changeCallback->parameterChanged (module, row);
}

//==============================================================================
void ScriptRuntime::processMidi (int status, int data1, int data2, float offset) noexcept
{
    if (listener != nullptr)
        listener->midiProcessed (status, data1, data2, offset);

    const int channel = status & 0x0f;
    data1 &= 0x7f;
    data2 &= 0x7f;

    switch (status & 0xf0)
    {
        case 0x90:
            // By the MIDI convention a note-on with velocity 0 is a note-off; it carries no
            // release velocity, so the middle value 64 stands in.
            if (data2 > 0)
                noteOn (channel, data1, data2, offset);
            else
                noteOff (channel, data1, 64);
            break;

        case 0x80:
            noteOff (channel, data1, data2);
            break;

        case 0xb0:
            controller (channel, data1, data2);
            break;

        case 0xe0:
            // Joins two seven-bit halves and centres them: 64 and 0 give 8192 - 8192 = 0, and the
            // range is -8192 to 8191. Pitch bend and channel pressure then travel as controllers
            // 128 and 129.
            controller (channel, pitchBendController, (data2 << 7 | data1) - 8192);
            break;

        case 0xd0:
            controller (channel, channelPressureController, data1);
            break;

        default:
            break;
    }
}

// Starts a note from MIDI at once, past the queue. The offset within the block is rounded to whole
// frames, 10.6 giving 11, and capped at a million; a negative or non-finite one leaves the note
// without a delay.
void ScriptRuntime::noteOn (int channel, int note, int velocity, float offset) noexcept
{
    auto* event = allocateEvent();

    if (event == nullptr)
        return;

    event->kind = ScriptEvent::noteOn;
    event->note = note;
    event->value = velocity;
    event->channel = channel;
    event->noteOnClock = event->time;

    // A message inside the block sounds from its frame.
    if (offset > 0.0f && std::isfinite (offset))
        event->startDelayFrames = static_cast<int32_t> (std::min (offset + 0.5f, 1.0e6f));

    dispatchEvent (event);
}

void ScriptRuntime::noteOff (int channel, int note, int velocity) noexcept
{
    // The oldest held note of that key on that channel (the active list is newest first).
    ScriptEvent* held = nullptr;

    // The walk does not stop at the first match: the last one found is the oldest. A key struck
    // twice therefore needs two note-offs, which release the notes in the order they began.
    for (auto* event = activeEvents; event != nullptr; event = event->nextActive)
        if (event->kind == ScriptEvent::noteOn && !event->released && event->note == note &&
            event->channel == channel)
            held = event;

    if (held != nullptr)
        dispatchRelease (*held, velocity);
}

// Releases a note right away, unlike releaseNote, which queues. The note may be back in the pool
// when this returns, so callers must not use it afterwards.
void ScriptRuntime::dispatchRelease (ScriptEvent& note, int velocity) noexcept
{
    auto* event = allocateEvent();

    if (event == nullptr)
        return;

    event->kind = ScriptEvent::release;
    event->related = note.id;
    event->note = note.note;
    event->value = velocity;
    event->channel = note.channel;
    event->noteOnClock = note.noteOnClock;
    // Kept on the note as well, where event parameter 27 reads it even after the release event is
    // gone.
    note.releaseVelocity = velocity;
    dispatchEvent (event);
}

// Dispatches a controller change as an event. All-notes-off first releases every held note and
// then still reaches the scripts as a controller.
void ScriptRuntime::controller (int channel, int number, int value) noexcept
{
    if (number == allNotesOff)
    {
        // Releasing one note may end voices of another, and with them that event: the notes are
        // named by id first and looked up again as they are released.
        int32_t held[eventPoolSize];
        int count = 0;

        for (auto* event = activeEvents; event != nullptr && count < eventPoolSize; event = event->nextActive)
            if (event->kind == ScriptEvent::noteOn && !event->released)
                held[count++] = event->id;

        for (int i = 0; i < count; ++i)
            if (auto* note = findEvent (held[i]); note != nullptr && note->active && !note->released)
                dispatchRelease (*note, 64);
    }

    auto* event = allocateEvent();

    if (event == nullptr)
        return;

    event->kind = ScriptEvent::controller;
    event->related = number;
    event->value = value;
    event->channel = channel;
    dispatchEvent (event);
}

//==============================================================================
void setGroupAllowed (ScriptEvent& event, int32_t groupCount, int32_t group, bool allow) noexcept
{
    // A negative group stands for all of them. Mode 0 lets the event reach every group, mode 1
    // none, and mode 2 goes by the bits.
    if (group < 0)
    {
        event.groupMode = allow ? 0 : 1;
        std::memset (event.groupBits, 0, sizeof (event.groupBits));
        return;
    }

    // Groups the instrument does not have, or for which there is no bit, are ignored.
    if (group >= std::min (groupCount, static_cast<int32_t> (sizeof (event.groupBits) * 8)))
        return;

    if (allow)
    {
        // Every group is allowed already, so there is nothing to add.
        if (event.groupMode == 0)
            return;

        // Going from none to a selection starts with all bits clear. Allowing group 10 then sets
        // bit 2 of byte 1, as 10 / 8 = 1 with 2 left over.
        if (event.groupMode == 1)
            std::memset (event.groupBits, 0, sizeof (event.groupBits));

        event.groupBits[group / 8] |= static_cast<uint8_t> (1u << (group % 8));
    }
    else
    {
        if (event.groupMode == 1)
            return;

        // The mirror case: all groups were allowed, so all bits are set before this one is taken
        // out.
        if (event.groupMode == 0)
            std::memset (event.groupBits, 0xff, sizeof (event.groupBits));

        event.groupBits[group / 8] &= static_cast<uint8_t> (~(1u << (group % 8)));
    }

    event.groupMode = 2;
}

// Applies a function to the events a script's selector names. A positive selector is one event's
// id, active or still queued; 0 is every active event; a negative one is a set of marks, where -6
// picks the active events with mark 2 or mark 4.
template <typename Function> void ScriptRuntime::forEachSelected (int32_t selector, Function&& function) noexcept
{
    if (selector > 0)
    {
        if (auto* event = findEvent (selector))
            function (*event);

        return;
    }

    // Widened before the sign is turned, because the smallest 32-bit integer has no positive
    // counterpart.
    const auto marks = static_cast<uint32_t> (-static_cast<int64_t> (selector));

    for (auto* event = activeEvents; event != nullptr;)
    {
        // Read beforehand, as the function might retire the event and clear its links.
        auto* following = event->nextActive;

        if (selector == 0 || (event->marks & marks) != 0)
            function (*event);

        event = following;
    }
}

// Reads an event parameter by its number, in script units: times in microseconds, tuning in
// thousandths of a cent, volume in thousandths of a decibel. An unknown number prints a line and
// gives 0; an event that is gone gives 0 silently.
int32_t ScriptRuntime::getEventParameter (int32_t id, int32_t parameter, int32_t index) noexcept
{
    auto* event = findEvent (id);

    const bool known = (parameter >= 1 && parameter <= 20) || parameter == 24 || parameter == 25 || parameter == 27;

    if (!known)
    {
        EngineOutput::print ("Invalid argument to get_event_param() - Did you mean EVENT_PAR_...?\n");
        return 0;
    }

    if (event == nullptr)
        return 0;

    const double samplePeriod = engineContext != nullptr ? engineContext->samplePeriod : 1.0 / 44100.0;

    if (parameter <= 8)
        return event->userIntegers[parameter - 1];

    switch (parameter)
    {
        case 9:
            return event->groupMode == 0 || event->reachesGroup (index) ? 1 : 0;
        case 10:
            return event->mappingOffset;
        case 11:
            return event->channel;
        case 12:
            return event->note;
        case 13:
        {
            const auto now = engineContext != nullptr ? engineContext->sampleClock.load (std::memory_order_relaxed)
                                                      : event->noteOnClock;
            // The clock difference is taken unsigned, so it stays right when the clock wraps
            // between the two times. 44100 frames at 44100 a second are 1000000.
            return toScriptInteger (static_cast<double> (now - event->noteOnClock) * samplePeriod * 1000000.0);
        }
        case 14:
            return toScriptInteger (event->pan * 2000.0);
        case 15:
        {
            // The first voice's read position, in the time of its sample.
            const auto* voice = event->voices;

            // An event without voices has no position, and -1 tells that apart from a position at
            // the very start.
            if (voice == nullptr)
                return -1;

            const double rate = voice->sample != nullptr && voice->sample->sampleRate > 0.0f
                                    ? static_cast<double> (voice->sample->sampleRate)
                                    : 1.0 / samplePeriod;
            return toScriptInteger (voice->reader.position / rate * 1000000.0);
        }
        case 16:
            return toScriptInteger (event->startOffset * 1000000.0);
        case 17:
            return event->source;
        case 18:
            // Tuning is kept in octaves, and one octave is 1200000 of the script's units.
            return toScriptInteger (event->tune * 1200000.0);
        case 19:
            return event->value;
        case 20:
            // A volume of 0.5 gives ln 0.5 * 8685.886, rounded to -6021. Silence has no logarithm
            // and is reported as -2147483647.
            return event->volume > 0.0f ? toScriptInteger (std::log (event->volume) * 8685.886) : -2147483647;
        case 24:
            return event->reverse ? 1 : 0;
        case 25:
            return event->noSustain ? 1 : 0;
        case 27:
            return event->releaseVelocity;
        default:
            return 0;
    }
}

// Writes an event parameter to all events the selector names, converting from script units with
// the inverse of getEventParameter. Most values are brought into range rather than refused.
void ScriptRuntime::setEventParameter (int32_t selector, int32_t parameter, int32_t value, int32_t index) noexcept
{
    const bool known = (parameter >= 1 && parameter <= 20) || parameter == 24 || parameter == 25 || parameter == 27;

    if (!known)
    {
        EngineOutput::print ("Invalid argument to set_event_param() - Did you mean EVENT_PAR_...?\n");
        return;
    }

    forEachSelected (selector,
                     [&] (ScriptEvent& event)
                     {
                         if (parameter <= 8)
                         {
                             event.userIntegers[parameter - 1] = value;
                             // The same value is kept a second time as a fraction, 500000 becoming
                             // 0.5.
                             event.userValues[parameter - 1] = static_cast<float> (value * 1.0e-6);
                             return;
                         }

                         switch (parameter)
                         {
                             case 9:
                                 setGroupAllowed (event, groupCount, index, value != 0);
                                 break;
                             case 10:
                                 event.mappingOffset = value;
                                 break;
                             case 11:
                                 // Keeps the low four bits, so channel 17 becomes 1.
                                 event.channel = value & 0x0f;
                                 break;
                             case 12:
                                 event.note = std::clamp (value, 0, 127);
                                 break;
                             case 14:
                                 event.pan = static_cast<float> (value / 2000.0);
                                 break;
                             case 16:
                                 event.startOffset = static_cast<float> (std::max (value, 0) / 1000000.0);
                                 break;
                             case 17:
                                 event.source = value;
                                 break;
                             case 18:
                                 // Upward tuning stops at 8 octaves; there is no limit downward.
                                 event.tune = static_cast<float> (std::min (value / 1200000.0, 8.0));
                                 break;
                             case 19:
                                 event.value = std::clamp (value, 1, 127);
                                 break;
                             case 20:
                                 event.volume = static_cast<float> (std::exp (value / 8685.886));
                                 break;
                             case 24:
                                 event.reverse = value != 0;
                                 break;
                             case 25:
                                 event.noSustain = value != 0;
                                 break;
                             case 27:
                                 event.releaseVelocity = std::clamp (value, 0, 127);
                                 break;
                             default:
                                 // The age and the play position only read.
                                 break;
                         }
                     });
}

// Gives an event's voices a fade rate, and with `stop` marks them and the event as dying. A time
// of 0 does nothing.
void ScriptRuntime::fadeOutEvent (ScriptEvent& event, int32_t timeCode, bool stop) noexcept
{
    if (timeCode == 0 || engineContext == nullptr || !(engineContext->sampleRate > 0.0f))
        return;

    // The change per block: with 441 frames a block at 44100 and a time of 1000000 microseconds it
    // is 0.01, so a full fade takes 100 blocks. A negative time gives a negative step.
    const auto step = static_cast<float> (engineContext->blockSize * 1000000.0 /
                                          (static_cast<double> (timeCode) * engineContext->sampleRate));

    // Nothing sounds yet, so the step is left on the event for its voices to come.
    if (event.voices == nullptr)
    {
        event.fadeInStep = step;
        event.fadeInApplied = false;
    }

    for (auto* voice = event.voices; voice != nullptr; voice = voice->nextOfEvent)
    {
        voice->fadeRate = step;
        // Once dying, a voice stays so: a later fade without `stop` does not clear the mark.
        voice->isDying = voice->isDying || stop;
        // A fade-in may bring the voice back from here.
        voice->fadeInApplied = false;
    }

    if (stop)
        event.dying = true;
}

int ScriptRuntime::getNumFreeEvents() const noexcept
{
    int count = 0;

    for (auto* event = freeList; event != nullptr; event = event->next)
        ++count;

    return count;
}

int ScriptRuntime::getNumQueuedEvents() const noexcept
{
    int count = 0;

    for (auto* event = queuedHead; event != nullptr; event = event->next)
        ++count;

    return count;
}

// Gives the storage behind a host variable, or null for an unknown name. Scripts' built-in
// variables read the same storage, so a write through the pointer shows in them directly.
int32_t* ScriptRuntime::findHostVariable (const char* name) noexcept
{
    struct Entry
    {
        const char* name;
        int32_t* value;
    };

    const Entry entries[] = {
        {"HOST_CHORD", &hostChord[0]},          {"HOST_CHORD_NEXT", &hostChord[1]},
        {"HOST_CHORD_LENGTH", &hostChord[2]},   {"HOST_SECTION", &hostSection[0]},
        {"HOST_SECTION_NEXT", &hostSection[1]}, {"HOST_SECTION_LENGTH", &hostSection[2]}};

    if (name != nullptr)
        for (const auto& entry : entries)
            if (std::strcmp (entry.name, name) == 0)
                return entry.value;

    return nullptr;
}

// The three values sit in the order current, next, length, which findHostVariable's table depends
// on.
void ScriptRuntime::setHostChord (int chord, int next, int length) noexcept
{
    hostChord[0] = chord;
    hostChord[1] = next;
    hostChord[2] = length;
}

void ScriptRuntime::setHostSection (int section, int next, int length) noexcept
{
    hostSection[0] = section;
    hostSection[1] = next;
    hostSection[2] = length;
}

// Lends outside storage to the scripts without copying it, so it has to stay alive until
// restoreMidiDragData runs. A null or empty one brings back the runtime's own.
void ScriptRuntime::setMidiDragData (int32_t* storage, int count) noexcept
{
    if (storage == nullptr || count <= 0)
        return restoreMidiDragData();

    midiDragData = storage;
    midiDragDataCount = count;
}

void ScriptRuntime::restoreMidiDragData() noexcept
{
    // The runtime's own data counts as a single value, so the variable always has storage behind
    // it.
    midiDragData = ownMidiDragData;
    midiDragDataCount = 1;
}
} // namespace OndrelEngine
