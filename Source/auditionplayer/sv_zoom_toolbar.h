#pragma once

#include "sv_audition_toolbar_widgets.h"
#include <editor_views/sv_loop_editor_component.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The "Zoom" toolbar of the audition strip: a small dial over the loop editor's waveform.

    The dial's value v means that the editor shows 1/10^v of the whole length: 0 the whole length,
    6 a millionth, -1 ten times the length. It shows its position within its range as a
    percentage (-1 is 0 %, 0 is 43 %, 6 is 300 %) and draws no dial. Turning it zooms around the
    editor's zoom centre; a double-click invokes "Zoom all". The dial follows every change of the
    editor's view range, whoever makes it.

    Message thread only. The loop editor must outlive the toolbar.
*/
class AuditionZoomMiniToolbar : public juce::Component
{
public:
    /** The toolbar's width in the audition strip. */
    static constexpr int preferredWidth = 60;

    /** The "Zoom all" command that a double-click invokes. */
    static constexpr int zoomAllCommandID = 90122;

    /**
        @param loopEditor      the editor whose view range the dial zooms
        @param commandManager  where a double-click invokes "Zoom all"; may be null
    */
    AuditionZoomMiniToolbar (LoopEditorComponent& loopEditor, juce::ApplicationCommandManager* commandManager);
    ~AuditionZoomMiniToolbar() override;

    //==============================================================================
    /** The dial, a rotary slider from -1 to 6 without a text box. */
    class ZoomSlider : public juce::Slider,
                       private zel::DataViewController::Listener,
                       private LoopEditorComponent::EditorListener
    {
    public:
        ZoomSlider (LoopEditorComponent& loopEditor, juce::ApplicationCommandManager* commandManager);
        ~ZoomSlider() override;

        /** Puts the dial where the editor's view range is, without notification. */
        void synchronise();

        /** The text the dial shows for a value: its place in the range as 0 to 300, then "%". */
        juce::String getPercentageText (double value) const;

        /** The slider value that shows a visible fraction f of the whole length: log10 (1 / f). */
        static double valueForVisibleFraction (double fraction);

        /** @internal */
        void valueChanged() override;
        /** @internal */
        void mouseDoubleClick (const juce::MouseEvent&) override;
        /** @internal */
        void paint (juce::Graphics&) override;

    private:
        LoopEditorComponent& editor;
        juce::ApplicationCommandManager* commands;
        bool synchronising = false;

        void visibleRangeChanged() override { synchronise(); }
        void selectedTrackChanged (EditorTrack*) override { synchronise(); }

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoomSlider)
    };

    ZoomSlider& getSlider() noexcept { return slider; }
    AuditionPlayerToolbarLabel& getTitle() noexcept { return title; }

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;

private:
    ZoomSlider slider;
    AuditionPlayerToolbarLabel title{"Zoom", juce::Justification::centred};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionZoomMiniToolbar)
};

/** The shared layout of the 60-pixel toolbars: the title across the upper row, the control
    across the lower row, a 1-pixel line at the right and between the rows.
*/
void layOutTitleAndControl (juce::Component& toolbar, juce::Component& title, juce::Component& control);
