/*
 * XML text goes through the JUCE parser into readCloudItemXml, and the tests compare the resulting
 * CloudItemData field by field. One test reads a full item in which plain values sit beside
 * duplicates and entries to be dropped; the other walks a table of tiny documents, each with its
 * own check. Together they fix which of several same-named elements counts, how loosely numbers
 * and flags are read, and what a record holds when elements or the whole tree are absent. No state
 * passes from one case to the next.
 */
#include <api/cloud_item_xml.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
// A parse failure is recorded without stopping the test, so malformed text still reaches the
// reader, as a null pointer, and yields an empty record. The parsed tree is freed on return, so
// the record has to own whatever text it took from it.
CloudItemData readText (const juce::String& xml)
{
    const auto element = juce::parseXML (xml);
    EXPECT_NE (element, nullptr) << xml;
    return readCloudItemXml (element.get());
}
} // namespace

TEST (CloudItemXmlTest, ReadsAWholeItemElement)
{
    const auto record = readText (R"(
        <cloud_item>
          <uuid>0f8fad5b-d9cb-469f-a165-70867728950e</uuid>
          <flags>4100</flags>
          <parent_uuid>7c9e6679-7425-40de-944b-e07fc1f90ae7</parent_uuid>
          <directory>false</directory>
          <description>Dusty <b>kit</b></description>
          <bpm>92.5</bpm>
          <name>kick_01.wav</name>
          <cloud_data><fingerprint>abc123</fingerprint></cloud_data>
          <tags>
            <tag><uuid>85f12d84-b241-4f11-91fc-12c9f7935440</uuid></tag>
            <tag><name>no uuid</name></tag>
            <tag><uuid></uuid></tag>
            <label><uuid>cb9aa318-458b-41b7-a733-0688a46bf347</uuid></label>
          </tags>
          <attributes>
            <attribute name="format">wav</attribute>
            <attribute name="">skipped</attribute>
            <attribute name="fingerprint">from attributes</attribute>
            <attribute name="favourite_added_date">2024-03-01 12:34:56 +0000</attribute>
          </attributes>
          <audio_attributes>
            <attribute name="peak_level">-0.5</attribute>
            <attribute name="favourite_added_date">2024-03-01</attribute>
          </audio_attributes>
          <uuid>11111111-1111-1111-1111-111111111111</uuid>
        </cloud_item>)");

    EXPECT_EQ (record.uuid, juce::Uuid ("0f8fad5b-d9cb-469f-a165-70867728950e"))
        << "the first of two same-named children counts";
    EXPECT_EQ (record.flags, 4100);
    EXPECT_EQ (record.parentUuid, juce::Uuid ("7c9e6679-7425-40de-944b-e07fc1f90ae7"));
    EXPECT_FALSE (record.isDirectory);
    EXPECT_EQ (record.description, "Dusty kit");
    EXPECT_EQ (record.bpm, "92.5");
    EXPECT_EQ (record.name, "kick_01.wav");
    EXPECT_EQ (record.deleted, 0);

    // Five uuids stand in the document but two belong here: the entry with just a name and the one
    // with an empty uuid are dropped. The label entry stays, so a child of tags is judged by its
    // uuid and not by its element name. Document order is kept.
    const std::vector<juce::Uuid> tags{juce::Uuid ("85f12d84-b241-4f11-91fc-12c9f7935440"),
                                       juce::Uuid ("cb9aa318-458b-41b7-a733-0688a46bf347")};
    EXPECT_EQ (record.tagUuids, tags);

    // The attribute with the empty name is not stored, which leaves three of the four. The size is
    // asserted first because at() throws on a missing key.
    ASSERT_EQ (record.attributes.size(), 3u);
    EXPECT_EQ (record.attributes.at ("format").toString(), "wav");
    EXPECT_EQ (record.attributes.at ("fingerprint").toString(), "from attributes")
        << "attributes are read after cloud_data";
    // This one attribute is converted on reading: the date text becomes milliseconds since 1970,
    // kept as a decimal string. The first check derives the number through JUCE and the second
    // pins it as a literal, so a shared parsing mistake would still show.
    EXPECT_EQ (record.attributes.at ("favourite_added_date").toString(),
               juce::String (juce::Time::fromISO8601 ("2024-03-01T12:34:56+0000").toMilliseconds()));
    EXPECT_EQ (record.attributes.at ("favourite_added_date").toString(), "1709296496000");

    // A favourite_added_date with a day but no time still makes an entry, hence two. The level
    // stays a string var, so its spelling is not changed by a round trip through a floating-point
    // number.
    ASSERT_EQ (record.audioAttributes.size(), 2u);
    EXPECT_EQ (record.audioAttributes.at ("peak_level").toString(), "-0.5");
    EXPECT_TRUE (record.audioAttributes.at ("peak_level").isString());
}

TEST (CloudItemXmlTest, SingleFieldsReadOnlyTheirExactForms)
{
    struct Case
    {
        const char* xml;
        // Each check gets the finished record. An ASSERT inside one of these lambdas leaves just
        // the lambda, so the loop goes on with the next case.
        std::function<void (const CloudItemData&)> check;
    };

    // Flags take the leading number: "12abc" gives 12, "abc" gives 0, and a value beyond 64 bits
    // stops at the nearest limit. 8589934593 is 2^33 + 1, so a 32-bit read would fail. Booleans
    // match "true" exactly. A deleted element decides alone, even when it says "True"; without
    // one, the mere presence of deleted_at means deleted. For repeated attribute names the last
    // wins, unlike repeated elements, where the first does.
    const std::vector<Case> cases{
        {"<i/>",
         [] (auto& r)
         {
             EXPECT_TRUE (r.uuid.isNull());
             EXPECT_EQ (r.flags, 0);
             EXPECT_FALSE (r.isDirectory);
             EXPECT_EQ (r.deleted, 0);
             EXPECT_TRUE (r.attributes.empty());
         }},
        {"<i><directory>true</directory></i>", [] (auto& r) { EXPECT_TRUE (r.isDirectory); }},
        {"<i><directory>True</directory></i>", [] (auto& r) { EXPECT_FALSE (r.isDirectory); }},
        {"<i><flags>12abc</flags></i>", [] (auto& r) { EXPECT_EQ (r.flags, 12); }},
        {"<i><flags>-7</flags></i>", [] (auto& r) { EXPECT_EQ (r.flags, -7); }},
        {"<i><flags>abc</flags></i>", [] (auto& r) { EXPECT_EQ (r.flags, 0); }},
        {"<i><flags>8589934593</flags></i>", [] (auto& r) { EXPECT_EQ (r.flags, 8589934593LL); }},
        {"<i><deleted>true</deleted></i>", [] (auto& r) { EXPECT_EQ (r.deleted, 1); }},
        {"<i><deleted>false</deleted><deleted_at>2024</deleted_at></i>",
         [] (auto& r) { EXPECT_EQ (r.deleted, 0); }},
        {"<i><deleted_at/></i>", [] (auto& r) { EXPECT_EQ (r.deleted, 1); }},
        {"<i><cloud_data/></i>",
         [] (auto& r)
         {
             // An empty cloud_data still creates the fingerprint key, with empty text, so a
             // present but blank value can be told from an absent one.
             ASSERT_EQ (r.attributes.count ("fingerprint"), 1u);
             EXPECT_EQ (r.attributes.at ("fingerprint").toString(), "");
         }},
        {"<i><attributes><a name=\"favourite_added_date\">1700000000000</a></attributes></i>",
         [] (auto& r) { EXPECT_EQ (r.attributes.at ("favourite_added_date").toString(), "1700000000000"); }},
        {"<i><directory> true</directory></i>", [] (auto& r) { EXPECT_FALSE (r.isDirectory); }},
        {"<i><flags>+5</flags></i>", [] (auto& r) { EXPECT_EQ (r.flags, 5); }},
        // Leading blanks, which the service answers fuzzer found read through a freed string.
        {"<i><flags> \t\n 42</flags></i>", [] (auto& r) { EXPECT_EQ (r.flags, 42); }},
        {"<i><flags>123456789012345678901234567890</flags></i>",
         [] (auto& r) { EXPECT_EQ (r.flags, std::numeric_limits<juce::int64>::max()); }},
        {"<i><flags>-123456789012345678901234567890</flags></i>",
         [] (auto& r) { EXPECT_EQ (r.flags, std::numeric_limits<juce::int64>::min()); }},
        {"<i><flags>7</flags><flags>9</flags></i>", [] (auto& r) { EXPECT_EQ (r.flags, 7); }},
        {"<i><deleted>True</deleted><deleted_at>2024</deleted_at></i>",
         [] (auto& r) { EXPECT_EQ (r.deleted, 0); }},
        {"<i><tags><t><uuid/><uuid>85f12d84-b241-4f11-91fc-12c9f7935440</uuid></t></tags></i>",
         [] (auto& r) { EXPECT_TRUE (r.tagUuids.empty()) << "only a tag's first uuid counts"; }},
        {"<i><tags><t><uuid>85f12d84-b241-4f11-91fc-12c9f7935440</uuid></t></tags>"
         "<tags><t><uuid>cb9aa318-458b-41b7-a733-0688a46bf347</uuid></t></tags></i>",
         [] (auto& r)
         {
             // Entries of a second tags element are not merged in; the first list stands alone.
             EXPECT_EQ (r.tagUuids, (std::vector<juce::Uuid>{juce::Uuid ("85f12d84-b241-4f11-91fc-12c9f7935440")}));
         }},
        {"<i><attributes><a name=\"k\">1</a><b name=\"k\">2</b></attributes></i>",
         [] (auto& r) { EXPECT_EQ (r.attributes.at ("k").toString(), "2"); }},
        {"<i><audio_attributes><a name=\"favourite_added_date\">2024-03-01 12:34:56 +0000</a>"
         "</audio_attributes></i>",
         [] (auto& r)
         { EXPECT_EQ (r.audioAttributes.at ("favourite_added_date").toString(), "1709296496000"); }},
        {"<i><uuid></uuid><parent_uuid/></i>",
         [] (auto& r)
         {
             EXPECT_TRUE (r.uuid.isNull());
             EXPECT_TRUE (r.parentUuid.isNull());
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        c.check (readText (c.xml));
    }

    // A null element is valid input and gives the same blank record as an element without
    // children.
    const auto empty = readCloudItemXml (nullptr);
    EXPECT_TRUE (empty.uuid.isNull());
    EXPECT_TRUE (empty.name.isEmpty());
}
