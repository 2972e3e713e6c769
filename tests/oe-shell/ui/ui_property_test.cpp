// A control property's typed reads of its value, and its writes, for plain values; the reads and
// writes through an instrument parameter are in the UI context's tests.

#include <ui/ui_property.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The C++ type of the argument picks the form held: 0.5 is held as a double, -3 as an int and true
// as a bool.
UiProperty holding (UiPropertyValue value)
{
    return UiProperty (std::move (value));
}
} // namespace

TEST (UiPropertyTest, ScalarReadsConvertWhatTheValueHolds)
{
    struct Case
    {
        const char* name;
        UiProperty property;
        // A list is joined onto the end of the default with no separator: "d", "1.000000" and
        // "2.500000" give "d1.0000002.500000". A scalar or a text replaces the default.
        std::string text;
        // Only numbers convert. The fraction is cut toward zero, so -2.7 gives -2, and a double
        // beyond the range of int gives the default, as 1e12 does here.
        int integer;
        bool flag;
        double number;
    };

    // The defaults below are "d", 7, false and 9.5: a form a value does not have gives them.
    const Case cases[] = {
        {"a double", holding (0.5), "0.500000", 0, true, 0.5},
        {"a negative double", holding (-2.7), "-2.700000", -2, true, -2.7},
        {"minus zero", holding (-0.0), "-0.000000", 0, false, -0.0},
        {"an int", holding (-3), "-3", -3, true, -3.0},
        {"a bool", holding (true), "1", 7, true, 9.5},
        {"a text", holding (std::string ("abc")), "abc", 7, true, 9.5},
        {"an empty text", holding (std::string()), "", 7, false, 9.5},
        {"doubles", holding (std::vector<double>{1.0, 2.5}), "d1.0000002.500000", 7, true, 9.5},
        {"ints", holding (std::vector<int>{1, -2}), "d1-2", 7, true, 9.5},
        {"bools", holding (std::vector<bool>{true, false}), "d10", 7, true, 9.5},
        {"texts", holding (std::vector<std::string>{"a", "b"}), "dab", 7, true, 9.5},
        {"a double too large for an int", holding (1e12), "1000000000000.000000", 7, true, 1e12},
        {"no value", UiProperty(), "d", 7, false, 9.5},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.property.getString ("d"), c.text);
        EXPECT_EQ (c.property.getInt (7), c.integer);
        EXPECT_EQ (c.property.getBool (false), c.flag);
        // EXPECT_EQ takes -0.0 and 0.0 as equal, so for minus zero it is the text "-0.000000" that
        // checks the sign.
        EXPECT_EQ (c.property.getDouble (9.5), c.number);
    }

    // The default is true here, so false can only come from the value itself. A plain comparison
    // with zero would give true, as NaN is unequal to everything.
    EXPECT_FALSE (holding (std::numeric_limits<double>::quiet_NaN()).getBool (true));
}

TEST (UiPropertyTest, ListReadsConvertWhatTheValueHolds)
{
    struct Case
    {
        const char* name;
        UiProperty property;
        // A list of doubles replaces the default, while a single double is added behind it. Filled
        // int lists and texts leave the default, yet an empty int list gives an empty result.
        std::vector<double> numbers;
        // Each double is cut to a whole number and wrapped to eight bits: 1.9 gives 1, 257.0 gives
        // 1 and -1.0 gives 255. A single double is not added here.
        std::vector<uint8_t> bytes;
        std::vector<std::string> texts;
    };

    // The defaults are {9}, {7} and {"d"}.
    const Case cases[] = {
        {"doubles", holding (std::vector<double>{1.9, 257.0, -1.0}), {1.9, 257.0, -1.0}, {1, 1, 255},
         {"1.900000", "257.000000", "-1.000000"}},
        {"a double", holding (1.5), {9.0, 1.5}, {7}, {"d", "1.500000"}},
        {"no ints", holding (std::vector<int>()), {}, {}, {}},
        {"ints", holding (std::vector<int>{1, 2}), {9.0}, {7}, {"1", "2"}},
        {"a text", holding (std::string ("x")), {9.0}, {7}, {"d", "x"}},
        {"no value", UiProperty(), {9.0}, {7}, {"d"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.property.getDoubles ({9.0}), c.numbers);
        EXPECT_EQ (c.property.getBytes ({7}), c.bytes);
        EXPECT_EQ (c.property.getStrings ({"d"}), c.texts);
    }
}

TEST (UiPropertyTest, APlainPropertyStoresWhatIsWritten)
{
    // The typed reads still treat such a record as having no value: getDouble (9.5) on it gives
    // 9.5, not 0.0.
    EXPECT_EQ (UiProperty().getValue(), UiPropertyValue (0.0)) << "a new record holds the double 0.0";

    // One property takes all the writes in turn, so each write must also replace the form that the
    // one before it left.
    auto property = holding (0.0);

    property.setString ("text");
    EXPECT_EQ (property.getValue(), UiPropertyValue (std::string ("text")));
    property.setInt (4);
    EXPECT_EQ (property.getValue(), UiPropertyValue (4));
    property.setDoubles ({1.0, 2.0});
    EXPECT_EQ (property.getValue(), UiPropertyValue (std::vector<double>{1.0, 2.0}));
    property.setStrings ({"a"});
    EXPECT_EQ (property.getValue(), UiPropertyValue (std::vector<std::string>{"a"}));
    property.setBool (true);
    EXPECT_EQ (property.getValue(), UiPropertyValue (true));

    // What only a parameter has, a plain property answers with the caller's default.
    EXPECT_EQ (property.parameterInterval (3.0), 3.0);
    EXPECT_TRUE (property.isParameterInverted (true));
    EXPECT_FALSE (property.isAutomatable());
    EXPECT_EQ (property.getUnitText ("unit"), "unit");
    // The "1" is the text of the true written last, so this check depends on setBool being the
    // final write.
    EXPECT_EQ (property.getDisplayText ("d"), "1");
}
