// sonivault-testhost: a small stand-in for a music host. It loads one VST3 plug-in through JUCE's
// hosting classes, gives it a play head with a tempo and a transport, and calls its audio
// processing in real time on a thread of its own while the message loop runs, as a host does.
// Unless told to open the plug-in's editor it opens no window, so it runs without a display.
//
//     sonivault-testhost <plugin.vst3> [--seconds N] [--tempo BPM] [--playing] [--commands]
//                        [--record <file.wav>] [--midi <file.mid>]
//                        [--state-in <file>] [--state-out <file>] [--param NAME=VALUE]...
//                        [--editor] [--editor-scale S] [--editor-screenshot <file.png>] [--offline]
//                        [--instances K] [--texts]
//
// With --commands it reads lines from standard input while it runs; "tempo BPM" moves the host
// tempo, as a user changing the tempo of a song does. Other lines are reported on standard error
// and skipped; the end of the input ends the reading, not the run. Without the option standard
// input is never read, so a host started in the background of a terminal does not stop for it.
//
// With --record the plug-in's output is written to a WAV file (stereo, 32-bit float, at the
// host's rate) from the first block on, so sample n of the file is sample n of the host's
// timeline: what the plug-in played can be checked against the host's beats afterwards. The
// file is complete once the program has ended.
//
// With --midi a standard MIDI file (format 0 or 1) is played into the plug-in on the same
// timeline: its time 0 is the first sample of the first block, its tempo map turns ticks into
// seconds, and each event reaches the plug-in in the block that holds its sample, at its offset
// there. What the file holds after the run's end is not played.
//
// A plug-in state is the plug-in's own bytes, as a VST3 host keeps them for it in a session (what
// the plug-in's component writes; a plug-in made with JUCE appends a trailer of its own ending in
// "JUCEPrivateData"). --state-in gives the plug-in the file's state once it is loaded, before it is
// prepared and run, as a host restoring a session does; --state-out writes its state to the file
// once the run has ended.
//
// --param NAME=VALUE sets the host parameter NAME (its name, or else its VST3 id) to VALUE, a
// normalised value from 0 to 1, once the plug-in has processed its first block, as a host's
// automation does (the run lasts until they are set, and what the plug-in answers right away is
// still delivered); the option may be given once per parameter. While it runs, each parameter
// change and gesture the plug-in reports to the host is a line on standard output:
//
//     parameter "NAME" VALUE       the plug-in set its parameter NAME to VALUE (0 to 1)
//     gesture begin "NAME"         a user began to change NAME (a knob grabbed)
//     gesture end "NAME"           and ended it
//     parameter "NAME" renamed "NEW"   the plug-in renamed its parameter NAME (it told the host
//                                      that its parameters' names changed)
//
// A parameter is reported when its value differs from what the host knew of it, so the values a
// host re-reads after a state load or a plug-in's restart show only where they moved.
//
// --texts prints, once the run has ended, the text the plug-in gives each named parameter's value,
// and its texts at either end of the range, as a host's parameter list shows them:
//
//     parameter "NAME" text "TEXT" from "TEXT AT 0" to "TEXT AT 1"
//
// --editor opens the plug-in's editor in a window of its own, titled with the plug-in's name, at
// the top left of the screen while the plug-in runs (for xdotool); it needs a display, as under
// xvfb-run. --editor-scale S gives the editor the host's content scale S (1 unless told; 2 on a
// hi-DPI screen), so the plug-in draws its view S times as large. --editor-screenshot writes a
// PNG of the editor's window once its picture has settled (a second after it opened, and then as
// soon as two looks a quarter of a second apart agree; at the latest ten seconds after it
// opened), read from the X server with what the plug-in's own native window shows; the run lasts
// until it is written. Both options open the editor as --editor does.
//
// --offline renders as a host's bounce does: the plug-in is told that it runs non-realtime and gets
// its blocks one after another as fast as it takes them, without waiting for a sound card's pace,
// until N seconds of the host's timeline are processed (--param values are set before the first
// block, since there is no "once running" to wait for).
//
// --instances K runs the whole of it K times in turn, each instance loaded, given its state,
// run, asked for its state and destroyed before the next is loaded, as a host that opens and
// closes the plug-in all day does; after each it prints
//
//     resident memory after instance K: N kB
//
// It prints the plug-in's name on one line once it is loaded and ends after N seconds (5 unless
// told), once its timeline holds N seconds as well (a stalled clock skips time rather than
// bursting, so a loaded machine runs a little longer), or earlier on SIGTERM or SIGINT; either way the plug-in is released and destroyed
// properly, so whatever it cleans up on destruction is cleaned up. Exit codes: 0 after a run,
// 1 when the plug-in, the MIDI file or the state cannot be loaded, the recording, the state or
// the screenshot cannot be written, a parameter is not the plug-in's, or the editor cannot be
// opened; 2 for a bad command line.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "window_grab.h"

#include <execinfo.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
constexpr double hostSampleRate = 44100.0;
constexpr int hostBlockSize = 512;
constexpr int hostChannels = 2;

// A day: longer runs are surely a typing error, and the limit keeps the milliseconds in range.
constexpr double maxSeconds = 86400.0;
constexpr double maxTempo = 999.0;

// Beyond the 4 of the densest screens there is no display to draw for.
constexpr double maxEditorScale = 8.0;

constexpr const char* usage =
    "usage: sonivault-testhost <plugin.vst3> [--seconds N] [--tempo BPM] [--playing] [--commands]\n"
    "                          [--record <file.wav>] [--midi <file.mid>]\n"
    "                          [--state-in <file>] [--state-out <file>] [--param NAME=VALUE]...\n"
    "                          [--editor] [--editor-scale S] [--editor-screenshot <file.png>] [--offline]\n"
    "                          [--instances K] [--texts]\n"
    "  --seconds N   how long to run the plug-in, in seconds (default 5)\n"
    "  --tempo BPM   the host tempo the play head reports at the start (default 120)\n"
    "  --playing     the host transport runs, its position advancing with each block\n"
    "  --commands    read commands from standard input while running, one a line:\n"
    "                  tempo BPM   the play head reports this tempo from now on\n"
    "  --record FILE the plug-in's output is written to this WAV file\n"
    "  --midi FILE   plays this standard MIDI file (format 0 or 1) into the plug-in from the\n"
    "                first block on, each event at its sample\n"
    "  --state-in FILE   gives the plug-in the state in this file before it starts\n"
    "  --state-out FILE  writes the plug-in's state to this file after the run\n"
    "  --param NAME=VALUE  sets the host parameter NAME (its name or VST3 id) to VALUE, from 0 to 1,\n"
    "                once the plug-in runs; may be given for several parameters. The plug-in's own\n"
    "                parameter changes and gestures are printed, one a line:\n"
    "                  parameter \"NAME\" VALUE, gesture begin \"NAME\", gesture end \"NAME\",\n"
    "                  parameter \"NAME\" renamed \"NEW\"\n"
    "  --editor      opens the plug-in's editor in a window while it runs (needs a display)\n"
    "  --editor-scale S  the host's content scale for the editor (default 1)\n"
    "  --editor-screenshot FILE  writes a PNG of the editor's window once its picture has settled\n"
    "  --offline     renders N seconds as fast as the plug-in can, non-realtime, as a bounce does\n"
    "  --instances K runs K instances of the plug-in in turn, each loaded, run and destroyed, and\n"
    "                prints the resident memory after each\n"
    "  --texts       after the run, prints each named parameter's value text and its texts at 0 and 1:\n"
    "                  parameter \"NAME\" text \"TEXT\" from \"TEXT AT 0\" to \"TEXT AT 1\"\n";

// Written by the signal handler, read by the message loop.
std::atomic<bool> stopRequested{false};
static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void requestStop (int)
{
    stopRequested.store (true);
}

// A write to a pipe or socket whose reader is gone ends the host as it ends a music host that
// leaves SIGPIPE at its default. The write is the plug-in's or a library's, on the thread that
// made it: the thread's stack goes to the error output before the default ending, so that the
// writer can be found. backtrace() is called once beforehand, as its first call may allocate.
extern "C" void reportBrokenPipe (int)
{
    static const char heading[] = "sonivault-testhost: SIGPIPE, a write to a pipe or socket with no reader, at:\n";
    [[maybe_unused]] auto written = ::write (STDERR_FILENO, heading, sizeof (heading) - 1);
    void* frames[64];
    ::backtrace_symbols_fd (frames, ::backtrace (frames, 64), STDERR_FILENO);
    std::signal (SIGPIPE, SIG_DFL);
    ::raise (SIGPIPE);
}

//==============================================================================
struct Options
{
    juce::File bundle;
    double seconds = 5.0;
    double tempo = 120.0;
    bool playing = false;
    bool readCommands = false;
    juce::File recording; // none when it is not recorded
    juce::File midiFile;  // none when no MIDI is played
    juce::File stateIn;   // none when the plug-in starts from its own state
    juce::File stateOut;  // none when the state is not written

    /** A --param: the parameter's name (or id) and its normalised value. */
    struct ParameterSetting
    {
        juce::String name;
        float value;
    };

    std::vector<ParameterSetting> parameters;

    bool editor = false;
    double editorScale = 1.0;
    bool editorScaleGiven = false;
    juce::File screenshot; // none when no screenshot is taken
    bool offline = false;
    int instances = 1;
    bool texts = false;
};

/** Reads a plain decimal number (digits with at most one point); false for anything else. */
bool parseNumber (const juce::String& text, double& result)
{
    if (text.isEmpty() || !text.containsOnly ("0123456789.") ||
        text.indexOfChar ('.') != text.lastIndexOfChar ('.') || text == ".")
        return false;

    result = text.getDoubleValue();
    return true;
}

/** The tempo a "--tempo" value or a "tempo" command gives; false when the text is no such tempo. */
bool parseTempo (const juce::String& text, double& result)
{
    return parseNumber (text, result) && result > 0.0 && result <= maxTempo;
}

/** Fills the options from the arguments; returns an error text, empty when they made sense. */
juce::String parseCommandLine (const juce::StringArray& args, Options& options)
{
    bool hasBundle = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--playing")
        {
            options.playing = true;
        }
        else if (arg == "--commands")
        {
            options.readCommands = true;
        }
        else if (arg == "--offline")
        {
            options.offline = true;
        }
        else if (arg == "--editor")
        {
            options.editor = true;
        }
        else if (arg == "--texts")
        {
            options.texts = true;
        }
        else if (arg == "--record" || arg == "--midi" || arg == "--state-in" || arg == "--state-out" ||
                 arg == "--editor-screenshot")
        {
            // An option where the file should be is a forgotten file, not a file name.
            if (i + 1 >= args.size() || args[i + 1].isEmpty() || args[i + 1].startsWith ("--"))
                return arg + " needs a file";

            // Relative paths are taken from the working folder, as for the bundle.
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);

            if (arg == "--record")
                options.recording = file;
            else if (arg == "--midi")
                options.midiFile = file;
            else if (arg == "--state-in")
                options.stateIn = file;
            else if (arg == "--state-out")
                options.stateOut = file;
            else
                options.screenshot = file;
        }
        else if (arg == "--param")
        {
            if (i + 1 >= args.size())
                return "--param needs NAME=VALUE";

            const auto& setting = args[++i];
            const auto name = setting.upToLastOccurrenceOf ("=", false, false);
            const auto valueText = setting.fromLastOccurrenceOf ("=", false, false);
            double value = 0.0;

            if (!setting.containsChar ('=') || name.isEmpty() || !parseNumber (valueText, value) || value > 1.0)
                return "--param takes NAME=VALUE with a value from 0 to 1, not \"" + setting + "\"";

            for (const auto& earlier : options.parameters)
                if (earlier.name == name)
                    return "--param sets \"" + name + "\" twice";

            options.parameters.push_back ({name, (float)value});
        }
        else if (arg == "--editor-scale")
        {
            if (i + 1 >= args.size())
                return arg + " needs a value";

            const auto& value = args[++i];
            double number = 0.0;

            if (!parseNumber (value, number) || number <= 0.0 || number > maxEditorScale)
                return "--editor-scale takes a scale above 0 and up to " + juce::String (maxEditorScale) +
                       ", not \"" + value + "\"";

            options.editorScale = number;
            options.editorScaleGiven = true;
        }
        else if (arg == "--instances")
        {
            const auto count = i + 1 < args.size() ? args[++i] : juce::String();

            if (!count.containsOnly ("0123456789") || count.isEmpty() || count.length() > 4 || count.getIntValue() < 1)
                return "--instances takes a whole number from 1 to 9999, not \"" + count + "\"";

            options.instances = count.getIntValue();
        }
        else if (arg == "--seconds" || arg == "--tempo")
        {
            if (i + 1 >= args.size())
                return arg + " needs a value";

            const auto& value = args[++i];
            double number = 0.0;

            if (arg == "--seconds")
            {
                if (!parseNumber (value, number) || number > maxSeconds)
                    return "--seconds takes a number of seconds from 0 to " + juce::String (maxSeconds) +
                           ", not \"" + value + "\"";

                options.seconds = number;
            }
            else
            {
                if (!parseTempo (value, number))
                    return "--tempo takes a tempo above 0 and up to " + juce::String (maxTempo) +
                           " BPM, not \"" + value + "\"";

                options.tempo = number;
            }
        }
        else if (arg.startsWith ("-"))
        {
            return "unknown option \"" + arg + "\"";
        }
        else
        {
            if (hasBundle)
                return "only one plug-in can be loaded, but \"" + options.bundle.getFullPathName() +
                       "\" and \"" + arg + "\" were given";

            // Relative paths are taken from the working folder, as a shell user expects.
            options.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
            hasBundle = true;
        }
    }

    if (!hasBundle)
        return "no plug-in bundle given";

    // A scale or a screenshot is of the editor: either opens it.
    if (options.editorScaleGiven || options.screenshot != juce::File())
        options.editor = true;

    return {};
}

//==============================================================================
/**
    The host's transport as the plug-in sees it: a tempo in 4/4, and a position that advances
    with every processed block while the transport runs.

    getPosition() and advance() are both called on the audio thread, setBpm() on the thread that
    reads the commands; the tempo and the position are atomic so that they may be written and
    read across threads without a race.

    The musical position is worked out from the sample position at the tempo of the moment, so a
    tempo change moves the bar position, as it does in a host whose user edits the song's tempo.
*/
class TransportPlayHead : public juce::AudioPlayHead
{
public:
    TransportPlayHead (double bpmToUse, bool shouldPlay) : bpm (bpmToUse), playing (shouldPlay) {}

    /** The tempo reported from the next block on. Any thread. */
    void setBpm (double newBpm) noexcept { bpm = newBpm; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        const auto tempoNow = bpm.load();
        const auto samples = samplePosition.load();
        const auto seconds = (double)samples / hostSampleRate;
        const auto quarterNotes = seconds * tempoNow / 60.0;
        const auto bars = std::floor (quarterNotes / 4.0);

        PositionInfo info;
        info.setBpm (tempoNow);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature{4, 4});
        info.setIsPlaying (playing);
        info.setIsRecording (false);
        info.setIsLooping (false);
        info.setTimeInSamples (samples);
        info.setTimeInSeconds (seconds);
        info.setPpqPosition (quarterNotes);
        info.setPpqPositionOfLastBarStart (bars * 4.0);
        info.setBarCount ((juce::int64)bars);
        return info;
    }

    /** Moves the position on by one block when the transport runs; a stopped transport stays put. */
    void advance (int numSamples) noexcept
    {
        if (playing)
            samplePosition += numSamples;
    }

private:
    std::atomic<double> bpm;
    const bool playing;
    std::atomic<juce::int64> samplePosition{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportPlayHead)
};

//==============================================================================
/**
    The WAV file the plug-in's output goes to. The audio thread hands each block to a FIFO that
    a thread of its own empties into the file, so the audio thread never waits for the disk.
    A block that does not fit the FIFO is counted as lost rather than stalling the host, except in
    an offline bounce, which waits for the disk as a host's bounce does.
*/
class Recording
{
public:
    Recording() = default;

    ~Recording() { close(); }

    /** Creates the file (replacing one that is there); false with the reason when it cannot. */
    bool open (const juce::File& file, juce::String& error)
    {
        if (!file.getParentDirectory().createDirectory())
        {
            error = "cannot make the folder for the recording \"" + file.getFullPathName() + "\"";
            return false;
        }

        // A folder is not replaced by a recording, even an empty one.
        if (file.isDirectory())
        {
            error = "cannot write the recording over the folder \"" + file.getFullPathName() + "\"";
            return false;
        }

        if (file.exists() && !file.deleteFile())
        {
            error = "cannot replace the file \"" + file.getFullPathName() + "\" with the recording";
            return false;
        }

        auto stream = std::make_unique<juce::FileOutputStream> (file);

        if (!stream->openedOk())
        {
            error = "cannot write the recording \"" + file.getFullPathName() + "\"";
            return false;
        }

        // 32 bits are written as floating point: the plug-in's samples arrive unchanged.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), hostSampleRate, (unsigned int)hostChannels, 32, {}, 0));

        if (writer == nullptr)
        {
            error = "cannot write a WAV file at \"" + file.getFullPathName() + "\"";
            return false;
        }

        stream.release(); // the writer owns it now

        diskThread.startThread();
        // Ten seconds of room: far more than the disk thread ever falls behind.
        threaded = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (writer.release(), diskThread,
                                                                              (int)hostSampleRate * 10);
        return true;
    }

    /** Audio thread: queues the first channels of the block. With waitForRoom (an offline
        bounce, which renders faster than the disk may write) it waits while the FIFO is full,
        for up to a minute, before the block counts as lost.
    */
    void write (const juce::AudioBuffer<float>& block, bool waitForRoom = false) noexcept
    {
        if (threaded == nullptr)
            return;

        for (int waitedMs = 0; !threaded->write (block.getArrayOfReadPointers(), block.getNumSamples()); ++waitedMs)
        {
            if (!waitForRoom || waitedMs >= 60000)
            {
                lostSamples += block.getNumSamples();
                return;
            }

            juce::Thread::sleep (1);
        }
    }

    /** Writes what is queued and completes the file. Call once the audio thread has stopped. */
    void close()
    {
        threaded.reset(); // flushes the FIFO and writes the header's final sizes
        diskThread.stopThread (5000);

        if (const auto lost = lostSamples.exchange (0); lost > 0)
            std::cerr << "sonivault-testhost: the recording lost " << lost << " samples" << std::endl;
    }

private:
    juce::TimeSliceThread diskThread{"testhost recording"};
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> threaded;
    std::atomic<juce::int64> lostSamples{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Recording)
};

//==============================================================================
/**
    The events of a standard MIDI file at their samples of the host's timeline, handed to the
    plug-in block by block.

    load() reads the file on the message thread before the audio thread starts; from then on only
    the audio thread calls addEventsOfBlock(), which copies into a buffer that already has room.
*/
class MidiSchedule
{
public:
    MidiSchedule() = default;

    /** Reads a format 0 or 1 file; false with the reason when it cannot be played. */
    bool load (const juce::File& file, juce::String& error)
    {
        const auto name = "\"" + file.getFullPathName() + "\"";
        juce::FileInputStream stream (file);

        if (file.isDirectory() || !stream.openedOk())
        {
            error = "cannot read the MIDI file " + name;
            return false;
        }

        juce::MidiFile midiFile;
        int format = -1;

        if (!midiFile.readFrom (stream, true, &format))
        {
            error = name + " is not a standard MIDI file";
            return false;
        }

        // Format 2 holds independent patterns, not one song: there is no single timeline to play.
        if (format != 0 && format != 1)
        {
            error = name + " is a format " + juce::String (format) + " MIDI file; only formats 0 and 1 can be played";
            return false;
        }

        if (!hasUsableTimeFormat (midiFile.getTimeFormat()))
        {
            error = name + " has no usable time division (" + juce::String (midiFile.getTimeFormat()) + ")";
            return false;
        }

        // Every track's ticks become seconds through the tempo events of all tracks, as format 1
        // keeps its tempo map in the first track.
        midiFile.convertTimestampTicksToSeconds();
        events.clear();

        for (int track = 0; track < midiFile.getNumTracks(); ++track)
        {
            for (const auto* holder : *midiFile.getTrack (track))
            {
                const auto& message = holder->message;
                const auto seconds = message.getTimeStamp();

                // Tempo, names and the end of a track are the file's own business, not the plug-in's.
                if (message.isMetaEvent() || !std::isfinite (seconds) || seconds < 0.0)
                    continue;

                events.push_back ({(juce::int64)std::llround (seconds * hostSampleRate), message});
            }
        }

        // Stable, so that events at the same sample keep their order in the file (a note off
        // before the same key's next note on).
        std::stable_sort (events.begin(), events.end(),
                          [] (const Event& a, const Event& b) { return a.sample < b.sample; });
        next = 0;
        return true;
    }

    /** The most bytes the events of one block take in a juce::MidiBuffer. */
    int getMostBytesInABlock() const noexcept
    {
        int most = 0, bytes = 0;
        juce::int64 block = -1;

        for (const auto& event : events)
        {
            const auto eventBlock = event.sample / hostBlockSize;

            if (eventBlock != block)
            {
                block = eventBlock;
                bytes = 0;
            }

            bytes += (int)(sizeof (juce::int32) + sizeof (juce::uint16)) + event.message.getRawDataSize();
            most = juce::jmax (most, bytes);
        }

        return most;
    }

    /** Audio thread: adds the events of the block of numSamples that starts at sample
        blockStart, each at its offset in the block. Blocks come in order. */
    void addEventsOfBlock (juce::MidiBuffer& buffer, juce::int64 blockStart, int numSamples) noexcept
    {
        const auto blockEnd = blockStart + numSamples;

        for (; next < events.size() && events[next].sample < blockEnd; ++next)
            buffer.addEvent (events[next].message, (int)juce::jmax ((juce::int64)0, events[next].sample - blockStart));
    }

private:
    /** Ticks per quarter note above 0, or SMPTE frames of 24, 25, 29 (30 drop) or 30 with ticks per frame above 0. */
    static bool hasUsableTimeFormat (short timeFormat) noexcept
    {
        if (timeFormat > 0)
            return true;

        const auto framesPerSecond = -(timeFormat >> 8);
        const auto ticksPerFrame = timeFormat & 0xff;
        return timeFormat < 0 && ticksPerFrame > 0 &&
               (framesPerSecond == 24 || framesPerSecond == 25 || framesPerSecond == 29 || framesPerSecond == 30);
    }

    struct Event
    {
        juce::int64 sample;
        juce::MidiMessage message;
    };

    std::vector<Event> events;
    size_t next = 0; // the first event not yet played; audio thread only once it runs

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSchedule)
};

//==============================================================================
/**
    Calls the plug-in's processBlock once per block of hostBlockSize samples, paced by the clock
    as a sound card would, on a thread of its own. Stop the thread before the plug-in goes.
*/
class AudioClock : public juce::Thread
{
public:
    /** Offline (samplesToRender above 0) the blocks follow one another without pacing until that
        many samples are processed; otherwise they come at the pace of a sound card. */
    AudioClock (juce::AudioPluginInstance& pluginToRun, TransportPlayHead& playHeadToAdvance,
                Recording& recordingToFill, MidiSchedule& midiToPlay, juce::int64 samplesToRender = 0)
        : juce::Thread ("testhost audio"), plugin (pluginToRun), playHead (playHeadToAdvance),
          recording (recordingToFill), schedule (midiToPlay),
          buffer (juce::jmax (hostChannels, plugin.getTotalNumInputChannels(),
                              plugin.getTotalNumOutputChannels()),
                  hostBlockSize),
          offlineSamples (samplesToRender)
    {
        // Room for the file's busiest block and the MIDI the plug-in may add, so the audio thread
        // does not allocate.
        midi.ensureSize ((size_t)(2048 + schedule.getMostBytesInABlock()));
    }

    ~AudioClock() override { stopThread (5000); }

    /** How many blocks the plug-in has been handed so far. Any thread. */
    juce::int64 getNumProcessedBlocks() const noexcept { return numProcessedBlocks.load(); }

    /** Offline: true once every sample asked for is processed. Any thread. */
    bool hasRenderedAll() const noexcept { return renderedAll.load(); }

    void run() override
    {
        if (offlineSamples > 0)
        {
            while (!threadShouldExit() && processedSamples < offlineSamples)
                processOneBlock();

            renderedAll = true;
            return;
        }

        const double blockMs = 1000.0 * hostBlockSize / hostSampleRate;
        auto due = juce::Time::getMillisecondCounterHiRes();

        while (!threadShouldExit())
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (now < due)
            {
                wait (juce::jmax (1, (int)(due - now)));
                continue;
            }

            processOneBlock();
            due += blockMs;

            // After a stall (a debugger, a loaded machine) carry on from now rather than catching
            // up with a burst of blocks no sound card would ask for.
            if (juce::Time::getMillisecondCounterHiRes() - due > 1000.0)
                due = juce::Time::getMillisecondCounterHiRes();
        }
    }

private:
    void processOneBlock()
    {
        buffer.clear();
        midi.clear();
        schedule.addEventsOfBlock (midi, processedSamples, hostBlockSize);

        {
            // The lock a host holds around processing, so that the plug-in can keep its own
            // changes apart from the audio callback.
            const juce::ScopedLock sl (plugin.getCallbackLock());

            if (!plugin.isSuspended())
                plugin.processBlock (buffer, midi);
        }

        recording.write (buffer, offlineSamples > 0);
        playHead.advance (hostBlockSize);
        processedSamples += hostBlockSize;
        ++numProcessedBlocks;
    }

    juce::AudioPluginInstance& plugin;
    TransportPlayHead& playHead;
    Recording& recording;
    MidiSchedule& schedule;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    // The host's timeline, which the recording and the MIDI file share whether or not the
    // transport runs. Audio thread only.
    juce::int64 processedSamples = 0;
    std::atomic<juce::int64> numProcessedBlocks{0};
    const juce::int64 offlineSamples;
    std::atomic<bool> renderedAll{false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioClock)
};

//==============================================================================
/**
    Reads the commands of --commands from standard input on a thread of its own, line by line,
    and applies them to the play head. It waits for input in short slices, so that it can be
    stopped while nothing arrives; it stops by itself at the end of the input.
*/
class CommandReader : public juce::Thread
{
public:
    explicit CommandReader (TransportPlayHead& playHeadToSteer)
        : juce::Thread ("testhost commands"), playHead (playHeadToSteer)
    {
    }

    ~CommandReader() override { stopThread (5000); }

    void run() override
    {
        std::string pending;

        while (!threadShouldExit())
        {
            pollfd input{STDIN_FILENO, POLLIN, 0};

            if (::poll (&input, 1, 50) <= 0)
                continue;

            char bytes[256];
            const auto numRead = ::read (STDIN_FILENO, bytes, sizeof (bytes));

            if (numRead <= 0)
                break; // the end of the input, or an input that cannot be read

            pending.append (bytes, (size_t)numRead);

            for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
            {
                apply (juce::String::fromUTF8 (pending.data(), (int)end).trim());
                pending.erase (0, end + 1);
            }

            // A line longer than any command is no command; its start is dropped.
            if (pending.size() > 4096)
                pending.clear();
        }
    }

private:
    void apply (const juce::String& line)
    {
        if (line.isEmpty())
            return;

        const auto words = juce::StringArray::fromTokens (line, " \t", "");
        double bpm = 0.0;

        if (words.size() == 2 && words[0] == "tempo" && parseTempo (words[1], bpm))
        {
            playHead.setBpm (bpm);
            return;
        }

        std::cerr << "sonivault-testhost: skipped the command \"" << line
                  << "\"; commands are \"tempo BPM\" with a tempo above 0 and up to " << maxTempo << std::endl;
    }

    TransportPlayHead& playHead;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommandReader)
};

//==============================================================================
// Larger than any state a plug-in keeps in a session; the limit keeps a wrong file (a sample, a
// disk image) from being read whole and handed on.
constexpr juce::int64 maxStateBytes = 256 * 1024 * 1024;

/** Checks that a file can be written there (its folder made, no folder in its place) before the
    run begins, so that a wrong path costs no run; false with the reason when it cannot. */
bool prepareToWrite (const juce::File& file, const juce::String& what, juce::String& error)
{
    if (file.isDirectory())
    {
        error = "cannot write the " + what + " over the folder \"" + file.getFullPathName() + "\"";
        return false;
    }

    if (!file.getParentDirectory().createDirectory())
    {
        error = "cannot make the folder for the " + what + " \"" + file.getFullPathName() + "\"";
        return false;
    }

    return true;
}

/** Replaces the file with the bytes; false with the reason when it cannot. */
bool writeFile (const juce::File& file, const void* data, size_t size, const juce::String& what, juce::String& error)
{
    if (!prepareToWrite (file, what, error))
        return false;

    if (!file.replaceWithData (data, size))
    {
        error = "cannot write the " + what + " \"" + file.getFullPathName() + "\"";
        return false;
    }

    return true;
}

/** Reads a --state-in file; false with the reason when it cannot be read or is too large. */
bool readStateFile (const juce::File& file, juce::MemoryBlock& state, juce::String& error)
{
    const auto name = "\"" + file.getFullPathName() + "\"";

    if (!file.existsAsFile())
    {
        error = "cannot read the state file " + name;
        return false;
    }

    if (file.getSize() > maxStateBytes)
    {
        error = "the state file " + name + " is larger than " + juce::String (maxStateBytes / (1024 * 1024)) +
                " MB, more than any plug-in state";
        return false;
    }

    if (!file.loadFileAsData (state))
    {
        error = "cannot read the state file " + name;
        return false;
    }

    return true;
}

/*  JUCE's hosting keeps a VST3 plug-in's state as an XML block holding its component's state and
    its edit controller's, each base64 encoded; the file holds the component's bytes alone, which
    is the plug-in's own state, as hosts store it in a session. The edit controller reads the same
    bytes when the state is set (setComponentState), as in any host. */
const juce::Identifier hostedStateTag{"VST3PluginState"};
const juce::Identifier componentStateTag{"IComponent"};

/** Gives the plug-in the state. Message thread. */
void givePluginState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    juce::XmlElement hosted (hostedStateTag);
    hosted.createNewChildElement (componentStateTag)->addTextElement (state.toBase64Encoding());

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (hosted, block);
    plugin.setStateInformation (block.getData(), (int)block.getSize());
}

/** The plug-in's state; false when it gave none. Message thread. */
bool takePluginState (juce::AudioPluginInstance& plugin, juce::MemoryBlock& state)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);

    const auto hosted = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize());
    const auto* component = hosted != nullptr ? hosted->getChildByName (componentStateTag) : nullptr;

    state.reset();
    return component != nullptr && state.fromBase64Encoding (component->getAllSubText());
}

//==============================================================================
/**
    Prints a line for each parameter change and gesture the plug-in reports to the host (see the
    top of the file). Plug-ins report on the message thread as a rule, but a VST3 plug-in may call
    its host from any thread; a lock keeps the lines whole and the known values consistent.
*/
class ParameterReporter : private juce::AudioProcessorListener
{
public:
    /** Starts listening, knowing the parameters' present values. Message thread. */
    explicit ParameterReporter (juce::AudioPluginInstance& pluginToWatch) : plugin (pluginToWatch)
    {
        for (auto* parameter : plugin.getParameters())
        {
            names.add (parameter->getName (1024));
            known.push_back (parameter->getValue());
        }

        plugin.addListener (this);
    }

    ~ParameterReporter() override { plugin.removeListener (this); }

    /** The host sets the parameter itself: a plug-in that echoes the value reports no change. */
    void setByHost (int index, float value)
    {
        const std::scoped_lock lock (mutex);

        if (juce::isPositiveAndBelow (index, (int)known.size()))
            known[(size_t)index] = value;
    }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::scoped_lock lock (mutex);

        if (!juce::isPositiveAndBelow (index, (int)known.size()) || known[(size_t)index] == value)
            return;

        known[(size_t)index] = value;
        std::cout << "parameter " << quotedName (index) << " " << juce::String (value, 6) << std::endl;
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        printGesture ("begin", index);
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        printGesture ("end", index);
    }

    /** The plug-in told that its parameters' names may have changed: a host reads them again. */
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (!details.parameterInfoChanged)
            return;

        const auto& parameters = plugin.getParameters();
        const std::scoped_lock lock (mutex);

        for (int i = 0; i < parameters.size() && i < names.size(); ++i)
        {
            const auto name = parameters[i]->getName (1024);

            if (name == names[i])
                continue;

            // A slot that showed nothing before was not renamed: its parameter is new to the host.
            if (names[i].isNotEmpty())
                std::cout << "parameter " << quotedName (i) << " renamed \"" << name << "\"" << std::endl;

            names.set (i, name);
        }
    }

    void printGesture (const char* what, int index)
    {
        const std::scoped_lock lock (mutex);

        if (juce::isPositiveAndBelow (index, (int)known.size()))
            std::cout << "gesture " << what << " " << quotedName (index) << std::endl;
    }

    juce::String quotedName (int index) const { return "\"" + names[index] + "\""; }

    juce::AudioPluginInstance& plugin;
    juce::StringArray names; // as the host last read them
    std::mutex mutex;        // guards names, known and the output
    std::vector<float> known;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterReporter)
};

/** The plug-in's parameter a --param names: the first of that name, or else the one of that VST3
    id; null when there is none. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    const auto& parameters = plugin.getParameters();

    for (auto* parameter : parameters)
        if (parameter->getName (1024) == name)
            return parameter;

    for (auto* parameter : parameters)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == name)
                return parameter;

    return nullptr;
}

//==============================================================================
/**
    The window the plug-in's editor opens in: at the top left of the screen, titled with the
    plug-in's name, as large as the editor (which it follows when the editor resizes). The run's
    end closes it; its close button does nothing.
*/
class EditorWindow : public juce::DocumentWindow
{
public:
    EditorWindow (const juce::String& title, juce::AudioProcessorEditor& editor)
        : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton, true)
    {
        setUsingNativeTitleBar (true);
        setResizable (false, false);
        setContentNonOwned (&editor, true);
        setTopLeftPosition (0, 0);
        setVisible (true);
    }

    void closeButtonPressed() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorWindow)
};

/**
    Takes the --editor-screenshot once the editor's picture has settled: from a second after the
    window opened it looks every quarter of a second, and writes the first look that equals the
    one before; at ten seconds it writes the last look it got. Message thread.
*/
class Screenshot : private juce::Timer
{
public:
    Screenshot (const juce::File& fileToWrite, juce::Component& windowToGrab) : file (fileToWrite), window (windowToGrab)
    {
        startTimer (lookInterval);
    }

    /** True once the file is written or the screenshot has failed. */
    bool isFinished() const noexcept { return finished; }

    /** Why it failed; empty once the file is written (or while it is not finished). */
    const juce::String& getError() const noexcept { return error; }

private:
    static constexpr int firstLook = 1000;
    static constexpr int lookInterval = 250;
    static constexpr int lastLook = 10000;

    void timerCallback() override
    {
        elapsed += lookInterval;

        if (elapsed < firstLook)
            return;

        auto* peer = window.getPeer();
        juce::String lookError = "the editor's window has no place on the display";
        bool lasting = false;
        juce::Image look;

        if (peer != nullptr)
            look = grab.grab ((unsigned long)(juce::pointer_sized_uint)peer->getNativeHandle(), lookError, lasting);

        if (look.isValid() && previous.isValid() && haveSamePixels (look, previous))
            return finish (look, {});

        if (look.isValid())
            previous = look;

        // A window off the screen or a display without true colour stays so.
        if (elapsed >= lastLook || (!look.isValid() && lasting))
            finish (previous, lookError);
    }

    void finish (const juce::Image& image, const juce::String& lookError)
    {
        stopTimer();
        finished = true;

        if (!image.isValid())
        {
            error = "no screenshot of the editor: " + lookError;
            return;
        }

        juce::MemoryOutputStream png;

        if (!juce::PNGImageFormat().writeImageToStream (image, png))
            error = "cannot make a PNG of the editor's window";
        else
            writeFile (file, png.getData(), png.getDataSize(), "screenshot", error);
    }

    static bool haveSamePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    const juce::File file;
    juce::Component& window;
    WindowGrab grab;
    juce::Image previous;
    int elapsed = 0;
    bool finished = false;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Screenshot)
};

//==============================================================================
/** Loads the bundle's first plug-in; null with the reason in error when it cannot. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, juce::String& error)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat()); // the manager takes ownership

    auto* vst3 = formats.getFormat (0);

    if (!vst3->fileMightContainThisPluginType (bundle.getFullPathName()))
    {
        error = "\"" + bundle.getFullPathName() + "\" is not a VST3 bundle";
        return nullptr;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    vst3->findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        error = "no VST3 plug-in could be loaded from \"" + bundle.getFullPathName() + "\"";
        return nullptr;
    }

    juce::String reason;
    auto plugin = formats.createPluginInstance (*found.getFirst(), hostSampleRate, hostBlockSize, reason);

    if (plugin == nullptr)
        error = "could not create the plug-in in \"" + bundle.getFullPathName() +
                "\": " + (reason.isNotEmpty() ? reason : juce::String ("no reason given"));

    return plugin;
}

/** Asks for stereo on the main buses; a plug-in that refuses keeps its own layout. */
void requestStereo (juce::AudioPluginInstance& plugin)
{
    plugin.enableAllBuses();
    auto layout = plugin.getBusesLayout();

    if (!layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();

    if (!layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();

    if (!plugin.setBusesLayout (layout))
        std::cerr << "sonivault-testhost: the plug-in refused a stereo layout and keeps its own" << std::endl;
}

/** Runs the message loop until the time is up and mayEnd() holds, or a stop signal arrives;
    eachSlice() runs between the loop's slices. */
void runMessageLoop (double seconds, const std::function<bool()>& mayEnd, const std::function<void()>& eachSlice)
{
    auto* messageManager = juce::MessageManager::getInstance();
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (!stopRequested.load())
    {
        eachSlice();
        const auto remaining = end - juce::Time::getMillisecondCounterHiRes();

        if (remaining <= 0.0 && mayEnd())
            break;

        // Short slices, so that a stop signal is seen soon.
        messageManager->runDispatchLoopUntil (juce::jlimit (1, 50, (int)remaining));
    }
}

/** Fails with the reason on the error output. */
int fail (const juce::String& error)
{
    std::cerr << "sonivault-testhost: " << error << std::endl;
    return 1;
}

/** The editor's window while the plug-in runs, and the screenshot of it. */
struct OpenEditor
{
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<EditorWindow> window;
    std::unique_ptr<Screenshot> screenshot;

    /** Opens the plug-in's editor at the scale; false with the reason when it cannot. */
    bool open (juce::AudioPluginInstance& plugin, const Options& options, juce::String& error)
    {
        if (!plugin.hasEditor())
        {
            error = "the plug-in has no editor";
            return false;
        }

        // The host's own editor of the plug-in's view (JUCE's hosting wraps it); the caller owns it.
        editor.reset (plugin.createEditorIfNeeded());

        if (editor == nullptr)
        {
            error = "the plug-in did not make its editor";
            return false;
        }

        editor->setScaleFactor ((float)options.editorScale);
        window = std::make_unique<EditorWindow> (plugin.getName(), *editor);

        if (window->getPeer() == nullptr)
        {
            error = "the editor's window could not be shown on the display";
            return false;
        }

        if (options.screenshot != juce::File())
            screenshot = std::make_unique<Screenshot> (options.screenshot, *window);

        return true;
    }

    /** Closes the window, then the editor, which must go before the plug-in does. */
    void close()
    {
        screenshot.reset();
        window.reset();
        editor.reset();
    }
};

/** The process's resident memory, from /proc/self/statm; 0 when it cannot be read. */
long long residentKilobytes()
{
    long long sizePages = 0, residentPages = 0;

    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%lld %lld", &sizePages, &residentPages) != 2)
            residentPages = 0;

        std::fclose (statm);
    }

    return residentPages * (long long)::sysconf (_SC_PAGESIZE) / 1024;
}

int runInstance (const Options& options, MidiSchedule& midi, const juce::MemoryBlock& stateIn);

int runHost (const Options& options)
{
    if (!options.bundle.exists())
        return fail ("no plug-in bundle at \"" + options.bundle.getFullPathName() + "\"");

    juce::String error;
    MidiSchedule midi;
    juce::MemoryBlock stateIn;

    // Read and checked before the plug-in is loaded, so that a wrong file or path costs no plug-in start.
    if (options.midiFile != juce::File() && !midi.load (options.midiFile, error))
        return fail (error);

    if (options.stateIn != juce::File() && !readStateFile (options.stateIn, stateIn, error))
        return fail (error);

    if (options.stateOut != juce::File() && !prepareToWrite (options.stateOut, "state", error))
        return fail (error);

    if (options.screenshot != juce::File() && !prepareToWrite (options.screenshot, "screenshot", error))
        return fail (error);

    if (options.editor && juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return fail ("the editor needs a display, and DISPLAY is not set (run the host under xvfb-run)");

    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    // A host that opens and closes the plug-in again and again, as one does over a day of
    // sessions: what each instance leaves behind shows in the resident memory at the end.
    for (int instance = 1; instance <= options.instances; ++instance)
    {
        if (const auto result = runInstance (options, midi, stateIn); result != 0 || stopRequested.load())
            return result;

        // The allocator keeps freed memory for later: handed back first, what is left is what
        // the instances still hold.
        if (options.instances > 1)
            ::malloc_trim (0);

        if (options.instances > 1)
            std::cout << "resident memory after instance " << instance << ": " << residentKilobytes() << " kB"
                      << std::endl;
    }

    return 0;
}

/** One plug-in instance from its load to its destruction, as runHost describes. */
int runInstance (const Options& options, MidiSchedule& midi, const juce::MemoryBlock& stateIn)
{
    juce::String error;
    auto plugin = loadPlugin (options.bundle, error);

    if (plugin == nullptr)
        return fail (error);

    std::vector<juce::AudioProcessorParameter*> parametersToSet;

    for (const auto& setting : options.parameters)
    {
        if (auto* parameter = findParameter (*plugin, setting.name))
            parametersToSet.push_back (parameter);
        else
            error = "the plug-in has no parameter \"" + setting.name + "\"";
    }

    if (error.isNotEmpty())
    {
        plugin.reset();
        return fail (error);
    }

    TransportPlayHead playHead (options.tempo, options.playing);

    requestStereo (*plugin);
    plugin->setPlayHead (&playHead);
    plugin->setNonRealtime (options.offline);

    // A session's plug-in gets its state before it is prepared and run.
    if (options.stateIn != juce::File())
        givePluginState (*plugin, stateIn);

    plugin->setRateAndBufferSizeDetails (hostSampleRate, hostBlockSize);
    plugin->prepareToPlay (hostSampleRate, hostBlockSize);

    Recording recording;

    if (options.recording != juce::File() && !recording.open (options.recording, error))
    {
        plugin->releaseResources();
        plugin->setPlayHead (nullptr);
        plugin.reset();
        return fail (error);
    }

    std::cout << plugin->getName() << std::endl;

    int result = 0;

    {
        // From here on what the plug-in reports is printed; the state it was given is what the host knows.
        ParameterReporter reporter (*plugin);
        const auto offlineSamples =
            options.offline ? juce::jmax ((juce::int64)1, (juce::int64)std::ceil (options.seconds * hostSampleRate)) : 0;
        AudioClock clock (*plugin, playHead, recording, midi, offlineSamples);

        // A bounce has no moment "once running": its parameters hold from the first block.
        if (options.offline)
        {
            for (size_t i = 0; i < parametersToSet.size(); ++i)
            {
                reporter.setByHost (parametersToSet[i]->getParameterIndex(), options.parameters[i].value);
                parametersToSet[i]->setValue (options.parameters[i].value);
            }

            parametersToSet.clear();
        }

        CommandReader commands (playHead);
        OpenEditor editor;
        clock.startThread (juce::Thread::Priority::highest);

        if (options.readCommands)
            commands.startThread();

        if (options.editor && !editor.open (*plugin, options, error))
        {
            result = fail (error);
        }
        else
        {
            bool parametersSet = parametersToSet.empty();
            // The run goes on for a slice of the message loop after the parameters were set, so
            // that what the plug-in answers them with is delivered, however short the run.
            bool parametersAnswered = parametersSet;

            runMessageLoop (
                options.offline ? 0.0 : options.seconds,
                [&]
                {
                    // A run in real time ends once its timeline holds the seconds asked for too:
                    // a loaded machine that stalled the clock must not cut the recording short.
                    const auto timelineDone =
                        options.offline ? clock.hasRenderedAll()
                                        : (double)clock.getNumProcessedBlocks() * hostBlockSize >=
                                              options.seconds * hostSampleRate;
                    return parametersAnswered && timelineDone &&
                           (editor.screenshot == nullptr || editor.screenshot->isFinished());
                },
                [&]
                {
                    parametersAnswered = parametersSet;

                    // Once running: after the plug-in's first block.
                    if (parametersSet || clock.getNumProcessedBlocks() == 0)
                        return;

                    for (size_t i = 0; i < parametersToSet.size(); ++i)
                    {
                        reporter.setByHost (parametersToSet[i]->getParameterIndex(), options.parameters[i].value);
                        parametersToSet[i]->setValue (options.parameters[i].value);
                    }

                    parametersSet = true;
                });

            if (editor.screenshot != nullptr && !editor.screenshot->isFinished())
                result = fail ("the run was stopped before the editor's screenshot was taken");
            else if (editor.screenshot != nullptr && editor.screenshot->getError().isNotEmpty())
                result = fail (editor.screenshot->getError());
        }

        editor.close();
        commands.stopThread (5000);
        clock.stopThread (5000);

        if (options.texts)
            for (auto* parameter : plugin->getParameters())
                if (const auto name = parameter->getName (1024); name.isNotEmpty())
                    std::cout << "parameter \"" << name << "\" text \"" << parameter->getCurrentValueAsText()
                              << "\" from \"" << parameter->getText (0.0f, 1024) << "\" to \""
                              << parameter->getText (1.0f, 1024) << "\"" << std::endl;

        juce::MemoryBlock stateOut;

        if (result == 0 && options.stateOut != juce::File())
        {
            if (!takePluginState (*plugin, stateOut))
                result = fail ("the plug-in gave no state to write to \"" + options.stateOut.getFullPathName() + "\"");
            else if (!writeFile (options.stateOut, stateOut.getData(), stateOut.getSize(), "state", error))
                result = fail (error);
        }
    }

    recording.close();

    plugin->releaseResources();
    plugin->setPlayHead (nullptr);

    // Destroyed here, on the message thread and while JUCE still runs, as a host does when a
    // track's plug-in is removed; what the plug-in cleans up on destruction is cleaned up.
    plugin.reset();

    // Anything the plug-in posted while shutting down is delivered before the runtime goes.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return result;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    const auto error = parseCommandLine (args, options);

    if (error.isNotEmpty())
    {
        std::cerr << "sonivault-testhost: " << error << "\n" << usage;
        return 2;
    }

    if (options.editor)
        WindowGrab::prepareXlib();

    std::signal (SIGTERM, requestStop);
    std::signal (SIGINT, requestStop);

    void* frame[1];
    ::backtrace (frame, 1);
    std::signal (SIGPIPE, reportBrokenPipe);

    return runHost (options);
}
