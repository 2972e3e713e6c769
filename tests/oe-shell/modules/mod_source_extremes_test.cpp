/*
 * Fills every numeric slot of each modulation source type with extreme values and checks that a
 * voice's output stays finite. The type names are gathered when the tests are registered, and each
 * becomes the parameter of one test. That test makes a new source for each pair of extremes, fills
 * it, and only then starts the voice.
 */
#include "mod_source_test_support.h"

#if OE_MODULES_TESTS_COUNT_ALLOCATIONS
#include <common/sv_allocation_counter.h>
#endif

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

using namespace mod_source_test;

namespace
{
std::vector<const char*> sourceTypes()
{
    std::vector<const char*> types;

    // The prefix has 9 characters. A matching type that is not a ModSource is not skipped:
    // makeSource reports it as a failure.
    for (const char* type : module_kit::allModuleTypes())
        if (std::strncmp (type, "ModSource", 9) == 0)
            types.push_back (type);

    return types;
}

/** Every numeric value of every row (each slot of an array) set to one stored value. */
void setEverything (Module& module, double real, int32_t integer)
{
    for (int32_t row = 1; row < module.parameterCount; ++row)
    {
        const auto& param = module.parameters[row];

        // This relies on the enum order, with the numeric types lying from Normalized to Integer.
        // Other rows must be skipped, as they do not store plain numbers.
        if (param.type < ParameterType::Normalized || param.type > ParameterType::Integer)
            continue;

        for (int32_t slot = 0; slot < module.getValueEntries()[row].count; ++slot)
        {
            // The value is passed by address, so its C++ type must match the row: int32_t for
            // Integer, double for the rest.
            if (param.type == ParameterType::Integer)
                module.setParameter (row, {&integer, slot});
            else
                module.setParameter (row, {&real, slot});
        }
    }
}

class EverySourceType : public ::testing::TestWithParam<const char*>
{
protected:
    module_kit::ScopedModuleTypes types;
};

// Whatever a state text stores, a voice's slot of the source gives finite values, held and
// released, without allocating, and reads nothing outside the source's points (the sanitizer run
// sees that).
TEST_P (EverySourceType, StoredExtremesKeepTheOutputFinite)
{
    const double reals[] = {std::numeric_limits<double>::quiet_NaN(),
                            1.0e300,
                            -1.0e300,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::denorm_min(),
                            0.0,
                            1.0};
    // Paired with reals by index, so both lists must keep the same length.
    const int32_t integers[] = {INT_MAX, INT_MIN, 1000, -1, 0, 1, 33, 17};

    for (size_t i = 0; i < std::size (reals); ++i)
    {
        auto source = makeSource (GetParam());
        ASSERT_NE (source, nullptr);
        setEverything (*source, reals[i], integers[i]);
        SCOPED_TRACE (testing::Message() << reals[i] << " / " << integers[i]);

        SourceRun run (*source);
        bool finite = std::isfinite (run.slot.value);
        // Results are gathered in a flag and checked afterwards, which keeps the test macros out
        // of the code whose allocations are counted.
        auto render = [&]
        {
            for (int block = 0; block < 1500; ++block)
            {
                if (block == 750)
                    run.release();

                // advance stands first so that it still runs once finite is false; the other way
                // round, && would skip it and the voice would stop moving.
                finite = std::isfinite (run.advance (64)) && finite;
            }
        };
#if OE_MODULES_TESTS_COUNT_ALLOCATIONS
        EXPECT_EQ (svtest_alloc::countAllocationsDuring (render), 0);
#else
        render();
#endif
        EXPECT_TRUE (finite);
    }
}

INSTANTIATE_TEST_SUITE_P (Sources, EverySourceType, ::testing::ValuesIn (sourceTypes()),
                          [] (const ::testing::TestParamInfo<const char*>& typeInfo)
                          { return std::string (typeInfo.param); });
} // namespace
