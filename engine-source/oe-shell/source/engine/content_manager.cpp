/*
 * Serves a packed content blob: an 8-byte header (magic, text length), a JSON index, then a data
 * area that the index points into. The accessors first call ensureIndex, which runs loadIndex on
 * first need. loadIndex parses into a temporary manager, checks that each named block lies inside
 * the blob, and then takes the fields over. Sample records are decoded and checked one by one in
 * readSampleIndex, so a bad record costs its own slot and not the whole index. The bytes come
 * through readBlob, which asks the blob adapter for its access object on each call.
 */
#include <engine/content.h>
#include <engine/content/encrypted_blob_file_reader.h>
#include <engine/engine_output.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace OndrelEngine
{
namespace
{
using Json = nlohmann::json;

// Built from shifts, so the result depends neither on the host's byte order nor on the alignment
// of the pointer. The bytes 08 01 00 00 give 8 + 256 = 264.
uint32_t littleEndian32 (const uint8_t* bytes) noexcept
{
    // Each byte is widened before its shift: a byte of 128 or more moved up by 24 bits would not
    // fit a signed int.
    return static_cast<uint32_t> (bytes[0]) | (static_cast<uint32_t> (bytes[1]) << 8) |
           (static_cast<uint32_t> (bytes[2]) << 16) | (static_cast<uint32_t> (bytes[3]) << 24);
}

// Two 32-bit halves, the low one first; the high half is widened before it is shifted by 32.
uint64_t littleEndian64 (const uint8_t* bytes) noexcept
{
    return static_cast<uint64_t> (littleEndian32 (bytes)) |
           (static_cast<uint64_t> (littleEndian32 (bytes + 4)) << 32);
}

/** An index number: an integer, or a finite real truncated towards zero, within 64 bits. */
bool readNumber (const Json& value, int64_t& result) noexcept
{
    // Asked first because nlohmann also calls an unsigned number an integer: read as int64_t, a
    // value above 2^63 - 1 would turn negative instead of being refused.
    if (value.is_number_unsigned())
    {
        const auto number = value.get<uint64_t>();

        if (number > static_cast<uint64_t> (std::numeric_limits<int64_t>::max()))
            return false;

        result = static_cast<int64_t> (number);
        return true;
    }

    if (value.is_number_integer())
    {
        result = value.get<int64_t>();
        return true;
    }

    if (value.is_number_float())
    {
        // 3.9 becomes 3 and -3.9 becomes -3.
        const double number = std::trunc (value.get<double>());

        // The bounds stay a little inside the int64_t range (about 9.22e18), since casting a real
        // outside that range is undefined.
        if (!std::isfinite (number) || number < -9.2e18 || number > 9.2e18)
            return false;

        result = static_cast<int64_t> (number);
        return true;
    }

    return false;
}

bool readMember (const Json& object, const char* key, int64_t& result) noexcept
{
    // A missing key and a value that is no number both answer false. The result is written only on
    // success, so a caller's preset value survives a failure.
    const auto found = object.find (key);
    return found != object.end() && readNumber (*found, result);
}

/** A block of the data area: offset from the data base (at most 2^62) and a size that fits
    the 32-bit field it is stored in. */
bool readBlock (const Json& object, uint32_t dataBase, uint64_t& offset, int32_t& size) noexcept
{
    if (!object.is_object())
        return false;

    int64_t at = 0;
    int64_t bytes = 0;

    // With the offset held to 2^62, adding the 32-bit base cannot wrap in 64 bits. Both outputs
    // stay untouched when the block is refused.
    if (!readMember (object, "at_byte", at) || !readMember (object, "size_bytes", bytes) || at < 0 ||
        at > (int64_t (1) << 62) || bytes < 0 || bytes > std::numeric_limits<int32_t>::max())
        return false;

    offset = static_cast<uint64_t> (at) + dataBase;
    size = static_cast<int32_t> (bytes);
    return true;
}

/** Why a stored sample index entry cannot describe a sample; null when it can. */
const char* entryFault (const SampleIndexEntry& entry, const uint8_t* stored) noexcept
{
    // The path field starts at byte 52 and is 252 bytes long, so a path has at most 251 characters
    // and its terminator. readSampleIndex later copies it as a C string and relies on a terminator
    // being found here.
    if (std::memchr (stored + 52, 0, 252) == nullptr)
        return "its path is not ended";

    if (entry.channels < 1 || entry.channels > 8)
        return "its channel count is out of range";

    // The sign is dropped for the width check, so -24 passes just as 24 does.
    const int bits = entry.format < 0 ? -entry.format : entry.format;

    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "its sample format is unknown";

    // The finite test also catches a NaN, which the comparison with 0 would let through.
    if (!std::isfinite (entry.sampleRate) || entry.sampleRate <= 0.0f)
        return "its sample rate is not a rate";

    if (entry.frames < 0)
        return "its frame count is negative";

    if (entry.overviewBytes > OEContentManager::maxOverviewBytes)
        return "its overview is too large";

    return nullptr;
}
} // namespace

//==================================================================================================
bool OEContentManager::isVersionAccepted (uint8_t major, uint8_t minor, uint8_t patch) noexcept
{
    (void)patch; // every patch level is at least 0
    return major >= 1 && minor >= 1;
}

bool OEContentManager::isUuid (const std::string& text) noexcept
{
    // The accepted shape is 8-4-4-4-12 hex digits with dashes at positions 8, 13, 18 and 23. Both
    // letter cases pass, and the digits themselves are not interpreted.
    if (text.size() != 36)
        return false;

    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];

        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
            if (c != '-')
                return false;
        }
        else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
        {
            return false;
        }
    }

    return true;
}

// Reads the index text into locals and writes the members only after each check has passed. The
// base is the blob offset of the data area; the stored block offsets are turned into blob offsets
// by adding it.
bool OEContentManager::parseIndex (const std::string& text, uint32_t base)
{
    // Anything behind the last closing brace is cut off, so trailing padding does not make the
    // JSON parser refuse the text.
    const auto closing = text.rfind ('}');

    if (closing == std::string::npos)
        return false;

    try
    {
        // With exceptions switched off, a syntax error comes back as a discarded value; the
        // surrounding try is left for other throws, such as a failed allocation.
        const auto document = Json::parse (
            text.begin(), text.begin() + static_cast<std::ptrdiff_t> (closing) + 1, nullptr, false);

        if (document.is_discarded() || !document.is_object() || document.empty())
            return false;

        const auto version = document.find ("version");
        const auto uuidValue = document.find ("uuid");

        if (version == document.end() || !version->is_object() || uuidValue == document.end() ||
            !uuidValue->is_string())
            return false;

        int64_t major = 0;
        int64_t minor = 0;
        int64_t patch = 0;

        if (!readMember (*version, "major", major) || !readMember (*version, "minor", minor) ||
            !readMember (*version, "patch", patch))
            return false;

        const auto uuidText = uuidValue->get<std::string>();

        if (!isUuid (uuidText))
            return false;

        std::vector<InstrumentEntry> parsedInstruments;

        if (const auto list = document.find ("instruments"); list != document.end())
        {
            // A missing list means no instruments, while a list of another type refuses the whole
            // index.
            if (!list->is_array() && !list->is_object())
                return false;

            // An object's members come in key order: nlohmann keeps objects sorted.
            for (const auto& item : *list)
            {
                if (!item.is_object())
                    return false;

                const auto name = item.find ("name");
                InstrumentEntry entry;

                // One malformed instrument refuses the whole index too, unlike a malformed sample
                // record, which loses only its own slot.
                if (name == item.end() || !name->is_string() ||
                    !readBlock (item, base, entry.offset, entry.size))
                    return false;

                entry.name = name->get<std::string>();
                parsedInstruments.push_back (std::move (entry));
            }
        }

        int64_t starts = 0;
        const auto sampleIndex = document.find ("sample_index");
        uint64_t indexOffset = 0;
        int32_t indexSize = 0;

        // The start time and the sample index are required. A real start time is truncated by
        // readNumber, so 12.7 is taken as 12.
        if (!readMember (document, "sample_starts_msec", starts) ||
            starts < std::numeric_limits<int32_t>::min() || starts > std::numeric_limits<int32_t>::max() ||
            sampleIndex == document.end() || !readBlock (*sampleIndex, base, indexOffset, indexSize))
            return false;

        uint64_t encryptedOffset = 0;
        int32_t encryptedSize = 0;
        uint64_t plainOffset = 0;
        int32_t plainSize = 0;

        // The two metadata blocks are optional: an absent one keeps offset 0 and size 0, which
        // isInContent accepts as an empty range. One that is present but malformed still refuses
        // the index.
        if (const auto block = document.find ("metadata_encrypted");
            block != document.end() && !readBlock (*block, base, encryptedOffset, encryptedSize))
            return false;

        if (const auto block = document.find ("metadata_plain");
            block != document.end() && !readBlock (*block, base, plainOffset, plainSize))
            return false;

        versionMajor = static_cast<uint8_t> (major);
        versionMinor = static_cast<uint8_t> (minor);
        versionPatch = static_cast<uint8_t> (patch);
        uuid = uuidText;
        dataBase = base;
        instruments = std::move (parsedInstruments);
        sampleStartsMsec = static_cast<int32_t> (starts);
        sampleIndexOffset = indexOffset;
        sampleIndexSize = indexSize;
        encryptedMetadataOffset = encryptedOffset;
        encryptedMetadataSize = encryptedSize;
        plainMetadataOffset = plainOffset;
        plainMetadataSize = plainSize;
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// Tells whether a range of blob bytes exists by reading its last byte: for offset 100 and size 50
// that is byte 149. An empty range counts as inside whatever its offset, so unused blocks need no
// valid position.
bool OEContentManager::isInContent (uint64_t offset, uint64_t size)
{
    if (size == 0)
        return true;

    // Without this test offset + size could wrap around to a small number and probe a byte that
    // does exist.
    if (offset > std::numeric_limits<uint64_t>::max() - size)
        return false;

    // The byte sequence has no gaps, so a range is held exactly when its last byte can be read.
    uint8_t last = 0;
    return readBlob (&last, offset + size - 1, 1);
}

// Loads and checks the index, and changes this object's fields only when the whole of it has been
// accepted.
bool OEContentManager::loadIndex()
{
    uint8_t header[8] = {};

    // The magic is compared before the length is read, so a foreign blob is refused after its
    // first four bytes.
    if (!readBlob (header, 0, 4) || littleEndian32 (header) != contentBlobMagic ||
        !readBlob (header + 4, 4, 4))
        return false;

    const uint32_t length = littleEndian32 (header + 4);

    // Checked before the buffer below is allocated, so the stored length cannot ask for more than
    // maxIndexBytes.
    if (length == 0 || length > maxIndexBytes)
        return false;

    std::string text (length, ' ');

    if (!readBlob (text.data(), 8, length))
        return false;

    // A second manager holds the parse result. The range checks below still run on this object,
    // because the temporary is not handed the blob adapter here.
    OEContentManager parsed;

    // The data area begins right behind the text: with a length of 1000 the base is 1008, and a
    // block stored at 0 lies at blob offset 1008.
    if (!parsed.parseIndex (text, length + 8) ||
        !isVersionAccepted (parsed.versionMajor, parsed.versionMinor, parsed.versionPatch))
        return false;

    // Every block the index names must lie within the content.
    if (!isInContent (parsed.sampleIndexOffset, static_cast<uint32_t> (parsed.sampleIndexSize)) ||
        !isInContent (parsed.encryptedMetadataOffset, static_cast<uint32_t> (parsed.encryptedMetadataSize)) ||
        !isInContent (parsed.plainMetadataOffset, static_cast<uint32_t> (parsed.plainMetadataSize)) ||
        static_cast<uint32_t> (parsed.sampleIndexSize) / sampleEntryBytes > maxSampleCount)
        return false;

    // The size limit matters because getInstrumentMetadata allocates the whole text at once.
    for (const auto& entry : parsed.instruments)
        if (static_cast<uint32_t> (entry.size) > maxStateTextBytes ||
            !isInContent (entry.offset, static_cast<uint32_t> (entry.size)))
            return false;

    // No check follows from here on. The loaded flag is set last, after the fields it vouches for.
    uuid = std::move (parsed.uuid);
    versionMajor = parsed.versionMajor;
    versionMinor = parsed.versionMinor;
    versionPatch = parsed.versionPatch;
    dataBase = parsed.dataBase;
    instruments = std::move (parsed.instruments);
    sampleStartsMsec = parsed.sampleStartsMsec;
    sampleIndexOffset = parsed.sampleIndexOffset;
    sampleIndexSize = parsed.sampleIndexSize;
    encryptedMetadataOffset = parsed.encryptedMetadataOffset;
    encryptedMetadataSize = parsed.encryptedMetadataSize;
    plainMetadataOffset = parsed.plainMetadataOffset;
    plainMetadataSize = parsed.plainMetadataSize;
    indexLoaded = true;
    return true;
}

// A failed load leaves the flag unset, so the next accessor call tries again; without an adapter
// the answer is false and nothing is read.
bool OEContentManager::ensureIndex()
{
    if (!indexLoaded && blobAdapter != nullptr)
        loadIndex();

    return indexLoaded;
}

//==================================================================================================
int OEContentManager::getSampleCount()
{
    // The division rounds down, so an incomplete record at the end of the index is not counted.
    return ensureIndex() ? static_cast<int> (static_cast<uint32_t> (sampleIndexSize) / sampleEntryBytes) : 0;
}

std::string OEContentManager::getUuid()
{
    return ensureIndex() ? uuid : std::string();
}

std::vector<std::string> OEContentManager::getInstrumentNames()
{
    std::vector<std::string> names;

    if (ensureIndex())
        for (const auto& entry : instruments)
            names.push_back (entry.name);

    return names;
}

std::string OEContentManager::getInstrumentMetadata (const std::string& name)
{
    if (!ensureIndex())
        return {};

    // With duplicate names the first entry in index order wins.
    const auto found = std::find_if (instruments.begin(), instruments.end(),
                                     [&name] (const InstrumentEntry& entry) { return entry.name == name; });

    if (found == instruments.end())
        return {};

    std::string text (static_cast<size_t> (found->size), '\0');

    // An empty text skips the read. An unknown name, a failed read and an empty entry all come
    // back as an empty string.
    if (!text.empty() && !readBlob (text.data(), found->offset, static_cast<uint32_t> (found->size)))
        return {};

    return text;
}

// Fills one slot for each stored record, so a position in the vector is the sample's index.
// Refused records keep a default entry in their slot instead of being removed, which would shift
// the later ones. Without an index the vector is left as it was.
bool OEContentManager::readSampleIndex (std::vector<SampleIndexEntry>& entries)
{
    if (!ensureIndex())
        return false;

    const auto count = static_cast<uint32_t> (getSampleCount());
    entries.assign (count, SampleIndexEntry{});

    // Read in batches, so that a large index needs no buffer of its whole size.
    constexpr uint32_t batchEntries = 1024;
    // Holds one batch, or less for a short index: 2500 records are read as 1024, 1024 and 452.
    std::vector<uint8_t> stored (static_cast<size_t> (std::min (count, batchEntries)) * sampleEntryBytes);

    for (uint32_t first = 0; first < count; first += batchEntries)
    {
        const uint32_t n = std::min (batchEntries, count - first);

        // The record position is multiplied in 64 bits before it is added to the index offset.
        if (!readBlob (stored.data(), sampleIndexOffset + uint64_t (first) * sampleEntryBytes,
                       n * sampleEntryBytes))
        {
            // Records decoded from earlier batches are dropped again, so a failed read leaves
            // defaults throughout, still one per sample.
            entries.assign (count, SampleIndexEntry{});
            return false;
        }

        for (uint32_t i = 0; i < n; ++i)
        {
            const uint8_t* bytes = stored.data() + size_t (i) * sampleEntryBytes;
            SampleIndexEntry entry;
            // The record is decoded field by field at fixed byte positions, independent of how the
            // compiler lays out SampleIndexEntry.
            entry.dataOffset = littleEndian64 (bytes);
            entry.tailOffset = littleEndian64 (bytes + 8);
            entry.overviewOffset = littleEndian64 (bytes + 16);
            entry.headBytes = littleEndian32 (bytes + 24);
            entry.tailBytes = littleEndian32 (bytes + 28);
            entry.encoding = littleEndian32 (bytes + 32);
            entry.overviewBytes = littleEndian32 (bytes + 36);
            entry.frames = static_cast<int32_t> (littleEndian32 (bytes + 40));
            const uint32_t rateBits = littleEndian32 (bytes + 44);
            // Copies the bit pattern into the float; a numeric conversion would give a different
            // value.
            std::memcpy (&entry.sampleRate, &rateBits, sizeof (float));
            entry.channels = static_cast<uint16_t> (bytes[48] | (bytes[49] << 8));
            // Passing through uint16_t keeps the sign: the bytes E8 FF form 0xFFE8, which becomes
            // -24.
            entry.format = static_cast<int16_t> (static_cast<uint16_t> (bytes[50] | (bytes[51] << 8)));

            // Stored offsets count from the data area. One without any bytes is left as stored,
            // and the wrap test below skips it as well.
            if (entry.headBytes != 0)
                entry.dataOffset += dataBase;
            if (entry.tailBytes != 0)
                entry.tailOffset += dataBase;
            if (entry.overviewBytes != 0)
                entry.overviewOffset += dataBase;

            const char* fault = entryFault (entry, bytes);

            // Offsets near the top of the range wrap when the data base is added: refused below.
            if (fault == nullptr && ((entry.dataOffset < dataBase && entry.headBytes != 0) ||
                                     (entry.tailOffset < dataBase && entry.tailBytes != 0) ||
                                     (entry.overviewOffset < dataBase && entry.overviewBytes != 0) ||
                                     !isInContent (entry.dataOffset, entry.headBytes) ||
                                     !isInContent (entry.tailOffset, entry.tailBytes) ||
                                     !isInContent (entry.overviewOffset, entry.overviewBytes)))
                fault = "its audio or overview lies outside the content";

            const uint32_t index = first + i;

            if (fault != nullptr)
            {
                // The flags outlive the call, so reading the index repeatedly prints one line for
                // a refused record and not one per read.
                if (reportedEntries.size() < count)
                    reportedEntries.resize (count, false);

                if (!reportedEntries[index])
                {
                    reportedEntries[index] = true;
                    const auto line = "Sample index entry " + std::to_string (index) + " refused: " + fault;
                    EngineOutput::printLine (line.c_str());
                }

                continue;
            }

            // Copies up to the terminator that entryFault found inside the path field.
            entry.path.assign (reinterpret_cast<const char*> (bytes + 52));
            entries[index] = std::move (entry);
        }
    }

    return true;
}

// Fails, and leaves the destination alone, when there is no adapter or it has no access object to
// give.
bool OEContentManager::readBlob (void* destination, uint64_t offset, uint32_t size)
{
    auto* access = blobAdapter != nullptr ? blobAdapter->get() : nullptr;
    return access != nullptr && access->read (destination, offset, size);
}

// Answers null when there is no access object or when it is an EncryptedBlobFileReader; for others
// the answer is whatever their map gives. A caller must therefore be ready to fall back on
// readBlob.
const void* OEContentManager::mapBlob (uint64_t offset, uint32_t size)
{
    auto* access = blobAdapter != nullptr ? blobAdapter->get() : nullptr;

    // The content file reader holds nothing in memory.
    if (access == nullptr || dynamic_cast<EncryptedBlobFileReader*> (access) != nullptr)
        return nullptr;

    return access->map (offset, size);
}
} // namespace OndrelEngine
