#pragma once

// A small tag catalogue and a recording listener shared by the query tests.

#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/tag_test_helpers.h>

#include <database/local_sample_database_schema.h>

#include <functional>
#include <memory>
#include <vector>

namespace querytest
{

/** A web service that refuses the tag download at once, so the catalogue keeps the tags a test
    adds by hand and its download thread ends straight away.
*/
/** Tags of the fixture tree. Their first bytes fix their byte order: the tests rely on it. */
namespace Tags
{
inline const juce::Uuid drums = uuidFromText ("20000000-0000-4000-8000-000000000001");
inline const juce::Uuid snare = uuidFromText ("21000000-0000-4000-8000-000000000001");
inline const juce::Uuid kick = uuidFromText ("22000000-0000-4000-8000-000000000001");
inline const juce::Uuid bass = uuidFromText ("23000000-0000-4000-8000-000000000001");
inline const juce::Uuid house = uuidFromText ("30000000-0000-4000-8000-000000000001");
inline const juce::Uuid techno = uuidFromText ("31000000-0000-4000-8000-000000000001");
inline const juce::Uuid keyC = uuidFromText ("40000000-0000-4000-8000-000000000001");
inline const juce::Uuid keyD = uuidFromText ("41000000-0000-4000-8000-000000000001");
inline const juce::Uuid mine = uuidFromText ("50000000-0000-4000-8000-000000000001");
inline const juce::Uuid stray =
    uuidFromText ("60000000-0000-4000-8000-000000000001"); ///< not in the catalogue
inline const juce::Uuid stray2 =
    uuidFromText ("61000000-0000-4000-8000-000000000001"); ///< not in the catalogue
} // namespace Tags

/**
    The catalogue of the query tests:

    system root
      INSTRUMENT: Drums (Snare, Kick), Bass
      GENRE: House, Techno
      KEY: C, D, Major, Minor
    User Tags: Mine
*/
class Catalogue : public svtagtest::HandMadeCatalogue
{
public:
    Catalogue()
    {
        add (SpecialUuids::tagTreeSystemLocation, SpecialUuids::tagTreeRoot, "System");
        add (SpecialUuids::instrumentCategory, SpecialUuids::tagTreeSystemLocation, "INSTRUMENT");
        add (Tags::drums, SpecialUuids::instrumentCategory, "Drums");
        add (Tags::snare, Tags::drums, "Snare");
        add (Tags::kick, Tags::drums, "Kick");
        add (Tags::bass, SpecialUuids::instrumentCategory, "Bass");
        add (SpecialUuids::genreCategory, SpecialUuids::tagTreeSystemLocation, "GENRE");
        add (Tags::house, SpecialUuids::genreCategory, "House");
        add (Tags::techno, SpecialUuids::genreCategory, "Techno");
        add (SpecialUuids::keyCategory, SpecialUuids::tagTreeSystemLocation, "KEY");
        add (Tags::keyC, SpecialUuids::keyCategory, "C");
        add (Tags::keyD, SpecialUuids::keyCategory, "D");
        add (SpecialUuids::majorKey, SpecialUuids::keyCategory, "Major");
        add (SpecialUuids::minorKey, SpecialUuids::keyCategory, "Minor");
        add (SpecialUuids::userTagsParent, SpecialUuids::tagTreeRoot, "User Tags");
        add (Tags::mine, SpecialUuids::userTagsParent, "Mine");
    }
};

/** Counts its calls and, when given a log, writes its name into it on each call. */
struct RecordingListener : public svsdk::SearchQuery::Listener
{
    explicit RecordingListener (int nameToLog = 0, std::vector<int>* logToWrite = nullptr)
        : name (nameToLog), log (logToWrite)
    {
    }

    void searchQueryChanged() override
    {
        ++calls;

        if (log != nullptr)
            log->push_back (name);

        if (onCall)
            onCall();
    }

    int name;
    std::vector<int>* log;
    int calls = 0;
    std::function<void()> onCall;
};

} // namespace querytest
