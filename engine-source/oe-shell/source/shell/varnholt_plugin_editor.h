#pragma once

#include <ui/window_proxy_model.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class UiAssets;
class VarnholtAudioProcessor;

//==============================================================================
/**
    The instrument plug-in's window: the controls of the script's window model, drawn over the
    window's background, at the display's resolution.

    It holds UI assets of its own (the "assets" folder of the plug-in's resource folder) for its
    background. Whenever the display scale of its window changes it takes retina as true exactly
    at scale 2 or 4 and, when that differs from before, sets the processor's assets first and then
    its own. Until a window model exists it shows its own background.png under "Failed to build
    UI, no components founds".

    With a window model (when it opens, and when the script's description gives one later) it
    becomes that model's control and listener: it shows itself at the window's base size times its
    interface scale, with every child component scaled by that scale, takes the window's alpha and
    keyboard-focus flags, and offers a resize corner when the scale limits differ. It holds the
    listener of the window's background and paints that over black (the model's fill, corners,
    border and picture, the picture's "@2x" variant at retina). A resize by the
    user (not one the editor makes itself) writes the new scale back into the model. When it
    closes it lets go of the model and deletes the controls it built.

    When the script host stopped one of the instrument's scripts for running too long, a note
    along the bottom of the window says so, with where the script was stopped, and stays until
    the editor closes; the window shows whatever the script had built before.

    A window whose values give no finite size (a scale that is not finite, a base height of 0 for
    the aspect ratio and the scale of a resize) leaves the editor at its previous size, scale and
    limits; the model keeps what the script set.

    Message thread only.
*/
class VarnholtPluginEditor : public juce::AudioProcessorEditor,
                             private WindowProxyModel::Listener,
                             private WindowProxyModel::Host,
                             private juce::ChangeListener
{
public:
    explicit VarnholtPluginEditor (VarnholtAudioProcessor& processor);
    ~VarnholtPluginEditor() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;

    /** After a resize that the editor did not make itself: the window model's scale becomes the
        editor's height over the base height (in single precision), then windowChanged. */
    void resized() override;

    /** Follows the window model: a new base size sizes the editor to it; a height that differs
        from base height x scale sizes the editor to base size x scale; every child gets the
        transform of that scale; the resize limits follow; last the alpha and the focus flags. */
    void windowChanged() override;

    /** The resize corner's limits: the aspect ratio of the base size, the base size times the
        lower and the upper scale limit (at least 0, the upper at least the lower), and the corner
        at the bottom right of the base size (its transform scales it with the rest). */
    void updateResizeLimits();

    //==============================================================================
    /** Whether the editor draws at double resolution (display scale 2 or 4). */
    bool isRetina() const noexcept { return retina; }

    /** The window model the editor is attached to, or null. */
    WindowProxyModel* getWindowModel() const noexcept { return windowModel; }

    /** The resize corner while the editor has one (made when it attaches, shown only when the
        scale limits differed then), else null. */
    juce::ResizableCornerComponent* getResizeCorner() const noexcept { return resizeCorner.get(); }

    /** The size limits the resize corner keeps. */
    const juce::ComponentBoundsConstrainer& getResizeLimits() const noexcept { return resizeLimits; }

    /** Looks for the script's window model again: the script's description gave a new one, or
        the one the editor shows is going. Attaches to the model the script now has, when it has
        one the editor does not show. */
    void windowModelReplaced() override;

    /** Lets go of the window model the editor shows: deletes the controls of the models below it
        and clears the model's links to the editor. */
    void detachFromWindow();

    /** The note of a script the script host stopped: shown while there is one. */
    const juce::Label& getStoppedScriptNote() const noexcept { return stoppedScriptNote; }

private:
    class ResizeCorner;

    /** The script's description is replacing the window, or its user interface goes: lets go
        of it (detachFromWindow). */
    void windowModelGoing() override;
    void windowModelsGoing() override;

    /** The display scale of the window is now scale: updates retina, the processor's assets
        first. */
    void displayScaleChanged (float scale);

    void attachToWindow (WindowProxyModel& model);

    /** The processor told of a stopped script: the note shows its description. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void showStoppedScript();
    /** The note along the bottom of the editor, above everything, at the editor's own scale. */
    void placeStoppedScriptNote();

    /** Sets the editor's size to base size x scale, unless that is no finite size. */
    void sizeToScale (double scale);

    /** windowChanged and updateResizeLimits with the model, which lives while they run. */
    void followWindow (WindowProxyModel& model);
    void updateLimitsOf (const WindowProxyModel& model);

    VarnholtAudioProcessor& processor;
    std::unique_ptr<UiAssets> assets;
    /** The window model the editor shows; null without one (the failure text shows then). The
        editor reaches it only through windowReference, which finds nothing once it went. */
    WindowProxyModel* windowModel = nullptr;
    ModelReference windowReference;
    /** The isolate of the script whose window the editor shows, or null. */
    v8::Isolate* isolate = nullptr;
    bool retina = false;
    int baseWidth = 0, baseHeight = 0;
    /** Set while the editor sizes itself, so that only the user's resizes reach the model. */
    bool sizingItself = false;
    juce::ComponentBoundsConstrainer resizeLimits;
    std::unique_ptr<juce::ResizableCornerComponent> resizeCorner;

    /** The window's listener of the common properties: a script's alpha, enabled state and
        focus flags apply to the editor at once. Its visibility and always-on-top are the
        editor's attachment and the host's window: they stay as they are. */
    struct CommonProperties : UiModelBase::Listener
    {
        void visibilityChanged (bool) override {}
        void alwaysOnTopChanged (bool) override {}
    };

    CommonProperties commonProperties;

    /** The window's background listener: what the editor paints the window's background with,
        rebuilt by the model's deliveries. */
    HasBackground<WindowProxyModel>::Listener windowBackground;

    juce::Label stoppedScriptNote;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarnholtPluginEditor)
};
