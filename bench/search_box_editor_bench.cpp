// The search box's text field over a catalogue of 5,000 tags, all of them available:
//
// wordListRebuild: the names and aliases rebuilt after the available tags changed (the set
//   switches between all tags and all but one, and the cache's update is delivered at once), until
//   the editor's list is current. message_ms is the message thread's CPU time for it: the change
//   and its delivery, and the dispatch that installs the new list (what the user would feel as a
//   freeze); ready_ms the wall time until the new words are in use.
// popupPerKeystroke: one suggestion popup built for a typed text, with its inline completion, as
//   every keystroke does. The box is emptied first (which is cheap), so the text always counts as
//   grown and the completion is looked for each time.
//
// The names are made so that every alias rule has work: instrument names with "Hi " and plural
// endings in s, x, z, y and others, genre names with "Progressive", "Psy ", "Tech " and hyphens.

#include <foundation/sv_message_manager.h>
#include <foundation/sv_tag_manager_api_interface.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <searchbox/sv_search_box_editor.h>
#include <searchbox/sv_search_box_menu.h>
#include <svsdk/sv_search_query.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/sv_tag_state_holder.h>

#include <database/local_sample_database_schema.h>

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <set>
#include <vector>

namespace
{
struct EditorBenchTagService : public svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

const char* const benchSyllables[] = {"Ba", "Ce", "Di",  "Fo",  "Gu",  "Ha",  "Je", "Ki", "Lo",
                                      "Mu", "Na", "Pe",  "Ri",  "So",  "Tu",  "Va", "We", "Xi",
                                      "Yo", "Zu", "Bra", "Cle", "Dro", "Fli", "Gro"};

juce::String benchSuffix (int index)
{
    return juce::String (benchSyllables[index % 25]) +
           juce::String (benchSyllables[(index / 25) % 25]).toLowerCase();
}

/**
    5,000 tags below the usual category roots:
      INSTRUMENT: 10 groups ("Kick", "Hat", "Box", ...) with 1,990 instruments such as
                  "Hi Hat Kive" or "Dusty Body Bace"
      GENRE: 1,500 genres such as "Progressive House Dilo", "Psy Trance Mu" or "Hip-Hop Soul Ri"
      LABEL: 1,000, FORMAT: 200, user tags: 300
*/
struct EditorBenchCatalogue
{
    EditorBenchCatalogue() : manager (service, juce::File(), [] (const juce::String&, const juce::Uuid&) {})
    {
        add (SpecialUuids::tagTreeSystemLocation, SpecialUuids::tagTreeRoot, "System", false);

        for (const auto& [root, name] : std::vector<std::pair<juce::Uuid, const char*>>{
                 {SpecialUuids::instrumentCategory, "INSTRUMENT"},
                 {SpecialUuids::genreCategory, "GENRE"},
                 {SpecialUuids::labelCategory, "LABEL"},
                 {SpecialUuids::formatCategory, "FORMAT"},
                 {SpecialUuids::contentTypeCategory, "CONTENT TYPE"}})
            add (root, SpecialUuids::tagTreeSystemLocation, name, false);

        add (SpecialUuids::userTagsParent, SpecialUuids::tagTreeRoot, "User Tags", false);

        const char* const bases[] = {"Kick",  "Hat", "Snare", "Body", "Brass",
                                     "Crash", "Box", "Buzz",  "Key",  "Pad"};
        const char* const adjectives[] = {"Hi", "Low", "Deep", "Dusty", "Bright", "Analog", "Tape", "Vinyl"};
        std::vector<juce::Uuid> groups;

        for (const auto* base : bases)
            groups.push_back (add (juce::Uuid(), SpecialUuids::instrumentCategory, base));

        for (int i = 0; i < 1990; ++i)
            add (juce::Uuid(), groups[(size_t)(i % 10)],
                 juce::String (adjectives[(i / 10) % 8]) + " " + bases[i % 10] + " " + benchSuffix (i / 80));

        const char* const prefixes[] = {"Progressive", "Psy", "Tech", "Deep", "Hip-Hop", "Neo"};
        const char* const styles[] = {"House", "Trance", "Techno", "Dub",  "Step",
                                      "Soul",  "Funk",   "Disco",  "Rock", "Jazz"};

        for (int i = 0; i < 1500; ++i)
            add (juce::Uuid(), SpecialUuids::genreCategory,
                 juce::String (prefixes[i % 6]) + " " + styles[(i / 6) % 10] + " " + benchSuffix (i / 60));

        for (int i = 0; i < 1000; ++i)
            add (juce::Uuid(), SpecialUuids::labelCategory, "Label " + benchSuffix (i) + benchSuffix (i * 7));

        for (int i = 0; i < 200; ++i)
            add (juce::Uuid(), SpecialUuids::formatCategory, "Format " + benchSuffix (i));

        for (int i = 0; i < 300; ++i)
            add (juce::Uuid(), SpecialUuids::userTagsParent, "Mine " + benchSuffix (i));
    }

    juce::Uuid add (const juce::Uuid& uuid, const juce::Uuid& parent, const juce::String& name,
                    bool counted = true)
    {
        svsdk::SvTag tag;
        tag.uuid = uuid;
        tag.parentId = parent;
        tag.name = name;
        manager.addTag (tag, false);

        if (counted)
            tags.insert (uuid);

        return uuid;
    }

    EditorBenchTagService service;
    svsdk::TagManager manager;
    std::set<juce::Uuid> tags;
};

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1.0e6;
}

struct EditorBenchSetUp
{
    EditorBenchSetUp() : query (&names, &catalogue.manager)
    {
        cache.setAvailableTags (catalogue.tags);
        editor = std::make_unique<svsdk::SearchBoxEditor> (cache, query, nullptr, names, catalogue.manager,
                                                           juce::Value (true));
    }

    ~EditorBenchSetUp() { editor = nullptr; }

    EditorBenchCatalogue catalogue;
    SimpleMessageManager messageBus;
    SvTagLookAndFeel names{catalogue.manager, messageBus}; // the application's names
    svsdk::SearchQuery query;
    svsdk::TagStateCache cache;
    std::unique_ptr<svsdk::SearchBoxEditor> editor;
};

void wordListRebuild (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    EditorBenchSetUp setUp;

    auto fewer = setUp.catalogue.tags;
    fewer.erase (fewer.begin());
    bool full = true;

    using Clock = std::chrono::steady_clock;
    auto* messages = juce::MessageManager::getInstance();
    double messageMs = 0.0, readyMs = 0.0;

    for (auto _ : state)
    {
        full = !full;
        auto cpuBefore = threadCpuMilliseconds();
        const auto before = Clock::now();
        setUp.cache.setAvailableTags (full ? setUp.catalogue.tags : fewer);
        setUp.cache.handleUpdateNowIfNeeded();
        messageMs += threadCpuMilliseconds() - cpuBefore;

        // One dispatch at a time until the new list is installed. Only the dispatch that installs
        // it counts as the editor's work: the turns before it find nothing to deliver and only
        // show how long the bench waited.
        while (!setUp.editor->isWordListCurrent())
        {
            cpuBefore = threadCpuMilliseconds();
            messages->runDispatchLoopUntil (0);
            const auto cpuMs = threadCpuMilliseconds() - cpuBefore;

            if (setUp.editor->isWordListCurrent())
                messageMs += cpuMs;
        }

        readyMs += std::chrono::duration<double, std::milli> (Clock::now() - before).count();
    }

    const auto runs = (double)juce::jmax ((juce::int64)1, (juce::int64)state.iterations());
    state.counters["message_ms"] = messageMs / runs;
    state.counters["ready_ms"] = readyMs / runs;
    state.counters["tags"] = (double)setUp.catalogue.tags.size();
    state.counters["words"] = (double)setUp.editor->getWords().size();
}

void popupPerKeystroke (benchmark::State& state, const char* typed)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    EditorBenchSetUp setUp;
    auto& editor = *setUp.editor;
    const juce::String text (typed);
    std::unique_ptr<juce::Component> popup;
    int rows = 0;

    for (auto _ : state)
    {
        popup = editor.createTypeaheadPopup ({}, std::move (popup));
        editor.setText (text, false);
        popup = editor.createTypeaheadPopup (text, std::move (popup));

        if (auto* menu = dynamic_cast<svsdk::SearchBoxMenu*> (popup.get()))
            rows = menu->getMenuData().numRows();

        benchmark::DoNotOptimize (popup.get());
    }

    state.counters["rows"] = rows;
    state.counters["completed"] = editor.hasCompletion() ? 1 : 0;
}
} // namespace

BENCHMARK (wordListRebuild)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (popupPerKeystroke, kic, "kic")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (popupPerKeystroke, hat, "hat")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (popupPerKeystroke, prog, "prog")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (popupPerKeystroke, techn, "techn")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (popupPerKeystroke, minus_deep, "-deep")->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
