#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace oe_smf_writer
{
/** Builds a standard MIDI file in one memory buffer: the header chunk, one or more track chunks,
    and in them delta times, channel events (with running status), meta texts, tempo and time
    signature, and raw events.

    Nothing reports an error: an event that does not fit the buffer is dropped, and without a
    buffer (or before initFile()) every operation does nothing. The last 32 bytes of the buffer
    are a reserve: an operation checks the bytes written against the rest and may then write its
    fixed bytes (delta time, status, meta prefix, end of track, chunk header) without a further
    check, so no sequence of calls writes past the buffer.

    Time moves by addTicks() and addBeats(); it is written in front of the next event. Beats are
    carried as a fraction of a tick that starts at one half, so beat times land on the nearest
    tick and a run of small steps neither loses nor gains a tick.

    Not thread-safe: its owner (the script object of the "writesmf" builtin) uses it on one thread.
*/
class WriteSMF
{
public:
    WriteSMF() = default;
    ~WriteSMF() { release(); }

    WriteSMF (const WriteSMF&) = delete;
    WriteSMF& operator= (const WriteSMF&) = delete;

    /** Allocates a buffer of size bytes (at least 64; anything less gives none). Without a buffer
        the writer stays inert. @returns whether it has a buffer. */
    bool init (int size) noexcept;

    /** Frees the buffer; the writer is inert until init() again. */
    void release() noexcept;

    //==============================================================================
    /** Starts a new file in the buffer (whatever it held): the header with one track and the
        division ticksPerQuarter (1 to 32767; anything else starts nothing), the first track and,
        when trackName is given, its name event. */
    void initFile (const char* trackName, int ticksPerQuarter) noexcept;

    /** A channel event: status 0x80 to 0xEF (others are dropped) and its data bytes, one for a
        program change or channel pressure, two for the rest (kept to seven bits). The status is
        written only when it differs from the last channel event's (running status). */
    void addChannelEvent (int status, int data1, int data2) noexcept;

    /** A meta event of type with the bytes of text (no terminating zero); nothing for null. */
    void addMetaText (const char* text, int type) noexcept;

    /** A tempo event (microseconds per quarter note, 60000000 / bpm, kept within the three bytes
        of the event) and, when numerator is not 0, a time signature event (the denominator as the
        smallest power of two not below it). A tempo that is not a positive finite number writes
        nothing. */
    void addTempo (double beatsPerMinute, int numerator, int denominator) noexcept;

    /** A complete event supplied by the caller, written unchanged after its delta time. */
    void addRaw (const std::uint8_t* bytes, int count) noexcept;

    /** Closes the current track and opens the next (the file becomes format 1), with its name
        event when a name is given. Time not yet written stays for the next track. */
    void nextTrack (const char* trackName) noexcept;

    /** Closes the current track (once: a second call changes nothing, and an event added after it
        opens the track again) and gives the file's length; 0 when no event or name was written,
        or there is no buffer. */
    int finish() noexcept;

    //==============================================================================
    /** Moves time on by whole ticks; a negative or non-finite count moves nothing. */
    void addTicks (double ticks) noexcept;

    /** Moves time on by beats (quarter notes) at the file's division; a negative or non-finite
        number of beats moves nothing. */
    void addBeats (double beats) noexcept;

    //==============================================================================
    /** The bytes written so far (the file image once finish() gave its length). */
    const std::uint8_t* getData() const noexcept { return buffer.get(); }
    int getLength() const noexcept { return length; }

    /** The largest delta time written; a longer wait is cut to it, as the file cannot hold more
        in its four bytes. */
    static constexpr std::uint32_t maxDelta = 0x0FFFFFFF;

private:
    static constexpr int headerLength = 14;
    static constexpr int firstTrackData = 22;
    static constexpr int reserve = 32;

    std::unique_ptr<std::uint8_t[]> buffer;
    int trackStart = 0;
    int length = 0;
    int capacity = -1;
    int runningStatus = 0;
    std::uint32_t pendingTicks = 0;
    double tickFraction = 0.0;
    int ticksPerQuarter = 0;
    bool trackOpen = false;

    /** True when a file is begun and `bytes` more fit before the reserve; opens a finished track
        again (its end-of-track event goes) so that the event joins it. */
    bool beginEvent (std::size_t bytes) noexcept;
    void writeByte (int value) noexcept;
    void writeDeltaTime() noexcept;
    void writeVariableLength (std::uint32_t value) noexcept;
    void closeTrack() noexcept;
};
} // namespace oe_smf_writer
