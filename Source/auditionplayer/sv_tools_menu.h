#pragma once

#include "sv_audition_toolbar_widgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

//==============================================================================
/**
    The "Tool" toolbar of the audition strip: it shows the icon of the loop editor's current
    editing tool, and a click opens a panel with the seven tools, a help text for the tool under
    the mouse and its keyboard shortcut.

    The tools are the loop editor's commands; the panel's buttons invoke them through the
    command manager, whose ticked flags say which tool is current. The panel opens inside the
    sample browser above the toolbar (the nearest ancestor named
    panelHostName), or, where there is none (in the strip's overflow window), in an
    always-on-top window of its own, "Tools", at the toolbar's place on the screen. While it
    shows it is modal: a click outside it closes it, as does a second click on the toolbar or
    choosing a tool.

    Message thread only. The command manager must outlive the toolbar.
*/
class AuditionToolsMenu : public juce::Component,
                          private juce::ApplicationCommandManagerListener,
                          private juce::AsyncUpdater
{
public:
    /** The toolbar's width in the audition strip. */
    static constexpr int preferredWidth = 60;

    /** The name of the sample browser component, which holds the panel when it is an ancestor. */
    static constexpr const char* panelHostName = "SampleBrowser";

    /** The panel's size. */
    static constexpr int panelWidth = 540;
    static constexpr int panelHeight = 200;

    /** One tool as the panel lists it. */
    struct Tool
    {
        int commandID;
        const char* iconName;
        const char* buttonName;
        const char* helpText;
    };

    /** The seven tools in panel order. */
    static const std::vector<Tool>& getTools();

    /** @param commandManager  runs the tools' commands and ticks the current one; may be null */
    explicit AuditionToolsMenu (juce::ApplicationCommandManager* commandManager);
    ~AuditionToolsMenu() override;

    //==============================================================================
    class Menu;

    /** The panel of tool buttons. */
    class Menu : public juce::Component,
                 private juce::Timer,
                 private juce::AsyncUpdater
    {
    public:
        //==============================================================================
        /** One tool: its name at the bottom and its icon above, filled in the action colour
            while it is the current tool.
        */
        class ToolButton : public juce::Button
        {
        public:
            ToolButton (Menu& panel, const Tool& tool);

            /** The key presses of the command as text: "shortcut: 'm'" for a plain character,
                the key's description otherwise, joined with " or "; empty without any.
            */
            juce::String getShortcutText() const;

            /** The same text for a given list of key presses. */
            static juce::String makeShortcutText (const juce::Array<juce::KeyPress>& keys);

            int getCommandID() const noexcept { return commandID; }
            int getIconId() const noexcept { return iconId; }
            juce::String getHelpText() const { return helpText; }

            /** @internal */
            void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                              bool shouldDrawButtonAsDown) override;

        private:
            juce::String nameText, helpText;
            Menu& panel;
            int commandID;
            int iconId;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolButton)
        };

        //==============================================================================
        /** Where the panel's parts go for a size and a number of buttons. */
        struct Layout
        {
            juce::Rectangle<int> title, help, shortcut;
            std::vector<juce::Rectangle<int>> buttons;
        };

        static Layout computeLayout (int width, int height, int numButtons);

        explicit Menu (AuditionToolsMenu& owner);
        ~Menu() override;

        /** Shows the panel where it was put, modal with the keyboard focus, and repaints it
            every 100 ms while it shows.
        */
        void show();

        /** Leaves the modal state, hides the panel and destroys its window, if any. */
        void hide();

        /** The help and shortcut texts for the tool under the mouse: "Select a new tool" and
            no shortcut when the mouse is on none.
        */
        std::pair<juce::String, juce::String> getHoverTexts() const;

        /** The tool button under the mouse, or null. */
        ToolButton* findHoveredButton() const;

        const std::vector<std::unique_ptr<ToolButton>>& getButtons() const noexcept { return buttons; }
        AuditionToolsMenu& getOwner() noexcept { return owner; }

        /** @internal */
        void paint (juce::Graphics&) override;
        /** @internal */
        void resized() override;
        /** @internal a click outside the modal panel closes it */
        void inputAttemptWhenModal() override;

    private:
        juce::Rectangle<int> titleArea, helpArea, shortcutArea;
        AuditionToolsMenu& owner;
        std::vector<std::unique_ptr<ToolButton>> buttons;

        void timerCallback() override;
        void handleAsyncUpdate() override;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Menu)
    };

    //==============================================================================
    /** The window that holds the panel where no sample browser is above the toolbar. */
    class MenuWindow : public juce::TopLevelWindow
    {
    public:
        MenuWindow();

        /** @internal */
        void paint (juce::Graphics&) override;
    };

    //==============================================================================
    /** Opens the panel, or closes it when it shows; what a mouse press on the toolbar does. */
    void togglePanel();

    /** Whether the panel shows. */
    bool isPanelShowing() const;

    /** The first tool button whose command is ticked; null when none is. */
    Menu::ToolButton* findCurrentToolButton() const;

    Menu& getPanel() noexcept { return panel; }
    MenuWindow* getPanelWindow() const noexcept { return panelWindow.get(); }
    juce::ApplicationCommandManager* getCommandManager() const noexcept { return commandManager; }
    AuditionPlayerToolbarLabel& getTitle() noexcept { return title; }
    juce::Rectangle<int> getIconArea() const noexcept { return iconArea; }

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void mouseDown (const juce::MouseEvent&) override;
    /** @internal */
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    /** @internal */
    void mouseExit (const juce::MouseEvent&) override { repaint(); }

private:
    juce::ApplicationCommandManager* commandManager;
    AuditionPlayerToolbarLabel title{"Tool", juce::Justification::centred};
    juce::Rectangle<int> iconArea;
    Menu panel{*this};
    std::unique_ptr<MenuWindow> panelWindow; // after the panel: it goes first
    bool toolCommandInvoked = false;

    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo&) override;
    void applicationCommandListChanged() override { repaint(); }
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionToolsMenu)
};
