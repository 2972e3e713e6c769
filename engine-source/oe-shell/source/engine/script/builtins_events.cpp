/*
 * Implements the script built-ins that act on events, groups, controllers, waits and keyboard
 * keys. Built-ins with arguments read them from the cells below index, then either drop them by
 * lowering index or hand a value to result with the argument count. Many calls pick their events
 * through one selector scheme, in which the sign of the number decides between an id, the whole
 * active list and a mark mask. Wait calls use index differently: a negative index reports a pause
 * in microseconds. State lives in the runtime reached through the call context, and a call made
 * without a runtime changes no event.
 */
#include <engine/script/builtins_functions.h>

#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/script_runtime.h>
#include <engine/voice/voice.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{
using namespace BuiltinArgs;

namespace
{
/** Calls function for each event a selector names: a positive id that one event (nothing when
    stale), 0 every active event, -m the active events sharing a mark bit with m. */
template <typename Function>
void forEachSelected (ScriptCallContext& context, int32_t selector, Function&& function) noexcept
{
    auto* runtime = context.runtime;

    // Because of this early return, function never runs without a runtime, so callbacks may use
    // context.runtime unchecked.
    if (runtime == nullptr)
        return;

    if (selector > 0)
    {
        if (auto* event = runtime->findEvent (selector))
            function (*event);

        return;
    }

    // The negation is done in 64 bits because the lowest 32-bit integer has no positive 32-bit
    // counterpart. A selector of -5 gives the mask 5, which matches events holding bit 0 or bit 2.
    // The lowest integer gives bit 31 alone.
    const auto marks = static_cast<uint32_t> (-static_cast<int64_t> (selector));

    for (auto* event = runtime->getFirstActiveEvent(); event != nullptr;)
    {
        // The successor is read before function runs, so the walk can go on even if function takes
        // this event out of the active list.
        auto* next = event->nextActive;

        if (selector == 0 || (event->marks & marks) != 0)
            function (*event);

        event = next;
    }
}

ScriptEvent* currentEvent (const ScriptCallContext& context) noexcept
{
    return context.runtime != nullptr ? context.runtime->getCurrentEvent() : nullptr;
}

/** The event an id names, or the current event for an id of 0 or below. */
ScriptEvent* eventOrCurrent (ScriptCallContext& context, int32_t id) noexcept
{
    if (context.runtime == nullptr)
        return nullptr;

    return id > 0 ? context.runtime->findEvent (id) : context.runtime->getCurrentEvent();
}

/** The current event's copy in a built-in variable. */
void updateBuiltIn (ScriptCallContext& context, const ScriptEvent& event, ScriptBuiltInVariable which,
                    int32_t value) noexcept
{
    // A selector can touch many events, but the built-in variable mirrors just the one whose
    // callback is running. Changes to other events must leave it alone.
    if (&event != currentEvent (context))
        return;

    auto* variable = context.builtInVariables[static_cast<int32_t> (which)];

    if (variable != nullptr && variable->integers != nullptr)
        variable->integers[0] = value;
}

// Turns a fade time into the share of the fade covered by one engine block. Returns 0 when there
// is no engine context or no positive sample rate, so callers have to expect a step of 0.
float fadeStep (const ScriptCallContext& context, int32_t microseconds) noexcept
{
    const auto* engine = context.runtime != nullptr ? context.runtime->getEngineContext() : nullptr;

    if (engine == nullptr || !(engine->sampleRate > 0.0f))
        return 0.0f;

    // The extra microsecond keeps a time of 0 from dividing by zero, and adding it as a double
    // cannot overflow. Negative times count as one microsecond. With blocks of 480 frames at 48000
    // Hz, 99999 microseconds give 480000000 / (100000 * 48000) = 0.1, a fade of ten blocks.
    const double time = microseconds < 0 ? 1.0 : static_cast<double> (microseconds) + 1.0;
    return static_cast<float> (engine->blockSize * 1000000.0 / (time * engine->sampleRate));
}

// Reports a pause by overwriting index with the negated time, so 500000 microseconds leave
// -500000. The argument has to be popped before this call, because a time below one microsecond
// leaves index as it is and the script carries on from there.
void suspend (int32_t& index, double microseconds) noexcept
{
    // The upper limit keeps both the conversion and the negation within 32 bits. Longer waits are
    // cut to 2147483647 microseconds, roughly 36 minutes.
    const auto wait = static_cast<int32_t> (std::clamp (microseconds, 0.0, 2147483647.0));

    if (wait > 0)
        index = -wait;
}

// Uses the runtime without a check. Callers reach this with an event in hand, and both ways of
// getting one here, currentEvent and forEachSelected, yield none without a runtime.
void changeGroup (ScriptCallContext& context, ScriptEvent& event, int32_t group, bool allow) noexcept
{
    BitMask::set (event, context.runtime->groupCount, group, allow);
}

/** The drum edition sends controllers of a direct callback at once; the play edition queues them
    always. */
bool controllersDirect (const ScriptCallContext& context) noexcept
{
    return isDirect (context) && getEdition() != Edition::play;
}

// Shared body of the allow and disallow calls for the running callback. The argument is dropped
// before the event is looked up, so index is right even when there is no event.
void allowCurrent (ScriptCallContext& context, int32_t& index, bool allow) noexcept
{
    const int32_t group = integer (context, index, 1, 1);
    --index;
    auto* event = currentEvent (context);

    // A release event is not the note that sounds, so the change goes to the note it refers to.
    // That note may be gone by now, which is why the null test comes after this lookup and not
    // before it.
    if (event != nullptr && event->kind == ScriptEvent::release)
        event = context.runtime->findEvent (event->related);

    if (event != nullptr)
        changeGroup (context, *event, group, allow);
}

// Like allowCurrent, but with an explicit selector. A selector of 0 therefore changes all active
// events, not the current one, and release events are not redirected to their notes.
void groupSwitch (ScriptCallContext& context, int32_t& index, bool allow) noexcept
{
    const int32_t selector = integer (context, index, 1, 2);
    const int32_t group = integer (context, index, 2, 2);
    index -= 2;
    forEachSelected (context, selector,
                     [&] (ScriptEvent& event) { changeGroup (context, event, group, allow); });
}

/** Queues a new event of kind with related and value (outside direct mode). */
ScriptEvent* queueNew (ScriptCallContext& context, int32_t kind, int32_t related, int32_t value) noexcept
{
    // The runtime is not tested here, so callers must have done it. Null comes back when no event
    // can be allocated. Otherwise the queued event is returned so that the caller can fill in
    // further fields.
    auto* event = context.runtime->allocateEvent();

    if (event == nullptr)
        return nullptr;

    event->kind = kind;
    event->related = related;
    event->value = value;
    context.runtime->queueEvent (event);
    return event;
}
} // namespace

//==============================================================================
void builtinByMarks (ScriptCallContext& context, int32_t& index) noexcept
{
    // Makes a mark mask into the negative selector that forEachSelected takes apart again: 5
    // becomes -5. Subtracting as unsigned avoids signed overflow for the lowest integer, which
    // stays itself and selects bit 31. A mask of 0 stays 0 and so selects every active event.
    result (context, index, 1,
            static_cast<int32_t> (0u - static_cast<uint32_t> (integer (context, index, 1, 1))));
}

void builtinChangeNote (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t selector = integer (context, index, 1, 2);
    const int32_t note = integer (context, index, 2, 2);
    index -= 2;

    forEachSelected (context, selector,
                     [&] (ScriptEvent& event)
                     {
                         // The stored note stays a real key from 0 to 127, and the comparison
                         // below then shows whether anything was cut off. Asking for 130 stores
                         // 127 and adds 3 / 12 = 0.25 octaves to the tune; asking for -6 stores 0
                         // and takes away half an octave.
                         event.note = std::clamp (note, 0, 127);

                         // The part beyond the keyboard goes into the tune.
                         if (note != event.note)
                             event.tune +=
                                 static_cast<float> ((static_cast<int64_t> (note) - event.note) / 12.0);

                         updateBuiltIn (context, event, ScriptBuiltInVariable::eventNote, event.note);
                     });
}

void builtinChangeVelocity (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t selector = integer (context, index, 1, 2);
    // The lower limit is 1, so a script cannot give a note a velocity of 0 through this call.
    const int32_t velocity = std::clamp (integer (context, index, 2, 2), 1, 127);
    index -= 2;

    forEachSelected (context, selector,
                     [&] (ScriptEvent& event)
                     {
                         event.value = velocity;
                         updateBuiltIn (context, event, ScriptBuiltInVariable::eventVelocity, velocity);
                     });
}

void builtinChangeVolume (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t selector = integer (context, index, 1, 3);
    // The argument is in thousandths of a decibel, turned into a linear gain: 6000 gives 10^0.3,
    // about 2, and -6000 about 0.5. Since gains multiply, a relative change scales the volume
    // already set, and 0 leaves it unchanged.
    const auto factor = static_cast<float> (std::pow (10.0, integer (context, index, 2, 3) / 20000.0));
    const bool relative = integer (context, index, 3, 3) != 0;
    index -= 3;

    forEachSelected (context, selector,
                     [&] (ScriptEvent& event) { event.volume = relative ? event.volume * factor : factor; });
}

void builtinChangeTune (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t selector = integer (context, index, 1, 3);
    // The argument is in thousandths of a cent and the tune is in octaves, so 100000, a semitone,
    // becomes 1 / 12.
    const auto octaves = static_cast<float> (integer (context, index, 2, 3) / 1200000.0);
    const bool relative = integer (context, index, 3, 3) != 0;
    index -= 3;

    forEachSelected (context, selector,
                     [&] (ScriptEvent& event)
                     { event.tune = std::min (relative ? event.tune + octaves : octaves, 8.0f); });
}

void builtinChangePan (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t selector = integer (context, index, 1, 3);
    // Scales the argument so that 1000 becomes 0.5 and 2000 becomes 1. No limit is applied here,
    // so relative calls add up freely.
    const float pan = static_cast<float> (integer (context, index, 2, 3)) * 0.0005f;
    const bool relative = integer (context, index, 3, 3) != 0;
    index -= 3;

    forEachSelected (context, selector,
                     [&] (ScriptEvent& event) { event.pan = relative ? event.pan + pan : pan; });
}

void builtinFadeIn (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t selector = integer (context, index, 1, 2);
    const float step = fadeStep (context, integer (context, index, 2, 2));
    index -= 2;

    // Voices read the event's fade-in as they start. Only a voice whose fade-in has not been
    // applied yet takes a new one: a voice still waiting to sound fades in from silence at the new
    // rate once it sounds; one that sounds and was faded out (not to its end) rises again from
    // where its level is. A voice whose fade-in is under way or done keeps it, and a voice that is
    // ending stays ending.
    forEachSelected (context, selector,
                     [&] (ScriptEvent& event)
                     {
                         if (event.voices == nullptr)
                         {
                             // Without voices the step is kept on the event for those that start
                             // later. Clearing the flag arms it again, so the newest call wins.
                             event.fadeInStep = step;
                             event.fadeInApplied = false;
                             return;
                         }

                         for (auto* voice = event.voices; voice != nullptr; voice = voice->nextOfEvent)
                         {
                             // The step is 0 when fadeStep finds no usable engine. Such a rate
                             // would never raise the level, so the voice keeps what it has.
                             if (voice->isDying || voice->fadeInApplied || !(step > 0.0f))
                                 continue;

                             voice->fadeRate = step;

                             if (voice->hasSounded)
                                 voice->fadeInApplied = true;
                             else
                                 voice->fadeLevel = -step;
                         }
                     });
}

void builtinFadeOut (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t selector = integer (context, index, 1, 3);
    const int32_t microseconds = integer (context, index, 2, 3);
    const bool stop = integer (context, index, 3, 3) != 0;
    index -= 3;

    // The time travels as -(time + 1), which is negative for every input: 0 becomes -1 and 1000
    // becomes -1001. Negative times are treated as 0. The limit before adding 1 keeps the largest
    // integer from overflowing.
    const int32_t timeCode =
        microseconds >= 0 ? -static_cast<int32_t> (std::min (microseconds, 2147483646) + 1) : -1;
    forEachSelected (context, selector,
                     [&] (ScriptEvent& event) { context.runtime->fadeOutEvent (event, timeCode, stop); });
}

void builtinFadeOutAfter (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t selector = integer (context, index, 1, 3);
    const int32_t delay = integer (context, index, 2, 3);
    const int32_t time = integer (context, index, 3, 3);
    index -= 3;

    // Only a single event id works here. A selector of 0 or a mark selector does nothing, though
    // its arguments are still dropped.
    if (selector <= 0 || context.runtime == nullptr)
        return;

    if (auto* event = context.runtime->findEvent (selector))
    {
        // Both times arrive in microseconds and are stored in seconds, so 500000 becomes 0.5.
        // Nothing fades at this point; the call just records the plan on the event.
        event->duration = static_cast<float> (delay / 1000000.0);
        event->endFade = static_cast<float> (time / 1000000.0);
    }
}

void builtinNoteOff (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t selector = integer (context, index, 1, 1);
    --index;
    auto* runtime = context.runtime;

    if (runtime == nullptr)
        return;

    if (selector <= 0)
    {
        forEachSelected (context, selector,
                         [runtime] (ScriptEvent& event)
                         {
                             // The active list can hold other kinds of event, and a broad selector
                             // must release just the notes among them.
                             if (event.kind == ScriptEvent::noteOn)
                                 runtime->releaseNote (event);
                         });
        return;
    }

    // Releasing the note of an ignored release event lets that release through after all.
    auto* current = runtime->getCurrentEvent();

    // This applies only when the running callback is the release of the very note named. Clearing
    // the flag replaces the call to releaseNote, hence the return. In performance view the
    // ordinary path below is taken instead.
    if (current != nullptr && current->kind == ScriptEvent::release && current->related == selector &&
        current->ignored && !runtime->performanceView)
    {
        current->ignored = false;
        return;
    }

    if (auto* event = runtime->findEvent (selector))
        if (event->active || runtime->performanceView)
            runtime->releaseNote (*event);
}

void builtinPlayNote (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t note = integer (context, index, 1, 4);
    const int32_t velocity = integer (context, index, 2, 4);
    const int32_t offset = integer (context, index, 3, 4);
    const int32_t length = integer (context, index, 4, 4);
    // A script gets 0 as the id when there is no runtime. Scripts can test for that, as 0 never
    // names a single event in the selector scheme.
    result (context, index, 4,
            context.runtime != nullptr ? context.runtime->createNote (note, velocity, offset, length) : 0);
}

void builtinTriggerNewEvent (ScriptCallContext& context, int32_t& index) noexcept
{
    // Takes no arguments, so result is told to replace none. The event is adjusted before its id
    // is handed out, and 0 is returned when none could be taken.
    auto* event = context.runtime != nullptr ? context.runtime->takeEvent() : nullptr;

    if (event != nullptr)
    {
        event->kind = 7;
        event->scriptSlot -= 1;
    }

    result (context, index, 0, event != nullptr ? event->id : 0);
}

void builtinIgnoreEvent (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t id = integer (context, index, 1, 1);
    --index;
    auto* runtime = context.runtime;

    // Selectors for all events or for marks are not accepted, so 0 and negative values do nothing.
    if (runtime == nullptr || id <= 0)
        return;

    // Ignoring a note from its own release callback ignores that release.
    const auto* current = runtime->getCurrentEvent();
    runtime->ignoreEvent (
        current != nullptr && current->kind == ScriptEvent::release && current->related == id ? current->id
                                                                                              : id);
}

// Has no arguments and so leaves index untouched. It ignores whatever event is current, without
// checking that it is a controller.
void builtinIgnoreController (ScriptCallContext& context, int32_t&) noexcept
{
    if (context.runtime != nullptr && context.runtime->getCurrentEvent() != nullptr)
        context.runtime->ignoreEvent (context.runtime->getCurrentEvent()->id);
}

void builtinEventStatus (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t id = integer (context, index, 1, 1);
    const auto* event = eventOrCurrent (context, id);
    // An event counts as alive while it has at least one voice. Comparing ids matters because
    // eventOrCurrent falls back to the current event for an id of 0 or below, which would
    // otherwise answer for an event the script did not name.
    result (context, index, 1, event != nullptr && event->id == id && event->voices != nullptr ? 1 : 0);
}

void builtinGetEventIds (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* target = integerVariable (cell (context, index, 1, 1));
    int32_t written = 0;

    if (target != nullptr && context.runtime != nullptr)
    {
        const int32_t room = target->getNumElements();

        // The array's size bounds the walk, so events beyond it are left out without an error.
        for (auto* event = context.runtime->getFirstActiveEvent(); event != nullptr && written < room;
             event = event->nextActive)
            target->integers[written++] = event->id;

        // A 0 marks the end when there is space for it. Three events in an array of eight fill
        // elements 0 to 2, put 0 in element 3 and return 3. With an array of three there is no end
        // mark, and the returned count is what tells the length.
        if (written < room)
            target->integers[written] = 0;

        tellControl (target);
    }

    result (context, index, 1, written);
}

void builtinGetEventParameter (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t id = integer (context, index, 1, 2);
    const int32_t parameter = integer (context, index, 2, 2);
    // Reads element 0, so this is the same as the element version with an element of 0.
    result (context, index, 2,
            context.runtime != nullptr ? context.runtime->getEventParameter (id, parameter, 0) : 0);
}

void builtinGetEventParameterElement (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t id = integer (context, index, 1, 3);
    const int32_t parameter = integer (context, index, 2, 3);
    const int32_t element = integer (context, index, 3, 3);
    result (context, index, 3,
            context.runtime != nullptr ? context.runtime->getEventParameter (id, parameter, element) : 0);
}

void builtinSetEventParameter (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t selector = integer (context, index, 1, 3);
    const int32_t parameter = integer (context, index, 2, 3);
    const int32_t value = integer (context, index, 3, 3);
    index -= 3;

    // The selector is handed on unchanged, since the runtime and not forEachSelected resolves it
    // for parameters.
    if (context.runtime != nullptr)
        context.runtime->setEventParameter (selector, parameter, value, 0);
}

void builtinSetEventParameterElement (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t selector = integer (context, index, 1, 4);
    const int32_t parameter = integer (context, index, 2, 4);
    const int32_t value = integer (context, index, 3, 4);
    const int32_t element = integer (context, index, 4, 4);
    index -= 4;

    if (context.runtime != nullptr)
        context.runtime->setEventParameter (selector, parameter, value, element);
}

void builtinGetEventMarks (ScriptCallContext& context, int32_t& index) noexcept
{
    const auto* event = eventOrCurrent (context, integer (context, index, 1, 1));
    result (context, index, 1, event != nullptr ? static_cast<int32_t> (event->marks) : 0);
}

void builtinSetEventMark (ScriptCallContext& context, int32_t& index) noexcept
{
    // Unlike the change calls, 0 or a negative number here means the current event, not all events
    // or a mark group. Resolving happens before index moves, because the argument positions are
    // counted from it.
    auto* event = eventOrCurrent (context, integer (context, index, 1, 2));
    const auto marks = static_cast<uint32_t> (integer (context, index, 2, 2));
    index -= 2;

    // Adds bits to those already set, so several marks can be given in one mask and repeating a
    // call changes nothing.
    if (event != nullptr)
        event->marks |= marks;
}

void builtinDeleteEventMark (ScriptCallContext& context, int32_t& index) noexcept
{
    auto* event = eventOrCurrent (context, integer (context, index, 1, 2));
    const auto marks = static_cast<uint32_t> (integer (context, index, 2, 2));
    index -= 2;

    // Clears just the given bits: marks of 7 with a mask of 2 leave 5.
    if (event != nullptr)
        event->marks &= ~marks;
}

void builtinAllowGroup (ScriptCallContext& context, int32_t& index) noexcept
{
    allowCurrent (context, index, true);
}

void builtinDisallowGroup (ScriptCallContext& context, int32_t& index) noexcept
{
    allowCurrent (context, index, false);
}

void builtinGroupOn (ScriptCallContext& context, int32_t& index) noexcept
{
    groupSwitch (context, index, true);
}

void builtinGroupOff (ScriptCallContext& context, int32_t& index) noexcept
{
    groupSwitch (context, index, false);
}

void builtinAutoReleaseChildNotes (ScriptCallContext& context, int32_t& index) noexcept
{
    const bool on = integer (context, index, 1, 1) != 0;
    --index;

    if (context.runtime != nullptr)
        context.runtime->autoReleaseChildNotes = on;
}

void builtinSetController (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t controller = integer (context, index, 1, 2);
    const int32_t value = integer (context, index, 2, 2);
    index -= 2;

    if (context.runtime != nullptr)
        context.runtime->sendController (3, controller, value, controllersDirect (context));
}

void builtinSetControllerFine (ScriptCallContext& context, int32_t& index) noexcept
{
    // Wraps the channel into 0 to 15, so 16 becomes 0.
    const int32_t channel = integer (context, index, 1, 4) & 15;
    const int32_t controller = integer (context, index, 2, 4);
    const int32_t value = integer (context, index, 3, 4);
    const int32_t range = integer (context, index, 4, 4);
    index -= 4;

    // A range of 0 is refused because both scalings below divide by it.
    if (context.runtime == nullptr || controller > 129 || range == 0)
        return;

    float normalised = static_cast<float> (value) / static_cast<float> (range);
    int32_t sevenBit;

    // Controller 128 keeps a signed scale with 8191 at full range, so sevenBit holds far more than
    // seven bits in this case. All other controllers are scaled to 127.
    if (controller == 128)
    {
        sevenBit = static_cast<int32_t> (static_cast<int64_t> (value) * 8191 / range);

        // The negative side reaches one step further than the positive one, so -8192 / 8191 would
        // fall slightly below -1. This pins it to the end of the scale.
        if (value == -8192 && range == 8191)
            normalised = -1.0f;
    }
    else
    {
        // The product is formed in 64 bits so that large values cannot overflow, and the division
        // cuts off the fraction. A value of 8192 in a range of 16383 gives 63, while normalised
        // keeps about 0.50003.
        sevenBit = static_cast<int32_t> (static_cast<int64_t> (value) * 127 / range);
    }

    // Sending directly carries the coarse value alone; the channel and the finer value exist only
    // on a queued event.
    if (controllersDirect (context))
        return context.runtime->sendController (3, controller, sevenBit, true);

    if (auto* event = queueNew (context, ScriptEvent::controller, controller, sevenBit))
    {
        event->channel = channel;
        // Controller events carry the unrounded value in the pan field, so code that handles pan
        // must look at the event's kind first.
        event->pan = normalised;
    }
}

namespace
{
/** Queues a registered (kind 5) or non-registered (kind 6) parameter number event from the two
    arguments, address and value. */
void queueParameterNumber (ScriptCallContext& context, int32_t& index, int32_t kind) noexcept
{
    const int32_t address = integer (context, index, 1, 2);
    const int32_t value = integer (context, index, 2, 2);
    index -= 2;

    // In direct mode nothing is sent or queued, but the arguments have been dropped all the same.
    if (context.runtime != nullptr && !controllersDirect (context))
        queueNew (context, kind, address, value);
}
} // namespace

void builtinSetRpn (ScriptCallContext& context, int32_t& index) noexcept
{
    queueParameterNumber (context, index, 5);
}

void builtinSetNrpn (ScriptCallContext& context, int32_t& index) noexcept
{
    queueParameterNumber (context, index, 6);
}

//==============================================================================
// Waits.

void builtinWait (ScriptCallContext& context, int32_t& index) noexcept
{
    // Pops the argument first, since suspend may leave index unchanged. A wait of 0 or less
    // therefore does not pause the script.
    const int32_t microseconds = context.cells[index--].value;
    suspend (index, microseconds);
}

void builtinWaitTicks (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t ticks = context.cells[index--].value;
    const double bps = context.runtime != nullptr ? context.runtime->beatsPerSecond : 0.0;

    // There are 960 ticks to a beat, and 1000000 / 960 is the factor here. At 2 beats per second,
    // 960 ticks last about 500000 microseconds. Without a running tempo the call returns at once
    // instead of dividing by zero.
    if (bps > 0.0)
        suspend (index, std::trunc (ticks * 1041.6666666666667 / bps));
}

void builtinWaitBlocks (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t milliseconds = context.cells[index--].value;
    const auto* engine = context.runtime != nullptr ? context.runtime->getEngineContext() : nullptr;

    if (engine == nullptr || engine->blockSize <= 0 || !(engine->sampleRate > 0.0f))
        return;

    // Such a wait ends on an engine block boundary: the rest of this block, plus whole blocks.
    const int64_t block = engine->blockSize;
    int64_t frames = static_cast<int64_t> (milliseconds * 0.001 * engine->sampleRate);
    const int64_t rest = block - engine->blockOffset;

    // With blocks of 512 frames, an offset of 100 and 48000 Hz, rest is 412. A wait of 5 ms is 240
    // frames and grows to 412. A wait of 20 ms is 960 frames, holding one whole block, and becomes
    // 512 + 412 = 924, or 19250 microseconds. Even 0 ms waits for the end of the current block.
    if (frames <= rest)
        frames = rest;
    else
        frames = frames / block * block + rest;

    suspend (index, std::trunc (1000000.0 / static_cast<double> (engine->sampleRate) *
                                static_cast<double> (frames)));
}

void builtinEndDelay (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t id = integer (context, index, 1, 2);
    const bool atOnce = integer (context, index, 2, 2) != 0;
    index -= 2;

    if (context.runtime != nullptr)
        context.runtime->endDelay (id, atOnce);
}

void builtinPrintActiveEvents (ScriptCallContext& context, int32_t&) noexcept
{
    if (context.runtime != nullptr)
        context.runtime->printEvents();
}

//==============================================================================
// Keys.

void builtinGetKeyColour (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t key = integer (context, index, 1, 1);
    const bool valid = context.runtime != nullptr && key >= 0 && key < 128;
    // The low five bits of a key's entry hold its colour and bit 5 marks a control key, so an
    // entry of 37 is colour 5 on a control key. The mask keeps that flag out of the result.
    result (context, index, 1,
            valid ? static_cast<int32_t> (context.runtime->getKeyboardDisplay().colours[key] & 31u) : 0);
}

void builtinGetKeyType (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t key = integer (context, index, 1, 1);
    const bool control = context.runtime != nullptr && key >= 0 && key < 128 &&
                         (context.runtime->getKeyboardDisplay().colours[key] & 32u) != 0;
    // There are just two answers, and a key outside 0 to 127 reports 16 like an ordinary key.
    result (context, index, 1, control ? 32 : 16);
}

void builtinGetKeyName (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t key = integer (context, index, 1, 1);
    const bool valid = context.runtime != nullptr && key >= 0 && key < 128;
    textResult (context, index, 1, valid ? context.runtime->getKeyboardDisplay().names[key] : "");
}

void builtinSetKeyColour (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t key = integer (context, index, 1, 2);
    const int32_t colour = integer (context, index, 2, 2);
    index -= 2;

    if (context.runtime != nullptr)
        context.runtime->setKeyColour (key, colour);
}

void builtinSetKeyDisplay (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t first = integer (context, index, 1, 3);
    const int32_t last = integer (context, index, 2, 3);
    const int32_t colour = integer (context, index, 3, 3);
    index -= 3;

    // Shares updateKeys with builtinSetKeyName: this call gives a colour for a range of keys and
    // no name, the other a name for one key with -1 in place of a colour.
    if (context.runtime != nullptr)
        context.runtime->updateKeys (first, last, colour, nullptr);
}

void builtinSetKeyName (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t key = integer (context, index, 1, 2);
    const char* name = text (context, index, 2, 2);
    index -= 2;

    if (context.runtime != nullptr)
        context.runtime->updateKeys (key, key, -1, name);
}

void builtinSetKeySelected (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t key = integer (context, index, 1, 2);
    const bool selected = integer (context, index, 2, 2) != 0;
    index -= 2;

    if (context.runtime != nullptr)
        context.runtime->setKeySelected (key, selected);
}

void builtinSetKeyType (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t key = integer (context, index, 1, 2);
    const int32_t type = integer (context, index, 2, 2);
    index -= 2;

    // The key indexes the colour table directly below, so the range has to be checked first.
    if (context.runtime == nullptr || key < 0 || key > 127)
        return;

    // The control-key bit follows the type's own bit 5 ("NI_KEY_TYPE_CONTROL" is 32).
    auto& display = context.runtime->getKeyboardDisplay();
    // Only bit 5 is replaced, which keeps the colour: an entry of 5 becomes 37 with type 32 and
    // stays 5 with type 16. Both counters then go up, even if the bit was already as asked.
    display.colours[key] = (display.colours[key] & ~32u) | (static_cast<uint32_t> (type) & 32u);
    ++display.changeCount;
    ++context.runtime->keySelectionChangeCount;
}

void builtinSelectKeyswitch (ScriptCallContext& context, int32_t& index) noexcept
{
    const int32_t note = integer (context, index, 1, 1);
    --index;

    // A runtime can exist without an instrument, so both are tested. The argument is already
    // dropped by then.
    if (context.runtime != nullptr && context.runtime->getInstrument() != nullptr)
        context.runtime->getInstrument()->selectKeyswitch (note);
}
} // namespace OndrelEngine
