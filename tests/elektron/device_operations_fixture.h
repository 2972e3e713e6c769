#pragma once

// What the device's sample and file operation tests share: the simulated sampler, a device manager
// connected to it as the application connects, operations run on the device's own worker, the
// usage-event log the operations' records go to, and short audio files to upload.

#include "sampler_connection_helpers.h"

#include "common/sv_scoped_app_option.h"

#include <elektron/sv_elektron_device_manager.h>
#include <foundation/z_crash_submitter.h>

#include <atomic>
#include <cmath>

namespace device_operations
{
class DeviceOperationsFixture : public sampler_connection::SamplerFixture
{
protected:
    void SetUp() override
    {
        SamplerFixture::SetUp();
        options.numRamSlots = 8;
        options.numTracks = 4;
        // Jobs end at their first status query; the assign test asks for more.
        options.assignPollsRunning = 0;
        analytics = std::make_unique<SvAnalyticsManager> (logFolder.get(), "Sonivault");
    }

    void TearDown() override
    {
        manager.reset();
        SamplerFixture::TearDown();
        analytics.reset();
    }

    /** Starts the sampler and connects the manager's device to it. */
    void connectDevice()
    {
        ASSERT_NO_FATAL_FAILURE (startSampler());
        makeManager();
        manager->connectToPorts (sampler_connection::inputOf ("Sim"), sampler_connection::outputOf ("Sim"));
        ASSERT_TRUE (
            svtest::pumpMessagesUntil ([this] { return manager->getState() == ElektronDevice::kConnected; }));
    }

    void makeManager()
    {
        if (manager == nullptr)
            manager = std::make_unique<ElektronDeviceManager> (nullptr);
    }

    ElektronDevice& device() { return manager->getDevice(); }

    /** Runs the work as a background operation on the device's worker and waits until it has. */
    void onWorker (std::function<void (ElektronDevice&)> work)
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        device().addBackgroundOperation (
            [work, done] (ElektronDevice& owner, SvDebugLogger&)
            {
                work (owner);
                *done = true;
            });
        ASSERT_TRUE (svtest::pumpMessagesUntil ([done] { return done->load(); }, 90000));
    }

    /** Lines of the usage-event log holding the text (records posted so far). */
    juce::StringArray records (const juce::String& text)
    {
        return svtest::usageLogLinesWith (logFolder.get(), text);
    }

    /** The sampler's file of a drive path. */
    juce::File driveFile (const juce::String& devicePath) const
    {
        return sampler->getDriveFolder (false).getChildFile (devicePath.trimCharactersAtStart ("/"));
    }

    /** A drive file of some bytes, made directly in the sampler's drive folder. */
    void putOnDrive (const juce::String& devicePath, int numBytes = 64)
    {
        const auto file = driveFile (devicePath);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        juce::MemoryBlock bytes ((size_t)numBytes, true);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    /** Folders on the sampler's drive; uploads go only into folders that exist. */
    void makeDriveFolders (std::initializer_list<const char*> paths)
    {
        for (const auto* path : paths)
            ASSERT_TRUE (driveFile (path).createDirectory());
    }

    /** A mono 16-bit WAV file of a sine, at 48000 Hz. */
    juce::File writeWav (const juce::String& fileName, int numFrames, double frequency = 440.0)
    {
        const auto file = localFolder / fileName;
        juce::AudioBuffer<float> buffer (1, numFrames);

        for (int i = 0; i < numFrames; ++i)
            buffer.setSample (
                0, i, 0.5f * (float)std::sin (juce::MathConstants<double>::twoPi * frequency * i / 48000.0));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
        EXPECT_NE (writer, nullptr);

        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (buffer, 0, numFrames);

        return file;
    }

    /** The size the device gives a sample of this many frames (its header, then 16-bit samples). */
    static std::uint32_t deviceSizeOf (int numFrames) { return (std::uint32_t) (64 + 2 * numFrames); }

    svtest::TempFolder logFolder;
    svtest::TempFolder localFolder;
    std::unique_ptr<SvAnalyticsManager> analytics;
    std::unique_ptr<ElektronDeviceManager> manager;
};
} // namespace device_operations
