// Saving and restoring the browser's workspace with a full tab strip of 32 tabs: what the message
// thread spends on one save (the autosave of every 15 s) and on one restore (the start-up's).
//
// The running application against the stand-in web service on loopback, signed in, with its
// first pages open (launch page, home page, library) and new search tabs after them up to the
// strip's limit of 32 tabs, so 29 search tabs.
//
// workspace/save:    Workspace::save (autosave): every page describes itself,
//                    the previous autoSave.svstate becomes an old save, the file is written as
//                    UTF-16 through a temporary file and the old saves are pruned to ten.
// workspace/restore: Workspace::restore of that file with the search tabs closed:
//                    the 29 results pages are made and added as tabs, filling the strip again.
//                    Closing them, and the searches they start, are not timed.
//
// Counters: tabs, the tabs open after the operation; search_tabs, those that are search tabs.

#include "bench_private_folder.h"

#include <api/api_test_server.h>
#include <browser/sv_view_stack.h>
#include <common/sv_message_pump.h>
#include <results/sv_filter_results_view_container.h>
#include <shell/sample_browser.h>
#include <shell/shell_test_support.h>
#include <shell/sv_main_content_component.h>
#include <x11/sv_bare_x_server.h>
#include <zel/zel_settings_keys.h>
#include <zel/zel_stored_password.h>

#include <benchmark/benchmark.h>

namespace
{
juce::File workspaceBenchFolder;

/** The application, signed in to the stand-in, with the search tabs open. */
struct WorkspaceBenchApp
{
    WorkspaceBenchApp()
    {
        if (!service.started)
        {
            failure = "the stand-in web service did not start";
            return;
        }

        auto& options = *zel::getAppOptions();
        options.setValue (SettingsKeys::username, "workspace-bench");
        options.setValue (SettingsKeys::key1, zel::encipherStoredPassword ("secret"));
        options.setValue (SettingsKeys::server_selection, 0);
        options.setValue (SettingsKeys::startup_count, 0);

        svshelltest::storeCachedTagCatalogue();
        content = std::make_unique<MainContentComponent> (nullptr);
        content->setSize (1200, 800);

        // The splash fades in by 5% per paint before the session goes on.
        for (int i = 0; i < 21; ++i)
            content->createComponentSnapshot (content->getLocalBounds());

        for (int i = 0; i < 200 && content->getSessionState() != MainContentComponent::SessionState::running; ++i)
        {
            content->getStartupManager().timerCallback();
            content->advanceSession();
            svshelltest::waitForClientAndAccountRecord (*content);
        }

        browser = content->getServices().sampleBrowser.get();

        if (content->getSessionState() != MainContentComponent::SessionState::running || browser == nullptr
            || !svtest::pumpMessagesUntil ([this] { return browser->getLibrarySelection() != nullptr; }))
        {
            failure = "the browser did not start";
            return;
        }

        // The start-up's own restore found nothing; its autosave must not write between runs.
        browser->getWorkspace().saveOnClose();

        while (browser->getViewStack().getNumLayers() < ViewStack::maxTabs)
            if (browser->openNewSearchTab() == nullptr)
            {
                failure = "a search tab did not open";
                return;
            }

        svtest::deliverPendingMessages();
    }

    ~WorkspaceBenchApp() { content.reset(); }

    int countSearchTabs()
    {
        auto& stack = browser->getViewStack();
        int count = 0;

        for (int i = 0; i < stack.getNumLayers(); ++i)
            count += dynamic_cast<SvFilterResultsViewContainer*> (stack.getLayer (i)) != nullptr ? 1 : 0;

        return count;
    }

    void closeSearchTabs()
    {
        auto& stack = browser->getViewStack();

        for (int i = stack.getNumLayers(); --i >= 0;)
            if (auto* layer = stack.getLayer (i); dynamic_cast<SvFilterResultsViewContainer*> (layer) != nullptr)
                stack.removeLayer (layer);
    }

    void report (benchmark::State& state)
    {
        state.counters["tabs"] = browser->getViewStack().getNumLayers();
        state.counters["search_tabs"] = countSearchTabs();
    }

    svapitest::ApiTestServer service{{{"workspace-bench", "secret"}}};
    std::unique_ptr<MainContentComponent> content;
    SampleBrowser* browser = nullptr;
    juce::String failure;
};

std::unique_ptr<WorkspaceBenchApp> workspaceBenchApp;

WorkspaceBenchApp* getWorkspaceBenchApp (benchmark::State& state)
{
    if (workspaceBenchApp == nullptr)
        workspaceBenchApp = std::make_unique<WorkspaceBenchApp>();

    if (workspaceBenchApp->failure.isNotEmpty())
    {
        state.SkipWithError (workspaceBenchApp->failure.toRawUTF8());
        return nullptr;
    }

    return workspaceBenchApp.get();
}

void save (benchmark::State& state)
{
    auto* app = getWorkspaceBenchApp (state);

    if (app == nullptr)
        return;

    for (auto _ : state)
        if (!app->browser->getWorkspace().save (Workspace::autoSave))
            state.SkipWithError ("the save failed");

    app->report (state);
}

void restore (benchmark::State& state)
{
    auto* app = getWorkspaceBenchApp (state);

    if (app == nullptr)
        return;

    if (!app->browser->getWorkspace().save (Workspace::autoSave))
    {
        state.SkipWithError ("the save failed");
        return;
    }

    const auto file = Workspace::getFolder().getChildFile ("autoSave.svstate");

    const auto searchTabs = app->countSearchTabs();

    for (auto _ : state)
    {
        state.PauseTiming();
        app->closeSearchTabs();
        svtest::deliverPendingMessages();
        state.ResumeTiming();

        app->browser->getWorkspace().restore (file, false);

        state.PauseTiming();
        app->browser->getWorkspace().saveOnClose(); // stops the autosave the restore started
        svtest::deliverPendingMessages();

        if (app->countSearchTabs() != searchTabs)
            state.SkipWithError ("the restore did not bring every search tab back");

        state.ResumeTiming();
    }

    app->report (state);
}

BENCHMARK (save)->Name ("workspace/save")->Unit (benchmark::kMillisecond);
BENCHMARK (restore)->Name ("workspace/restore")->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    // The main window needs the window-manager atoms that a bare virtual X server lacks.
    sv::prepareBareXServer();

    return svbench::runInPrivateDataFolder (argc, argv, "workspace_bench", workspaceBenchFolder,
                                            [] { workspaceBenchApp.reset(); });
}
