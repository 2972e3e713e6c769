#pragma once

#include <testmode/sv_audition_proof.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AuditionPlayer;
class MainContentComponent;
class SampleBrowser;
class SvFilterResultsView;
struct RemotePlayerServices;

//==============================================================================
/**
    The program's side of the unattended audition: the sample browser of the main content, its
    audition player and the DAW link the status bar's connect button uses.

    The browser comes and goes with the user's session; the host notices when the browser it
    worked with is no longer the content's and forgets everything it held of it.

    Message thread only. The content must outlive the host.
*/
class ProgramAuditionProofHost : public AuditionProof::Host
{
public:
    explicit ProgramAuditionProofHost (MainContentComponent& content);
    ~ProgramAuditionProofHost() override;

    /** How long the library's list may stay empty before a result of the store is played. */
    static constexpr double libraryPreferenceMs = 2000.0;

    /** How long after selecting the first row it is played, as a mouse button is released. */
    static constexpr int clickReleaseMs = 50;

    /** True once the content's browser has finished its start-up. */
    bool isBrowserUp() override;
    void rescanPlugins() override;
    int getNumPlugins() override;
    void connectToOnlyPlugin() override;
    bool isRemoteLinkUp() override;
    juce::String getHostDescription() override;
    void openSearch (const juce::String& text) override;
    AuditionProof::SearchState getSearchState (ItemReference& first) override;
    void playFirstResult() override;
    ItemReference getCurrentItem() override;
    int getNumRendersCompleted() override;
    float takeOutputLevel() override;
    bool isUsingRemotePlayer() override;
    double getTempo() override;
    juce::String getTempoSourceName() override;

    /** Answers the master action panel's save dialog with the target and posts the export
        command (bus message 47), as the menu's export command does.
    */
    bool startExport (const juce::File& target, juce::String& reason) override;
    AuditionProof::ExportState getExportState (juce::StringArray& writtenPaths, juce::String& reason) override;

    /** Opens the player's multi-track editor as its edit button does. */
    bool openEditor (juce::String& reason) override;
    bool isEditorShown() override;

    /** The shown track, its regions, loop and visible beats, and where the ruler, the marker bar,
        the lane and the track rows lie in the main window (or that they are hidden).
    */
    juce::StringArray describeEditor() override;

    /** A snapshot of the main window, written as PNG. */
    bool writeScreenshot (const juce::File& target, juce::String& reason) override;

private:
    class RenderCounter;

    void forgetBrowser();
    RemotePlayerServices* getRemote();

    MainContentComponent& content;
    SampleBrowser* browser = nullptr;
    AuditionPlayer* player = nullptr;
    std::unique_ptr<RemotePlayerServices> remote;
    juce::Component::SafePointer<SvFilterResultsView> chosenList;
    std::unique_ptr<RenderCounter> renderCounter; // listens to the player's render thread
    double libraryIdleSince = 0.0;

    // The export: whether the save dialog was answered, and what was written.
    struct ExportWatch
    {
        bool started = false, asked = false, done = false;
        juce::StringArray written;
    };
    std::shared_ptr<ExportWatch> exportWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramAuditionProofHost)
};
