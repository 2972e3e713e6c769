#include "dev_server_routes.h"

#include <foundation/sv_rex_audio_format.h>
#include <foundation/sv_rex_library.h>
#include <foundation/sv_waveform_preview_data.h>
#include <rex/sv_rex_fixture.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <openssl/rand.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <regex>

// Single items of the user's library, their previews, downloads and product pages, and the
// cloud data (uploaded file content) they point at.
//
// What is kept:
// - each user's tree has a "cloud_items" child holding one "item" per library item; its
//   properties are the fields the program sent (cloud_item[<field>] becomes the property
//   <field>, uuids in lower case), plus "_demo" and "_product_id" for demos added from the store,
//   and "updated_at" (milliseconds since 1970) of the item's latest change. Deleted items leave
//   a record in "deleted_cloud_items", so the library listing can tell clients of deletions.
//   Routes of other groups may add "tag" children (property "uuid") to an item; they are listed
//   with the item.
// - the "_shared" tree has a "cloud_data" child holding one "data" per uploaded file: sha
//   (SHA-256 of the content), fingerprint (MD5 of the content), filename, content_type, size
//   and waveform. An item refers to its content by the value it was created with
//   (cloud_data_fingerprint): the content's fingerprint or its sha. The
//   bytes themselves are kept beside the state, in the folder "cloud_data_content", one file
//   per sha (in memory when the store is).
// - a small fixed store catalogue (below) whose items everyone can read: their previews are
//   only the noised ones, add_demo copies one into the library.
// - the store search's demo catalogue (demo_catalogue.h), readable by everyone too; its
//   previews are the files the build synthesised (tools/generators/demo-audio), plain and
//   noised, and a demo account's library starts with some of its items.
//
// Downloads and previews are fetched from /files/<sha> (previews: /files/<sha>/preview.ogg and
// /files/<sha>/noised.ogg) with an expiry time and a signature in the query, as a storage
// service's signed links are: they need no token, and the program fetches them without one.

namespace
{
using namespace DevServerAnswers;

const char* const xmlType = "application/xml; charset=utf-8";
const char* const textType = "text/plain; charset=utf-8";

/** The fixed uuid of every library's root folder, as the program writes it. */
const char* const libraryRootUuid = "00000000-7001-0000-f17e-88123cbdb46b";

/** The most uuids or hashes one lookup may ask for. */
constexpr size_t maxLookupsPerRequest = 45;

/** How long a signed file link stays valid. */
constexpr juce::int64 linkLifetimeSeconds = 3600;

//==============================================================================
struct CatalogueItem
{
    const char* uuid;
    const char* name;
    int productId;
    const char* bpm;
    const char* format;
};

const CatalogueItem catalogue[] = {
    {"5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e01", "Dusty Break 92", 1201, "92", "wav"},
    {"5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e02", "Glass Pad C", 1202, "", "wav"},
    {"5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e03", "Tape Hat Loop", 1201, "120", "aif"},
};

const CatalogueItem* findCatalogueItem (const std::string& uuid)
{
    for (auto& item : catalogue)
        if (uuid == item.uuid)
            return &item;

    return nullptr;
}

/** The stand-in content of a store item: a few kilobytes that differ per item. */
/** The demo account's one owned sample with a real sound: a 120 BPM loop of four beats (two
    seconds at 44.1 kHz, 24 bit stereo) with a short decaying tone on each beat, so that its
    download plays, renders and exports like any bought sample.
*/
const char* const ownedDemoLoopUuid = "5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e10";
const char* const ownedDemoLoopName = "Demo Beat Loop 120.wav";

std::string ownedDemoLoopContent()
{
    constexpr double rate = 44100.0;
    const int framesPerBeat = (int)(rate / 2.0);
    juce::AudioBuffer<float> loop (2, 4 * framesPerBeat);
    loop.clear();

    for (int beat = 0; beat < 4; ++beat)
        for (int i = 0; i < framesPerBeat / 2; ++i)
        {
            const auto envelope = std::exp (-(double)i / (rate * 0.03));
            const auto tone = std::sin (2.0 * juce::MathConstants<double>::pi * (beat == 0 ? 880.0 : 440.0) * i / rate);
            const auto sample = (float)(0.7 * envelope * tone);

            for (int channel = 0; channel < 2; ++channel)
                loop.setSample (channel, beat * framesPerBeat + i, sample);
        }

    juce::MemoryBlock block;
    {
        auto* stream = new juce::MemoryOutputStream (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream, rate, 2, 24, {}, 0));

        if (writer == nullptr)
        {
            delete stream;
            return {};
        }

        writer->writeFromAudioSampleBuffer (loop, 0, loop.getNumSamples());
    }

    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

/** The demo account's group file: a file of our own in the shape the drum kit converter reads,
    whose one sample reference (a marker byte, a byte it skips, the path) names the demo loop in
    the "Demo Sounds" folder, among filler bytes.
*/
const char* const ownedDemoGroupUuid = "5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e12";
const char* const ownedDemoGroupName = "Demo Kit.mxgrp";

std::string ownedDemoGroupContent()
{
    std::string content ("SVDEMOGROUP");
    content.append (300 - content.size(), '\0');
    content += "\x01\x2aSounds/Demo Sounds/";
    content += ownedDemoLoopName;
    content.append (64, '\0');
    return content;
}

/** The demo account's REX loop, in the loop format the stand-in REX library decodes: two bars
    of 4/4 at 120 BPM, 44.1 kHz stereo, one slice per beat, each a short decaying tone.
*/
const char* const ownedDemoRexLoopUuid = "5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e11";
const char* const ownedDemoRexLoopName = "Demo Rex Loop 120.rx2";

std::string ownedDemoRexLoopContent()
{
    constexpr double rate = 44100.0;
    const auto loop = sv_rex::makeEvenlySlicedLoop (
        2, (uint32_t)rate, 120000, 8 * kREXTicksPerQuarter, 8,
        [] (int slice, int frame, int)
        {
            const auto frequency = slice % 4 == 0 ? 660.0 : 330.0; // higher on each bar's first beat
            const auto envelope = std::exp (-(double)frame / (rate * 0.04));
            const auto tone = std::sin (2.0 * juce::MathConstants<double>::pi * frequency * frame / rate);
            return (float)(0.7 * envelope * tone);
        });
    return sv_rex::writeFixture (loop);
}

/** The demo account's preset pack: a folder with two small synthesizer presets of our own, one
    carrying the Serum format tag (so "Download and Install" puts it into the Serum presets
    folder, under the pack's name) and one without a format tag (which the installer refuses).
*/
struct DemoPreset
{
    const char* uuid;
    const char* name;
    const char* formatTag; // empty: none
};

const char* const demoPresetPackUuid = "5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4f20";
const char* const demoPresetPackName = "Demo Presets";
const DemoPreset demoPresets[] = {
    {"5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4f21", "Demo Lead.fxp", "3f46a776-e04c-43e7-b57e-f06dba028f39"},
    {"5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4f22", "Untagged Pad.fxp", ""},
};

std::string demoPresetContent (const DemoPreset& preset)
{
    return std::string ("SVDEMOPRESET\n") + preset.name + "\n";
}

std::string catalogueContent (const CatalogueItem& item)
{
    std::string line = std::string ("stand-in store sample: ") + item.name + "\n";
    std::string content;

    while (content.size() < 4096)
        content += line;

    return content;
}

//==============================================================================
/** What the service knows of one uploaded file. */
struct ContentInfo
{
    std::string sha, fingerprint, filename, contentType, waveform;
    juce::int64 size = 0;
};

std::string sha256Hex (const std::string& bytes)
{
    return juce::SHA256 (bytes.data(), bytes.size()).toHexString().toStdString();
}

std::string md5Hex (const std::string& bytes)
{
    return juce::MD5 (bytes.data(), bytes.size()).toHexString().toStdString();
}

/** The highest byte of each of 32 equal slices, as comma-separated decimals. */
std::string waveformOf (const std::string& bytes)
{
    if (bytes.empty())
        return {};

    constexpr size_t slices = 32;
    std::string text;

    for (size_t i = 0; i < slices; ++i)
    {
        const auto begin = bytes.size() * i / slices;
        const auto end = std::max (begin + 1, bytes.size() * (i + 1) / slices);
        unsigned char peak = 0;

        for (auto p = begin; p < end && p < bytes.size(); ++p)
            peak = std::max (peak, (unsigned char)bytes[p]);

        text += (i > 0 ? "," : "") + std::to_string (peak);
    }

    return text;
}

bool isSha (const std::string& text)
{
    static const std::regex pattern ("[0-9a-f]{64}");
    return std::regex_match (text, pattern);
}

bool isItemUuid (const std::string& text)
{
    static const std::regex pattern ("[0-9A-Za-z_-]+");
    return std::regex_match (text, pattern);
}

std::string lowerCase (const std::string& text)
{
    return juce::String (text).toLowerCase().toStdString();
}

//==============================================================================
/** The bytes of uploaded files, by sha: files in a folder beside the state, or memory. */
class ContentStore
{
public:
    explicit ContentStore (const juce::File& stateFolder)
        : folder (stateFolder == juce::File() ? juce::File()
                                              : stateFolder.getChildFile ("cloud_data_content"))
    {
        if (folder != juce::File())
            folder.createDirectory();
    }

    /** The sha must have been checked (isSha) by the caller. */
    void put (const std::string& sha, const std::string& bytes)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (folder == juce::File())
            memory[sha] = bytes;
        else
            folder.getChildFile (sha).replaceWithData (bytes.data(), bytes.size());
    }

    bool get (const std::string& sha, std::string& bytes)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (folder == juce::File())
        {
            const auto found = memory.find (sha);

            if (found == memory.end())
                return false;

            bytes = found->second;
            return true;
        }

        juce::MemoryBlock block;

        if (!folder.getChildFile (sha).loadFileAsData (block))
            return false;

        bytes.assign (static_cast<const char*> (block.getData()), block.getSize());
        return true;
    }

private:
    const juce::File folder;
    std::mutex lock;
    std::map<std::string, std::string> memory;
};

//==============================================================================
class CloudItemService
{
public:
    explicit CloudItemService (DevServerContext& c) : context (c), contents (c.store.getFolder())
    {
        unsigned char bytes[32] = {};

        if (RAND_bytes (bytes, (int)sizeof (bytes)) != 1)
            throw std::runtime_error ("no random bytes");

        secret.assign (reinterpret_cast<const char*> (bytes), sizeof (bytes));

        for (auto& item : catalogue)
        {
            const auto content = catalogueContent (item);
            catalogueShas[item.uuid] = storeContent (content, std::string (item.name) + "." + item.format,
                                                     "application/octet-stream")
                                           .sha;
        }

        ownedDemoLoopSha = storeContent (ownedDemoLoopContent(), ownedDemoLoopName, "audio/wav").sha;
        ownedDemoGroupSha = storeContent (ownedDemoGroupContent(), ownedDemoGroupName, "application/octet-stream").sha;
        ownedDemoRexLoopSha =
            storeContent (ownedDemoRexLoopContent(), ownedDemoRexLoopName, "application/octet-stream").sha;

        for (const auto& preset : demoPresets)
            demoPresetShas[preset.uuid] = storeContent (demoPresetContent (preset), preset.name,
                                                        "application/octet-stream").sha;
    }

    //==============================================================================
    ContentInfo storeContent (const std::string& bytes, const std::string& filename,
                              const std::string& contentType)
    {
        ContentInfo info;
        info.sha = sha256Hex (bytes);
        info.fingerprint = md5Hex (bytes);
        info.filename = filename;
        info.contentType = contentType;
        info.waveform = waveformOf (bytes);
        info.size = (juce::int64)bytes.size();

        contents.put (info.sha, bytes);

        context.store.modify ("_shared",
                              [&info] (juce::ValueTree& tree)
                              {
                                  auto list = tree.getOrCreateChildWithName ("cloud_data", nullptr);
                                  auto data = list.getChildWithProperty ("sha", juce::String (info.sha));

                                  if (!data.isValid())
                                  {
                                      data = juce::ValueTree ("data");
                                      list.appendChild (data, nullptr);
                                  }

                                  data.setProperty ("sha", juce::String (info.sha), nullptr)
                                      .setProperty ("fingerprint", juce::String (info.fingerprint), nullptr)
                                      .setProperty ("filename", juce::String (info.filename), nullptr)
                                      .setProperty ("content_type", juce::String (info.contentType), nullptr)
                                      .setProperty ("size", info.size, nullptr)
                                      .setProperty ("waveform", juce::String (info.waveform), nullptr);
                                  return true;
                              });

        return info;
    }

    /** Looks a file up by one of its properties ("sha" or "fingerprint"). */
    bool findContent (const char* property, const std::string& value, ContentInfo& info)
    {
        if (value.empty())
            return false;

        bool found = false;

        context.store.read ("_shared",
                            [&] (const juce::ValueTree& tree)
                            {
                                const auto data = tree.getChildWithName ("cloud_data")
                                                      .getChildWithProperty (property, juce::String (value));

                                if (!data.isValid())
                                    return;

                                found = true;
                                info.sha = data["sha"].toString().toStdString();
                                info.fingerprint = data["fingerprint"].toString().toStdString();
                                info.filename = data["filename"].toString().toStdString();
                                info.contentType = data["content_type"].toString().toStdString();
                                info.waveform = data["waveform"].toString().toStdString();
                                info.size = (juce::int64)data["size"];
                            });

        return found;
    }

    /** The content an item points at. The program creates items with the hash it checked or
        uploaded the data under; the store's own items name theirs by fingerprint.
    */
    bool findItemContent (const juce::ValueTree& item, ContentInfo& info)
    {
        const auto reference = item["cloud_data_fingerprint"].toString().toStdString();
        return findContent ("fingerprint", reference, info) ||
               findContent ("sha", lowerCase (reference), info);
    }

    bool readContent (const std::string& sha, std::string& bytes)
    {
        return isSha (sha) && contents.get (sha, bytes);
    }

    /** The preview of uploaded content, as a storage service makes one: the audio encoded as Ogg
        Vorbis (an Ogg Vorbis file is its own plain preview), with a steady hiss mixed in when
        noised. A file that is not audio has none (false). Tests upload stand-in bytes under
        audio file names to follow a preview's way by its bytes: those are served as they came.
        Made once per file and kept, as content never changes under its sha.
    */
    bool readContentPreview (const std::string& sha, bool noised, std::string& bytes)
    {
        const auto key = sha + (noised ? "/noised" : "/plain");

        {
            const std::lock_guard<std::mutex> guard (contentPreviewLock);

            if (const auto found = contentPreviews.find (key); found != contentPreviews.end())
            {
                bytes = found->second;
                return !bytes.empty();
            }
        }

        std::string content, preview;
        ContentInfo info;

        if (readContent (sha, content) && findContent ("sha", sha, info))
        {
            preview = encodePreview (content, noised);

            if (preview.empty() && hasAudioFileName (info))
                preview = content;
        }

        const std::lock_guard<std::mutex> guard (contentPreviewLock);
        bytes = contentPreviews.emplace (key, preview).first->second;
        return !bytes.empty();
    }

    static bool hasAudioFileName (const ContentInfo& info)
    {
        return juce::File::createFileWithoutCheckingPath ("/" + juce::String::fromUTF8 (info.filename.c_str()))
            .hasFileExtension ("wav;aif;aiff;ogg;flac;mp3");
    }

    /** Ogg Vorbis of the audio in a file's bytes; empty when no format reads them. */
    static std::string encodePreview (const std::string& content, bool noised)
    {
        if (!noised && content.rfind ("OggS", 0) == 0 && isOggVorbis (content))
            return content;

        // Not MP3: its reader takes almost any bytes for a stream. A REX loop is heard as the
        // library renders it.
        juce::AudioFormatManager formats;
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        formats.registerFormat (new juce::FlacAudioFormat(), false);
        formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
        const RexLibraryReference rexLibrary;
        formats.registerFormat (new RexAudioFormat(), false);

        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (
            std::make_unique<juce::MemoryInputStream> (content.data(), content.size(), false)));

        if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > (1 << 24) ||
            reader->numChannels == 0)
            return {};

        const auto channels = (int)juce::jmin (2u, reader->numChannels);
        juce::AudioBuffer<float> audio (channels, (int)reader->lengthInSamples);

        if (!reader->read (&audio, 0, audio.getNumSamples(), 0, true, channels > 1))
            return {};

        if (noised)
        {
            juce::Random random (juce::String (content.size()).hashCode64());

            for (int channel = 0; channel < channels; ++channel)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    audio.addSample (channel, i, (float)(0.08 * (random.nextDouble() * 2.0 - 1.0)));

            if (const auto peak = audio.getMagnitude (0, audio.getNumSamples()); peak > 0.98f)
                audio.applyGain (0.98f / peak);
        }

        juce::MemoryBlock encoded;
        {
            juce::OggVorbisAudioFormat ogg;
            std::unique_ptr<juce::AudioFormatWriter> writer (ogg.createWriterFor (
                new juce::MemoryOutputStream (encoded, false), reader->sampleRate, (unsigned int)channels, 16, {}, 0));

            if (writer == nullptr || !writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
                return {};
        } // the writer finishes the stream when it goes

        return std::string (static_cast<const char*> (encoded.getData()), encoded.getSize());
    }

    static bool isOggVorbis (const std::string& content)
    {
        juce::OggVorbisAudioFormat ogg;
        std::unique_ptr<juce::AudioFormatReader> reader (ogg.createReaderFor (
            new juce::MemoryInputStream (content.data(), content.size(), false), true));
        return reader != nullptr && reader->lengthInSamples > 0;
    }

    //==============================================================================
    /** A copy of a library item of the user; invalid when there is none. */
    juce::ValueTree findLibraryItem (const std::string& user, const std::string& uuid)
    {
        juce::ValueTree copy;

        context.store.read (
            user,
            [&] (const juce::ValueTree& tree)
            {
                const auto item =
                    tree.getChildWithName ("cloud_items").getChildWithProperty ("uuid", juce::String (uuid));

                if (item.isValid())
                    copy = item.createCopy();
            });

        return copy;
    }

    /** A library item, or else a store item as everyone sees it; invalid when neither. */
    juce::ValueTree findVisibleItem (const std::string& user, const std::string& uuid)
    {
        auto item = findLibraryItem (user, uuid);

        if (!item.isValid())
        {
            if (auto* entry = findCatalogueItem (uuid))
                item = catalogueTree (*entry, false);
            else if (auto* demo = DemoCatalogue::findByUuid (juce::String (uuid)))
                item = demoCatalogueTree (*demo, false);
            else if (const auto borrowed = findBorrowedSoundItem (juce::String (uuid), context.extraProductItems))
                item = borrowed->productId == 0
                           ? demoCatalogueTree (*borrowed, true)
                           : demoCatalogueTree (*borrowed, false).setProperty ("_product_id", borrowed->productId, nullptr);
        }

        return item;
    }

    /** A search catalogue item as a library item: it refers to its content by its sha. */
    static juce::ValueTree demoCatalogueTree (const DemoCatalogue::Item& entry, bool asDemo)
    {
        juce::ValueTree item ("item");
        item.setProperty ("uuid", entry.uuid, nullptr)
            .setProperty ("parent_uuid", entry.parentUuid, nullptr)
            .setProperty ("name", entry.name, nullptr)
            .setProperty ("directory", "0", nullptr)
            .setProperty ("bpm", entry.bpm > 0 ? juce::String (juce::roundToInt (entry.bpm)) : juce::String(),
                          nullptr)
            .setProperty ("cloud_data_fingerprint", entry.sha, nullptr)
            .setProperty (asDemo ? "_demo" : "_store_only", "1", nullptr);

        for (const auto& tag : entry.tagUuids)
            item.appendChild (juce::ValueTree ("tag").setProperty ("uuid", tag, nullptr), nullptr);

        return item;
    }

    juce::ValueTree catalogueTree (const CatalogueItem& entry, bool asDemo) const
    {
        juce::ValueTree item ("item");
        item.setProperty ("uuid", entry.uuid, nullptr)
            .setProperty ("name", entry.name, nullptr)
            .setProperty ("directory", "0", nullptr)
            .setProperty ("bpm", entry.bpm, nullptr)
            .setProperty ("format", entry.format, nullptr)
            .setProperty ("cloud_data_fingerprint", juce::String (md5Hex (catalogueContent (entry))), nullptr)
            .setProperty ("_product_id", entry.productId, nullptr);

        if (asDemo)
            item.setProperty ("_demo", "1", nullptr);
        else
            item.setProperty ("_store_only", "1", nullptr);

        return item;
    }

    /** Gives a user's library, once, a folder holding the store's demo items; a demo account,
        whose record says it has storage in use, also gets its cloud storage folder.
    */
    bool seedDemoLibrary (juce::ValueTree& tree, int extraItems) const
    {
        const auto addedStorage = seedDemoStorageFolder (tree);

        if ((bool)tree["_demo_library"])
            return addedStorage;

        tree.setProperty ("_demo_library", true, nullptr);
        auto items = tree.getOrCreateChildWithName ("cloud_items", nullptr);
        const auto now = juce::Time::currentTimeMillis();

        // The generated items stand for a library the account already had: changed before the
        // first sync began, so that the next sync (which lists again what changed in the second
        // its predecessor started) does not list them all once more.
        if (extraItems > 0)
            seedSyncArchive (items, extraItems, now - 60 * 60 * 1000);
        const juce::String folder ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4f00");

        if (!items.getChildWithProperty ("uuid", folder).isValid())
            items.appendChild (juce::ValueTree ("item")
                                   .setProperty ("uuid", folder, nullptr)
                                   .setProperty ("parent_uuid", libraryRootUuid, nullptr)
                                   .setProperty ("name", "Demo Sounds", nullptr)
                                   .setProperty ("directory", "1", nullptr)
                                   .setProperty ("updated_at", now, nullptr),
                               nullptr);

        for (auto& entry : catalogue)
            if (!items.getChildWithProperty ("uuid", juce::String (entry.uuid)).isValid())
                items.appendChild (catalogueTree (entry, true)
                                       .setProperty ("parent_uuid", folder, nullptr)
                                       .setProperty ("updated_at", now, nullptr),
                                   nullptr);

        // A demo account (marked so by seedDemoAccount) has some of the store search's items too.
        if ((bool)tree.getChildWithName ("account")["_demo_seeded"])
            for (const auto* entry : DemoCatalogue::demoLibraryItems())
                if (!items.getChildWithProperty ("uuid", entry->uuid).isValid())
                    items.appendChild (demoCatalogueTree (*entry, true)
                                           .setProperty ("parent_uuid", folder, nullptr)
                                           .setProperty ("updated_at", now, nullptr),
                                       nullptr);

        if ((bool)tree.getChildWithName ("account")["_demo_seeded"])
        {
            // ... and one sample with a real sound to download, play and export,
            appendOwnedDemoFile (items, folder, now, ownedDemoLoopUuid, ownedDemoLoopName, "120", "wav",
                                 ownedDemoLoopSha);
            // ... a group file of our own that the drum kit converter turns into a kit,
            appendOwnedDemoFile (items, folder, now, ownedDemoGroupUuid, ownedDemoGroupName, {}, "mxgrp",
                                 ownedDemoGroupSha);
            // ... and one REX loop.
            appendOwnedDemoFile (items, folder, now, ownedDemoRexLoopUuid, ownedDemoRexLoopName, "120", "rx2",
                                 ownedDemoRexLoopSha);
        }

        if ((bool)tree.getChildWithName ("account")["_demo_seeded"])
            seedDemoPresetPack (items, folder, now);

        return true;
    }

    /** Appends one of the demo account's own files to the demo folder unless it is there
        already; an empty bpm leaves the "bpm" property out.
    */
    static void appendOwnedDemoFile (juce::ValueTree& items, const juce::String& folder, juce::int64 now,
                                     const juce::String& uuid, const juce::String& name, const juce::String& bpm,
                                     const juce::String& format, const std::string& sha)
    {
        if (items.getChildWithProperty ("uuid", uuid).isValid())
            return;

        juce::ValueTree item ("item");
        item.setProperty ("uuid", uuid, nullptr)
            .setProperty ("parent_uuid", folder, nullptr)
            .setProperty ("name", name, nullptr)
            .setProperty ("directory", "0", nullptr);

        if (bpm.isNotEmpty())
            item.setProperty ("bpm", bpm, nullptr);

        item.setProperty ("format", format, nullptr)
            .setProperty ("cloud_data_fingerprint", juce::String (sha), nullptr)
            .setProperty ("_demo", "1", nullptr)
            .setProperty ("updated_at", now, nullptr);
        items.appendChild (item, nullptr);
    }

    /** Adds the demo preset pack's folder (inside the demo folder, so the library's top level
        keeps its folders) and presets that are not there yet.
    */
    void seedDemoPresetPack (juce::ValueTree& items, const juce::String& demoFolder, juce::int64 now) const
    {
        if (!items.getChildWithProperty ("uuid", juce::String (demoPresetPackUuid)).isValid())
            items.appendChild (juce::ValueTree ("item")
                                   .setProperty ("uuid", demoPresetPackUuid, nullptr)
                                   .setProperty ("parent_uuid", demoFolder, nullptr)
                                   .setProperty ("name", demoPresetPackName, nullptr)
                                   .setProperty ("directory", "1", nullptr)
                                   .setProperty ("updated_at", now, nullptr),
                               nullptr);

        for (const auto& preset : demoPresets)
        {
            if (items.getChildWithProperty ("uuid", juce::String (preset.uuid)).isValid())
                continue;

            juce::ValueTree item ("item");
            item.setProperty ("uuid", preset.uuid, nullptr)
                .setProperty ("parent_uuid", demoPresetPackUuid, nullptr)
                .setProperty ("name", preset.name, nullptr)
                .setProperty ("directory", "0", nullptr)
                .setProperty ("format", "fxp", nullptr)
                .setProperty ("cloud_data_fingerprint", juce::String (demoPresetShas.at (preset.uuid)), nullptr)
                .setProperty ("_demo", "1", nullptr)
                .setProperty ("updated_at", now, nullptr);

            if (juce::String (preset.formatTag).isNotEmpty())
                item.appendChild (juce::ValueTree ("tag").setProperty ("uuid", preset.formatTag, nullptr), nullptr);

            items.appendChild (item, nullptr);
        }
    }

    /** A folder of generated samples, so that a first sync has many pages to fetch. Their
        uuids follow from their number, the same in every run.
    */
    static void seedSyncArchive (juce::ValueTree& items, int count, juce::int64 now)
    {
        const juce::String folder ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4f02");
        items.appendChild (juce::ValueTree ("item")
                               .setProperty ("uuid", folder, nullptr)
                               .setProperty ("parent_uuid", libraryRootUuid, nullptr)
                               .setProperty ("name", "Sync Archive", nullptr)
                               .setProperty ("directory", "1", nullptr)
                               .setProperty ("updated_at", now, nullptr),
                           nullptr);

        for (int i = 0; i < count; ++i)
            items.appendChild (juce::ValueTree ("item")
                                   .setProperty ("uuid", "6a0c7b3e-0000-4000-8000-" + juce::String::toHexString (i).paddedLeft ('0', 12), nullptr)
                                   .setProperty ("parent_uuid", folder, nullptr)
                                   .setProperty ("name", "Archive hit " + juce::String (i + 1) + ".wav", nullptr)
                                   .setProperty ("directory", "0", nullptr)
                                   .setProperty ("format", "wav", nullptr)
                                   .setProperty ("updated_at", now, nullptr),
                               nullptr);
    }

    /** The folder that holds a demo account's cloud storage, flagged as such (bit 15), so that
        an account with storage in use has the folder the application looks for. Added also to a
        library seeded before the folder existed.
    */
    static bool seedDemoStorageFolder (juce::ValueTree& tree)
    {
        if (!(bool)tree.getChildWithName ("account")["_demo_seeded"])
            return false;

        auto items = tree.getOrCreateChildWithName ("cloud_items", nullptr);
        const juce::String folder ("5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4f01");

        if (items.getChildWithProperty ("uuid", folder).isValid())
            return false;

        items.appendChild (juce::ValueTree ("item")
                               .setProperty ("uuid", folder, nullptr)
                               .setProperty ("parent_uuid", libraryRootUuid, nullptr)
                               .setProperty ("name", "Cloud Storage", nullptr)
                               .setProperty ("directory", "1", nullptr)
                               .setProperty ("flags", juce::String ((juce::int64)1 << 15), nullptr)
                               .setProperty ("updated_at", juce::Time::currentTimeMillis(), nullptr),
                           nullptr);
        return true;
    }

    static bool isDirectory (const juce::ValueTree& item)
    {
        const auto text = item["directory"].toString();
        return text == "1" || text == "true";
    }

    //==============================================================================
    /** A link to a file route that holds for an hour, signed with this server's secret. */
    std::string signedLink (const httplib::Request& req, const std::string& path) const
    {
        const auto expires = std::to_string (juce::Time::currentTimeMillis() / 1000 + linkLifetimeSeconds);
        return "https://127.0.0.1:" + std::to_string (req.local_port) + path + "?expires=" + expires +
               "&signature=" + signature (path, expires);
    }

    std::string signature (const std::string& path, const std::string& expires) const
    {
        return sha256Hex (secret + "\n" + path + "\n" + expires);
    }

    bool checkSignature (const httplib::Request& req) const
    {
        const auto expires = parameter (req, "expires");
        const auto given = parameter (req, "signature");

        if (expires.empty() || given.empty() || expires.size() > 18 ||
            expires.find_first_not_of ("0123456789") != std::string::npos)
            return false;

        if (std::stoll (expires) < juce::Time::currentTimeMillis() / 1000)
            return false;

        return given == signature (req.path, expires);
    }

    //==============================================================================
    /** The item as the service describes one. */
    std::unique_ptr<juce::XmlElement> describe (const httplib::Request& req, const juce::ValueTree& item,
                                                const char* tagName = "cloud_item")
    {
        auto root = std::make_unique<juce::XmlElement> (tagName);
        const auto add = [&root] (const char* name, const juce::String& text)
        { root->createNewChildElement (name)->addTextElement (text); };

        add ("uuid", item["uuid"].toString());
        add ("parent_uuid", item["parent_uuid"].toString());
        add ("name", item["name"].toString());
        add ("directory", isDirectory (item) ? "true" : "false");
        add ("description", item["description"].toString());
        add ("bpm", item["bpm"].toString());

        if (item.hasProperty ("flags"))
            add ("flags", item["flags"].toString());

        const auto fingerprint = item["cloud_data_fingerprint"].toString().toStdString();

        if (!isDirectory (item) && !fingerprint.empty())
        {
            auto* cloudData = root->createNewChildElement ("cloud_data");
            auto* fingerprintElement = cloudData->createNewChildElement ("fingerprint");

            ContentInfo info;

            if (!findItemContent (item, info))
            {
                fingerprintElement->addTextElement (juce::String (fingerprint));
            }
            else
            {
                fingerprintElement->addTextElement (juce::String (info.fingerprint));
                cloudData->createNewChildElement ("sha")->addTextElement (juce::String (info.sha));

                // Only what is in the library can be downloaded.
                if (!item.hasProperty ("_store_only"))
                    add ("download", juce::String (signedLink (req, "/files/" + info.sha)));
            }
        }

        if (item.getNumChildren() > 0)
        {
            auto* tags = root->createNewChildElement ("tags");

            for (const auto& tag : item)
                if (tag.hasType ("tag"))
                    tags->createNewChildElement ("tag")->createNewChildElement ("uuid")->addTextElement (
                        tag["uuid"].toString());
        }

        auto* attributes = root->createNewChildElement ("attributes");

        for (int i = 0; i < item.getNumProperties(); ++i)
        {
            const auto name = item.getPropertyName (i).toString();

            if (name.startsWith ("_") || name == "uuid" || name == "parent_uuid" || name == "name" ||
                name == "directory" || name == "description" || name == "bpm" || name == "flags" ||
                name == "updated_at" || name == "cloud_data_fingerprint")
                continue;

            auto* attribute = attributes->createNewChildElement ("attribute");
            attribute->setAttribute ("name",
                                     name == "favourited_at" ? juce::String ("favourite_added_date") : name);
            attribute->addTextElement (item[item.getPropertyName (i)].toString());
        }

        return root;
    }

    /** The preview block of an item; null when the service holds no content for it. */
    std::unique_ptr<juce::XmlElement> previewOf (const httplib::Request& req, const juce::ValueTree& item)
    {
        if (isDirectory (item))
            return nullptr;

        const bool owned = !item.hasProperty ("_store_only");

        // Items heard through a generated sound: the search catalogue's own, the small fixed
        // catalogue's (whose content is stand-in bytes), and the items that carry a catalogue
        // sound's sha under a uuid of their own.
        const DemoCatalogue::Item* sound = DemoCatalogue::findByUuid (item["uuid"].toString());

        if (sound == nullptr)
            if (auto* entry = findCatalogueItem (item["uuid"].toString().toStdString()))
                sound = &DemoCatalogue::items()[(size_t)(entry - std::begin (catalogue)) * 17
                                                 % DemoCatalogue::items().size()];

        if (sound == nullptr)
            sound = DemoCatalogue::findBySha (item["cloud_data_fingerprint"].toString());

        if (sound != nullptr)
        {
            auto cloudData = std::make_unique<juce::XmlElement> ("cloud_data");

            if (!addDemoPreviewLinks (req, *sound, owned, *cloudData))
                return nullptr;

            return cloudData;
        }

        ContentInfo info;

        if (!findItemContent (item, info))
            return nullptr;

        auto cloudData = std::make_unique<juce::XmlElement> ("cloud_data");
        cloudData->createNewChildElement ("ogg")->addTextElement (
            owned ? juce::String (signedLink (req, "/files/" + info.sha + "/preview.ogg")) : juce::String());
        cloudData->createNewChildElement ("noised")->addTextElement (
            juce::String (signedLink (req, "/files/" + info.sha + "/noised.ogg")));
        return cloudData;
    }

    //==============================================================================
    /** The generated preview of a demo catalogue item; false when it is missing. */
    bool readDemoPreview (const DemoCatalogue::Item& item, bool noised, std::string& bytes)
    {
        juce::MemoryBlock block;

        if (!demoPreviewFile (item, noised).loadFileAsData (block) || block.getSize() == 0)
            return false;

        bytes.assign (static_cast<const char*> (block.getData()), block.getSize());
        return true;
    }

    /** Adds the signed "ogg" (empty unless owned) and "noised" links of a demo catalogue item;
        false, adding nothing, when either of its files is missing.
    */
    bool addDemoPreviewLinks (const httplib::Request& req, const DemoCatalogue::Item& item, bool owned,
                              juce::XmlElement& cloudData)
    {
        const auto plainFile = demoPreviewFile (item, false), noisedFile = demoPreviewFile (item, true);

        if (!plainFile.existsAsFile() || !noisedFile.existsAsFile())
        {
            // Once per run: a build without the generated previews would otherwise log every item
            // of every search.
            if (!reportedMissingPreviews.exchange (true) && context.log != nullptr)
                context.log (
                    "demo previews missing, items are listed without them: " +
                    (plainFile.existsAsFile() ? noisedFile : plainFile).getFullPathName().toStdString());

            return false;
        }

        const auto path = "/files/" + item.sha.toStdString();
        cloudData.createNewChildElement ("ogg")->addTextElement (
            owned ? juce::String (signedLink (req, path + "/preview.ogg")) : juce::String());
        cloudData.createNewChildElement ("noised")->addTextElement (
            juce::String (signedLink (req, path + "/noised.ogg")));
        return true;
    }

    juce::File demoPreviewFile (const DemoCatalogue::Item& item, bool noised) const
    {
        return context.demoPreviewFolder.getChildFile (noised ? DemoCatalogue::noisedPreviewFileName (item)
                                                              : DemoCatalogue::previewFileName (item));
    }

    /** The waveform text of a demo catalogue item, as the program reads it: the Base64 text of
        the stored block of the preview computed from the item's plain preview. Empty when that
        file is missing or cannot be decoded; the service then has no waveform for the item.
        Computed once per item and kept, as the files do not change while the service runs.
    */
    std::string demoWaveformOf (const DemoCatalogue::Item& item)
    {
        const auto key = item.sha.toStdString();

        {
            const std::lock_guard<std::mutex> guard (demoWaveformLock);

            if (const auto found = demoWaveforms.find (key); found != demoWaveforms.end())
                return found->second;
        }

        const auto preview = WaveformPreviewData::computeFromFile (demoPreviewFile (item, false));
        std::string text;

        if (preview.state == 1)
        {
            juce::MemoryBlock block;
            preview.writeBlock (block);
            text = juce::Base64::toBase64 (block.getData(), block.getSize()).toStdString();
        }

        const std::lock_guard<std::mutex> guard (demoWaveformLock);
        return demoWaveforms.emplace (key, text).first->second;
    }

    /** What the waveform route knows of a hash: uploaded content first, then the demo catalogue's
        items, which answer with the hash they are listed with (the hash the program asks with).
        False when neither has a waveform for it.
    */
    bool findWaveform (const std::string& sha, ContentInfo& info)
    {
        if (findContent ("sha", sha, info))
            return true;

        const auto* demo = DemoCatalogue::findBySha (juce::String (sha));

        if (demo == nullptr)
            return false;

        info = {};
        info.sha = info.fingerprint = demo->sha.toStdString();
        info.waveform = demoWaveformOf (*demo);
        return !info.waveform.empty();
    }

    //==============================================================================
    DevServerContext& context;
    ContentStore contents;
    std::atomic<bool> reportedMissingPreviews{false};
    std::mutex demoWaveformLock;
    std::map<std::string, std::string> demoWaveforms;
    std::mutex contentPreviewLock;
    std::map<std::string, std::string> contentPreviews; // by sha and kind; empty: none can be made
    std::string secret;
    std::map<std::string, std::string> catalogueShas;
    std::string ownedDemoLoopSha;
    std::string ownedDemoGroupSha;
    std::string ownedDemoRexLoopSha;
    std::map<std::string, std::string> demoPresetShas; // by preset uuid
};

void answerText (httplib::Response& res, int status, const std::string& text)
{
    res.status = status;
    res.set_content (text, textType);
}

/** The fields of a cloud_item[<field>] form, in request order; false for a field name the
    service does not take.
*/
bool readItemFields (const httplib::Request& req, std::vector<std::pair<std::string, std::string>>& fields)
{
    static const std::regex pattern (R"(cloud_item\[([a-z][a-z0-9_]*)\])");

    for (const auto& [key, value] : req.params)
    {
        if (key.rfind ("cloud_item[", 0) != 0)
            continue;

        std::smatch match;

        if (!std::regex_match (key, match, pattern))
            return false;

        fields.emplace_back (match[1].str(), value);
    }

    return true;
}
} // namespace

//==============================================================================
void addCloudItemRoutes (httplib::SSLServer& server, DevServerContext& context)
{
    auto service = std::make_shared<CloudItemService> (context);
    auto* const c = &context;

    context.addDemoPreview = [service, c] (const std::string& user, const httplib::Request& req,
                                           const DemoCatalogue::Item& item, juce::XmlElement& cloudData)
    {
        bool owned = false;
        c->store.read (
            user,
            [&owned, &item] (const juce::ValueTree& tree) {
                owned =
                    tree.getChildWithName ("cloud_items").getChildWithProperty ("uuid", item.uuid).isValid();
            });
        return service->addDemoPreviewLinks (req, item, owned, cloudData);
    };

    context.describeCollectionItem = [service] (const std::string& user, const httplib::Request& req,
                                                const juce::String& uuid, juce::int64 addedAt)
    {
        // The demo account's own items are user content, described as such.
        if (auto own = describeDemoOwnItem (uuid, addedAt))
            return own;

        auto item = service->findVisibleItem (user, uuid.toLowerCase().toStdString());

        if (!item.isValid())
            return std::unique_ptr<juce::XmlElement>();

        // A collection's database is flat: its items hang below its root.
        item.setProperty ("parent_uuid", libraryRootUuid, nullptr)
            .setProperty ("added_to_collection_at", addedAt, nullptr);
        return service->describe (req, item);
    };

    // A route of one item the user can see, named by the first group of its pattern; 404 for
    // any other.
    using ItemHandler =
        std::function<void (const juce::ValueTree& item, const httplib::Request&, httplib::Response&)>;

    const auto itemRoute = [service, c] (ItemHandler handler)
    {
        return userRoute (
            *c,
            [service, handler] (const std::string& user, const httplib::Request& req, httplib::Response& res)
            {
                const auto item = service->findVisibleItem (user, lowerCase (req.matches[1].str()));

                if (!item.isValid())
                    return answerText (res, 404, "no such item");

                handler (item, req, res);
            });
    };

    //==============================================================================
    // Creates an item, or changes the fields of one that exists.
    server.Post (
        "/api/cloud_items.xml",
        userRoute (*c,
                   [service, c] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                   {
                       std::vector<std::pair<std::string, std::string>> fields;

                       if (!readItemFields (req, fields))
                           return answerText (res, 400, "unknown cloud_item field");

                       const auto uuid = lowerCase (parameter (req, "cloud_item[uuid]"));

                       if (!isItemUuid (uuid))
                           return answerText (res, 400, "cloud_item[uuid] is missing or malformed");

                       int status = 200;

                       c->store.modify (
                           user,
                           [&] (juce::ValueTree& tree)
                           {
                               auto items = tree.getOrCreateChildWithName ("cloud_items", nullptr);
                               auto item = items.getChildWithProperty ("uuid", juce::String (uuid));

                               if (!item.isValid())
                               {
                                   if (parameter (req, "cloud_item[name]").empty())
                                   {
                                       status = 422;
                                       return false;
                                   }

                                   item = juce::ValueTree ("item");
                                   item.setProperty ("uuid", juce::String (uuid), nullptr);
                                   items.appendChild (item, nullptr);
                               }

                               item.setProperty ("updated_at", juce::Time::currentTimeMillis(), nullptr);

                               for (const auto& [name, value] : fields)
                                   if (name != "uuid")
                                       item.setProperty (
                                           juce::Identifier (name),
                                           juce::String (name == "parent_uuid" ? lowerCase (value) : value),
                                           nullptr);

                               return true;
                           });

                       if (status != 200)
                           return answerText (res, status, "no such item");

                       answerXml (res, *service->describe (req, service->findLibraryItem (user, uuid)));
                   }));

    //==============================================================================
    // The user's library changed since a time, page by page (page counts from 1). A fresh
    // account first gets a folder of the store's demo items, so a new installation has a
    // library to show.
    server.Get (
        "/api/cloud_items.xml",
        userRoute (*c,
                   [service, c] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                   {
                       c->store.modify (user, [service, c] (juce::ValueTree& tree)
                                        { return service->seedDemoLibrary (tree, c->extraLibraryItems); });

                       // Outside the store's lock: the other routes go on answering meanwhile.
                       if (c->libraryPageDelayMs > 0)
                           c->waitUnlessStopping (c->libraryPageDelayMs);

                       c->waitWhileLibraryPagesHeld();

                       const auto sinceText = parameter (req, "since");
                       const auto since =
                           sinceText.empty() ? (juce::int64)-1 : juce::String (sinceText).getLargeIntValue();
                       const auto page = juce::jmax (1, juce::String (parameter (req, "page")).getIntValue());
                       const auto perPageText = parameter (req, "per_page");
                       const auto perPage = juce::jlimit (
                           1, 1000, perPageText.empty() ? 200 : juce::String (perPageText).getIntValue());

                       // One pass under the lock counts the changes and copies only the page's
                       // own, so that a library of 100,000 items is served page by page without
                       // copying it for every request. They are described after the lock is
                       // given back: describing looks up their content in the shared tree.
                       const auto first = (juce::int64) (page - 1) * perPage;
                       juce::int64 total = 0;
                       std::vector<std::pair<juce::ValueTree, bool>> onPage; // item, deleted

                       c->store.read (user,
                                      [&] (const juce::ValueTree& tree)
                                      {
                                          for (const auto* list : {"cloud_items", "deleted_cloud_items"})
                                              for (const auto& item : tree.getChildWithName (list))
                                              {
                                                  // "since" is a server time in seconds; a
                                                  // change in that same second is listed again
                                                  // rather than missed.
                                                  if (since >= 0 &&
                                                      (juce::int64)item["updated_at"] < since * 1000)
                                                      continue;

                                                  if (total >= first && total < first + perPage)
                                                      onPage.emplace_back (item.createCopy(), list[0] == 'd');

                                                  ++total;
                                              }
                                      });

                       juce::XmlElement root ("cloud_items");
                       auto* meta = root.createNewChildElement ("paging_meta");
                       const auto pages = (total + perPage - 1) / perPage;
                       meta->createNewChildElement ("pages_count")->addTextElement (juce::String (pages));
                       meta->createNewChildElement ("total_count")->addTextElement (juce::String (total));
                       root.createNewChildElement ("total_items_on_page")
                           ->addTextElement (juce::String ((int)onPage.size()));

                       for (const auto& [item, deleted] : onPage)
                       {
                           auto element = service->describe (req, item);

                           if (deleted)
                               element->createNewChildElement ("deleted")->addTextElement ("true");

                           root.addChildElement (element.release());
                       }

                       answerXml (res, root);
                   }));

    //==============================================================================
    // Lookups of many items; registered before the single-item routes, whose pattern the
    // names would match too.
    server.Get (
        "/api/cloud_items/bulk_show.xml",
        userRoute (*c,
                   [service] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                   {
                       const auto uuids = parameters (req, "cloud_item[uuid][]");

                       if (uuids.size() > maxLookupsPerRequest)
                           return answerText (res, 400, "at most 45 items per request");

                       juce::XmlElement root ("cloud_items");

                       for (const auto& uuid : uuids)
                           if (const auto item = service->findVisibleItem (user, lowerCase (uuid));
                               item.isValid())
                               root.addChildElement (service->describe (req, item).release());

                       answerXml (res, root);
                   }));

    server.Get (
        "/api/cloud_items/bulk_preview.xml",
        userRoute (*c,
                   [service] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                   {
                       juce::XmlElement root ("cloud_items");

                       for (const auto& uuid : parameters (req, "cloud_item[uuid][]"))
                       {
                           const auto item = service->findVisibleItem (user, lowerCase (uuid));

                           if (!item.isValid())
                               continue;

                           auto* element = root.createNewChildElement ("cloud_item");
                           element->createNewChildElement ("uuid")->addTextElement (item["uuid"].toString());

                           if (auto preview = service->previewOf (req, item))
                               element->addChildElement (preview.release());
                       }

                       answerXml (res, root);
                   }));

    //==============================================================================
    // Items like one item: of the same format, or with kind=rhythm of the same tempo.
    server.Get (
        R"(/api/cloud_items/([0-9A-Za-z_-]+)/match)",
        userRoute (*c,
                   [service, c] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                   {
                       const auto kind = parameter (req, "kind");

                       if (!kind.empty() && kind != "rhythm")
                           return answerText (res, 400, "kind must be rhythm when given");

                       const auto uuid = lowerCase (req.matches[1].str());
                       const auto reference = service->findVisibleItem (user, uuid);

                       if (!reference.isValid())
                           return answerText (res, 404, "no such item");

                       const juce::Identifier key (kind == "rhythm" ? "bpm" : "format");
                       const auto wanted = reference[key].toString();

                       std::vector<juce::ValueTree> candidates;

                       c->store.read (user,
                                      [&candidates] (const juce::ValueTree& tree)
                                      {
                                          for (const auto& item : tree.getChildWithName ("cloud_items"))
                                              candidates.push_back (item.createCopy());
                                      });

                       for (auto& entry : catalogue)
                           if (!service->findLibraryItem (user, entry.uuid).isValid())
                               candidates.push_back (service->catalogueTree (entry, false));

                       juce::XmlElement root ("cloud_items");

                       for (const auto& item : candidates)
                           if (wanted.isNotEmpty() && item["uuid"].toString() != juce::String (uuid) &&
                               !CloudItemService::isDirectory (item) && item[key].toString() == wanted)
                               root.addChildElement (service->describe (req, item).release());

                       answerXml (res, root);
                   }));

    server.Get (
        R"(/api/cloud_items/([0-9A-Za-z_-]+)/preview\.xml)",
        itemRoute (
            [service] (const juce::ValueTree& item, const httplib::Request& req, httplib::Response& res)
            {
                juce::XmlElement root ("cloud_item");
                root.createNewChildElement ("uuid")->addTextElement (item["uuid"].toString());

                if (auto preview = service->previewOf (req, item))
                    root.addChildElement (preview.release());

                answerXml (res, root);
            }));

    server.Get (R"(/api/cloud_items/([0-9A-Za-z_-]+)/product_url\.xml)",
                itemRoute (
                    [] (const juce::ValueTree& item, const httplib::Request& req, httplib::Response& res)
                    {
                        juce::XmlElement root ("cloud_item");
                        auto* link = root.createNewChildElement ("product_url");

                        // The user's own items belong to no product.
                        if (item.hasProperty ("_product_id"))
                            link->addTextElement ("https://127.0.0.1:" + juce::String (req.local_port) +
                                                  "/shop/product/" + item["_product_id"].toString());

                        answerXml (res, root);
                    }));

    server.Post (
        R"(/api/cloud_items/([0-9A-Za-z_-]+)/add_demo\.xml)",
        userRoute (*c,
                   [service, c] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                   {
                       const auto uuid = lowerCase (req.matches[1].str());
                       const auto* entry = findCatalogueItem (uuid);

                       if (entry == nullptr)
                           return answerText (res,
                                              service->findLibraryItem (user, uuid).isValid() ? 422 : 404,
                                              "not a store item");

                       c->store.modify (
                           user,
                           [&] (juce::ValueTree& tree)
                           {
                               auto items = tree.getOrCreateChildWithName ("cloud_items", nullptr);

                               if (items.getChildWithProperty ("uuid", juce::String (uuid)).isValid())
                                   return false;

                               items.appendChild (
                                   service->catalogueTree (*entry, true)
                                       .setProperty ("updated_at", juce::Time::currentTimeMillis(), nullptr),
                                   nullptr);
                               return true;
                           });

                       answerXml (res, *service->describe (req, service->findLibraryItem (user, uuid)));
                   }));

    //==============================================================================
    server.Get (
        R"(/api/cloud_items/([0-9A-Za-z_-]+)\.xml)",
        itemRoute ([service] (const juce::ValueTree& item, const httplib::Request& req,
                              httplib::Response& res) { answerXml (res, *service->describe (req, item)); }));

    // Deletes an item, and everything inside it when it is a folder.
    server.Delete (
        R"(/api/cloud_items/([0-9A-Za-z_-]+)\.xml)",
        userRoute (*c,
                   [c] (const std::string& user, const httplib::Request& req, httplib::Response& res)
                   {
                       const auto uuid = lowerCase (req.matches[1].str());

                       const bool deleted = c->store.modify (
                           user,
                           [&uuid] (juce::ValueTree& tree)
                           {
                               auto items = tree.getChildWithName ("cloud_items");

                               if (!items.getChildWithProperty ("uuid", juce::String (uuid)).isValid())
                                   return false;

                               juce::StringArray doomed{juce::String (uuid)};

                               for (bool grew = true; grew;)
                               {
                                   grew = false;

                                   for (const auto& item : items)
                                       if (doomed.contains (item["parent_uuid"].toString()) &&
                                           !doomed.contains (item["uuid"].toString()))
                                       {
                                           doomed.add (item["uuid"].toString());
                                           grew = true;
                                       }
                               }

                               // The library listing tells clients of deletions by these.
                               auto deletions =
                                   tree.getOrCreateChildWithName ("deleted_cloud_items", nullptr);
                               const auto now = juce::Time::currentTimeMillis();

                               for (int i = items.getNumChildren(); --i >= 0;)
                                   if (doomed.contains (items.getChild (i)["uuid"].toString()))
                                   {
                                       const auto gone = items.getChild (i);
                                       deletions.appendChild (
                                           juce::ValueTree ("item")
                                               .setProperty ("uuid", gone["uuid"], nullptr)
                                               .setProperty ("parent_uuid", gone["parent_uuid"], nullptr)
                                               .setProperty ("name", gone["name"], nullptr)
                                               .setProperty ("directory", gone["directory"], nullptr)
                                               .setProperty ("updated_at", now, nullptr),
                                           nullptr);
                                       items.removeChild (i, nullptr);
                                   }

                               return true;
                           });

                       if (!deleted)
                           return answerText (res, 404, "no such item");

                       juce::XmlElement root ("cloud_item");
                       root.createNewChildElement ("uuid")->addTextElement (juce::String (uuid));
                       root.createNewChildElement ("deleted")->addTextElement ("true");
                       answerXml (res, root);
                   }));

    //==============================================================================
    // Cloud data: a multipart upload of one file in the part cloud_data[src].
    server.Post (
        "/api/cloud_data.xml",
        userRoute (
            *c,
            [service] (const std::string&, const httplib::Request& req, httplib::Response& res)
            {
                if (!req.is_multipart_form_data() || !req.has_file ("cloud_data[src]"))
                    return answerText (res, 400, "the file must come as the multipart part cloud_data[src]");

                const auto part = req.get_file_value ("cloud_data[src]");
                const auto info = service->storeContent (part.content, part.filename, part.content_type);

                juce::XmlElement root ("cloud_data");
                root.createNewChildElement ("sha")->addTextElement (juce::String (info.sha));
                root.createNewChildElement ("fingerprint")->addTextElement (juce::String (info.fingerprint));
                answerXml (res, root);
            }));

    // One waveform (cloud_data[sha]) or several (cloud_data[sha][], at most 45), of uploaded
    // content or of the demo catalogue's items (computed from their plain previews).
    server.Get ("/api/cloud_data/waveform.xml",
                userRoute (*c,
                           [service] (const std::string&, const httplib::Request& req, httplib::Response& res)
                           {
                               const auto describe = [] (const ContentInfo& info)
                               {
                                   auto element = std::make_unique<juce::XmlElement> ("cloud_data");
                                   element->createNewChildElement ("fingerprint")
                                       ->addTextElement (juce::String (info.fingerprint));
                                   element->createNewChildElement ("waveform")
                                       ->addTextElement (juce::String (info.waveform));
                                   return element;
                               };

                               if (req.has_param ("cloud_data[sha]"))
                               {
                                   ContentInfo info;

                                   if (!service->findWaveform (lowerCase (parameter (req, "cloud_data[sha]")),
                                                               info))
                                       return answerText (res, 404, "no such cloud data");

                                   juce::XmlElement root ("cloud_data_waveform");
                                   root.addChildElement (describe (info).release());
                                   return answerXml (res, root);
                               }

                               const auto shas = parameters (req, "cloud_data[sha][]");

                               if (shas.size() > maxLookupsPerRequest)
                                   return answerText (res, 400, "at most 45 hashes per request");

                               juce::XmlElement root ("cloud_data_waveforms");

                               for (const auto& sha : shas)
                                   if (ContentInfo info; service->findWaveform (lowerCase (sha), info))
                                       root.addChildElement (describe (info).release());

                               answerXml (res, root);
                           }));

    server.Get (R"(/api/cloud_data/([0-9A-Za-z_-]+)/exists\.xml)",
                userRoute (*c,
                           [service] (const std::string&, const httplib::Request& req, httplib::Response& res)
                           {
                               ContentInfo info;
                               juce::XmlElement root ("cloud_data");
                               root.createNewChildElement ("exists")->addTextElement (
                                   service->findContent ("sha", lowerCase (req.matches[1].str()), info)
                                       ? "true"
                                       : "false");
                               answerXml (res, root);
                           }));

    // What the service knows of an upload (the program does not ask; tests read back what
    // arrived).
    server.Get (
        R"(/api/cloud_data/([0-9A-Za-z_-]+)\.xml)",
        userRoute (
            *c,
            [service] (const std::string&, const httplib::Request& req, httplib::Response& res)
            {
                ContentInfo info;

                if (!service->findContent ("sha", lowerCase (req.matches[1].str()), info))
                    return answerText (res, 404, "no such cloud data");

                juce::XmlElement root ("cloud_data");
                root.createNewChildElement ("sha")->addTextElement (juce::String (info.sha));
                root.createNewChildElement ("fingerprint")->addTextElement (juce::String (info.fingerprint));
                root.createNewChildElement ("filename")
                    ->addTextElement (juce::String::fromUTF8 (info.filename.c_str()));
                root.createNewChildElement ("content_type")->addTextElement (juce::String (info.contentType));
                root.createNewChildElement ("size")->addTextElement (juce::String (info.size));
                answerXml (res, root);
            }));

    //==============================================================================
    // Signed file links: downloads and previews. No token: the link itself is the permission.
    server.Get (R"(/files/([0-9a-f]{64})(/preview\.ogg|/noised\.ogg)?)",
                c->withFaults (
                    [service] (const httplib::Request& req, httplib::Response& res)
                    {
                        if (!service->checkSignature (req))
                            return answerText (res, 403, "the link is not signed or has expired");

                        std::string bytes;
                        const auto sha = req.matches[1].str();
                        const bool isPreview = req.matches[2].length() > 0;
                        const bool noised = req.matches[2].str() == "/noised.ogg";
                        const auto* demo = DemoCatalogue::findBySha (juce::String (sha));

                        // A preview is always Ogg Vorbis: of uploaded content, its audio encoded;
                        // content that is not audio has none.
                        const bool found = demo != nullptr ? isPreview && service->readDemoPreview (*demo, noised, bytes)
                                           : isPreview     ? service->readContentPreview (sha, noised, bytes)
                                                           : service->readContent (sha, bytes);

                        if (!found)
                            return answerText (res, 404, isPreview ? "this file has no preview" : "no such file");

                        res.status = 200;
                        res.set_content (bytes, req.matches[2].length() > 0 ? "audio/ogg"
                                                                            : "application/octet-stream");
                    }));
}
