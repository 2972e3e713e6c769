#include <engine/script_runtime.h>

#include <engine/engine_context.h>
#include <engine/engine_output.h>
#include <engine/parameter_change.h>

#include <cstring>

namespace OndrelEngine
{
ScriptRuntime::ScriptRuntime()
{
    for (int i = eventPoolSize; --i >= 0;)
    {
        events[i].next = freeList;
        freeList = &events[i];
    }
}

void ScriptRuntime::prepare (EngineContext* context) noexcept
{
    engineContext = context;
}

ScriptEvent* ScriptRuntime::popList (ScriptEvent*& head) noexcept
{
    auto* event = head;

    if (event != nullptr)
        head = event->next;

    return event;
}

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

            if (queuedTail == candidate)
                queuedTail = previous;

            event = candidate;
            break;
        }

        if (event == nullptr)
            return nullptr;
    }

    *event = ScriptEvent{};
    event->id = nextEventId++;

    if (nextEventId <= 0)
        nextEventId = 1;

    event->time = engineContext != nullptr ? engineContext->sampleClock.load (std::memory_order_relaxed) : 0u;
    return event;
}

void ScriptRuntime::queueEvent (ScriptEvent* event) noexcept
{
    if (event == nullptr)
        return;

    event->next = nullptr;
    (queuedTail != nullptr ? queuedTail->next : queuedHead) = event;
    queuedTail = event;
}

void ScriptRuntime::release (ScriptEvent* event) noexcept
{
    event->next = freeList;
    freeList = event;
}

void ScriptRuntime::dispatchEvent (ScriptEvent* event) noexcept
{
    if (event == nullptr)
        return;

    if (listener != nullptr)
        listener->eventDispatched (*event);

    release (event);
}

int ScriptRuntime::runScheduler (int frames) noexcept
{
    while (auto* event = popList (queuedHead))
    {
        if (queuedHead == nullptr)
            queuedTail = nullptr;

        dispatchEvent (event);
    }

    return frames;
}

int ScriptRuntime::checkStateChanges (int frames) noexcept
{
    return runScheduler (frames);
}

void ScriptRuntime::notifyParameterChanged (Module* module, int row) noexcept
{
    if (changeCallback != nullptr)
        changeCallback->parameterChanged (module, row);
}

void ScriptRuntime::processMidi (int status, int data1, int data2, float offset) noexcept
{
    if (listener != nullptr)
        listener->midiProcessed (status, data1, data2, offset);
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

void ScriptRuntime::setMidiDragData (int32_t* storage, int count) noexcept
{
    if (storage == nullptr || count <= 0)
        return restoreMidiDragData();

    midiDragData = storage;
    midiDragDataCount = count;
}

void ScriptRuntime::restoreMidiDragData() noexcept
{
    midiDragData = ownMidiDragData;
    midiDragDataCount = 1;
}
} // namespace OndrelEngine
