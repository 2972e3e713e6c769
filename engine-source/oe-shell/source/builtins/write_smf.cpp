/*
 * Builds a Standard MIDI File in one fixed buffer that does not grow. A buffer is allocated first,
 * then the file header and first track are started; until both are done, adding events does
 * nothing. Time is collected separately and becomes the delta time of the next event that is
 * accepted. Each event passes one check for room before it is appended, and closing a track fills
 * in its length field. Finishing gives the byte count, and events added later reopen the finished
 * track.
 */
#include <builtins/write_smf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace oe_smf_writer
{
namespace
{
constexpr int minimumBufferSize = 64;
constexpr int maxTracks = 0xFFFF;
/** The tick fraction is kept below this, so that a huge step cannot make it infinite. */
constexpr double maxTickFraction = 2.0 * WriteSMF::maxDelta;
} // namespace

bool WriteSMF::init (int size) noexcept
{
    // The old buffer goes first, so after a failed init the writer is empty and its other methods
    // do nothing.
    release();

    if (size < minimumBufferSize)
        return false;

    buffer.reset (new (std::nothrow) std::uint8_t[static_cast<std::size_t> (size)]);

    if (buffer == nullptr)
        return false;

    // Events are checked against this limit; the bytes behind it are kept for what must still fit
    // once it is reached, such as the end of a track.
    capacity = size - reserve;
    return true;
}

void WriteSMF::release() noexcept
{
    buffer.reset();
    // A capacity of -1 marks a writer without a buffer.
    capacity = -1;
    length = 0;
    trackStart = 0;
    trackOpen = false;
}

//==============================================================================
void WriteSMF::initFile (const char* trackName, int division) noexcept
{
    // A division above 0x7FFF would set the top bit, which marks SMPTE time instead of ticks per
    // quarter note.
    if (capacity < 0 || division < 1 || division > 0x7FFF)
        return;

    std::memset (buffer.get(), 0, static_cast<std::size_t> (reserve));
    // The chunk length is 6, then come format 0 and one track. Bytes 8 to 11 are rewritten when
    // another track is added.
    static constexpr std::uint8_t header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    std::memcpy (buffer.get(), header, sizeof (header));
    buffer[12] = static_cast<std::uint8_t> (division >> 8);
    buffer[13] = static_cast<std::uint8_t> (division & 0xFF);
    std::memcpy (buffer.get() + headerLength, "MTrk", 4);

    pendingTicks = 0;
    runningStatus = 0;
    // Starting at a half makes the later floor round to the nearest tick. With a division of 100,
    // two steps of 0.125 beats (12.5 ticks each) give 13 and then 12, so 25 in all and no drift.
    tickFraction = 0.5;
    ticksPerQuarter = division;
    length = firstTrackData;
    trackStart = firstTrackData;
    trackOpen = true;

    addMetaText (trackName, 3);
}

void WriteSMF::addChannelEvent (int status, int data1, int data2) noexcept
{
    // Data bytes and system messages are refused. The check for 0 bytes leaves the event's own few
    // bytes uncounted, so they may run into the reserve.
    if (status < 0x80 || status > 0xEF || !beginEvent (0))
        return;

    writeDeltaTime();

    // Running status: a repeated status byte is left out. Two note-ons on channel 1 without time
    // between them become 00 90 3C 64 and 00 3E 64.
    if (status != runningStatus)
    {
        writeByte (status);
        runningStatus = status;
    }

    writeByte (data1 & 0x7F);

    // program change and channel pressure carry one data byte
    if (status < 0xC0 || status > 0xDF)
        writeByte (data2 & 0x7F);
}

void WriteSMF::addMetaText (const char* text, int type) noexcept
{
    if (text == nullptr)
        return;

    const auto textLength = std::strlen (text);

    // A refused text returns before the delta time is written, so the time collected so far is
    // kept for the next event.
    if (!beginEvent (textLength))
        return;

    // A meta event cancels running status, so the next channel event must write its status byte
    // again.
    runningStatus = 0;
    writeDeltaTime();
    writeByte (0xFF);
    writeByte (type & 0x7F);
    writeVariableLength (static_cast<std::uint32_t> (textLength));
    std::memcpy (buffer.get() + length, text, textLength);
    length += static_cast<int> (textLength);
}

void WriteSMF::addTempo (double beatsPerMinute, int numerator, int denominator) noexcept
{
    // 60000000 / bpm: a tempo of 0, below 0 or not a number would divide into nonsense
    if (!std::isfinite (beatsPerMinute) || beatsPerMinute <= 0.0 || !beginEvent (0))
        return;

    // The value has to fit three bytes. 120 bpm gives 500000, written as 07 A1 20; tempos below
    // about 3.58 bpm are held at the largest value.
    const double microseconds = std::clamp (std::floor (60000000.0 / beatsPerMinute), 1.0, 16777215.0);
    const auto perQuarter = static_cast<std::uint32_t> (microseconds);

    runningStatus = 0;
    writeDeltaTime();
    writeByte (0xFF);
    writeByte (0x51);
    writeByte (0x03);
    writeByte (static_cast<int> (perQuarter >> 16));
    writeByte (static_cast<int> ((perQuarter >> 8) & 0xFF));
    writeByte (static_cast<int> (perQuarter & 0xFF));

    // A numerator of 0 leaves the time signature out.
    if (numerator != 0)
    {
        int power = 0;

        // The denominator is stored as a power of two, rounded up: 8 gives 3, 6 also gives 3, and
        // 1 or less gives 0.
        while (power < 31 && (std::int64_t{1} << power) < static_cast<std::int64_t> (denominator))
            ++power;

        // The tempo event has used up the pending time, so this delta is 0 and both events fall on
        // the same tick.
        writeDeltaTime();
        writeByte (0xFF);
        writeByte (0x58);
        writeByte (0x04);
        writeByte (numerator & 0xFF);
        writeByte (power);
        writeByte (24); // MIDI clocks per metronome click
        writeByte (8);  // thirty-second notes per quarter note
    }
}

void WriteSMF::addRaw (const std::uint8_t* bytes, int count) noexcept
{
    if (bytes == nullptr || count <= 0 || !beginEvent (static_cast<std::size_t> (count)))
        return;

    runningStatus = 0;
    writeDeltaTime();
    std::memcpy (buffer.get() + length, bytes, static_cast<std::size_t> (count));
    length += count;
}

void WriteSMF::nextTrack (const char* trackName) noexcept
{
    // closing and the new chunk header take 12 bytes, which the reserve holds
    if (capacity < 0 || length < firstTrackData || length > capacity)
        return;

    // The header itself holds the track count, as 16 bits with the high byte first.
    const int tracks = (buffer[10] << 8) | buffer[11];

    if (tracks >= maxTracks)
        return;

    // After finish the track is already closed, and closing it again would add a second end mark.
    if (trackOpen)
        closeTrack();

    // More than one track needs format 1.
    buffer[8] = 0;
    buffer[9] = 1;
    buffer[10] = static_cast<std::uint8_t> ((tracks + 1) >> 8);
    buffer[11] = static_cast<std::uint8_t> ((tracks + 1) & 0xFF);

    // The four zeros hold the place of the track length until closeTrack knows it.
    std::memcpy (buffer.get() + length, "MTrk\0\0\0\0", 8);
    length += 8;
    trackStart = length;
    trackOpen = true;

    addMetaText (trackName, 3);
}

int WriteSMF::finish() noexcept
{
    // Gives 0 when no event or track name has been written. A second call finds the track closed
    // and returns the same length.
    if (capacity < 0 || length <= firstTrackData)
        return 0;

    if (trackOpen)
        closeTrack();

    return length;
}

//==============================================================================
void WriteSMF::addTicks (double ticks) noexcept
{
    // Written as a negation so that NaN is refused too. Fractions are dropped, not collected: 0.9
    // adds nothing and 2.7 adds 2.
    if (!(ticks >= 1.0) || !std::isfinite (ticks))
        return;

    // The sum is made and capped as a double, so it cannot wrap round the 32-bit counter.
    const double total = std::floor (ticks) + static_cast<double> (pendingTicks);
    pendingTicks = static_cast<std::uint32_t> (std::min (total, static_cast<double> (maxDelta)));
}

void WriteSMF::addBeats (double beats) noexcept
{
    if (!(beats > 0.0) || !std::isfinite (beats))
        return;

    tickFraction = std::min (tickFraction + beats * ticksPerQuarter, maxTickFraction);
}

//==============================================================================
bool WriteSMF::beginEvent (std::size_t bytes) noexcept
{
    if (capacity < 0 || length < firstTrackData)
        return false;

    // a finished track ends with 00 FF 2F 00, which the event replaces
    const int written = trackOpen ? length : length - 4;

    // The length is changed only after this check, so a refused event leaves a finished track with
    // its end mark intact.
    if (static_cast<std::size_t> (written) + bytes > static_cast<std::size_t> (capacity))
        return false;

    length = written;
    trackOpen = true;
    return true;
}

void WriteSMF::writeByte (int value) noexcept
{
    // Does no check of its own; callers must have made sure of the room first.
    buffer[static_cast<std::size_t> (length++)] = static_cast<std::uint8_t> (value);
}

void WriteSMF::writeDeltaTime() noexcept
{
    std::uint64_t delta = pendingTicks;

    if (tickFraction >= 1.0)
    {
        const double whole = std::floor (tickFraction);
        // The part below one tick stays for later events, so rounding errors do not add up.
        tickFraction -= whole;
        delta += static_cast<std::uint64_t> (whole);
    }

    pendingTicks = 0;
    writeVariableLength (static_cast<std::uint32_t> (std::min<std::uint64_t> (delta, maxDelta)));
}

void WriteSMF::writeVariableLength (std::uint32_t value) noexcept
{
    // seven bits a byte, the most significant group first, the high bit on all but the last
    std::uint8_t groups[5];
    // Groups are gathered lowest first and written in reverse: 200 gives 48 and 01 (hex), written
    // as 81 48. Five groups hold any 32-bit value, and the do loop gives 0 its single byte.
    int count = 0;

    do
    {
        groups[count++] = static_cast<std::uint8_t> (value & 0x7F);
        value >>= 7;
    } while (value != 0);

    while (count > 1)
        writeByte (groups[--count] | 0x80);

    writeByte (groups[0]);
}

void WriteSMF::closeTrack() noexcept
{
    // time still pending is not written before the end of the track: it waits for the next one
    writeByte (0x00);
    writeByte (0xFF);
    writeByte (0x2F);
    writeByte (0x00);

    // The length counts the four end bytes just written but not the chunk header. It goes, high
    // byte first, into the four bytes before the track's data: 300 becomes 00 00 01 2C.
    const auto trackLength = static_cast<std::uint32_t> (length - trackStart);
    auto* field = buffer.get() + trackStart - 4;
    field[0] = static_cast<std::uint8_t> (trackLength >> 24);
    field[1] = static_cast<std::uint8_t> ((trackLength >> 16) & 0xFF);
    field[2] = static_cast<std::uint8_t> ((trackLength >> 8) & 0xFF);
    field[3] = static_cast<std::uint8_t> (trackLength & 0xFF);

    // every track begins with a full status byte
    runningStatus = 0;
    trackOpen = false;
}
} // namespace oe_smf_writer
