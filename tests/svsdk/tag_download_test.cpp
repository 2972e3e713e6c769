// The tag download on its own: what it hands its owner, and its cache file without a catalogue.

#include "tag_test_helpers.h"

#include <svsdk/sv_tag_download.h>

#include <gtest/gtest.h>

using namespace svtagtest;
using svsdk::TagDownload;

TEST (TagDownload, HandsOverTheKeptDocumentOnceAndSaysWhenItIsDone)
{
    ScriptedTagApi tagApi ({{1, {}}, {0, documentOfTags (3)}});
    std::atomic<int> finished{0};
    TagDownload download (
        tagApi, juce::File(), [&finished] { ++finished; }, quickTiming());
    EXPECT_FALSE (download.isDownloading()) << "nothing runs before start()";
    EXPECT_EQ (download.takeDownloadedDocument(), nullptr);

    download.start();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&download] { return !download.isDownloading(); }));
    EXPECT_EQ (finished.load(), 1);
    EXPECT_EQ (tagApi.downloads.load(), 2);

    const auto document = download.takeDownloadedDocument();
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (TagDownload::readTagDocument (*document).size(), 3u);
    EXPECT_EQ (download.takeDownloadedDocument(), nullptr) << "handed over once";
}

TEST (TagDownload, TheCacheFileKeepsEveryFieldButTheHiddenFlag)
{
    svtest::TempFolder folder;
    ScriptedTagApi tagApi;
    TagDownload download (tagApi, folder / "tags.cache", nullptr, quickTiming());

    EXPECT_TRUE (download.readCache().empty());
    EXPECT_EQ (download.describeCache()[0], "cache file missing");

    auto record = makeTag (juce::Uuid(), juce::Uuid(), "Kick \"808\"", juce::Colour (0x80123456u));
    record.readOnly = true;
    record.hidden = true;
    record.sortOrder = 3;
    record.gridSortOrder = 9;
    ASSERT_TRUE (download.writeCache ({record, makeTag (juce::Uuid(), record.uuid, "Child")}));

    const auto read = download.readCache();
    ASSERT_EQ (read.size(), 2u);
    record.hidden = false;
    EXPECT_EQ (read[0], record);
    EXPECT_EQ (read[1].parentId, record.uuid);
    // Just written: its age is below a minute (a loaded machine may take a second or two here).
    const auto description = download.describeCache();
    ASSERT_EQ (description.size(), 1);
    EXPECT_TRUE (description[0] == "cache age: 0" || description[0].matchesWildcard ("cache age: * sec*", false))
        << description[0];

    // No path: nothing to read, nothing written, and no failure.
    TagDownload noCache (tagApi, juce::File(), nullptr, quickTiming());
    EXPECT_TRUE (noCache.writeCache ({record}));
    EXPECT_TRUE (noCache.readCache().empty());
}
