// What the waveform preview cache's trim and the local preview of a long recording cost.
//
// cacheTrim: WaveformPreviewCache::trim() on a cache file of 60,000 previews (401-byte blobs) in
//   60 generations of 1,000, which removes the 11 oldest generations, one transaction each, down
//   to 49,000 rows. The file is filled again, untimed, before every run.
// plainSqlDelete: the same rows removed by one DELETE through the sqlite3 library on a file of the
//   same table and indexes: the floor for the deletes alone.
// localPreviewBlocks: the preview of a 10-minute stereo 16-bit WAV at 44.1 kHz (106 MB), read and
//   computed block by block as the preview queue does it.
// localPreviewWholeFile: the same preview with the whole file decoded into one buffer first, the
//   plain way, for comparison.
// For the two previews, "largest_buffer_MB" is the largest audio buffer the computation allocates
// and "peak_rss_growth_MB" how far the process's peak resident size rose above its size before the
// run (Linux high-water mark, reset before each benchmark).

#include "bench_private_folder.h"

#include "../tests/api/fake_generic_api.h"
#include "../tests/common/sv_recording_status.h"

#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/z_sqlite.h>
#include <foundation/sv_waveform_preview_data.h>
#include <sync/sv_waveform_preview_cache.h>

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <sqlite3.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

namespace
{
constexpr int numRows = 60000;
constexpr int rowsPerGeneration = 1000;
constexpr double sampleRate = 44100.0;
constexpr int recordingSeconds = 600;

juce::File benchFolder;

juce::MemoryBlock hashOf (int n)
{
    juce::MemoryBlock hash (32, true);

    for (int i = 0; i < 4; ++i)
        hash[(size_t)i] = (char)((n >> (8 * i)) & 0xff);

    return hash;
}

/** Fills the table with numRows previews through the sqlite3 library, in one transaction. */
void fillCacheTable (sqlite3* db)
{
    sqlite3_exec (db, "delete from cachedata; begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2 (db, "insert into cachedata (hash, lastTouched, data) values (?, ?, ?)", -1, &insert,
                        nullptr);
    juce::MemoryBlock blob (401, true);
    blob[0] = 1;

    for (int i = 0; i < numRows; ++i)
    {
        const auto hash = hashOf (i);
        sqlite3_bind_blob (insert, 1, hash.getData(), (int)hash.getSize(), SQLITE_TRANSIENT);
        sqlite3_bind_int (insert, 2, i / rowsPerGeneration);
        sqlite3_bind_blob (insert, 3, blob.getData(), (int)blob.getSize(), SQLITE_TRANSIENT);
        sqlite3_step (insert);
        sqlite3_reset (insert);
    }

    sqlite3_finalize (insert);
    sqlite3_exec (db, "commit", nullptr, nullptr, nullptr);
}

sqlite3* openPlain (const juce::File& file)
{
    sqlite3* db = nullptr;
    sqlite3_open (file.getFullPathName().toRawUTF8(), &db);
    return db;
}

int countRows (sqlite3* db)
{
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2 (db, "select count(*) from cachedata", -1, &count, nullptr);
    sqlite3_step (count);
    const int rows = sqlite3_column_int (count, 0);
    sqlite3_finalize (count);
    return rows;
}

//==============================================================================
void cacheTrim (benchmark::State& state)
{
    svtest::RecordingStatus status;
    FakeGenericApi api (status, nullptr);
    CloudItemNotifier notifier;
    LocalSampleDatabase library (juce::File(), juce::File(), nullptr, false, nullptr, &notifier);
    const auto file = benchFolder.getChildFile ("trim.db");

    // Disabled: the table is made, but no queue or trim thread runs beside the benchmark.
    WaveformPreviewCache::Setup setup;
    setup.commandLine = {"--no-waveforms"};
    WaveformPreviewCache cache (api, library, file, setup);
    auto* plain = openPlain (file);

    for (auto _ : state)
    {
        state.PauseTiming();
        fillCacheTable (plain);
        state.ResumeTiming();

        cache.trim();
    }

    if (countRows (plain) != numRows - 11 * rowsPerGeneration)
        state.SkipWithError ("the trim left an unexpected number of rows");

    sqlite3_close (plain);
}

void plainSqlDelete (benchmark::State& state)
{
    const auto file = benchFolder.getChildFile ("plain.db");
    auto* db = openPlain (file);
    sqlite3_exec (db,
                  "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA cache_size=65536;"
                  "create table cachedata (hash BLOB PRIMARY KEY NOT NULL, lastTouched INTEGER, data blob);"
                  "create index cachedata_idx_hash on cachedata (hash);"
                  "create index cachedata_idx_lastTouched on cachedata (lastTouched);",
                  nullptr, nullptr, nullptr);

    for (auto _ : state)
    {
        state.PauseTiming();
        fillCacheTable (db);
        state.ResumeTiming();

        sqlite3_exec (db, "delete from cachedata where lastTouched < 11", nullptr, nullptr, nullptr);
    }

    if (countRows (db) != numRows - 11 * rowsPerGeneration)
        state.SkipWithError ("the delete left an unexpected number of rows");

    sqlite3_close (db);
}

//==============================================================================
/** Writes the 10-minute recording: a slow chord over noise, written a second at a time. */
void makeRecording (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 0));
    stream.release();

    juce::Random random (99);
    juce::AudioBuffer<float> second (2, (int)sampleRate);

    for (int s = 0; s < recordingSeconds; ++s)
    {
        for (int i = 0; i < second.getNumSamples(); ++i)
        {
            const double t = s + i / sampleRate;
            const double chord = std::sin (juce::MathConstants<double>::twoPi * 110.0 * t) +
                                 0.5 * std::sin (juce::MathConstants<double>::twoPi * 1650.0 * t);
            const float value = (float)(0.3 * chord * (0.6 + 0.4 * std::sin (t * 0.1)) +
                                        0.05 * (2.0 * random.nextDouble() - 1.0));
            second.setSample (0, i, value);
            second.setSample (1, i, value * 0.8f);
        }

        writer->writeFromAudioSampleBuffer (second, 0, second.getNumSamples());
    }
}

/** The recording, written on first use (untimed: before the benchmark's loop). */
juce::File recordingFile()
{
    static const auto file = []
    {
        const auto made = benchFolder.getChildFile ("ten_minutes.wav");
        makeRecording (made);
        return made;
    }();

    return file;
}

/** A field of /proc/self/status in kB, or 0. */
long long readStatusKb (const std::string& field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind (field + ":", 0) == 0)
            return std::stoll (line.substr (field.size() + 1));

    return 0;
}

/** Resets the high-water mark of the resident size to the current size (Linux 4.0 and later). */
long long resetPeakRssKb()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
    return readStatusKb ("VmRSS");
}

void reportMemory (benchmark::State& state, long long baseKb, double largestBufferBytes)
{
    state.counters["peak_rss_growth_MB"] = (double)(readStatusKb ("VmHWM") - baseKb) / 1024.0;
    state.counters["largest_buffer_MB"] = largestBufferBytes / (1024.0 * 1024.0);
}

void localPreviewBlocks (benchmark::State& state)
{
    recordingFile();
    const auto base = resetPeakRssKb();
    int computed = 0;

    for (auto _ : state)
        computed += WaveformPreviewData::computeFromFile (recordingFile()).state == 1 ? 1 : 0;

    if (computed != (int)state.iterations())
        state.SkipWithError ("no preview");

    reportMemory (state, base, WaveformPreviewData::defaultBlockFrames * 2.0 * sizeof (float));
}

void localPreviewWholeFile (benchmark::State& state)
{
    recordingFile();
    const auto base = resetPeakRssKb();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::int64 frames = 0;

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (recordingFile()));
        frames = reader->lengthInSamples;
        juce::AudioBuffer<float> audio ((int)reader->numChannels, (int)frames);
        reader->read (&audio, 0, (int)frames, 0, true, true);
        benchmark::DoNotOptimize (WaveformPreviewData::compute ({200.0, 3500.0}, audio, reader->sampleRate));
    }

    reportMemory (state, base, (double)frames * 2.0 * sizeof (float));
}
} // namespace

BENCHMARK (cacheTrim)->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (plainSqlDelete)->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (localPreviewBlocks)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (localPreviewWholeFile)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "sv_waveform_bench", benchFolder, [] {}) == 0 ? 0 : 1;
}
