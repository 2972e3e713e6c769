/*
 * Runs the content command-line tool as a child process on generated WAVE files and instrument
 * texts, then checks the result both through the tool's own commands and in-process through the
 * engine's reader and content manager. The fixture gives a test a fresh folder, an output stem and
 * the text of the last run. In-process reading goes from key to encrypted reader to adapter to
 * manager, and the key is needed before the reader can open part 1. Exit status 0 means success, 1
 * a refused or damaged input and 2 an unknown command.
 */
#include <engine/content.h>
#include <engine/content/content_location.h>
#include <engine/content/encrypted_blob_file_reader.h>
#include <engine/content/lossless_block_decoder.h>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; run() walks the list to build the child's
// environment.
extern char** environ;

using namespace OndrelEngine;
namespace fs = std::filesystem;

namespace
{
// The defaults describe a run that did not start or was ended by a signal: -1 lies outside the
// exit codes 0 to 255, so a check for 0, 1 or 2 fails.
struct ToolRun
{
    bool exited = false;
    int status = -1;
};

// A file that can't be opened gives an empty string, not an error, so callers compare the text or
// check its size.
std::string readFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Low byte first, as RIFF stores its numbers: 0x1234 becomes 34 12. Higher bits are dropped, which
// append32 relies on when it passes the whole value for the lower half.
void append16 (std::string& out, uint32_t v)
{
    out += static_cast<char> (v);
    out += static_cast<char> (v >> 8);
}

void append32 (std::string& out, uint32_t v)
{
    append16 (out, v);
    append16 (out, v >> 16);
}

/** A WAVE file of seeded noise; returns its audio bytes. */
std::string writeWave (const fs::path& path, uint16_t tag, uint16_t channels, uint16_t bits, uint32_t rate,
                       uint32_t frames, uint32_t seed)
{
    // The standard fixes this generator's sequence, so a seed gives the same audio on every
    // platform.
    std::mt19937 generator (seed);
    std::string audio (size_t (frames) * channels * bits / 8, '\0');

    for (auto& byte : audio)
        byte = static_cast<char> (generator());

    // The fourth byte of a little-endian float holds the sign and the upper seven exponent bits.
    // Keeping the sign and setting 0x3e leaves an exponent of 124 or 125, so magnitudes run from
    // 0.125 to just below 0.5 and NaN or infinity can't occur.
    if (tag == 3) // finite floats in -1..1
        for (size_t i = 0; i + 3 < audio.size(); i += 4)
            audio[i + 3] = static_cast<char> ((audio[i + 3] & 0x80) | 0x3e);

    std::string file = "RIFF";
    // The RIFF size counts what follows it: "WAVE", the fmt chunk, the data chunk and the JUNK
    // chunk. For 20000 mono 16-bit frames that is 4 + 24 + 40008 + 10 = 40046.
    append32 (file, static_cast<uint32_t> (4 + 8 + 16 + 8 + audio.size() + 8 + 2));
    file += "WAVEfmt ";
    append32 (file, 16);
    append16 (file, tag);
    append16 (file, channels);
    append32 (file, rate);
    append32 (file, rate * channels * bits / 8);
    append16 (file, static_cast<uint16_t> (channels * bits / 8));
    append16 (file, bits);
    // An unrelated chunk before the audio: a reader has to step over it by its size and can't
    // assume that data follows fmt. Its size is even, so it needs no pad byte.
    file += "JUNK";
    append32 (file, 2);
    file += "xx";
    file += "data";
    append32 (file, static_cast<uint32_t> (audio.size()));
    file += audio;

    fs::create_directories (path.parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the tool is started.
    std::ofstream (path, std::ios::binary) << file;
    return audio;
}

class ContentTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifndef OE_CONTENT_TOOL
        // Skipping returns from here with folder still empty, and the test body is not run.
        GTEST_SKIP() << "sonivault-content is not built here";
#endif
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
        char pattern[] = "/tmp/sv-content-tool-XXXXXX";
        ASSERT_NE (mkdtemp (pattern), nullptr);
        folder = pattern;
        source = folder / "source";
        // The tool's outputs add "_part1.blob" and "_part2.blob" to this stem. Its space also
        // shows that paths reach the tool as one argument.
        stem = (folder / "out" / "Sonivault Ravu").string();
        fs::create_directories (source);
        fs::create_directories (folder / "out");
    }

    void TearDown() override
    {
        // TearDown also follows a skipped or failed SetUp, when there is no folder to remove.
        if (!folder.empty())
            fs::remove_all (folder);
    }

    /** Runs the tool; keyVariable, when given, is its SONIVAULT_CONTENT_KEY. */
    ToolRun run (std::vector<std::string> args, const char* keyVariable = nullptr)
    {
        ToolRun result;
#ifdef OE_CONTENT_TOOL
        // argv points into these strings, so args must not change once the pointers are taken.
        args.insert (args.begin(), OE_CONTENT_TOOL);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        // A key set in the caller's own environment is left out, so that a run without keyVariable
        // really has none. The 22 characters compared are the name and its equals sign.
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "SONIVAULT_CONTENT_KEY=", 22) != 0)
                environment.emplace_back (*e);
        if (keyVariable != nullptr)
            environment.push_back (std::string ("SONIVAULT_CONTENT_KEY=") + keyVariable);
        // Pointers are taken once the list is complete, because adding a string could move the
        // earlier ones.
        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto output = (folder / "tool-output.txt").string();
        // Standard output is opened first and empties the file, so the text of an earlier run is
        // gone; standard error then opens the same file without truncating it.
        posix_spawn_file_actions_addopen (&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen (&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        pid_t child = 0;
        const int spawned = posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);

        // posix_spawn returns an error number when the child can't be started. There is then
        // nothing to wait for, and lastOutput keeps its earlier text.
        if (spawned != 0)
            return result;

        int status = 0;
        // A signal to the test process can interrupt the wait, which is then simply repeated.
        while (waitpid (child, &status, 0) < 0 && errno == EINTR)
        {
        }

        // The exit code has a meaning only after a normal exit. Keeping exited apart lets a test
        // tell a crash from a refusal.
        result.exited = WIFEXITED (status);
        result.status = result.exited ? WEXITSTATUS (status) : -1;
        lastOutput = readFile (output);
#else
        (void)args;
        (void)keyVariable;
#endif
        return result;
    }

    fs::path folder;
    fs::path source;
    std::string stem;
    std::string lastOutput;
};
} // namespace

TEST_F (ContentTool, MadeContentReadsBackWhole)
{
    const std::string kit = "{ 'Module':'Instrument', 'Name':'Kit', 'Sample':'Drums/Kick.wav' }";
    const std::string pad = "{ 'Module':'Instrument', 'Name':'Pad', 'Sample':'Pad.wav' }";
    std::ofstream (source / "Kit.instrument") << kit;
    std::ofstream (source / "Pad.instrument") << pad;

    struct Wave
    {
        std::string path;
        uint16_t tag, channels, bits;
        uint32_t rate, frames;
        std::string audio;
    };
    // Tag 1 is integer PCM and tag 3 is floating point. The table covers mono, stereo and eight
    // channels, with a subfolder and a space among the paths.
    std::vector<Wave> waves = {
        {"Drums/Kick.wav", 1, 1, 16, 44100, 20000, {}}, // head and tail
        {"Pad.wav", 3, 2, 32, 48000, 100, {}},          // all in the head
        {"Tone 24.wav", 1, 8, 24, 22050, 9000, {}},
    };

    for (size_t k = 0; k < waves.size(); ++k)
        waves[k].audio = writeWave (source / waves[k].path, waves[k].tag, waves[k].channels, waves[k].bits,
                                    waves[k].rate, waves[k].frames, static_cast<uint32_t> (k + 1));

    ASSERT_EQ (run ({"make", source.string(), stem}).status, 0) << lastOutput;
    ASSERT_EQ (run ({"verify", stem}).status, 0) << lastOutput;
    // info comes last because the next two checks read its text from lastOutput.
    ASSERT_EQ (run ({"info", stem}).status, 0) << lastOutput;
    EXPECT_NE (lastOutput.find ("instrument Pad"), std::string::npos) << lastOutput;

    const auto key = readFile (ContentLocation::keyFilePath (stem + "_part1.blob"));
    EXPECT_EQ (lastOutput.find (key.substr (0, 32)), std::string::npos) << "the key is never printed";

    // Read in-process as a plug-in would: the key file, the reader, the engine's manager.
    ContentKey contentKey;
    ASSERT_TRUE (ContentLocation::readKey (stem + "_part1.blob", contentKey));
    EncryptedBlobFileReader reader;
    ASSERT_TRUE (reader.open (stem + "_part1.blob", contentKey));
    // The adapter is given the reader's address and the manager the adapter's, so the order of
    // declaration matters: they are destroyed in reverse, the reader last.
    BlobAccessAdapter adapter (&reader);
    OEContentManager manager;
    manager.setBlobAccess (&adapter);

    EXPECT_TRUE (OEContentManager::isUuid (manager.getUuid()));
    EXPECT_EQ (manager.getInstrumentNames(), (std::vector<std::string>{"Kit", "Pad"}));
    EXPECT_EQ (manager.getInstrumentMetadata ("Kit"), kit);
    EXPECT_EQ (manager.getInstrumentMetadata ("Pad"), pad);

    std::vector<SampleIndexEntry> entries;
    ASSERT_TRUE (manager.readSampleIndex (entries));
    // Equal counts, with every wave found by its path below, leave no room for a surplus entry.
    ASSERT_EQ (entries.size(), waves.size());

    for (const auto& wave : waves)
    {
        const auto found = std::find_if (entries.begin(), entries.end(),
                                         [&wave] (const SampleIndexEntry& e) { return e.path == wave.path; });
        ASSERT_NE (found, entries.end()) << wave.path;
        EXPECT_EQ (found->frames, static_cast<int32_t> (wave.frames)) << wave.path;
        EXPECT_EQ (found->sampleRate, static_cast<float> (wave.rate)) << wave.path;
        EXPECT_EQ (found->channels, wave.channels) << wave.path;
        EXPECT_EQ (found->format, static_cast<int16_t> (wave.bits)) << wave.path;
        EXPECT_EQ (found->encoding, 0u) << wave.path;
        // Head and tail together hold exactly the audio bytes, with nothing of the header or the
        // JUNK chunk.
        EXPECT_EQ (found->headBytes + found->tailBytes, wave.audio.size()) << wave.path;

        // The tail is read in directly behind the head, so one comparison covers both pieces and
        // the seam between them.
        std::string audio (wave.audio.size(), '\0');
        ASSERT_TRUE (manager.readBlob (audio.data(), found->dataOffset, found->headBytes)) << wave.path;
        if (found->tailBytes != 0)
        {
            ASSERT_TRUE (
                manager.readBlob (audio.data() + found->headBytes, found->tailOffset, found->tailBytes));
        }
        EXPECT_TRUE (audio == wave.audio) << wave.path;

        std::vector<uint8_t> overview (found->overviewBytes);
        ASSERT_GT (overview.size(), 4u) << wave.path;
        ASSERT_TRUE (manager.readBlob (overview.data(), found->overviewOffset, found->overviewBytes));
        EXPECT_EQ (overview[0], 1) << wave.path;
        // The point count is split: the high half of byte 1 holds its low four bits and byte 2 the
        // next eight. Bytes 0x50 and 0x02 give 5 + 32 = 37 points, so 2 * 37 + 4 = 78 bytes,
        // rounded up to 80.
        const int points = (overview[1] >> 4) + (overview[2] << 4);
        EXPECT_EQ (overview.size(), (2u * points + 4 + 3) / 4 * 4) << wave.path;
    }

    const auto kick = std::find_if (entries.begin(), entries.end(),
                                    [] (const SampleIndexEntry& e) { return e.path == "Drums/Kick.wav"; });
    EXPECT_NE (kick->tailBytes, 0u) << "the start is held in part 1, the rest in part 2";
    EXPECT_EQ (std::find_if (entries.begin(), entries.end(),
                             [] (const SampleIndexEntry& e) { return e.path == "Pad.wav"; })
                   ->tailBytes,
               0u);

    // Extracting an instrument gives back its state text and the samples it names, unchanged.
    const auto extracted = folder / "extracted";
    ASSERT_EQ (run ({"extract", stem, "Kit", extracted.string()}).status, 0) << lastOutput;
    EXPECT_EQ (readFile (extracted / "Kit.instrument"), kit);
    const auto wave = readFile (extracted / "Drums" / "Kick.wav");
    // The header length may differ from the source's, so the audio is compared from the end of the
    // file. A shorter file must stop here, since the subtraction would wrap and substr would
    // throw.
    ASSERT_GE (wave.size(), waves[0].audio.size());
    EXPECT_TRUE (wave.substr (wave.size() - waves[0].audio.size()) == waves[0].audio);
    EXPECT_FALSE (fs::exists (extracted / "Pad.wav"));
    EXPECT_NE (run ({"extract", stem, "Missing", extracted.string()}).status, 0);
}

// The damage builds up, so the order counts: part 2 is cut while part 1 still opens, and part 1
// afterwards.
TEST_F (ContentTool, WrongKeysDamagedFilesAndBadSourcesFailCleanly)
{
    std::ofstream (source / "Kit.instrument") << "{ 'Module':'Instrument' }";
    writeWave (source / "Kick.wav", 1, 2, 16, 44100, 30000, 9);

    // The test variable's key is used and no key file is written.
    const char* variableKey = "00112233445566778899aabbccddeeff";
    ASSERT_EQ (run ({"make", source.string(), stem}, variableKey).status, 0) << lastOutput;
    EXPECT_FALSE (fs::exists (ContentLocation::keyFilePath (stem + "_part1.blob")));
    EXPECT_EQ (run ({"verify", stem}, variableKey).status, 0) << lastOutput;

    // This key differs from the right one in a single bit, the last digit being e in place of f.
    const auto wrong = run ({"verify", stem}, "00112233445566778899aabbccddeefe");
    EXPECT_TRUE (wrong.exited);
    EXPECT_EQ (wrong.status, 1) << lastOutput;
    EXPECT_EQ (run ({"verify", stem}).status, 1) << "no key at all: " << lastOutput;

    // Part 2 cut short: the tails no longer read, and verify says so without crashing.
    const auto part2 = stem + "_part2.blob";
    fs::resize_file (part2, fs::file_size (part2) / 2);
    const auto cut = run ({"verify", stem}, variableKey);
    EXPECT_TRUE (cut.exited);
    EXPECT_EQ (cut.status, 1) << lastOutput;

    // Part 1 cut short: its counter block is gone, so it no longer opens.
    const auto part1 = stem + "_part1.blob";
    fs::resize_file (part1, fs::file_size (part1) - 7);
    const auto cutFirst = run ({"info", stem}, variableKey);
    EXPECT_TRUE (cutFirst.exited);
    EXPECT_EQ (cutFirst.status, 1) << lastOutput;

    // Sources the tool cannot store are refused.
    writeWave (source / "Eight.wav", 1, 1, 8, 44100, 100, 3);
    // Each refused make has a stem of its own, so it can't meet files from an earlier run.
    EXPECT_EQ (run ({"make", source.string(), stem + "2"}, variableKey).status, 1) << lastOutput;
    // Removed so that the next refusal can come only from Broken.wav, which ends after its first
    // four bytes.
    fs::remove (source / "Eight.wav");
    std::ofstream (source / "Broken.wav") << "RIFF";
    EXPECT_EQ (run ({"make", source.string(), stem + "3"}, variableKey).status, 1) << lastOutput;
    EXPECT_EQ (run ({"make", (folder / "missing").string(), stem + "4"}, variableKey).status, 1);
    EXPECT_EQ (run ({"unpack", stem}).status, 2);
}

TEST_F (ContentTool, LosslessBlocksGiveBackTheSameSamples)
{
    // The samples stand under three different keys, and the extraction at the end expects all of
    // them.
    std::ofstream (source / "Kit.instrument")
        << "{ 'Sample':'Mono.wav', 'Other':'Stereo.wav', 'Third':'Wide.wav' }";
    const auto mono = writeWave (source / "Mono.wav", 1, 1, 16, 44100, 50000, 21);
    const auto stereo = writeWave (source / "Stereo.wav", 1, 2, 16, 48000, 7000, 22);
    const auto wide = writeWave (source / "Wide.wav", 1, 2, 24, 48000, 3000, 23); // stays PCM

    const char* variableKey = "ffeeddccbbaa99887766554433221100";
    ASSERT_EQ (run ({"make", "--lossless", source.string(), stem}, variableKey).status, 0) << lastOutput;
    ASSERT_EQ (run ({"verify", stem}, variableKey).status, 0) << lastOutput;

    ContentKey key;
    // The key came from the variable, so it is parsed from the same text instead of being read
    // from a key file.
    ASSERT_TRUE (ContentLocation::parseKey (variableKey, key));
    EncryptedBlobFileReader reader;
    ASSERT_TRUE (reader.open (stem + "_part1.blob", key));
    BlobAccessAdapter adapter (&reader);
    OEContentManager manager;
    manager.setBlobAccess (&adapter);
    std::vector<SampleIndexEntry> entries;
    ASSERT_TRUE (manager.readSampleIndex (entries));
    ASSERT_EQ (entries.size(), 3u);

    for (const auto& entry : entries)
    {
        const auto& audio = entry.path == "Mono.wav" ? mono : entry.path == "Stereo.wav" ? stereo : wide;

        if (entry.path == "Wide.wav")
        {
            EXPECT_EQ (entry.encoding, 0u);
            continue;
        }

        ASSERT_EQ (entry.encoding, 1u) << entry.path;
        ASSERT_EQ (entry.format, 16) << entry.path;

        // The head: the block table, then the first frames as floats.
        std::vector<uint8_t> head (entry.headBytes);
        ASSERT_TRUE (manager.readBlob (head.data(), entry.dataOffset, entry.headBytes));
        uint32_t blocks = 0;
        std::memcpy (&blocks, head.data(), 4);
        const uint32_t frames = static_cast<uint32_t> (entry.frames);
        // The division rounds up to count a part-filled last block: 50000 frames give 54095 / 4096
        // = 13 blocks.
        EXPECT_EQ (blocks, (frames + 4095) / 4096) << entry.path;
        float first = 0.0f;
        // The floats start after 3 + blocks words of four bytes, at byte 64 for 13 blocks.
        std::memcpy (&first, head.data() + (3 + blocks) * 4, 4);
        const auto firstValue = static_cast<int16_t> (uint8_t (audio[0]) | (uint8_t (audio[1]) << 8));
        // Exact equality is right here: a float holds every 16-bit integer, and dividing by a
        // power of two loses nothing.
        EXPECT_EQ (first, firstValue / 32768.0f) << entry.path;

        // The tail: the blocks, decoded by the engine's decoder to the source's integers.
        std::vector<uint32_t> words (entry.tailBytes / 4);
        ASSERT_TRUE (manager.readBlob (words.data(), entry.tailOffset, entry.tailBytes));
        std::vector<float> decoded (size_t (frames) * entry.channels);
        LosslessBlockDecoder decoder;
        decoder.decode (decoded.data(), entry.channels, entry.frames, 1.0f, words.data(),
                        static_cast<uint32_t> (words.size()));
        ASSERT_FALSE (decoder.hasFailed()) << entry.path;

        // Counting gives one message per file, where a check per sample could print tens of
        // thousands.
        size_t mismatches = 0;
        for (size_t i = 0; i < decoded.size(); ++i)
        {
            const auto value =
                static_cast<int16_t> (uint8_t (audio[2 * i]) | (uint8_t (audio[2 * i + 1]) << 8));
            mismatches += decoded[i] * 32768.0f != static_cast<float> (value) ? 1 : 0;
        }
        EXPECT_EQ (mismatches, 0u) << entry.path;
    }

    const auto extracted = folder / "extracted";
    ASSERT_EQ (run ({"extract", stem, "Kit", extracted.string()}, variableKey).status, 0) << lastOutput;

    for (const auto& [name, audio] :
         {std::pair{"Mono.wav", &mono}, {"Stereo.wav", &stereo}, {"Wide.wav", &wide}})
    {
        const auto wave = readFile (extracted / name);
        ASSERT_GE (wave.size(), audio->size()) << name;
        EXPECT_TRUE (wave.substr (wave.size() - audio->size()) == *audio) << name;
    }
}

TEST_F (ContentTool, EachEditionsDemoContentOpensFromItsResourceFolder)
{
#ifndef OE_DEMO_INSTRUMENTS_DIR
    GTEST_SKIP() << "the demo content is not made here";
#else
    // The value is copied because setenv may invalidate the text that getenv points to.
    const char* saved = std::getenv ("SONIVAULT_INSTRUMENTS_DIR");
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv ("SONIVAULT_INSTRUMENTS_DIR", OE_DEMO_INSTRUMENTS_DIR, 1);

    for (const std::string product : {"Sonivault Ravu", "Sonivault Dadi"})
    {
        const auto folderOfProduct = ContentLocation::resourceFolder (product);
        const auto part1 = folderOfProduct + "/" + product + "_part1.blob";
        ContentKey key;
        ASSERT_TRUE (ContentLocation::readKey (part1, key)) << product;
        EncryptedBlobFileReader reader;
        ASSERT_TRUE (reader.open (part1, key)) << product;
        BlobAccessAdapter adapter (&reader);
        OEContentManager manager;
        manager.setBlobAccess (&adapter);

        const auto names = manager.getInstrumentNames();
        // This has to stop the test on failure, since names[0] is read next.
        ASSERT_EQ (names.size(), 1u) << product;
        // Searching backwards from position 0 can match only at the start, so this tests the
        // beginning of the text.
        EXPECT_EQ (manager.getInstrumentMetadata (names[0]).rfind ("{ 'Module':'Instrument'", 0), 0u)
            << product;
        EXPECT_GE (manager.getSampleCount(), 4) << product;
        // No key is passed, so the tool has to find it by itself, as readKey did above.
        EXPECT_EQ (run ({"verify", folderOfProduct + "/" + product}).status, 0)
            << product << ": " << lastOutput;
    }

    // A variable that was not set before is removed again, since an empty value is not the same as
    // none.
    if (saved != nullptr)
        ::setenv ("SONIVAULT_INSTRUMENTS_DIR", savedValue.c_str(), 1);
    else
        ::unsetenv ("SONIVAULT_INSTRUMENTS_DIR");
#endif
}
