/*
 * Checks how OEContentManager reads the index of a content held in memory, and which damaged bytes
 * it refuses. The tests build an index text and a data area, join them with makeContent and give
 * the result to Loaded, which connects a MemoryBlob to a manager through a BlobAccessAdapter. The
 * index is read by the first query and not when the blob is connected, so a test can make reads
 * fail between the two. Stored offsets count from the data base, which lies 8 bytes plus the
 * padded text length into the content. A fault in the index empties all answers, while a fault in
 * one sample entry blanks that entry alone.
 */
#include <engine/content.h>
#include <engine/content/encrypted_blob_file_reader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace OndrelEngine;

namespace
{
// Holds letters of both cases, so comparing getUuid with it also shows that the spelling is kept
// as stored.
const char* const goodUuid = "0a1b2c3d-4e5f-6789-abcd-EF0123456789";

/** A content's byte sequence in memory; reads fail after failuresLeft reaches nothing. */
struct MemoryBlob final : IBlobAccess
{
    std::vector<uint8_t> bytes;
    // How many of the coming reads are refused. It can be set after the blob is connected, to fail
    // just the next load.
    int failuresLeft = 0;
    int reads = 0;

    bool read (void* destination, uint64_t offset, uint32_t size) override
    {
        ++reads;

        // A refused read uses up one failure and leaves the destination untouched. With
        // failuresLeft at 1 the first read fails and the second goes through.
        if (failuresLeft > 0)
        {
            --failuresLeft;
            return false;
        }

        // The offset is tested first so that the subtraction cannot wrap. With 10 bytes held,
        // offset 8 and size 2 pass, size 3 fails, and adding offset and size is avoided because a
        // huge offset could overflow.
        if (offset > bytes.size() || size > bytes.size() - offset)
            return false;

        std::memcpy (destination, bytes.data() + offset, size);
        return true;
    }
};

void put32 (std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    // Stores the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
    // The vector must already reach at + 4, since nothing here grows it.
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t> (value >> (8 * i));
}

void put64 (std::vector<uint8_t>& bytes, size_t at, uint64_t value)
{
    // The low half goes first, so the eight bytes together are little-endian as well; the cast
    // drops the upper 32 bits.
    put32 (bytes, at, static_cast<uint32_t> (value));
    put32 (bytes, at + 4, static_cast<uint32_t> (value >> 32));
}

/** One stored sample index entry, offsets relative to the data base. */
struct StoredEntry
{
    // The defaults describe a well-formed entry without any bytes: while the three sizes are 0 the
    // offsets point at nothing. A test therefore sets just the fields it is about.
    uint64_t head = 0;
    uint64_t tail = 0;
    uint64_t overview = 0;
    uint32_t headBytes = 0;
    uint32_t tailBytes = 0;
    uint32_t encoding = 0;
    uint32_t overviewBytes = 0;
    int32_t frames = 100;
    float rate = 44100.0f;
    uint16_t channels = 2;
    int16_t format = 16;
    std::string path = "Kick/One.wav";
    // When false, storeEntries overwrites the whole path field, so that no zero byte ends it and
    // the value of path is lost.
    bool pathEnded = true;
};

std::vector<uint8_t> storeEntries (const std::vector<StoredEntry>& entries)
{
    // Starting from zeros matters: the bytes after a shorter path stay 0 and so end it. An entry
    // is 304 bytes, 52 of fixed fields and 252 of path.
    std::vector<uint8_t> bytes (entries.size() * OEContentManager::sampleEntryBytes, 0);

    for (size_t k = 0; k < entries.size(); ++k)
    {
        const auto& e = entries[k];
        const size_t at = k * OEContentManager::sampleEntryBytes;
        put64 (bytes, at, e.head);
        put64 (bytes, at + 8, e.tail);
        put64 (bytes, at + 16, e.overview);
        put32 (bytes, at + 24, e.headBytes);
        put32 (bytes, at + 28, e.tailBytes);
        put32 (bytes, at + 32, e.encoding);
        put32 (bytes, at + 36, e.overviewBytes);
        put32 (bytes, at + 40, static_cast<uint32_t> (e.frames));
        // Copying the bits keeps values such as NaN and infinity exactly as given, where a numeric
        // conversion to an integer would not.
        uint32_t rateBits = 0;
        std::memcpy (&rateBits, &e.rate, 4);
        put32 (bytes, at + 44, rateBits);
        bytes[at + 48] = static_cast<uint8_t> (e.channels);
        bytes[at + 49] = static_cast<uint8_t> (e.channels >> 8);
        // The value goes through uint16_t so that the shift works on its two's complement bits:
        // -24 is 0xffe8 and is stored as e8 ff.
        bytes[at + 50] = static_cast<uint8_t> (static_cast<uint16_t> (e.format));
        bytes[at + 51] = static_cast<uint8_t> (static_cast<uint16_t> (e.format) >> 8);
        // A path of 252 characters or more fills the field and leaves no room for the ending zero;
        // longer ones are cut here.
        std::memcpy (bytes.data() + at + 52, e.path.data(), std::min<size_t> (e.path.size(), 252));

        if (!e.pathEnded)
            std::memset (bytes.data() + at + 52, 'x', 252);
    }

    return bytes;
}

/** A byte sequence: magic, L, the index text padded to L with filler, then the data area. */
std::vector<uint8_t> makeContent (const std::string& indexText, const std::vector<uint8_t>& data,
                                  size_t filler = 0, char fillerCharacter = ' ')
{
    // The filler becomes part of the text, so the stored length counts it and the data area starts
    // after it.
    std::string text = indexText + std::string (filler, fillerCharacter);
    std::vector<uint8_t> bytes (8 + text.size());
    put32 (bytes, 0, contentBlobMagic);
    put32 (bytes, 4, static_cast<uint32_t> (text.size()));
    std::memcpy (bytes.data() + 8, text.data(), text.size());
    bytes.insert (bytes.end(), data.begin(), data.end());
    return bytes;
}

std::string
indexText (const std::string& version = R"({"major":1,"minor":1,"patch":0})",
           const std::string& uuid = goodUuid,
           const std::string& instruments = R"(,"instruments":[{"name":"Kit","at_byte":0,"size_bytes":4}])",
           const std::string& sampleIndex = R"({"at_byte":4,"size_bytes":0})")
{
    // The instruments argument brings its own leading comma, so an empty string leaves the member
    // out and the JSON stays valid. The default sample index starts at byte 4 with no bytes, which
    // is exactly the end of kitData and therefore still in range.
    return std::string (R"({"version":)") + version + R"(,"uuid":")" + uuid + "\"" + instruments +
           R"(,"sample_starts_msec":250,"sample_index":)" + sampleIndex + "}";
}

/** A manager over its own in-memory content. */
struct Loaded
{
    // Declaration order matters: the adapter is built with the address of blob and the manager is
    // given the address of adapter, so each must outlive what follows it. Destruction runs the
    // other way round.
    MemoryBlob blob;
    BlobAccessAdapter adapter{&blob};
    OEContentManager manager;

    explicit Loaded (std::vector<uint8_t> bytes)
    {
        blob.bytes = std::move (bytes);
        manager.setBlobAccess (&adapter);
    }

    bool refused()
    {
        // A refused content must look empty through every one of these queries, not just the
        // first. "Kit" is the instrument name that the default index text uses.
        std::vector<SampleIndexEntry> entries;
        return manager.getUuid().empty() && manager.getInstrumentNames().empty() &&
               manager.getSampleCount() == 0 && !manager.readSampleIndex (entries) &&
               manager.getInstrumentMetadata ("Kit").empty();
    }
};

// Four bytes, just what the default "Kit" instrument covers. An instrument at byte 1 with the same
// size would end at 5, one past the data.
const std::vector<uint8_t> kitData = {'{', '}', ' ', ' '};
} // namespace

TEST (ContentIndex, VersionRuleTakesEachComponentOnItsOwn)
{
    struct Case
    {
        const char* version;
        bool accepted;
    };
    // Major and minor must each be at least 1, and a larger major does not make up for a small
    // minor: 2.0.5 is refused although it is later than 1.1.0. Fractions are accepted, but a
    // component that is text or absent is not.
    const Case cases[] = {
        {R"({"major":1,"minor":1,"patch":0})", true},       {R"({"major":3,"minor":2,"patch":7})", true},
        {R"({"major":1.9,"minor":1.2,"patch":0.5})", true}, {R"({"major":2,"minor":0,"patch":5})", false},
        {R"({"major":2,"minor":0,"patch":0})", false},      {R"({"major":0,"minor":9,"patch":0})", false},
        {R"({"major":"1","minor":1,"patch":0})", false},    {R"({"major":1,"minor":1})", false},
    };

    for (const auto& c : cases)
    {
        Loaded loaded (makeContent (indexText (c.version), kitData));
        EXPECT_EQ (loaded.manager.getUuid() == goodUuid, c.accepted) << c.version;
        EXPECT_EQ (loaded.manager.getInstrumentNames().size(), c.accepted ? 1u : 0u) << c.version;
    }
}

TEST (ContentIndex, UuidMustHaveItsForm)
{
    struct Case
    {
        std::string uuid;
        bool accepted;
    };
    // The form is 36 characters with "-" at positions 8, 13, 18 and 23 and hexadecimal digits
    // elsewhere. The last case has the right length, but its first "-" stands at 9; the two before
    // it have 35 and 37 characters.
    const Case cases[] = {
        {goodUuid, true},
        {"0a1b2c3d-4e5f-6789-abcdXEF0123456789", false}, // no "-" at 23
        {"0a1b2c3d-4e5f-6789-abcd-EF012345678g", false},
        {"0a1b2c3d-4e5f-6789-abcd-EF012345678", false},
        {"0a1b2c3d-4e5f-6789-abcd-EF01234567890", false},
        {"0a1b2c3d4-e5f-6789-abcd-EF0123456789", false},
    };

    for (const auto& c : cases)
    {
        // The rule is checked twice, once directly and once through a load, where a bad uuid
        // refuses the content and getUuid gives an empty string.
        EXPECT_EQ (OEContentManager::isUuid (c.uuid), c.accepted) << c.uuid;
        Loaded loaded (makeContent (indexText (R"({"major":1,"minor":1,"patch":0})", c.uuid), kitData));
        EXPECT_EQ (loaded.manager.getUuid(), c.accepted ? c.uuid : std::string()) << c.uuid;
    }
}

TEST (ContentIndex, FillerAfterTheClosingBraceIsIgnored)
{
    // An opening brace as filler shows that the text is cut after its last closing brace before it
    // is parsed. None of the fillers is a closing brace, which would move that cut.
    for (const char filler : {' ', 'x', '\0', '{'})
    {
        Loaded loaded (makeContent (indexText(), kitData, 37, filler));
        EXPECT_EQ (loaded.manager.getUuid(), goodUuid) << int (filler);
        // The data base counts from the end of the padded text.
        EXPECT_EQ (loaded.manager.getInstrumentMetadata ("Kit"), "{}  ") << int (filler);
    }
}

TEST (ContentIndex, InstrumentsAreOptionalAndTheFirstOfANameWins)
{
    // With no instruments the content still loads, so the uuid is there while the names and the
    // state text are empty.
    Loaded without (makeContent (indexText (R"({"major":1,"minor":1,"patch":0})", goodUuid, ""), kitData));
    EXPECT_EQ (without.manager.getUuid(), goodUuid);
    EXPECT_TRUE (without.manager.getInstrumentNames().empty());
    EXPECT_TRUE (without.manager.getInstrumentMetadata ("Kit").empty());

    // Two state texts of three bytes each, at 0 and 3. The "Kit2" entry below has its offset as
    // 3.7, which is cut to 3 and gives "{b}"; rounded up to 4 it would end at 7, past the six
    // bytes.
    const std::vector<uint8_t> data = {'{', 'a', '}', '{', 'b', '}'};
    Loaded twice (makeContent (
        indexText (
            R"({"major":1,"minor":1,"patch":0})", goodUuid,
            R"(,"instruments":[{"name":"Kit","at_byte":0,"size_bytes":3},{"name":"Kit","at_byte":3,"size_bytes":3},{"name":"Kit2","at_byte":3.7,"size_bytes":3}])"),
        data));
    // The list of names keeps duplicates and their order; it is the lookup by name that stops at
    // the first match. Names must match exactly, so another case or a trailing space finds
    // nothing.
    EXPECT_EQ (twice.manager.getInstrumentNames(), (std::vector<std::string>{"Kit", "Kit", "Kit2"}));
    EXPECT_EQ (twice.manager.getInstrumentMetadata ("Kit"), "{a}");
    EXPECT_EQ (twice.manager.getInstrumentMetadata ("Kit2"), "{b}");
    EXPECT_TRUE (twice.manager.getInstrumentMetadata ("kit").empty());
    EXPECT_TRUE (twice.manager.getInstrumentMetadata ("Kit ").empty());

    // Members of an object are taken in key order.
    Loaded object (makeContent (
        indexText (
            R"({"major":1,"minor":1,"patch":0})", goodUuid,
            R"(,"instruments":{"z":{"name":"Last","at_byte":0,"size_bytes":3},"a":{"name":"First","at_byte":3,"size_bytes":3}})"),
        data));
    // "First" has the key "a" and comes first, although the text writes "z" before it.
    EXPECT_EQ (object.manager.getInstrumentNames(), (std::vector<std::string>{"First", "Last"}));
}

TEST (ContentIndex, SampleIndexEntriesGetTheDataBaseWhereTheyHoldBytes)
{
    StoredEntry stored;
    stored.head = 10;
    stored.headBytes = 6;
    stored.tail = 999999; // no tail: left as stored
    stored.overview = 20;
    stored.overviewBytes = 8;
    stored.encoding = 3;
    stored.frames = 12;
    stored.rate = 48000.0f;
    stored.channels = 1;
    stored.format = -24;
    stored.path = "Snares\\Snare 1.wav";

    // Three equal entries make 912 bytes. They are stored behind 32 bytes of data, which hold the
    // head at 10 to 16 and the overview at 20 to 28.
    auto entries = storeEntries ({stored, stored, stored});
    std::vector<uint8_t> data (32, 0x55);
    const uint64_t indexAt = data.size();
    data.insert (data.end(), entries.begin(), entries.end());

    // 912 bytes are exactly three entries. 1000 bytes leave 88 over, too few for a fourth, and the
    // count must still be 3.
    for (const uint32_t size : {912u, 1000u})
    {
        auto withTail = data;
        withTail.resize (indexAt + size, 0);
        // The text is built anew for each size because its length sets the data base: "1000" has
        // one digit more than "912", which moves the base by one byte.
        const auto text = indexText (R"({"major":1,"minor":1,"patch":0})", goodUuid, "",
                                     R"({"at_byte":)" + std::to_string (indexAt) + R"(,"size_bytes":)" +
                                         std::to_string (size) + "}");
        Loaded loaded (makeContent (text, withTail));
        const uint64_t base = 8 + text.size();

        EXPECT_EQ (loaded.manager.getSampleCount(), 3) << size;
        std::vector<SampleIndexEntry> read;
        ASSERT_TRUE (loaded.manager.readSampleIndex (read)) << size;
        ASSERT_EQ (read.size(), 3u);

        for (const auto& entry : read)
        {
            EXPECT_EQ (entry.dataOffset, base + 10);
            // The tail has no bytes, so its offset is neither moved by the base nor checked
            // against the end of the content.
            EXPECT_EQ (entry.tailOffset, 999999u);
            EXPECT_EQ (entry.overviewOffset, base + 20);
            EXPECT_EQ (entry.headBytes, 6u);
            EXPECT_EQ (entry.overviewBytes, 8u);
            EXPECT_EQ (entry.encoding, 3u);
            EXPECT_EQ (entry.frames, 12);
            EXPECT_EQ (entry.sampleRate, 48000.0f);
            EXPECT_EQ (entry.channels, 1);
            EXPECT_EQ (entry.format, -24);
            EXPECT_EQ (entry.path, "Snares\\Snare 1.wav");
        }
    }
}

TEST (ContentIndex, AFailedLoadIsTriedAgainAndALoadedIndexIsKept)
{
    Loaded loaded (makeContent (indexText(), kitData));

    // A manager without a blob gives empty answers and does not count its index as loaded.
    OEContentManager unconnected;
    EXPECT_TRUE (unconnected.getInstrumentNames().empty());
    EXPECT_FALSE (unconnected.isIndexLoaded());

    // Just one read fails, so the first query finds nothing and leaves the index unloaded. The
    // next query starts the load over and succeeds, which shows that a failure is not remembered.
    loaded.blob.failuresLeft = 1;
    EXPECT_TRUE (loaded.manager.getUuid().empty());
    EXPECT_FALSE (loaded.manager.isIndexLoaded());
    EXPECT_EQ (loaded.manager.getUuid(), goodUuid);
    EXPECT_TRUE (loaded.manager.isIndexLoaded());

    // Once loaded, the index is never read again: damage after that changes nothing.
    loaded.blob.bytes[8] = 'x';
    // Byte 8 is the opening brace of the index text, so parsing it a second time would fail and
    // give no names.
    EXPECT_EQ (loaded.manager.getInstrumentNames(), std::vector<std::string>{"Kit"});
}

TEST (ContentIndex, MalformedIndexesAreRefused)
{
    const std::string version = R"({"major":1,"minor":1,"patch":0})";
    const std::string instrument = R"(,"instruments":[{"name":"Kit","at_byte":0,"size_bytes":4}])";
    const std::string noIndex = R"({"at_byte":4,"size_bytes":0})";

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Some cases would slip through careless arithmetic. An offset of 18446744073709551615 plus 4
    // wraps to 3 in 64 bits, and a size of 4294967300 cut to 32 bits is 4; both results would fit
    // the four bytes of kitData. The other ranges simply end too far out, such as metadata at 2
    // with 3 bytes. The deep nesting case ends with a closing brace, so that the parser gets its
    // 5000 open brackets.
    std::vector<Case> cases = {
        {"not JSON", makeContent ("{ this is not JSON }", kitData)},
        {"no closing brace", makeContent ("[1, 2, 3]", kitData)},
        {"empty object", makeContent ("{}", kitData)},
        {"a JSON array", makeContent ("[{}]", kitData)},
        {"no version",
         makeContent (R"({"uuid":")" + std::string (goodUuid) +
                          R"(","sample_starts_msec":1,"sample_index":{"at_byte":0,"size_bytes":0}})",
                      kitData)},
        {"no sample index",
         makeContent (R"({"version":)" + version + R"(,"uuid":")" + goodUuid + R"(","sample_starts_msec":1})",
                      kitData)},
        {"uuid a number",
         makeContent (R"({"version":)" + version + R"(,"uuid":5,"sample_starts_msec":1,"sample_index":)" +
                          noIndex + "}",
                      kitData)},
        {"instruments a number", makeContent (indexText (version, goodUuid, R"(,"instruments":7)"), kitData)},
        {"name missing",
         makeContent (indexText (version, goodUuid, R"(,"instruments":[{"at_byte":0,"size_bytes":4}])"),
                      kitData)},
        {"name a number",
         makeContent (
             indexText (version, goodUuid, R"(,"instruments":[{"name":1,"at_byte":0,"size_bytes":4}])"),
             kitData)},
        {"negative size",
         makeContent (
             indexText (version, goodUuid, R"(,"instruments":[{"name":"Kit","at_byte":0,"size_bytes":-4}])"),
             kitData)},
        {"negative offset",
         makeContent (
             indexText (version, goodUuid, R"(,"instruments":[{"name":"Kit","at_byte":-9,"size_bytes":4}])"),
             kitData)},
        {"state text past the end",
         makeContent (
             indexText (version, goodUuid, R"(,"instruments":[{"name":"Kit","at_byte":1,"size_bytes":4}])"),
             kitData)},
        {"offset far past the end",
         makeContent (
             indexText (version, goodUuid,
                        R"(,"instruments":[{"name":"Kit","at_byte":18446744073709551615,"size_bytes":4}])"),
             kitData)},
        {"huge real offset",
         makeContent (indexText (version, goodUuid,
                                 R"(,"instruments":[{"name":"Kit","at_byte":1e300,"size_bytes":4}])"),
                      kitData)},
        {"size past 32 bits",
         makeContent (indexText (version, goodUuid,
                                 R"(,"instruments":[{"name":"Kit","at_byte":0,"size_bytes":4294967300}])"),
                      kitData)},
        {"sample index past the end",
         makeContent (indexText (version, goodUuid, instrument, R"({"at_byte":0,"size_bytes":608})"),
                      kitData)},
        {"sample index a list", makeContent (indexText (version, goodUuid, instrument, "[0, 304]"), kitData)},
        {"metadata past the end",
         makeContent (
             indexText (version, goodUuid, instrument + R"(,"metadata_plain":{"at_byte":2,"size_bytes":3})"),
             kitData)},
        {"metadata not an object",
         makeContent (indexText (version, goodUuid, instrument + R"(,"metadata_encrypted":3)"), kitData)},
        {"deep nesting", makeContent (std::string (5000, '[') + std::string (5000, ']') + "}", kitData)},
    };

    auto wrongMagic = makeContent (indexText(), kitData);
    // Flips one bit of the magic's lowest byte; everything after it stays valid, so the magic
    // alone decides.
    wrongMagic[0] ^= 1;
    cases.push_back ({"wrong magic", wrongMagic});

    auto longLength = makeContent (indexText(), kitData);
    // The length now equals the size of the whole content, so the text would end 8 bytes past it
    // once the header is added.
    put32 (longLength, 4, static_cast<uint32_t> (longLength.size()));
    cases.push_back ({"index length past the end", longLength});

    auto hugeLength = makeContent (indexText(), kitData);
    // Added to the 8 header bytes in 32 bits, this length would wrap to 7 and seem to fit.
    put32 (hugeLength, 4, 0xffffffffu);
    cases.push_back ({"index length of 4 GiB", hugeLength});

    auto zeroLength = makeContent (indexText(), kitData);
    // An empty index text has no closing brace to cut after, even though a valid text follows the
    // header.
    put32 (zeroLength, 4, 0);
    cases.push_back ({"index length 0", zeroLength});

    for (auto& c : cases)
    {
        // The bytes are moved out, which is why the loop takes its cases by non-const reference;
        // what is still there for the message.
        Loaded loaded (std::move (c.bytes));
        EXPECT_TRUE (loaded.refused()) << c.what;
    }
}

TEST (ContentIndex, EveryTruncationOfAContentIsRefusedWithoutACrash)
{
    StoredEntry stored;
    stored.headBytes = 4;
    // The data is 4 bytes of state text and one entry of 304, so the index ends on the last byte
    // of the content and cutting even a single byte damages it.
    const auto entries = storeEntries ({stored});
    std::vector<uint8_t> data = kitData;
    data.insert (data.end(), entries.begin(), entries.end());
    const auto full = makeContent (indexText (R"({"major":1,"minor":1,"patch":0})", goodUuid,
                                              R"(,"instruments":[{"name":"Kit","at_byte":0,"size_bytes":4}])",
                                              R"({"at_byte":4,"size_bytes":304})"),
                                   data, 3);

    // Lengths below 8 cut the header, the next ones leave the index text shorter than its stored
    // length, and the rest put the sample index past the end.
    for (size_t length = 0; length < full.size(); ++length)
    {
        Loaded loaded (
            std::vector<uint8_t> (full.begin(), full.begin() + static_cast<std::ptrdiff_t> (length)));
        EXPECT_TRUE (loaded.refused()) << length;
    }

    // The uncut content must load, or the refusals above would prove nothing about the cuts.
    Loaded whole (full);
    std::vector<SampleIndexEntry> read;
    ASSERT_TRUE (whole.manager.readSampleIndex (read));
    ASSERT_EQ (read.size(), 1u);
    EXPECT_EQ (read[0].path, "Kick/One.wav");
}

TEST (ContentIndex, AMalformedEntryLeavesOnlyItsSampleUnfoundAndIsReportedOnce)
{
    struct Case
    {
        const char* what;
        void (*damage) (StoredEntry&);
    };
    // Each case breaks one rule of an otherwise good entry. The last one leaves 4 head bytes at
    // offset 2^64 - 4, so offset plus size wraps to 0 and would pass a check made by plain
    // addition.
    const Case cases[] = {
        {"path not ended", [] (StoredEntry& e) { e.pathEnded = false; }},
        {"no channels", [] (StoredEntry& e) { e.channels = 0; }},
        {"nine channels", [] (StoredEntry& e) { e.channels = 9; }},
        {"unknown format", [] (StoredEntry& e) { e.format = 12; }},
        {"zero format", [] (StoredEntry& e) { e.format = 0; }},
        {"rate not a number", [] (StoredEntry& e) { e.rate = std::nanf (""); }},
        {"infinite rate", [] (StoredEntry& e) { e.rate = std::numeric_limits<float>::infinity(); }},
        {"zero rate", [] (StoredEntry& e) { e.rate = 0.0f; }},
        {"negative rate", [] (StoredEntry& e) { e.rate = -44100.0f; }},
        {"negative frames", [] (StoredEntry& e) { e.frames = -1; }},
        {"overview too large",
         [] (StoredEntry& e) { e.overviewBytes = OEContentManager::maxOverviewBytes + 1; }},
        {"head past the end", [] (StoredEntry& e) { e.headBytes = 1u << 20; }},
        {"tail past the end",
         [] (StoredEntry& e)
         {
             e.tail = 1;
             e.tailBytes = 100000;
         }},
        {"overview past the end",
         [] (StoredEntry& e)
         {
             e.overview = 1u << 30;
             e.overviewBytes = 8;
         }},
        {"head offset wraps", [] (StoredEntry& e) { e.head = ~uint64_t (0) - 3; }},
    };

    for (const auto& c : cases)
    {
        StoredEntry good;
        good.headBytes = 4;
        good.path = "Good.wav";
        StoredEntry bad = good;
        bad.path = "Bad.wav";
        // Runs after the path is set, so that a damage can also spoil the path.
        c.damage (bad);

        // The bad entry stands between two good ones, to show that reading goes on after it and
        // that the positions do not shift.
        const auto entries = storeEntries ({good, bad, good});
        std::vector<uint8_t> data (16, 0);
        data.insert (data.end(), entries.begin(), entries.end());
        Loaded loaded (makeContent (indexText (R"({"major":1,"minor":1,"patch":0})", goodUuid, "",
                                               R"({"at_byte":16,"size_bytes":912})"),
                                    data));

        // Both reads run under one capture, so a message printed again by the second read would be
        // counted. The assertions wait until the capture has ended, since a failing ASSERT returns
        // at once and would leave the output captured.
        testing::internal::CaptureStdout();
        std::vector<SampleIndexEntry> first;
        std::vector<SampleIndexEntry> second;
        const bool readFirst = loaded.manager.readSampleIndex (first);
        const bool readSecond = loaded.manager.readSampleIndex (second);
        const std::string printed = testing::internal::GetCapturedStdout();

        ASSERT_TRUE (readFirst && readSecond) << c.what;
        ASSERT_EQ (first.size(), 3u) << c.what;
        EXPECT_EQ (first[0].path, "Good.wav") << c.what;
        EXPECT_EQ (first[2].path, "Good.wav") << c.what;
        // The bad entry keeps its place as a blank one, with an empty path and no bytes, instead
        // of being removed.
        EXPECT_TRUE (first[1].path.empty()) << c.what;
        EXPECT_EQ (first[1].headBytes, 0u) << c.what;
        EXPECT_EQ (first[1].overviewBytes, 0u) << c.what;
        EXPECT_TRUE (second[1].path.empty()) << c.what;
        // The output must begin with this text, counting entries from 0. One newline for two reads
        // shows the message comes once, and it does not give the path.
        EXPECT_EQ (printed.find ("Sample index entry 1 "), 0u) << c.what << ": " << printed;
        EXPECT_EQ (std::count (printed.begin(), printed.end(), '\n'), 1) << c.what << ": " << printed;
        EXPECT_EQ (printed.find ("Bad.wav"), std::string::npos) << c.what;
    }
}

TEST (ContentIndex, MapsNothingOfTheContentFileReader)
{
    struct MappedBlob final : IBlobAccess
    {
        // Reading fails while mapping works, so a pointer from mapBlob shows that it needs neither
        // a read nor a loaded index.
        uint8_t byte = 7;
        bool read (void*, uint64_t, uint32_t) override { return false; }
        const void* map (uint64_t, uint32_t) override { return &byte; }
    } mapped;

    EncryptedBlobFileReader reader;
    OEContentManager manager;
    // With no blob connected there is nothing to map, and the answer is null.
    EXPECT_EQ (manager.mapBlob (0, 1), nullptr);

    BlobAccessAdapter mappedAdapter (&mapped);
    manager.setBlobAccess (&mappedAdapter);
    EXPECT_EQ (manager.mapBlob (0, 1), &mapped.byte);

    // The second setBlobAccess replaces the first. The reader has not been opened, and the manager
    // must pass on its null rather than the earlier pointer.
    BlobAccessAdapter readerAdapter (&reader);
    manager.setBlobAccess (&readerAdapter);
    EXPECT_EQ (manager.mapBlob (0, 1), nullptr);
}
