/*
 * Checks what the routed filters have in common: their leading rows, the destinations a routing
 * derives from the filter that owns it, and who owns the entries of the routing list. A factory
 * turns a type name into a filter, so one table drives the header checks for all five types. The
 * list test uses a single FilterEQ and is one sequence, in which later expectations rest on the
 * order that earlier insertions left.
 */
#include "filter_voice_rig.h"

#include <engine/containers/mod_routing.h>
#include <modules/filter_comb.h>
#include <modules/filter_eq_shelf.h>
#include <modules/filter_phase_mod.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace OndrelEngine;

namespace
{
// An unmatched name falls through to FilterPhaseMod; the header test would notice a mistyped one,
// because it compares row 0 with the requested type.
std::unique_ptr<RoutedFilter> makeRouted (const std::string& type)
{
    if (type == "FilterComb")
        return std::make_unique<FilterComb> (nullptr);
    if (type == "FilterEQ")
        return std::make_unique<FilterEQ> (nullptr);
    if (type == "FilterShelf")
        return std::make_unique<FilterShelf> (nullptr);
    if (type == "FilterDamping")
        return std::make_unique<FilterDamping> (nullptr);
    return std::make_unique<FilterPhaseMod> (nullptr);
}

// The header rows, and the destinations a routing of the module offers: exactly the module's
// modulation targets, in order, which its sums follow.
TEST (RoutedFilter, HeaderRowsAndTheDestinationsItsRoutingsOffer)
{
    struct Case
    {
        const char* type;
        const char* destinations;
    } cases[] = {{"FilterComb", "Tune|Feedback|Damping|Mix"},
                 {"FilterEQ", "Freq|Width|Gain"},
                 {"FilterShelf", "Freq|Low Gain|High Gain"},
                 {"FilterDamping", "Cutoff|Damping"},
                 {"FilterPhaseMod", "Delay|Feedback|Mix"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto filter = makeRouted (c.type);
        EXPECT_STREQ (filter->getText (0), c.type);
        EXPECT_STREQ (filter->parameters[1].name, "Bypass");
        EXPECT_STREQ (filter->parameters[1].items, "Off|On");
        EXPECT_STREQ (filter->parameters[2].name, "ModRoutings");
        EXPECT_EQ (filter->parameters[2].flags, ParameterFlags::RebuildsRendering);

        ModRouting routing (filter.get());
        const auto& dest = routing.getRows()[Module::findParameter (routing.getRows(), "Dest", -1)];
        EXPECT_STREQ (dest.items, c.destinations);
        // The row holds a zero-based index: FilterComb's four targets give a maximum of 3.
        EXPECT_EQ (dest.maximum, static_cast<double> (filter->getNumModulatableParameters() - 1));
    }
}

// "ModRoutings" holds routings only; a removed routing is destroyed (the sanitizer run sees a
// leak or a double free), and slots outside the list are refused.
TEST (RoutedFilter, ItsListTakesRoutingsOnly)
{
    FilterEQ eq (nullptr);
    Module* first = new ModRouting (&eq);
    Module* second = new ModRouting (&eq);
    EXPECT_TRUE (eq.setParameter (RoutedFilter::modRoutingsRow, {&first, 0}));
    // Using slot 0 again inserts ahead of the first routing, which moves to slot 1 instead of
    // being replaced.
    EXPECT_TRUE (eq.setParameter (RoutedFilter::modRoutingsRow, {&second, 0}));
    EXPECT_EQ (eq.modRoutings.size(), 2);
    EXPECT_EQ (eq.modRoutings[0], second);
    EXPECT_EQ (eq.getValueEntries()[RoutedFilter::modRoutingsRow].count, 2);

    // The unique_ptr keeps ownership, since a refused module must not be taken over by the list.
    auto other = std::make_unique<FilterShelf> (nullptr);
    Module* notARouting = other.get();
    EXPECT_FALSE (eq.setParameter (RoutedFilter::modRoutingsRow, {&notARouting, 0}));
    Module* far = new ModRouting (&eq);
    EXPECT_FALSE (eq.setParameter (RoutedFilter::modRoutingsRow, {&far, 5}));
    // Slot 5 lies beyond the two entries, so the list did not take this routing and the test frees
    // it.
    delete far;

    Module* none = nullptr;
    // A null pointer removes the entry at its slot: slot 1 holds the first routing, which must not
    // be used afterwards.
    EXPECT_TRUE (eq.setParameter (RoutedFilter::modRoutingsRow, {&none, 1}));
    EXPECT_EQ (eq.modRoutings.size(), 1);
    EXPECT_EQ (eq.modRoutings[0], second);
}
} // namespace
