#pragma once

// Runs of sonivault-testhost for the tests of the instrument plug-ins in a host: the host started
// on a plug-in bundle with options (inside an X server of its own when it needs a display), what
// it printed and how it ended, and what the tests read from what it wrote.

#include <common/sv_child_program.h>

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace oehosttest
{
/** A bash function for the tests' scripts, put before their text: `stop_children pid...` sends
    SIGTERM to those of the script's children that are still running. bash reaps a child as soon as
    it ends, and on a busy machine its number soon goes to another process (often within seconds),
    so a plain `kill` of a child that ended earlier may end some other program, another test's
    among them. */
inline constexpr const char* stopChildrenFunction = R"script(
        stop_children()
        {
            local running=" $(jobs -rp | tr '\n' ' ') " child
            for child in "$@"; do
                if [[ "$running" == *" $child "* ]]; then kill -TERM "$child" 2>/dev/null; fi
            done
            return 0
        }
)script";

/** The size of both demo instruments' windows at scale 1. */
const juce::Rectangle<int> demoWindowBounds (800, 800);

/** What one run of the host left behind. */
struct Run
{
    int exitCode = -1; // -1 when it ended by a signal or did not start
    juce::String output, errors;
};

/** Runs the host on the bundle with the options until it ends; with a display, inside an X server
    of its own (a true-colour screen large enough for an editor at scale 2). Once `enough` holds
    for what the host has written to its error output so far, it is asked to stop as a user's
    Ctrl+C would, and ends its run in order: a run that waits for something whose time depends on
    the machine's load is then as long as that takes, and no longer. */
inline Run runHost (const juce::File& folder, const char* bundle, const juce::StringArray& options, bool withDisplay = false,
             const std::map<std::string, std::string>& environment = {},
             const std::function<bool (const juce::String& errors)>& enough = nullptr)
{
    const auto outFile = folder.getNonexistentChildFile ("stdout", ".txt", false);
    const auto errFile = folder.getNonexistentChildFile ("stderr", ".txt", false);

    juce::StringArray args;

    if (withDisplay)
        args = {"-a", "-s", "-screen 0 2560x1600x24", OE_SHELL_TESTHOST};

    args.add (bundle);
    args.addArray (options);

    Run run;
    const auto pid = svtest::spawnProgram (withDisplay ? svtest::virtualDisplayRunner() : OE_SHELL_TESTHOST, args, outFile, errFile,
                                           environment);

    if (pid == 0)
        return run;

    int status = 0;
    auto ended = false;

    for (auto asked = enough == nullptr; !asked;)
    {
        if (const auto waited = ::waitpid (pid, &status, WNOHANG); waited != 0)
        {
            ended = waited == pid;
            break;
        }

        if (enough (errFile.loadFileAsString()))
        {
            ::kill (pid, SIGTERM);
            asked = true;
        }
        else
        {
            juce::Thread::sleep (20);
        }
    }

    if (!ended && ::waitpid (pid, &status, 0) == pid)
        ended = true;

    if (ended && WIFEXITED (status))
        run.exitCode = WEXITSTATUS (status);

    run.output = outFile.loadFileAsString();
    run.errors = errFile.loadFileAsString();
    return run;
}

inline juce::MemoryBlock readBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** The loudest sample of a recording the host wrote; -1 when there is none. */
inline float peakOf (const juce::File& take)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (take), true));

    if (reader == nullptr || reader->lengthInSamples == 0)
        return -1.0f;

    juce::AudioBuffer<float> samples ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    return samples.getMagnitude (0, samples.getNumSamples());
}

/** The track as a standard MIDI file at 480 ticks a quarter note, the form --midi plays. */
inline juce::MemoryBlock midiFileOf (const juce::MidiMessageSequence& track)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);

    juce::MemoryOutputStream bytes;
    file.writeTo (bytes, 0);
    return bytes.getMemoryBlock();
}

/** A recording the host wrote, frame by frame: its rate and the largest magnitude of any channel. */
struct TakeLevel
{
    double rate = 0.0;
    std::vector<float> level;

    /** The loudest frame from the timeline's second `from` on, for `length` seconds. */
    float loudest (double from, double length) const
    {
        const auto start = std::min (level.size(), (size_t)std::max (0.0, from * rate));
        const auto end = std::min (level.size(), (size_t)std::max (0.0, (from + length) * rate));
        return start < end ? *std::max_element (level.begin() + (long)start, level.begin() + (long)end) : 0.0f;
    }
};

/** Reads a recording the host wrote into the take; leaves it empty when there is none. */
inline void readTakeLevel (const juce::File& file, TakeLevel& take)
{
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file), true));

    if (reader == nullptr)
        return;

    juce::AudioBuffer<float> samples ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    take.rate = reader->sampleRate;
    take.level.assign ((size_t)samples.getNumSamples(), 0.0f);

    for (int c = 0; c < samples.getNumChannels(); ++c)
        for (int i = 0; i < samples.getNumSamples(); ++i)
            take.level[(size_t)i] = std::max (take.level[(size_t)i], std::abs (samples.getSample (c, i)));
}

/** Makes the instrument sources (a folder as assets/instruments holds one) the product's content
    in a folder of instruments, with the build's tools as the build makes the demo content; the
    tools' intermediate files go to the work folder. No window description is put beside it. False
    when a tool failed. */
inline bool makeInstrumentContent (const juce::File& sources, const juce::File& instruments, const char* product,
                                   const juce::File& work)
{
    const auto folder = instruments.getChildFile (product);

    if (!folder.createDirectory())
        return false;

    juce::ChildProcess tool, content;
    return tool.start (juce::StringArray{OE_SHELL_DEMO_INSTRUMENTS_TOOL, sources.getFullPathName(),
                                         work.getFullPathName()}) &&
           tool.waitForProcessToFinish (60000) && tool.getExitCode() == 0 &&
           content.start (juce::StringArray{OE_SHELL_CONTENT_TOOL, "make", work.getFullPathName(),
                                            folder.getChildFile (product).getFullPathName()}) &&
           content.waitForProcessToFinish (60000) && content.getExitCode() == 0;
}

/** Whether the pixel of the screenshot is the picture's, within a small difference (a pixel's
    channels may be rounded differently on the way to the screen). */
inline bool alike (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 3 && std::abs (a.getGreen() - b.getGreen()) <= 3 &&
           std::abs (a.getBlue() - b.getBlue()) <= 3;
}

/** A copy of the edition's demo content in a folder of instruments, its window description cut
    before the window's controls, so that a screenshot shows the window's background alone; the
    environment that makes the plug-in load it. Empty when the copy failed. */
inline std::map<std::string, std::string> demoWindowWithoutControls (const juce::File& instruments,
                                                                     const std::string& product)
{
    const auto demo = juce::File (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_INSTRUMENTS_DIR", {}))
                          .getChildFile (product);
    const auto copy = instruments.getChildFile (product);

    if (!demo.isDirectory() || !instruments.createDirectory() || !demo.copyDirectoryTo (copy))
        return {};

    const auto description = copy.getChildFile ("interface.yaml");
    const auto text = description.loadFileAsString();
    const auto controls = text.indexOf ("\n  children:");

    if (controls < 0 || !description.replaceWithText (text.substring (0, controls + 1)))
        return {};

    return {{"SONIVAULT_INSTRUMENTS_DIR", instruments.getFullPathName().toStdString()}};
}

/** A copy of the edition's demo content in a folder of instruments, the script appended to its
    window's script (to print what the window shows, say); the environment that makes the plug-in
    load it. Empty when the copy failed. */
inline std::map<std::string, std::string>
demoWithWindowScript (const juce::File& instruments, const std::string& product, const juce::String& script)
{
    const auto demo = juce::File (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_INSTRUMENTS_DIR", {}))
                          .getChildFile (product);
    const auto copy = instruments.getChildFile (product);

    if (!demo.isDirectory() || !instruments.createDirectory() || !demo.copyDirectoryTo (copy) ||
        !copy.getChildFile ("interface.js").appendText ("\n" + script + "\n"))
        return {};

    return {{"SONIVAULT_INSTRUMENTS_DIR", instruments.getFullPathName().toStdString()}};
}

/** The last line of the output that begins with the prefix, without it; empty when none does. */
inline juce::String lastLineAfter (const juce::String& output, const juce::String& prefix)
{
    juce::String last;

    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (prefix))
            last = line.substring (prefix.length());

    return last;
}

/** How many pixels of the area are not alike in the two screenshots. */
inline int countDifferingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += alike (a.getPixelAt (x, y), b.getPixelAt (x, y)) ? 0 : 1;

    return count;
}

/** The editor's screenshot, written to shotFile, after a short run of the host on the bundle
    with the further options; a run that fails or prints an error fails the test. */
inline juce::Image editorScreenshot (const juce::File& folder, const char* bundle, const juce::File& shotFile,
                                     const juce::StringArray& options = {},
                                     const std::map<std::string, std::string>& environment = {})
{
    shotFile.deleteFile();

    auto arguments = juce::StringArray{"--seconds", "0.3", "--editor-screenshot", shotFile.getFullPathName()};
    arguments.addArray (options);
    const auto run = runHost (folder, bundle, arguments, true, environment);
    EXPECT_EQ (run.exitCode, 0) << run.errors;
    EXPECT_TRUE (run.errors.isEmpty()) << run.errors;
    return juce::ImageFileFormat::loadFrom (shotFile);
}
} // namespace oehosttest
