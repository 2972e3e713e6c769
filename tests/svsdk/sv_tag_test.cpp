// The tag record and the fixed tag identifiers the catalogue compares against.

#include <svsdk/sv_tag.h>

#include <gtest/gtest.h>

// Pins two fixed identifiers to their dashed text and a default record to its starting state: no
// identity of its own, linked to the top root, visible, and both sort positions at 0.
TEST (SvTagIdentifiers, TheThirtyThreeDigitTextsReadAsTheirFirstSixteenBytes)
{
    EXPECT_EQ (SpecialUuids::tagTreeRoot.toDashedString(), "b7cca048-701d-701d-701d-bfe819a22f11");
    EXPECT_EQ (SpecialUuids::noSuchTag.toDashedString(), "b7cca048-dead-dead-dead-bfe819a22f11");
}

TEST (SvTagRecord, ANewRecordHangsBelowTheTopRootWithNothingComputed)
{
    const svsdk::SvTag tag;
    EXPECT_TRUE (tag.uuid.isNull());
    EXPECT_EQ (tag.parentId, SpecialUuids::tagTreeRoot);
    EXPECT_FALSE (tag.hidden);
    EXPECT_EQ (tag.sortOrder, 0);
    EXPECT_EQ (tag.gridSortOrder, 0);
}
