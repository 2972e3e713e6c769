/*
 * Exercises sliders, a knob and a label by calling their text conversions and mouse handlers
 * directly, with hand-made mouse events instead of a window. The text tests run tables through one
 * slider that is reconfigured for each row, so every row has to set the complete mode first. The
 * drag and label tests follow a mouse event into the value pop-up or the attached label. The last
 * tests put the controls under the kit's look and feel, read its text boxes and render a panel to
 * an image, and they release the look before it is destroyed.
 */
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <zel/gui/zel_knob.h>
#include <zel/gui/zel_label_zl.h>
#include <zel/gui/zel_look_and_feel.h>
#include <zel/gui/zel_slider_base.h>

#include <gtest/gtest.h>

#include <limits>

namespace
{
constexpr double sliderInfinity = std::numeric_limits<double>::infinity();

enum class SliderMode
{
    plain,
    decibels,
    percent,
    notes
};

// Writes all three mode flags on each call, so a slider reused across table rows keeps no mode
// from the row before. Suffix and places fall back to empty and 0 in the same way when the caller
// leaves them out.
void setSliderMode (zel::SliderBase& slider, SliderMode mode, bool offAtZero, const juce::String& suffix = {},
                    int places = 0)
{
    slider.setDecibelMode (mode == SliderMode::decibels);
    slider.setPercentMode (mode == SliderMode::percent);
    slider.setNoteMode (mode == SliderMode::notes);
    slider.setOffAtZero (offAtZero);
    slider.setSuffix (suffix);
    slider.setDecimalPlaces (places);
}

TEST (SliderBaseText, ValuesShowByMode)
{
    struct Case
    {
        SliderMode mode;
        bool offAtZero;
        const char* suffix;
        int places;
        double value;
        const char* expected;
    };

    // Decibel text is 20 * log10 (value): 0.5 gives -6.02, shown as "-6.0db". Percent is the
    // position within the range, not the value itself: (70 - 20) / (120 - 20) = 50%, so its "OFF"
    // belongs to the range start, 20, while the other modes use 0. The suffix appears on numbers
    // but not on note names or "OFF". With 0 places, 2.5 shows as 3 and -2.7 as -2, which matches
    // adding 0.5 and cutting off the fraction.
    const Case cases[] = {
        {SliderMode::decibels, false, "", 0, 1.0, "0.0db"},
        {SliderMode::decibels, false, "", 0, 0.5, "-6.0db"},
        {SliderMode::decibels, false, "", 0, 0.0, "-inf"},
        {SliderMode::decibels, true, "", 0, 0.0, "OFF"},
        {SliderMode::decibels, false, "", 0, -0.5, "-inf"}, // no logarithm: no conversion of NaN either
        {SliderMode::percent, false, "", 0, 70.0, "50%"},   // range 20 to 120
        {SliderMode::percent, true, "", 0, 20.0, "OFF"},
        {SliderMode::percent, false, "", 0, 20.0, "0%"},
        {SliderMode::notes, false, " Hz", 1, 440.0, "A3"},
        {SliderMode::notes, false, " Hz", 1, 261.6256, "C3"},
        {SliderMode::notes, false, " Hz", 1, 554.3653, "C#4"},
        {SliderMode::notes, false, " Hz", 1, 16.3516, "C-1"},
        {SliderMode::notes, false, " Hz", 1, 450.0, "450.0 Hz"},
        {SliderMode::notes, false, " Hz", 0, 450.0, "450 Hz"},
        {SliderMode::notes, false, " Hz", 1, 0.0, "0.0 Hz"}, // no note: a number, never an int from -inf
        {SliderMode::notes, false, " Hz", 1, -10.0, "-10.0 Hz"},
        {SliderMode::notes, true, " Hz", 0, 0.0, "OFF"},
        {SliderMode::plain, false, " st", 0, 2.5, "3 st"},
        {SliderMode::plain, false, " st", 0, -2.7, "-2 st"},
        {SliderMode::plain, false, " st", 2, -2.7, "-2.70 st"},
        {SliderMode::plain, true, "", 0, 0.0, "OFF"},
    };

    zel::SliderBase slider;
    slider.setRange (20.0, 120.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + " expecting " + c.expected);
        setSliderMode (slider, c.mode, c.offAtZero, c.suffix, c.places);
        EXPECT_EQ (juce::String (c.expected), slider.getTextFromValue (c.value));
    }
}

// Converting an infinity or NaN to int is undefined in C++, so a whole-number display (0 places)
// and the note lookup both have to catch these values before any cast. The expected text is
// whatever juce::String writes for the same double.
TEST (SliderBaseText, NonFiniteValuesAreWrittenNotConvertedToInt)
{
    zel::SliderBase slider;

    for (auto mode : {SliderMode::plain, SliderMode::notes})
    {
        setSliderMode (slider, mode, false);
        EXPECT_EQ (juce::String (sliderInfinity), slider.getTextFromValue (sliderInfinity));
        EXPECT_EQ (juce::String (-sliderInfinity), slider.getTextFromValue (-sliderInfinity));
    }

    // NaN fails every ordered comparison, so it has to end up with the values that have no
    // logarithm and read "-inf".
    setSliderMode (slider, SliderMode::decibels, false);
    EXPECT_EQ (juce::String ("-inf"), slider.getTextFromValue (std::numeric_limits<double>::quiet_NaN()));
}

TEST (SliderBaseText, TextIsReadByMode)
{
    struct Case
    {
        SliderMode mode;
        double current;
        const char* text;
        double expected;
    };

    // Worked values: "-6" in decibels is 10^(-6 / 20) = 0.501187, with or without the unit; "25"
    // percent is 20 + 0.25 * 100 = 45; "eb" takes octave 3 from the current 440 Hz and gives
    // 311.127. Results such as 0.501187 or 0 lie outside the slider's range, so the conversion
    // itself does not clamp.
    const Case cases[] = {
        {SliderMode::decibels, 1.0, "-6", 0.501187},
        {SliderMode::decibels, 1.0, "-6.0db", 0.501187},
        {SliderMode::decibels, 1.0, "-inf", 0.0},
        {SliderMode::decibels, 1.0, "abc", 1.0}, // no number: 0 dB
        {SliderMode::percent, 50.0, "25", 45.0}, // range 20 to 120
        {SliderMode::percent, 50.0, "x", 20.0},  // no number: the range start
        {SliderMode::notes, 440.0, "a#4", 932.3275},
        {SliderMode::notes, 440.0, "eb", 311.1270}, // octave of the current value
        {SliderMode::notes, 440.0, "Cb3", 440.0},   // no such note: unchanged
        {SliderMode::notes, 440.0, "300", 300.0},   // no letter: a number
        {SliderMode::plain, 5.0, "12.5 st", 12.5},
        {SliderMode::plain, 5.0, "abc", 0.0},
    };

    zel::SliderBase slider;
    slider.setRange (20.0, 120.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        setSliderMode (slider, c.mode, false);
        // The range must be set before the value, because setValue limits to it. Under 20 to 120,
        // the 440 Hz of the note rows would become 120, and "Cb3", which returns the current
        // value, would then give 120.
        slider.setRange (c.mode == SliderMode::notes ? 10.0 : 20.0,
                         c.mode == SliderMode::notes ? 20000.0 : 120.0);
        slider.setValue (c.current, juce::dontSendNotification);
        EXPECT_NEAR (c.expected, slider.getValueFromText (c.text), 1.0e-4);
    }
}

// Decibel mode with off-at-zero would show 0 as "OFF" and read "-inf" as 0, so "v0" and 5 can come
// only from the assigned functions. The 5 counts the trailing space too: the text reaches
// valueFromText untrimmed.
TEST (SliderBaseText, OwnFunctionsReplaceEveryMode)
{
    zel::SliderBase slider;
    setSliderMode (slider, SliderMode::decibels, true);
    slider.textFromValue = [] (double v) { return "v" + juce::String (v); };
    slider.valueFromText = [] (const juce::String& t) { return t.length() * 1.0; };

    EXPECT_EQ (juce::String ("v0"), slider.getTextFromValue (0.0));
    EXPECT_EQ (5.0, slider.getValueFromText ("-inf "));
}

// Builds a left-button event in the local coordinates of c, which is both the event's target and
// its originator. The last argument marks the mouse as moved only when position differs from down,
// so passing the same point twice makes a plain press.
juce::MouseEvent sliderEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> down)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), down,
                             juce::Time::getCurrentTime(), 1, position != down);
}

TEST (SliderBaseDrag, PopupSitsOnTheSliderAndShowsTheValue)
{
    struct Case
    {
        int height;
        juce::Rectangle<int> expected;
    };

    // The pop-up is inset by 2 pixels on each side (100 - 4 = 96) and centred vertically. Its
    // height is 14 or 15 to match the parity of the slider: for 29, 7 + 15 / 2 = 14.5 is the exact
    // middle. A slider lower than the pop-up gives a negative y, as 10 does: 5 - 7 = -2.
    const Case cases[] = {
        {30, {2, 8, 96, 14}},
        {29, {2, 7, 96, 15}},
        {10, {2, -2, 96, 14}},
        {4, {2, -5, 96, 14}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        zel::SliderBase slider;
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 100.0);
        slider.setSuffix (" %");
        slider.setShowsValuePopup (true);
        slider.setSize (100, c.height);

        // Pressing in the middle of the 0 to 100 range puts the value near 50, and the 10 pixel
        // drag then moves it on. Pop-up text still at "50 %" would mean it was filled before the
        // base class updated the value.
        const juce::Point<float> start (50.0f, c.height / 2.0f);
        slider.mouseDown (sliderEvent (slider, start, start));
        slider.mouseDrag (sliderEvent (slider, start + juce::Point<float> (10.0f, 0.0f), start));

        auto* popup = slider.getValuePopup();
        ASSERT_NE (nullptr, popup);
        EXPECT_EQ (c.expected, popup->getBounds());
        EXPECT_TRUE (popup->isVisible());
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), popup->getText());
        EXPECT_NE (juce::String ("50 %"), popup->getText()) << "the drag of juce::Slider ran first";
        // Ends the drag begun by mouseDown while the slider still exists.
        slider.mouseUp (sliderEvent (slider, start, start));
    }
}

// A drag event alone opens the pop-up, without a mouseDown before it. Hiding happens later, while
// messages are dispatched, so the test has to pump the message loop rather than check at once.
TEST (SliderBaseDrag, PopupHidesItselfAfterTheLastDrag)
{
    zel::SliderBase slider;
    slider.setRange (0.0, 1.0);
    slider.setShowsValuePopup (true);
    slider.setSize (100, 20);

    slider.mouseDrag (sliderEvent (slider, {10.0f, 10.0f}, {10.0f, 10.0f}));
    ASSERT_TRUE (slider.getValuePopup()->isVisible());
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !slider.getValuePopup()->isVisible(); }));
}

// Only the parent is disabled; a JUCE component counts as disabled when any ancestor is. Without
// that check the drag to x = 90 would move the value away from 0, the range start.
TEST (SliderBaseDrag, DisabledSliderDoesNotMove)
{
    juce::Component parent;
    zel::SliderBase slider;
    parent.addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 100.0);
    slider.setSize (100, 20);
    parent.setEnabled (false);

    slider.mouseDown (sliderEvent (slider, {50.0f, 10.0f}, {50.0f, 10.0f}));
    slider.mouseDrag (sliderEvent (slider, {90.0f, 10.0f}, {50.0f, 10.0f}));
    EXPECT_EQ (0.0, slider.getValue());
}

TEST (SliderBaseLabel, AttachedLabelIsHighlightedWhileTheMouseIsOver)
{
    zel::SliderBase slider;
    zel::LabelZL label;
    slider.setAttachedLabel (&label);
    // Red is set after attaching, so the white expected below must come from mouseEnter.
    label.setColour (juce::Label::textColourId, juce::Colours::red);

    slider.mouseEnter (sliderEvent (slider, {}, {}));
    EXPECT_TRUE (label.getMouseIsOver());
    EXPECT_EQ (juce::Colour (0xffffffff), label.findColour (juce::Label::textColourId));

    // Leaving sets a fixed grey; the red from before the mouse entered is not restored.
    slider.mouseExit (sliderEvent (slider, {}, {}));
    EXPECT_FALSE (label.getMouseIsOver());
    EXPECT_EQ (juce::Colour (0xffc0c0c0), label.findColour (juce::Label::textColourId));

    // A fixed colour stops only the recolouring: the mouse-over flag still follows the slider.
    label.setFixedColour (true);
    label.setColour (juce::Label::textColourId, juce::Colours::red);
    slider.mouseEnter (sliderEvent (slider, {}, {}));
    EXPECT_TRUE (label.getMouseIsOver());
    EXPECT_EQ (juce::Colours::red, label.findColour (juce::Label::textColourId));
}

TEST (LabelZL, SitsBelowItsOwnerAndSizesItsChild)
{
    juce::Component parent;
    juce::Component owner;
    parent.addAndMakeVisible (owner);
    owner.setBounds (10, 20, 100, 40);

    zel::LabelZL label;
    label.setFont (juce::Font (12.0f));
    auto child = std::make_unique<juce::Component>();
    // The label takes ownership in setChild, so this raw pointer is valid only as long as the
    // label keeps the child.
    auto* childPointer = child.get();
    label.setChild (std::move (child));
    childPointer->setTopLeftPosition (3, 4);

    // Attaching also adds the label to the owner's parent. It takes the owner's x and width and
    // overlaps its bottom edge by 3 pixels: 20 + 40 - 3 = 57, and after the owner moves, 0 + 10 -
    // 3 = 7. The child gets the label's size but keeps its own top left corner.
    label.attachToComponent (&owner, false);
    EXPECT_EQ (juce::Rectangle<int> (10, 57, 100, 20), label.getBounds());
    EXPECT_EQ (&parent, label.getParentComponent());
    EXPECT_EQ (juce::Rectangle<int> (3, 4, 100, 20), childPointer->getBounds()) << "keeps its position";

    owner.setBounds (0, 0, 50, 10);
    EXPECT_EQ (juce::Rectangle<int> (0, 7, 50, 20), label.getBounds()) << "follows the owner";
    EXPECT_EQ (juce::Rectangle<int> (3, 4, 50, 20), childPointer->getBounds());
    label.attachToComponent (nullptr, false);
}

TEST (LabelZL, ReleasesItsSharedObject)
{
    struct Shared : juce::ReferenceCountedObject
    {
    };

    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> shared (new Shared());

    {
        zel::LabelZL label;
        label.setSharedObject (shared);
        // One reference is held by the local pointer and one by the label; the label's destructor
        // must drop its own.
        EXPECT_EQ (2, shared->getReferenceCount());
    }

    EXPECT_EQ (1, shared->getReferenceCount());
}

TEST (Knob, OwnsItsObject)
{
    struct Probe : zel::Knob::OwnedObject
    {
        explicit Probe (int& counter) : deletions (counter) {}
        ~Probe() override { ++deletions; }
        int& deletions;
    };

    // Declared outside the knob's scope because each Probe holds a reference to it and writes
    // through it while being destroyed.
    int deletions = 0;

    {
        zel::Knob knob;
        knob.setOwnedObject (std::make_unique<Probe> (deletions));
        knob.setOwnedObject (std::make_unique<Probe> (deletions));
        EXPECT_EQ (1, deletions) << "replaced";
    }

    EXPECT_EQ (2, deletions) << "deleted with the knob";
}

// A juce::Slider holds its text box as a direct child created by the look and feel, so one level
// of children is enough. Returns the first child of the wanted type, or nullptr, which also tells
// a test that the look made another kind of box.
template <typename LabelType> LabelType* findTextBox (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<LabelType*> (child))
            return label;

    return nullptr;
}

TEST (SliderBaseLook, TextBoxesOfTheKitLookShowTheModeTextAndKeepTheWheel)
{
    zel::LookAndFeelZL look;

    zel::SliderBase level;
    level.setLookAndFeel (&look);
    level.setSliderStyle (juce::Slider::LinearBarVertical);
    level.setDecibelMode (true);
    level.setRange (0.0, 1.0);
    level.setValue (0.5);
    level.setSize (40, 200);

    zel::SliderBase cutoff;
    cutoff.setLookAndFeel (&look);
    cutoff.setSliderStyle (juce::Slider::LinearHorizontal);
    cutoff.setTextBoxStyle (juce::Slider::TextBoxRight, false, 80, 20);
    cutoff.setNoteMode (true);
    cutoff.setRange (20.0, 20000.0);
    // Set after the range, since a juce::Slider starts with 0 to 10 and would limit 440 to 10.
    cutoff.setValue (440.0);
    cutoff.setSize (300, 24);

    auto* levelBox = findTextBox<zel::SliderLabelCompVerticalBar> (level);
    auto* cutoffBox = findTextBox<zel::LookAndFeelZL::SliderLabelComp> (cutoff);
    ASSERT_NE (nullptr, levelBox);
    ASSERT_NE (nullptr, cutoffBox);
    EXPECT_EQ (juce::String ("-6.0db"), levelBox->getText());
    EXPECT_EQ (juce::String ("A3"), cutoffBox->getText());

    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 1.0f;

    // A component passes wheel moves on to its parent by default, here the slider, which would
    // change its value. The unchanged values below show that the boxes keep the event to
    // themselves. The casts give both pointers the one type the list needs.
    for (auto* box : {static_cast<juce::Label*> (levelBox), static_cast<juce::Label*> (cutoffBox)})
        box->mouseWheelMove (sliderEvent (*box, {5.0f, 5.0f}, {5.0f, 5.0f}), wheel);

    EXPECT_EQ (0.5, level.getValue());
    EXPECT_EQ (440.0, cutoff.getValue());

    // Components do not own their look, so both let go of it before it is destroyed.
    level.setLookAndFeel (nullptr);
    cutoff.setLookAndFeel (nullptr);
}

TEST (SliderBaseLook, Screenshot)
{
    zel::LookAndFeelZL look;
    juce::Component panel;
    panel.setLookAndFeel (&look);
    panel.setSize (360, 150);

    zel::SliderBase gain ("Gain"), mix ("Mix");
    zel::Knob pitch ("Pitch");
    zel::LabelZL gainLabel ("gain label", "Gain"), mixLabel ("mix label", "Mix");

    gain.setDecibelMode (true);
    gain.setRange (0.0, 2.0);
    gain.setValue (0.5);
    gain.setTextBoxStyle (juce::Slider::TextBoxRight, false, 70, 20);
    gain.setShowsValuePopup (true);
    gain.setAttachedLabel (&gainLabel);

    mix.setPercentMode (true);
    // The value is never set, so it stays at the range start and the picture shows "OFF".
    mix.setOffAtZero (true);
    mix.setRange (0.0, 1.0);
    mix.setTextBoxStyle (juce::Slider::TextBoxRight, false, 70, 20);

    pitch.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    pitch.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 18);
    pitch.setSuffix (" st");
    pitch.setRange (-24.0, 24.0, 1.0);
    pitch.setValue (7.0);

    for (auto* slider : {&gain, &mix, static_cast<zel::SliderBase*> (&pitch)})
        panel.addAndMakeVisible (slider);

    gain.setBounds (10, 10, 240, 30);
    mix.setBounds (10, 70, 240, 30);
    pitch.setBounds (270, 10, 80, 100);
    // Labels join the parent of the slider they attach to, so this has to come after the sliders
    // were added to the panel.
    gainLabel.attachToComponent (&gain, false);
    mixLabel.attachToComponent (&mix, false);

    // Mid-drag with the mouse over the gain slider: its pop-up shows and its label is lit.
    gain.mouseEnter (sliderEvent (gain, {100.0f, 15.0f}, {100.0f, 15.0f}));
    gain.mouseDrag (sliderEvent (gain, {100.0f, 15.0f}, {100.0f, 15.0f}));
    ASSERT_TRUE (gain.getValuePopup()->isVisible());

    // Paints the panel and its children into a new image without a window. The background is
    // filled here because a plain juce::Component draws nothing itself.
    const auto render = [&panel]
    {
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff262626));
        panel.paintEntireComponent (g, true);
        return image;
    };

    const auto image = render();

    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile ("zel_value_controls.png");
    // juce::FileOutputStream appends to an existing file, so a picture from an earlier run would
    // otherwise stay in front of the new data.
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // The pop-up draws over the slider: without it the band looks different.
    const auto popupArea = gain.getValuePopup()->getBounds() + gain.getPosition();
    // Nothing else changes between the two renders, so any differing pixel in this area comes from
    // the pop-up.
    gain.getValuePopup()->setVisible (false);
    const auto withoutPopup = render();
    int differingPixels = 0;

    for (int y = popupArea.getY(); y < popupArea.getBottom(); ++y)
        for (int x = popupArea.getX(); x < popupArea.getRight(); ++x)
            differingPixels += image.getPixelAt (x, y) != withoutPopup.getPixelAt (x, y) ? 1 : 0;

    // Asks for more differing pixels than one full row of the pop-up holds, so a single changed
    // line is not enough.
    EXPECT_GT (differingPixels, popupArea.getWidth());

    gainLabel.attachToComponent (nullptr, false);
    mixLabel.attachToComponent (nullptr, false);
    panel.setLookAndFeel (nullptr);
}
} // namespace
