// The stand-in's catalogue names covers the program can show: every cover and banner address in
// the archive is an https address of the web site that served the archive, and answers a cover.

#include "api_test_helpers.h"

using namespace svapitest;

namespace
{
class StandInCatalogueCoversTest : public SignedInTest
{
protected:
    /** The image at an address, read the way a cover is: a plain https request, no token. */
    juce::Image readImage (const juce::String& address)
    {
        int status = 0;
        auto stream =
            SvURL (address).createInputStream (false, nullptr, nullptr, {}, 10000, nullptr, &status);

        if (stream == nullptr || status != 200)
            return {};

        juce::MemoryBlock body;
        stream->readIntoMemoryBlock (body);
        return juce::ImageFileFormat::loadFrom (body.getData(), body.getSize());
    }

    svtest::TempFolder files;
};
} // namespace

TEST_F (StandInCatalogueCoversTest, TheArchiveNamesCoversOfTheSiteItCameFrom)
{
    const auto archive = files.get().getChildFile ("products.xml.gz");
    ASSERT_EQ (api().downloadProductsArchive (archive), ServerOutcome::success);

    juce::FileInputStream in (archive);
    juce::GZIPDecompressorInputStream unzipped (&in, false, juce::GZIPDecompressorInputStream::gzipFormat);
    const auto catalogue = juce::parseXML (unzipped.readEntireStreamAsString());
    ASSERT_NE (catalogue, nullptr);

    const auto site = server().tokenBase() + "/images/products/";
    int products = 0;

    for (auto* product : catalogue->getChildWithTagNameIterator ("product"))
    {
        SCOPED_TRACE (product->getChildElementAllSubText ("id", {}).toStdString());
        const auto cover = product->getChildElementAllSubText ("cover", {});
        const auto banner = product->getChildElementAllSubText ("banner", {});
        EXPECT_TRUE (cover.startsWith (site)) << cover;
        EXPECT_TRUE (banner.startsWith (site)) << banner;

        const auto coverImage = readImage (cover), bannerImage = readImage (banner);
        EXPECT_TRUE (coverImage.isValid() && coverImage.getWidth() == coverImage.getHeight());
        EXPECT_TRUE (bannerImage.isValid() && bannerImage.getWidth() > bannerImage.getHeight());
        ++products;
    }

    EXPECT_GT (products, 0);
}
