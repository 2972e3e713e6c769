// How long an export of the loop editor holds the message thread: exportFileToLocation for the
// Current Mix of a session with one 30-second and one 120-second 48 kHz stereo track (normalised
// and not), and for Processed Separate Files of eight 30-second tracks, each into a fresh folder,
// beside writing the very same buffers with juce::WavAudioFormat alone (24 bits, as the editor
// writes). The session is built once per case over a generated library; at the end the program
// prints a table of the medians.

#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/z_sqlite.h>
#include <editor/cloud_item_lite_db.h>
#include <editor/editor_action_manager.h>
#include <editor/session_mix_job.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include "bench_private_folder.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace
{
// Generated loops, the session's timebase and the plain WAV writer all use this one rate, so
// changing it moves both sides of the comparison together.
constexpr double exportBenchRate = 48000.0;

/** A stereo loop of whole beats at 120 bpm: a decaying tone on every beat over a soft chord. */
bool writeExportBenchLoop (const juce::File& file, double seconds, int seed)
{
    // 30 s gives 1,440,000 frames and 120 s gives 5,760,000; a fraction of a frame would be cut
    // off.
    const auto numSamples = (int)(seconds * exportBenchRate);
    juce::AudioBuffer<float> loop (2, numSamples);
    const auto twoPi = juce::MathConstants<double>::twoPi;
    // Each seed gives another pitch, so the tracks of a session differ: seed 0 is 110 Hz, seed 7
    // is 110 * 2.75 = 302.5 Hz.
    const auto pitch = 110.0 * (1.0 + 0.25 * seed);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = (double)i / exportBenchRate;
        // Time since the last beat, which restarts every 0.5 s. The tone's sine therefore begins
        // at zero on each beat, and its envelope has fallen to exp(-6), about 0.0025, before the
        // next one, so the beats join without a click.
        const auto beat = std::fmod (t, 0.5);
        const auto hit = std::exp (-beat * 12.0) * std::sin (twoPi * pitch * 2.0 * beat);
        const auto pad = 0.1 * std::sin (twoPi * pitch * t);
        // The peaks stay within 0.4 + 0.1 = 0.5 on the left and 0.3 + 0.08 = 0.38 on the right, so
        // the 16-bit file cannot clip.
        loop.setSample (0, i, (float)(0.4 * hit + pad));
        loop.setSample (1, i, (float)(0.3 * hit + 0.8 * pad));
    }

    // A JUCE file output stream appends to a file that exists, so an old one has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), exportBenchRate, 2, 16, {}, 0));
    // The writer is destroyed on return, which completes the WAV header and closes the file before
    // the caller hands it to a track.
    return writer != nullptr && writer->writeFromAudioSampleBuffer (loop, 0, numSamples);
}

bool insertExportBenchRow (LocalSampleDatabase& library, const juce::Uuid& uuid, const juce::Uuid& parent,
                           const juce::String& name, bool isDirectory)
{
    auto* insert = library.getDb().prepare (
        "insert into CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) values (?, ?, ?, ?, ?, ?)");
    StatementResetter resetter (insert);
    insert->bindText (1, name);
    insert->bindDouble (2, 120.0);
    // The statement lists the parent before the item, the reverse of this function's parameters;
    // swapping the two would hang the row in the wrong place of the tree.
    insert->bindUuid (3, parent);
    insert->bindUuid (4, uuid);
    insert->bindInt (5, isDirectory ? 1 : 0);
    insert->bindInt64 (6, (juce::int64)CloudItemFlags::mask (CloudItemFlags::SYNCED));

    while (insert->step() && !insert->done)
    {
    }

    return !insert->failed;
}

// Must run on the message thread, because it dispatches that thread's messages between two checks
// of the condition. A condition that already holds returns at once, without dispatching anything.
bool pumpExportBenchMessagesUntil (const std::function<bool()>& condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 120000u;

    while (!condition())
    {
        // After two minutes the wait gives up, so a load that never finishes ends in a skipped
        // case and not in a hang.
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** A session over a generated library whose tracks are loaded and mixed. */
class ExportBenchSession
{
public:
    // Every stage folds its result into ok, and later stages are skipped once it is false. The
    // session and the action manager are made in either case, so callers must check ok before they
    // use the tracks or the mix.
    ExportBenchSession (int numTracks, double seconds)
    {
        ok = locationSet && library.isReady() && insertExportBenchRow (library, pack, SpecialUuids::rootItem, "Pack", true);

        services.database = &library;
        services.messageBus = &bus;
        services.undoManager = &undoManager;
        session = std::make_unique<EditorSession> (services);
        // The same rate and tempo as the generated files and their library rows.
        session->setTimebase ({exportBenchRate, 120.0});
        actions = std::make_unique<EditorSessionActionManager> (services, *session);

        for (int i = 0; i < numTracks && ok; ++i)
        {
            CloudItemLite record;
            record.uuid = juce::Uuid();
            record.name = "Loop" + juce::String (i + 1) + ".wav";
            record.bpm = 120.0;
            ok = insertExportBenchRow (library, record.uuid, pack, record.name, false);

            // The library row and the audio file share the record's uuid, and both are written
            // before the track is given its source.
            const auto file = resolveItemFile (record.uuid, services);
            ok = ok && file.getParentDirectory().createDirectory() && writeExportBenchLoop (file, seconds, i);

            auto* track = session->getTrack (i);
            session->setTrackSource (track, record);
            // Both parts must hold: a track that is not loading but does not count as used yet
            // keeps the wait going.
            ok = ok && pumpExportBenchMessagesUntil (
                           [&] { return EditorSession::isTrackUsed (*track) && !track->isLoadingAudio(); });
        }

        ok = ok && pumpExportBenchMessagesUntil ([&] { return !session->isLoading(); });

        if (ok)
        {
            // The mix is rendered right here on the calling thread and then handed to the session.
            // The normalised mix is checked as well, since the normalised cases take it as their
            // buffer.
            auto job = session->createMixJob();
            job->render();
            ok = session->acceptMixJob (job.get()) && session->getNormalisedMix() != nullptr;
        }
    }

    ~ExportBenchSession()
    {
        // The action manager was made with a reference to the session, so it goes first. The short
        // dispatch afterwards delivers messages still queued while the bus, the notifier and the
        // library, all members, are alive; only then are the folders deleted.
        actions.reset();
        session.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        libraryFolder.deleteRecursively();
        exportRoot.deleteRecursively();
    }

    /** A new empty folder for one export. */
    juce::File freshFolder()
    {
        // The counter rises before use, giving folders 1, 2, 3 and so on, so no name returns
        // within a session.
        auto folder = exportRoot.getChildFile (juce::String (++folderCount));
        folder.createDirectory();
        return folder;
    }

    bool ok = false;
    // createTempFile only picks an unused name; the folder itself is made by the initialiser of
    // locationSet below.
    juce::File libraryFolder = juce::File::createTempFile ("export_bench_library");
    juce::File exportRoot = juce::File::createTempFile ("export_bench_out");

    // The library reads its location when it is made.
    const bool locationSet = [this]
    {
        // Members are initialised in the order of their declaration: libraryFolder above is ready
        // here, and the library below is made after the setting is stored. Moving any of the three
        // would break that.
        zel::getAppOptions()->setValue (SettingsKeys::libraryLocation, libraryFolder.getFullPathName());
        return libraryFolder.createDirectory().wasOk();
    }();
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    SimpleMessageManager bus;
    juce::UndoManager undoManager;
    AppServices services;
    const juce::Uuid pack;
    std::unique_ptr<EditorSession> session;
    std::unique_ptr<EditorSessionActionManager> actions;
    int folderCount = 0;
};

// Needs no deletion beforehand, unlike the loop writer, because each call writes into a new
// folder.
bool writeWithJuceAlone (const juce::AudioBuffer<float>& samples, const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        file.createOutputStream().release(), exportBenchRate, (unsigned int)samples.getNumChannels(), 24, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

/** The median milliseconds of each case: {export, WAV writer alone}. */
std::map<std::string, std::pair<double, double>> exportBenchResults;

struct ExportBenchCase
{
    // Also the key under which both benchmarks store their medians, so it must be unique.
    const char* name;
    int mode;
    int numTracks;
    double seconds;
    bool normalise;
};

// The benchmark argument is an index into this table. A new row is picked up by both registrations
// and by the printed table.
const ExportBenchCase exportBenchCases[] = {
    {"Current Mix 30 s", ExportMode::currentMix, 1, 30.0, false},
    {"Current Mix 30 s normalised", ExportMode::currentMix, 1, 30.0, true},
    {"Current Mix 120 s", ExportMode::currentMix, 1, 120.0, false},
    {"Current Mix 120 s normalised", ExportMode::currentMix, 1, 120.0, true},
    {"Processed Separate Files 8 x 30 s", ExportMode::processedSeparateFiles, 8, 30.0, false},
};

// Takes a copy because it sorts. Five values give index 2, the third smallest; an even count gives
// the upper of the middle two, and no values give 0.
double medianOf (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

void exportBenchRun (benchmark::State& state, bool juceAlone)
{
    const auto& c = exportBenchCases[state.range (0)];
    ExportBenchSession bench (c.numTracks, c.seconds);

    if (!bench.ok)
    {
        state.SkipWithError ("the session could not be built");
        return;
    }

    // The buffers the export writes: the mix (normalised or not) or each track's loop render.
    std::vector<EditorAudio::Ptr> buffers;

    // Fetched before the loop, so the plain writer's time holds no mixing or gain work.
    if (c.mode == ExportMode::currentMix)
        buffers.push_back (c.normalise ? bench.session->getNormalisedMix() : bench.session->getMixWithGain (1.0f));
    else
        for (int i = 0; i < c.numTracks; ++i)
            buffers.push_back (bench.session->getTrack (i)->getLoopRender());

    ExportRequest request;
    request.mode = c.mode;
    request.normalise = c.normalise;
    request.fileName = c.mode == ExportMode::currentMix ? juce::String() : juce::String ("Bench");
    std::vector<double> times;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto folder = bench.freshFolder();
        request.destinationFolder = folder.getFullPathName();
        state.ResumeTiming();

        // Timed by hand beside the benchmark's own clock, since a median needs the time of each
        // single pass.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        bool written = true;

        if (juceAlone)
        {
            // The earlier result is tested last, so one failed write does not stop the remaining
            // ones, yet the failure is kept.
            for (size_t i = 0; i < buffers.size(); ++i)
                written = buffers[i] != nullptr
                          && writeWithJuceAlone (buffers[i]->getSamples(), folder.getChildFile ("Bench" + juce::String ((int)i) + ".wav"))
                          && written;
        }
        else
        {
            const auto files = bench.actions->exportFileToLocation (request);
            // One file is expected per buffer: 1 for a mix, 8 for the separate files.
            written = files.size() == (int)buffers.size();

            for (const auto& f : files)
                written = written && f.existsAsFile();
        }

        times.push_back (juce::Time::getMillisecondCounterHiRes() - started);

        // Deleted outside the timing. A 120-second stereo file at 24 bits holds 5,760,000 * 6
        // bytes, about 34.6 MB, which would otherwise pile up with every pass.
        state.PauseTiming();
        folder.deleteRecursively();
        state.ResumeTiming();

        if (!written)
        {
            state.SkipWithError ("the export wrote nothing");
            return;
        }
    }

    state.SetLabel (c.name);
    // The first benchmark to reach a case creates the pair as two zeros, and each fills its own
    // half. A case skipped above stores nothing.
    auto& result = exportBenchResults[c.name];
    (juceAlone ? result.second : result.first) = medianOf (times);
}

void exportThroughTheManager (benchmark::State& state) { exportBenchRun (state, false); }
void exportWithJuceAlone (benchmark::State& state) { exportBenchRun (state, true); }
} // namespace

// Real time is used so that waiting for the disk counts, which CPU time would leave out. The fixed
// five iterations are what the median is taken from.
BENCHMARK (exportThroughTheManager)
    ->Name ("session_export/exportFileToLocation")
    ->DenseRange (0, (int)std::size (exportBenchCases) - 1)
    ->Iterations (5)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (exportWithJuceAlone)
    ->Name ("session_export/WavAudioFormat_alone")
    ->DenseRange (0, (int)std::size (exportBenchCases) - 1)
    ->Iterations (5)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::File privateFolder;
    return svbench::runInPrivateDataFolder (
        argc, argv, "session_export_bench", privateFolder,
        []
        {
            std::printf ("\n| case | exportFileToLocation (ms) | WavAudioFormat alone (ms) | ratio |\n"
                         "|---|---|---|---|\n");

            for (const auto& c : exportBenchCases)
            {
                // Looking up a case that never ran adds a pair of zeros.
                const auto& [exported, alone] = exportBenchResults[c.name];

                // Needs both halves, so a run filtered to one benchmark prints no row and nothing
                // is divided by zero. An export of 90 ms against 60 ms alone would show a ratio of
                // 1.50.
                if (exported > 0.0 && alone > 0.0)
                    std::printf ("| %s | %.1f | %.1f | %.2f |\n", c.name, exported, alone, exported / alone);
            }
        });
}
