#pragma once

#include "sv_export_settings_options.h"
#include "sv_export_settings_session.h"

#include <ui/sv_audition_button.h>
#include <ui/sv_preferences_laf.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

//==============================================================================
/**
    The floating windows of the audition panel (export settings, buy dialog): borderless,
    always on top, moved by dragging anywhere, kept inside the display's work area, opening at
    the stored export window position.
*/
class AuditionFloatingWindow : public juce::TopLevelWindow
{
public:
    /** @param name  the component name
        @param options  where the shared position is read and stored
    */
    AuditionFloatingWindow (const juce::String& name, const AuditionExportOptions& options);

    /** Keeps the window inside the work area of the display that contains it (size unchanged). */
    void constrainToScreen();

    /** Bounds of this size inside area: each edge moved in as little as possible, the top-left
        corner kept inside when the bounds are larger than the area.
    */
    static juce::Rectangle<int> constrainedTo (juce::Rectangle<int> bounds, juce::Rectangle<int> area);

    /** Where a window of this size opens: at the stored position, or centred in screenArea when
        either stored coordinate is negative; then centred in panelArea (the work area of the
        display holding the panel) when not wholly inside it, and finally constrained to it.
    */
    static juce::Rectangle<int> openingBounds (juce::Point<int> stored, juce::Point<int> size,
                                               juce::Rectangle<int> screenArea, juce::Rectangle<int> panelArea);

    /** Sets the size keeping the top-left corner, then constrainToScreen(). */
    void setSizeKeepingPosition (int width, int height);

    /** @internal */
    void mouseDown (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent& e) override;

protected:
    /** Places the window of this size as openingBounds() says; panel may be null. */
    void placeAtStoredPosition (int width, int height, juce::Component* panel);

    AuditionExportOptions options;

private:
    juce::ComponentDragger dragger;
    bool moved = false;

    JUCE_DECLARE_NON_COPYABLE (AuditionFloatingWindow)
};

//==============================================================================
/** A text drawn in its own colour and font, centred over the button; nothing else. */
class AuditionTextButton : public juce::Button
{
public:
    AuditionTextButton (const juce::String& text, juce::Colour colour, juce::Font font);

    juce::String text;
    juce::Colour colour;
    juce::Font font;

protected:
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
};

//==============================================================================
/** The "Advanced Options" disclosure: a triangle pointing right when closed, down when open. */
class AuditionAdvancedOpenButton : public juce::Button
{
public:
    AuditionAdvancedOpenButton();

protected:
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
};

//==============================================================================
/**
    The property row of the custom export folder: the folder text and a "Change" link that
    asks for another folder.
*/
class FileChoicePropertyComponent : public juce::PropertyComponent
{
public:
    /** Asks for a folder starting at start; calls done (result, confirmed) once, later. */
    using FolderChooser = std::function<void (const juce::File& start,
                                              std::function<void (const juce::File&, bool)> done)>;

    /** A chooser showing a juce::FileChooser "Select folder for exported audio". */
    static FolderChooser makeSystemFolderChooser();

    FileChoicePropertyComponent (const juce::String& label, const AuditionExportOptions& options,
                                 FolderChooser chooser = {});
    ~FileChoicePropertyComponent() override;

    /** What the row shows and stores. */
    class Contents;
    Contents& getContents() noexcept { return *contents; }

    /** Starts the choice the "Change" link starts. */
    void chooseFolder();

    /** @internal */
    void refresh() override;

private:
    AuditionExportOptions options;
    FolderChooser chooser;
    std::unique_ptr<Contents> contents;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileChoicePropertyComponent)
};

/** The folder text and the "Change" link of a FileChoicePropertyComponent. */
class FileChoicePropertyComponent::Contents : public juce::Component
{
public:
    Contents (FileChoicePropertyComponent& owner);

    AuditionTextButton& getChangeButton() noexcept { return change; }
    juce::Rectangle<int> getTextArea() const noexcept { return textArea; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    FileChoicePropertyComponent& owner;
    AuditionTextButton change;
    juce::Rectangle<int> textArea;
};

//==============================================================================
/**
    The small floating window in which the user chooses how sounds leave the audition panel:
    the export mode, whether the application hides during a drag, normalising and a custom
    export folder, with "EXPORT TO LOCATION" and "CLOSE".

    Every property row is bound to its option, so a change is stored at once. While an export
    to location runs (stages 1 to 6) the window shows the stage's text and a spinning progress
    bar instead. The export itself is run by an ExportRunner that the owner hands over; the
    window starts it from its export button and stops it when it returns to idle or closes.

    The owner deletes the window when the close callback is called. Message thread only.
*/
class AuditionExportSettingsWindow : public AuditionFloatingWindow,
                                     private juce::Button::Listener,
                                     private AuditionExportSession::Listener
{
public:
    /** Runs an export to location for the window; owned by the window. */
    class ExportRunner
    {
    public:
        virtual ~ExportRunner() = default;

        /** The export button was clicked (closeWhenDone false) or the export command came. */
        virtual void start (bool closeWhenDone) = 0;

        /** The window went back to idle or is closing: no further step may run. */
        virtual void stop() = 0;
    };

    enum
    {
        idleStage = 0,
        lastStage = 6
    };

    /** Sizes of the three views. */
    static constexpr int basicWidth = 567, basicHeight = 329;
    static constexpr int advancedWidth = 585, advancedHeight = 467;
    static constexpr int busyWidth = 365, busyHeight = 140;

    /** The width of the rows' label column. */
    static constexpr int labelWidth = 192;

    /** The export, hide, show-after, normalise, use-folder and folder rows, in that order. */
    static constexpr int numProperties = 6, numBasicProperties = 3;

    /** @param closeCallback  called to close the window; the owner then deletes it
        @param options  the stored export options
        @param session  the session the export button follows; must outlive the window
        @param panel  the control that opened the window (its display is preferred); may be null
        @param visible  shown at once
        @param folderChooser  for the custom folder row; empty for the system chooser
    */
    AuditionExportSettingsWindow (std::function<void()> closeCallback, const AuditionExportOptions& options,
                                  AuditionExportSession& session, juce::Component* panel, bool visible,
                                  FileChoicePropertyComponent::FolderChooser folderChooser = {});
    ~AuditionExportSettingsWindow() override;

    /** Hands over what runs the export to location; replaces (and stops) an older one. */
    void setExportRunner (std::unique_ptr<ExportRunner> runner);
    ExportRunner* getExportRunner() const noexcept { return exportRunner.get(); }

    /** 0 idle, 1 to 6 an export to location in progress. */
    int getStage() const noexcept { return stage; }

    /** Sets the stage and repaints when it changes (the layout follows at updateLayout()). */
    void setStage (int newStage);

    /** The text painted while busy: "Choose location", "Purchasing item", ... */
    static juce::String getStageText (int stage);

    /** Shows the window, stops the runner, stage 0 and the settings view. */
    void returnToIdle();

    /** Stops the runner and calls the close callback. */
    void finish();

    /** Shows the controls of the current stage and sizes the window for them. */
    void updateLayout();

    /** Enables the export button when the session has a track in use, or its current track has
        an item.
    */
    void updateExportButton();

    bool isAdvancedShown() const noexcept { return advancedToggle.getToggleState(); }

    AuditionButton& getCloseButton() noexcept { return closeButton; }
    AuditionButton& getExportButton() noexcept { return exportButton; }
    AuditionAdvancedOpenButton& getAdvancedToggle() noexcept { return advancedToggle; }
    juce::ProgressBar& getProgressBar() noexcept { return progressBar; }

    /** The look and feel the window and its rows draw with. */
    SvPreferencesLAF& getPreferencesLookAndFeel() const noexcept { return *lookAndFeel; }

    /** The property rows, index 0 to numProperties - 1. */
    juce::PropertyComponent& getProperty (int index) const { return *properties[index]; }
    FileChoicePropertyComponent& getFolderProperty() const noexcept { return *folderProperty; }

    juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }
    juce::Rectangle<int> getStatusArea() const noexcept { return statusArea; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    void buttonClicked (juce::Button* button) override;
    void exportSessionChanged() override;

    std::function<void()> closeCallback;
    AuditionExportSession& session;
    std::unique_ptr<SvPreferencesLAF> lookAndFeel; // before the rows: it outlives them
    double progress = -0.5;
    juce::ProgressBar progressBar{progress};
    juce::OwnedArray<juce::PropertyComponent> properties;
    FileChoicePropertyComponent* folderProperty = nullptr;
    AuditionAdvancedOpenButton advancedToggle;
    AuditionButton closeButton{"CLOSE", 0};
    AuditionButton exportButton{"EXPORT TO LOCATION", 2};
    std::unique_ptr<ExportRunner> exportRunner;
    int stage = idleStage;
    juce::Rectangle<int> titleArea, statusArea, topSeparator, bottomSeparator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionExportSettingsWindow)
};
