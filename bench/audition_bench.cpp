// From a click in the results list to sound: the audition player's triggerPlayback, timed to the
// first device block that carries the item's sound. The device is one whose callbacks the
// benchmark pulls itself, as fast as the message loop allows, so what is timed is the program's
// own work and not a sound card's schedule.
//
// Cases: a local WAV file of the library, and a preview cached as Ogg Vorbis in the preview cache
// (an item the library does not hold); a 2-second loop and a 30-second file, both 120 BPM clicks
// at 44.1 kHz stereo; played unstretched (audition tempo 120) and stretched to 100 BPM.
//
// Every run plays an item of its own, which the editor's loader has never seen, so no run is
// answered from the loader's cache. Before each trigger the player is paused and pulled until it
// is silent, so the first sounding block is the new item's; after it the run waits until the
// session's final mix was accepted, so no run queues behind the work of the one before.
//
// Counters per case, in milliseconds of each run: "first_sound" (the trigger to the first block
// above -60 dB, the row's time), "complete" (the trigger to the render thread's final mix of the
// item accepted), "load" (the trigger to the item's audio loaded into the editor's track:
// decoding, and stretching to the session's tempo, which the loader does), "render" (from there
// to the final mix), and, measured on their own, "stretch" (one time stretch of the decoded
// audio, 0 unstretched) and "decode" (reading the file into memory, the floor no trigger can go
// below). A table of the means is printed at the end.

#include "bench_private_folder.h"

#include <audition/sv_audition_player_ui_state.h>
#include <auditionplayer/sv_audition_player.h>
#include <browser/sv_view_stack.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/z_sqlite.h>
#include <editor/cloud_item_lite_db.h>
#include <editor/editor_session.h>
#include <editor/editor_track.h>
#include <editor/time_stretch.h>
#include <foundation/sv_message_manager.h>
#include <sync/sv_preview_agent.h>
#include <ui/application_commands.h>
#include <ui/sv_layout_holder.h>
#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace
{
constexpr double auditionBenchRate = 44100.0;
constexpr int auditionBenchBlock = 256;
constexpr double auditionBenchItemTempo = 120.0;
constexpr float auditionBenchAudible = 0.001f;
constexpr int auditionBenchRuns = 6;

//==============================================================================
/** An output device that does nothing by itself: each pull() runs one block of its callback. */
class PulledAudioDevice : public juce::AudioIODevice
{
public:
    PulledAudioDevice() : juce::AudioIODevice ("Pulled", "Pulled") {}
    ~PulledAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return {"Left", "Right"}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return {auditionBenchRate}; }
    juce::Array<int> getAvailableBufferSizes() override { return {auditionBenchBlock}; }
    int getDefaultBufferSize() override { return auditionBenchBlock; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);

        const juce::ScopedLock sl (lock);
        callback = newCallback;
    }

    void stop() override
    {
        juce::AudioIODeviceCallback* old = nullptr;
        {
            const juce::ScopedLock sl (lock);
            std::swap (old, callback);
        }

        if (old != nullptr)
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return auditionBenchBlock; }
    double getCurrentSampleRate() override { return auditionBenchRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /** Runs one block; answers its largest magnitude (0 without a callback). */
    float pull()
    {
        const juce::ScopedLock sl (lock);

        if (callback == nullptr)
            return 0.0f;

        buffer.clear();
        callback->audioDeviceIOCallbackWithContext (nullptr, 0, buffer.getArrayOfWritePointers(), 2,
                                                    auditionBenchBlock, {});
        return buffer.getMagnitude (0, auditionBenchBlock);
    }

private:
    juce::CriticalSection lock;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::AudioBuffer<float> buffer{2, auditionBenchBlock};
    bool opened = false;
};

class PulledAudioDeviceType : public juce::AudioIODeviceType
{
public:
    PulledAudioDeviceType() : juce::AudioIODeviceType ("Pulled") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray ("Pulled");
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr && !asInput ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        return outputName == "Pulled" || outputName.isEmpty() ? new PulledAudioDevice() : nullptr;
    }
};

//==============================================================================
enum class AuditionBenchSource
{
    localWav,
    cachedPreview
};

/** Clicks of 2 ms at 0.9 on every beat at 120 BPM, from the first sample on. */
juce::AudioBuffer<float> makeAuditionBenchClicks (double seconds)
{
    const auto numFrames = juce::roundToInt (seconds * auditionBenchRate);
    const auto framesPerBeat = juce::roundToInt (auditionBenchRate * 60.0 / auditionBenchItemTempo);
    const auto clickLength = juce::roundToInt (auditionBenchRate * 0.002);
    juce::AudioBuffer<float> clicks (2, numFrames);
    clicks.clear();

    for (int start = 0; start < numFrames; start += framesPerBeat)
        for (int channel = 0; channel < 2; ++channel)
            for (int i = start; i < juce::jmin (numFrames, start + clickLength); ++i)
                clicks.setSample (channel, i, 0.9f);

    return clicks;
}

bool writeAuditionBenchFile (const juce::File& file, const juce::AudioBuffer<float>& audio, bool asOgg)
{
    if (!file.getParentDirectory().createDirectory())
        return false;

    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (asOgg)
        writer.reset (juce::OggVorbisAudioFormat().createWriterFor (stream.get(), auditionBenchRate, 2, 16, {}, 5));
    else
        writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), auditionBenchRate, 2, 16, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** Reads a whole file as the loader does before it renders: the decode floor of a trigger. */
double timeAuditionBenchDecode (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return -1.0;

    juce::AudioBuffer<float> audio ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&audio, 0, (int)reader->lengthInSamples, 0, true, true);
    return juce::Time::getMillisecondCounterHiRes() - start;
}

//==============================================================================
/**
    A library with the benchmark's items, a page stack, and an audition player playing into the
    pulled device. Made once, for all the cases; the items are made per case on first use.
*/
class AuditionBenchWorld : private EditorRenderThread::RenderThreadListener
{
public:
    AuditionBenchWorld()
    {
        libraryFolder.createDirectory();
        insertRow (pack, SpecialUuids::rootItem, "Pack", true);

        mainWindow.setSize (1200, 800);
        stack.setBounds (0, 0, 800, 600);

        player = std::make_unique<AuditionPlayer> (services, stack);
        player->getRenderThread().addListener (this);

        // Opened once the player listens to the device manager, as in the program, where the
        // device opens after the player is made: the render thread takes its rate from the change.
        deviceManager.getAvailableDeviceTypes();
        deviceManager.addAudioDeviceType (std::make_unique<PulledAudioDeviceType>());
        deviceManager.setCurrentAudioDeviceType ("Pulled", true);
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.outputDeviceName = "Pulled";
        setup.inputDeviceName.clear();
        setup.sampleRate = auditionBenchRate;
        setup.bufferSize = auditionBenchBlock;
        setup.useDefaultOutputChannels = true;
        deviceError = deviceManager.setAudioDeviceSetup (setup, true);
    }

    ~AuditionBenchWorld() override
    {
        player->getRenderThread().removeListener (this);
        player.reset();
        deviceManager.closeAudioDevice();
    }

    juce::String getError() const { return deviceError; }

    /** What one case plays: an item of the same sound for every run, so that each run loads anew. */
    struct Case
    {
        ItemReference items[auditionBenchRuns];
        juce::File file;
        double stretchMs = 0.0;
        double decodeMs = 0.0;
        bool made = false, written = false;
    };

    Case& getCase (AuditionBenchSource source, double seconds, double tempo)
    {
        const auto key = std::to_string ((int)source) + "/" + std::to_string (seconds) + "/" + std::to_string (tempo);
        auto& c = cases[key];

        if (!c.made)
            makeCase (c, source, seconds, tempo);

        return c;
    }

    /** The audition tempo, locked to the user's tempo so that no item's tempo overrides it. */
    void setAuditionTempo (double bpm)
    {
        auto state = player->getUiState();
        state.setProperty (AuditionPlayerUiState::userTempo, bpm, nullptr);
        state.setProperty (AuditionPlayerUiState::lockToUserTempo, true, nullptr);
        pump (20);
    }

    /** The times of one trigger, in ms; false when the item did not sound and complete within
        30 s, with the stage it got to in failure.
    */
    struct Times
    {
        double firstSound = 0.0, complete = 0.0, load = 0.0, render = 0.0;
    };

    bool play (const ItemReference& item, Times& times, juce::String& failure)
    {
        if (!becomeSilent())
        {
            failure = "the player did not fall silent before the trigger";
            return false;
        }

        renders = 0;

        const auto start = juce::Time::getMillisecondCounterHiRes();
        double sounded = 0.0, loaded = 0.0, rendered = 0.0;
        player->triggerPlayback (nullptr, item, {}, false);

        while (juce::Time::getMillisecondCounterHiRes() - start < 30000.0)
        {
            const auto audible = pullBlock() > auditionBenchAudible;
            const auto now = juce::Time::getMillisecondCounterHiRes();

            if (sounded == 0.0 && audible)
                sounded = now;

            if (loaded == 0.0 && isLoaded (item))
                loaded = now;

            // Only a mix made after the item's audio was in is the item's final mix.
            if (rendered == 0.0 && loaded > 0.0 && renders.load() > 0 && !isSessionLoading())
                rendered = now;

            if (sounded > 0.0 && rendered > 0.0)
            {
                times.firstSound = sounded - start;
                times.complete = rendered - start;
                times.load = loaded - start;
                times.render = rendered - loaded;
                return true;
            }

            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        failure = juce::String ("the item did not sound and complete within 30 s (") +
                  (sounded > 0.0 ? "sounded" : "not sounded") + ", " + (loaded > 0.0 ? "loaded" : "not loaded") +
                  ", " + (rendered > 0.0 ? "rendered" : "not rendered") + ", play state " +
                  juce::String (player->getRenderThread().getPlayState()) + ", current " + player->getCurrentItem().name +
                  (player->getCurrentTrack() != nullptr ? ", track: " + player->getCurrentTrack()->getLoadError() : juce::String()) + ")";
        return false;
    }

private:
    static bool setLibraryLocation (const juce::File& folder)
    {
        zel::getAppOptions()->setValue (SettingsKeys::libraryLocation, folder.getFullPathName());
        return true;
    }

    SystemContext makeServices()
    {
        SystemContext context;
        context.messageManager = &bus;
        context.appOptions = &options;
        context.mainContentComponent = &mainWindow;
        context.localDatabase = &library;
        context.undoManager = &undoManager;
        context.audioDeviceManager = &deviceManager;
        return context;
    }

    void playerChanged() override {}
    void playStateChanged (int) override {}
    void renderCompleted() override { ++renders; }

    /** Pauses the player and pulls until its pause has run and a few blocks in a row are
        silent; false when that did not happen within 10 s.
    */
    bool becomeSilent()
    {
        player->pause();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        int silentBlocks = 0;

        while (juce::Time::getMillisecondCounterHiRes() - start < 10000.0)
        {
            const auto silent = pullBlock() <= auditionBenchAudible;
            silentBlocks = silent && !player->getRenderThread().hasPendingWork() ? silentBlocks + 1 : 0;

            if (silentBlocks >= 8)
                return true;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        return false;
    }

    bool isSessionLoading() const
    {
        auto* track = player->getCurrentTrack();
        return track == nullptr || track->isLoadingAudio() || player->getRenderThread().isRendering();
    }

    float pullBlock()
    {
        auto* device = dynamic_cast<PulledAudioDevice*> (deviceManager.getCurrentAudioDevice());
        return device != nullptr ? device->pull() : 0.0f;
    }

    bool isLoaded (const ItemReference& item) const
    {
        auto* track = player->getCurrentTrack();
        return track != nullptr && player->getCurrentItem().uuid == item.uuid && EditorSession::isTrackUsed (*track) &&
               !track->isLoadingAudio();
    }

    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    bool insertRow (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name, bool isDirectory)
    {
        auto* insert = library.getDb().prepare (
            "insert into CLOUDITEMS (name, bpm, parentuuid, itemuuid, isDirectory, syncFlag) values (?, ?, ?, ?, ?, ?)");
        StatementResetter resetter (insert);
        insert->bindText (1, name);
        insert->bindDouble (2, isDirectory ? 0.0 : auditionBenchItemTempo);
        insert->bindUuid (3, parent);
        insert->bindUuid (4, uuid);
        insert->bindInt (5, isDirectory ? 1 : 0);
        insert->bindInt64 (6, (juce::int64)CloudItemFlags::mask (CloudItemFlags::SYNCED));

        while (insert->step() && !insert->done)
        {
        }

        return !insert->failed;
    }

    void makeCase (Case& c, AuditionBenchSource source, double seconds, double tempo)
    {
        const auto audio = makeAuditionBenchClicks (seconds);
        const auto hash = juce::String::toHexString (juce::Random (nextSeed++).nextInt64()).paddedLeft ('0', 16) +
                          "0123456789abcdef";

        for (auto& item : c.items)
        {
            const auto uuid = juce::Uuid();
            const auto name = "Click " + juce::String (seconds) + " s " + uuid.toString().substring (0, 6) + ".wav";
            insertRow (uuid, pack, name, false);

            auto record = CloudItem::forUuid (library, uuid);

            if (source == AuditionBenchSource::cachedPreview)
            {
                // An item only the store has: its sound is the preview the cache keeps for it.
                library.setAttributeValue (record.getRowId(), "fingerprint", hash);
                record = CloudItem::forUuid (library, uuid);
                c.file = PreviewDownloadAgent::getPreviewCacheFile (hash, false);
                c.written = writeAuditionBenchFile (c.file, audio, true);
            }
            else
            {
                c.file = record.getFile();
                c.written = writeAuditionBenchFile (c.file, audio, false);
            }

            item = ItemReference::forItem (record);
        }

        c.decodeMs = timeAuditionBenchDecode (c.file);

        if (tempo != auditionBenchItemTempo)
        {
            juce::AudioBuffer<float> stretched;
            const auto start = juce::Time::getMillisecondCounterHiRes();
            stretchAudio (&audio, auditionBenchItemTempo, stretched, tempo, auditionBenchRate, 0.0);
            c.stretchMs = juce::Time::getMillisecondCounterHiRes() - start;
        }

        c.made = true;
    }

    juce::File libraryFolder{zel::getUserAppDataFolder().getChildFile ("library")};
    // Set before the library is made, which reads the location when it starts.
    const bool locationSet = setLibraryLocation (libraryFolder);
    const juce::Uuid pack;
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    zel::AppOptions options{zel::getUserAppDataFolder().getChildFile ("bench_options.xml")};
    juce::UndoManager undoManager;
    SimpleMessageManager bus;
    juce::AudioDeviceManager deviceManager;
    juce::String deviceError;

    juce::ApplicationCommandManager commandManager;
    ApplicationCommands commands{commandManager, "SONIVAULT"};
    juce::Component mainWindow, browser;
    LayoutHolder layoutHolder{browser, {}};
    const SystemContext services = makeServices();
    ViewStack stack{services, layoutHolder, commands, [] (bool, bool) {}};

    std::unique_ptr<AuditionPlayer> player;
    std::map<std::string, Case> cases;
    std::atomic<int> renders{0};
    juce::int64 nextSeed = 1;
};

std::unique_ptr<AuditionBenchWorld> auditionBenchWorld;

/** The means of each case's counters, for the table at the end. */
struct AuditionBenchRow
{
    double firstSound = 0.0, complete = 0.0, load = 0.0, render = 0.0, stretch = 0.0, decode = 0.0;
};

std::map<std::string, AuditionBenchRow> auditionBenchTable;

void auditionTriggerToSound (benchmark::State& state)
{
    const auto source = (AuditionBenchSource)state.range (0);
    const auto seconds = (double)state.range (1);
    const auto tempo = (double)state.range (2);

    if (auditionBenchWorld == nullptr)
        auditionBenchWorld = std::make_unique<AuditionBenchWorld>();

    auto& world = *auditionBenchWorld;

    if (world.getError().isNotEmpty())
    {
        state.SkipWithError (("the pulled device did not open: " + world.getError()).toRawUTF8());
        return;
    }

    auto& c = world.getCase (source, seconds, tempo);

    if (!c.written)
    {
        state.SkipWithError (("the item's file could not be written at \"" + c.file.getFullPathName() + "\"").toRawUTF8());
        return;
    }
    world.setAuditionTempo (tempo);

    AuditionBenchWorld::Times sum;
    int runs = 0;

    for (auto _ : state)
    {
        if (runs >= auditionBenchRuns)
        {
            state.SkipWithError ("more runs than the case has fresh items");
            return;
        }

        AuditionBenchWorld::Times times;
        juce::String failure;

        if (!world.play (c.items[runs], times, failure))
        {
            state.SkipWithError (failure.toRawUTF8());
            return;
        }

        state.SetIterationTime (times.firstSound / 1000.0);
        sum.firstSound += times.firstSound;
        sum.complete += times.complete;
        sum.load += times.load;
        sum.render += times.render;
        ++runs;
    }

    if (runs == 0)
        return;

    state.counters["first_sound_ms"] = sum.firstSound / runs;
    state.counters["complete_ms"] = sum.complete / runs;
    state.counters["load_ms"] = sum.load / runs;
    state.counters["render_ms"] = sum.render / runs;
    state.counters["stretch_ms"] = c.stretchMs;
    state.counters["decode_ms"] = c.decodeMs;

    const auto name = std::string (source == AuditionBenchSource::cachedPreview ? "cached Ogg preview" : "local WAV") +
                      ", " + std::to_string ((int)seconds) + " s, " +
                      (tempo == auditionBenchItemTempo ? std::string ("unstretched")
                                                       : "120 -> " + std::to_string ((int)tempo) + " BPM");
    auto& row = auditionBenchTable[name];
    row.firstSound = sum.firstSound / runs;
    row.complete = sum.complete / runs;
    row.load = sum.load / runs;
    row.render = sum.render / runs;
    row.stretch = c.stretchMs;
    row.decode = c.decodeMs;
}

// source (0 local WAV, 1 cached Ogg preview), seconds, audition tempo
BENCHMARK (auditionTriggerToSound)
    ->ArgNames ({"ogg", "seconds", "bpm"})
    ->ArgsProduct ({{0, 1}, {2, 30}, {120, 100}})
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (auditionBenchRuns);

void printAuditionBenchTable()
{
    std::printf ("\n%-52s %11s %9s %8s %8s %9s %8s\n", "case (ogg = cached preview)", "first sound", "complete",
                 "load", "render", "stretch*", "decode*");

    for (const auto& [name, row] : auditionBenchTable)
        std::printf ("%-52s %11.1f %9.1f %8.1f %8.1f %9.1f %8.1f\n", name.c_str(), row.firstSound, row.complete,
                     row.load, row.render, row.stretch, row.decode);

    std::printf ("* measured on their own: the stretch and the decode are both part of load\n");
}
} // namespace

int main (int argc, char** argv)
{
    juce::File folder;
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault_audition_bench", folder,
                                            []
                                            {
                                                auditionBenchWorld.reset();
                                                printAuditionBenchTable();
                                            });
}
