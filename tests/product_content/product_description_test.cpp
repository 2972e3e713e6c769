// The description under a page's title: the text it shows of the record, its short and full
// layouts, and the click that opens an own collection's edit dialog.

#include "header_parts_test_support.h"

#include <product_content/sv_product_description.h>

namespace productdescriptiontest
{
using namespace headerpartstest;

// Tags are dropped, entities decoded and blanks or line ends trimmed from the end, while a line
// break inside the text stays. A "<" that opens no tag is kept as text, so "a < b and c" comes
// through whole.
TEST (ProductDescriptionText, MarkupAndTrailingBlanksAreRemoved)
{
    struct Case
    {
        const char* description;
        const char* shown;
    };

    const Case cases[] = {
        {"<p>Deep <b>house</b> drums</p>", "Deep house drums"},
        {"Two lines\nof text\n\n  \n \t\n", "Two lines\nof text"},
        {"Ends in blanks   ", "Ends in blanks"},
        {"Kicks &amp; snares<br>\r\n", "Kicks & snares"},
        {"a < b and c", "a < b and c"},
        {"\n\n   \n", ""},
        {"", ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ (ProductDescription::cleanDescription (c.description), juce::String (c.shown))
            << c.description;
}

class ProductDescriptionTest : public HeaderPartsFixture
{
};

// One description object lives through both records, so the new text has to reach it by way of
// setRecord, without being rebuilt.
TEST_F (ProductDescriptionTest, FollowsTheRecordInShortAndFullForm)
{
    juce::String longText;

    // Gives 590 characters on six lines, well past the short form's limit. The last entry ends in
    // a line break too, which is why the full text is compared with its end trimmed.
    for (int i = 0; i < 60; ++i)
        longText << "Sample " << i << (i % 10 == 9 ? "\n" : " ");

    setRecord (productRecord (7, "Pack", "Label", 1, "House", "Short text.\n\n"));
    ProductDescription description (context, record);
    description.setSize (300, 45);
    EXPECT_EQ (description.getText(), "Short text.");
    EXPECT_TRUE (description.isShortForm());
    EXPECT_EQ (description.getShortText(), "Short text.");

    setRecord (productRecord (7, "Pack", "Label", 1, "House", longText));
    EXPECT_EQ (description.getText(), longText.trimEnd());

    // The short form: at most the first 300 characters, on one line's worth of words.
    const auto shortText = description.getShortText();
    // Line breaks must not survive in the short form, or its text would take more than the one
    // line. The closing dots count towards the length limit.
    EXPECT_FALSE (shortText.containsChar ('\n'));
    EXPECT_TRUE (shortText.startsWith ("Sample 0 Sample 1"));
    EXPECT_TRUE (shortText.endsWith ("..."));
    EXPECT_LT (shortText.length(), 300);

    const auto shortHeight = description.getPreferredHeight();
    description.setShortForm (false);
    // Measured at a width of 300, as the baseline for the narrower box below.
    const auto fullHeight = description.getPreferredHeight();
    EXPECT_GT (shortHeight, 0.0f);
    EXPECT_GT (fullHeight, 3.0f * shortHeight) << "the whole text takes many more lines";

    // A narrower box lays the full text out again, taller.
    description.setSize (150, 45);
    EXPECT_GT (description.getPreferredHeight(), fullHeight);
}

// Ownership alone is not enough: the favourites list is the user's own as well, yet a click on it
// opens nothing.
TEST_F (ProductDescriptionTest, AClickEditsOnlyTheUsersOwnCollection)
{
    struct Case
    {
        const char* what;
        Record record;
        bool opensEditor;
    };

    const Case cases[] = {
        {"own collection", collectionRecord ("Own", "me", true, false, "Mine"), true},
        {"own favourites list", collectionRecord ("Favourites", "me", true, true, "Liked"), false},
        {"another user's collection", collectionRecord ("Theirs", "you", false, false, "Yours"), false},
        {"product", productRecord (7, "Pack", "Label", 1, "House", "A pack"), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The recorder belongs to the fixture and outlives each round, so an editor opened by an
        // earlier case would otherwise be counted again.
        collectionsUtils.opened.clear();
        setRecord (c.record);
        ProductDescription description (context, record);
        description.setSize (300, 45);
        // The handler is called directly with a made-up event, a single click at (2, 2) without a
        // drag, so no window or real mouse is needed.
        description.mouseUp (juce::MouseEvent (
            juce::Desktop::getInstance().getMainMouseSource(), {2.0f, 2.0f}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
            &description, &description, juce::Time(), {2.0f, 2.0f}, juce::Time(), 1, false));

        // An ASSERT rather than an EXPECT, because the checks below read element 0.
        ASSERT_EQ (collectionsUtils.opened.size(), c.opensEditor ? 1u : 0u);

        if (c.opensEditor)
        {
            EXPECT_EQ (collectionsUtils.opened[0].collection, c.record.collectionId);
            EXPECT_EQ (collectionsUtils.opened[0].mode, 1) << "the dialog opens with the description focused";
        }
    }
}
} // namespace productdescriptiontest
