#pragma once

namespace OndrelEngine
{
/** The engine's diagnostic lines go to the standard output, one message a line.

    On the audio thread a line must not touch stdio (it takes a lock and may write to a pipe), so
    while an AudioThreadScope is alive on a thread, printLine copies the text into a fixed ring
    (bounded length, no allocation) and a writer thread writes it out later. Lines that do not
    fit (ring full) are counted and reported by the writer as one line.
*/
namespace EngineOutput
{
/** Longest text kept for one line from the audio thread; longer ones are cut. */
constexpr int maxQueuedLineLength = 255;

/** Prints text followed by a line end. Off the audio thread it writes at once. */
void printLine (const char* text) noexcept;

/** Prints text exactly as given (no line end added). */
void print (const char* text) noexcept;

/** Writes out every queued line on the calling thread. Called by the writer thread; tests
    call it to see queued lines at once. */
void flushQueued() noexcept;

/** Marks the current thread as the audio thread while alive. Scopes may nest. */
class AudioThreadScope
{
public:
    AudioThreadScope() noexcept;
    ~AudioThreadScope();

    AudioThreadScope (const AudioThreadScope&) = delete;
    AudioThreadScope& operator= (const AudioThreadScope&) = delete;
};

/** True inside an AudioThreadScope on this thread. */
bool isOnAudioThread() noexcept;

/** Keeps the writer thread running while alive: it starts with the first writer and stops
    (after writing out what is queued) with the last. Each engine instance holds one. */
class WriterReference
{
public:
    WriterReference();
    ~WriterReference();

    WriterReference (const WriterReference&) = delete;
    WriterReference& operator= (const WriterReference&) = delete;
};
} // namespace EngineOutput
} // namespace OndrelEngine
