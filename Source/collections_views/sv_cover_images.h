#pragma once

#include <browser/sv_system_context.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

//==============================================================================
/**
    Makes the collection's automatic cover from the covers of the packs its items come from and
    stores it in the collection image library.

    Runs on a pool thread (it may fetch pack covers over the network), never on the message
    thread.

    @returns the image library's name of the stored cover; empty when the collection is gone or
             no image could be made, in which case the collection keeps its cover
*/
juce::String makeAutomaticCollectionCover (const SystemContext& services, const juce::Uuid& collection);

class SvCollections;

//==============================================================================
/**
    The steps of the automatic cover, apart so that they can be run with covers of one's own.
    Pure functions of their inputs, apart from the file reads named; any thread.
*/
namespace CollectionCovers
{
/** The largest side, in pixels, of a pack cover that is used. The cover is drawn unscaled into
    a picture twice its width, so a larger one (a server's mistake or worse) would need gigabytes:
    it counts as missing.
*/
constexpr int maxCoverSide = 4096;

/** The pack cover in the file, or an empty image when the file is missing, is no PNG, JPEG or GIF,
    does not decode or is larger than maxCoverSide either way. The size is read from the file's
    header before anything is decoded.
*/
juce::Image loadCover (const juce::File& file);

/**
    The four covers drawn for n packs, as indexes into their list in the database's order: 2 packs
    give 0, 1, 1, 0; 3 give 0, 1, 2, 0; 4 or more 0, 1, 2, 3 (one gives 0, 0, 0, 0). The order is
    top left, top right, bottom left, bottom right. Empty for none.
*/
std::vector<size_t> pickQuadrants (size_t numPacks);

/**
    The composed cover of the packs' covers, in the database's order (an empty image for each
    that is missing): a cleared RGB picture of 2s × 2s, s being the first cover's width, with the
    picked covers drawn unscaled at (0, 0), (s, 0), (0, s) and (s, s) in that order; empty covers
    are skipped. An empty image when the first cover is empty or there is none.
*/
juce::Image compose (const std::vector<juce::Image>& covers);

/** Where the cover of a pack comes from: its cached file, fetched when needed (empty for none). */
using CoverFetcher = std::function<juce::File (int productId)>;

/**
    makeAutomaticCollectionCover() with the pack covers from the given fetcher. Stops without a
    result when the calling pool job is asked to stop, between two covers.

    @returns the image library's name of the stored cover; empty when the collection is gone or
             deleted, its database cannot be opened, or the cover is an empty image (then
             nothing is stored)
*/
juce::String makeAndStore (SvCollections& collections, const juce::Uuid& collection,
                           const CoverFetcher& fetchCover);
} // namespace CollectionCovers
