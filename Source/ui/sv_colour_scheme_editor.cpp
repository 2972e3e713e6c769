/*
 * Edits a shared colour table in place through pointers to its entries, and posts a message with
 * no content on the bus so that listeners read the table again. A selected row fills the colour
 * selector, and a change in the selector comes back through the change listener into the entry,
 * with the post held back by a timer. Flashing overwrites an entry for a moment, so every editor
 * shares one record of real values, and saving, loading and editing go through that record. The
 * code takes no locks and relies on running on the message thread.
 */
#include "sv_colour_scheme_editor.h"

#include "sv_colour_scheme_loading.h"

#include <zel/zel_app_options.h>

namespace
{
using ColoursEdited = SimpleMessageManager::MessageNoContent<3>;

const juce::Identifier schemeType ("sonivault_theme");
const juce::Identifier swatchesType ("swatches");
const juce::Identifier swatchType ("swatch");
const juce::Identifier swatchIdProperty ("id");
const juce::Identifier swatchColourProperty ("colour");

constexpr int numColourSwatches = 20;

/** How scheme files and swatches write a colour: lower-case hexadecimal ARGB, no leading zeros. */
juce::String toSchemeColourText (juce::Colour colour)
{
    // Widening to 64 bits keeps the unsigned ARGB value non-negative. Opaque red gives "ffff0000",
    // while 0x0000ff00 gives just "ff00", so the length of the text varies.
    return juce::String::toHexString ((juce::int64)colour.getARGB());
}

/*  The entries being flashed by any colour editor, with the value each goes back to.

    Two editors may flash one entry at the same time. Were each to save what it finds, the second
    would save the pink of the first and put the pink back last. So the first flash of an entry
    saves its real value here, the last one to end puts it back, and whoever changes a flashed
    entry in the meantime (an edit, a loaded scheme) changes the value kept here.
*/
class FlashedColours
{
public:
    // Entries are recognised by address, so the caller must pass the table's own colour, not a
    // copy, and match each begin() with one end() on the same object.
    static void begin (juce::Colour& colour)
    {
        if (auto* flash = find (colour))
        {
            // The entry is already pink and its real value already kept, so a further flash is
            // only counted.
            ++flash->numFlashes;
            return;
        }

        // The colour is copied into the record before the next line overwrites it; swapped, the
        // pink would be kept as the real value.
        getFlashes().push_back ({&colour, colour, 1});
        colour = juce::Colour (SvColourEditor::Content::flashArgb);
    }

    // A colour with no record is left as it is, so an unmatched end() does nothing.
    static void end (juce::Colour& colour)
    {
        auto& flashes = getFlashes();

        for (auto it = flashes.begin(); it != flashes.end(); ++it)
        {
            if (it->colour == &colour)
            {
                // With two flashes the count is 2: the first end() makes it 1 and the entry stays
                // pink, the second makes it 0 and the real value returns.
                if (--it->numFlashes == 0)
                {
                    colour = it->realValue;
                    // Erasing invalidates the iterator, so the value is read from it first and the
                    // loop is left straight afterwards.
                    flashes.erase (it);
                }

                return;
            }
        }
    }

    /** The value the entry has when no flash covers it. */
    static juce::Colour getRealValue (const juce::Colour& colour)
    {
        if (auto* flash = find (colour))
            return flash->realValue;

        return colour;
    }

    /** Gives the entry a new value now, or when the flashes covering it end. */
    static void setRealValue (juce::Colour& colour, juce::Colour newValue)
    {
        if (auto* flash = find (colour))
            flash->realValue = newValue;
        else
            colour = newValue;
    }

    /** Runs a change of any entries (a scheme being applied) on their real values, so that it
        is neither hidden nor undone by the flashes.
    */
    static void changeBehindFlashes (const std::function<void()>& change)
    {
        // The change must not begin or end a flash itself: one begun inside it would have its pink
        // taken for a real value by the second loop.
        auto& flashes = getFlashes();

        for (auto& flash : flashes)
            *flash.colour = flash.realValue;

        change();

        // Whatever the change left in each entry becomes its new real value. If blue is hidden
        // under pink and the change sets green, the entry goes blue, green, then pink again, and
        // ends its flash as green.
        for (auto& flash : flashes)
        {
            flash.realValue = *flash.colour;
            *flash.colour = juce::Colour (SvColourEditor::Content::flashArgb);
        }
    }

private:
    // One record per flashed entry, however many editors flash it. It holds the entry's address,
    // so the entry must not move or be destroyed while the flash lasts.
    struct Flash
    {
        juce::Colour* colour;
        juce::Colour realValue;
        int numFlashes;
    };

    static std::vector<Flash>& getFlashes()
    {
        // One list for the whole process, made on first use, which is what lets separate editor
        // windows see each other's flashes.
        static std::vector<Flash> flashes;
        return flashes;
    }

    // The result points into the vector, so it is good only until a flash is added or erased;
    // callers use it at once and do not keep it.
    static Flash* find (const juce::Colour& colour)
    {
        for (auto& flash : getFlashes())
            if (flash.colour == &colour)
                return &flash;

        return nullptr;
    }
};
} // namespace

//==============================================================================
SvColourEditor::SvColourEditor (SimpleMessageManager& bus)
    : juce::DocumentWindow (windowTitle, juce::Colour (0xff555555), juce::DocumentWindow::closeButton)
{
    // The plain pointer is taken before release() empties the unique_ptr. Passing true makes the
    // window fit itself to the content, which has already set its own size.
    auto newContent = std::make_unique<Content> (bus);
    content = newContent.get();
    setContentOwned (newContent.release(), true); // the window takes ownership
}

SvColourEditor::~SvColourEditor()
{
    // Deletes the content while the window is still whole. The content's destructor may post on
    // the bus, which is why the bus must still exist here.
    clearContentComponent();
}

void SvColourEditor::closeButtonPressed()
{
    // A copy, since the callback usually deletes this window and with it the original.
    if (auto callback = onCloseButtonPressed)
        callback();
}

std::unique_ptr<SvColourEditor> openColourEditor (SimpleMessageManager& bus)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto editor = std::make_unique<SvColourEditor> (bus);
    editor->setVisible (true);
    return editor;
}

//==============================================================================
SvColourEditor::Content::CustomColourSelector::CustomColourSelector()
    : juce::ColourSelector (showAlphaChannel | showColourAtTop | showSliders | showColourspace, 4, 7),
      swatches (std::make_unique<juce::ValueTree> (swatchesType))
{
}

SvColourEditor::Content::CustomColourSelector::~CustomColourSelector() = default;

// A ValueTree is a handle to shared data, so setting a property on the returned swatch changes the
// selector's own tree. Although const, a call for an unknown index adds a child.
juce::ValueTree SvColourEditor::Content::CustomColourSelector::getSwatch (int index) const
{
    // The first match wins if ids are repeated. A child without an id reads as 0 and so answers
    // for swatch 0.
    for (auto swatch : *swatches)
        if ((int)swatch.getProperty (swatchIdProperty) == index)
            return swatch;

    juce::ValueTree swatch (swatchType);
    swatch.setProperty (swatchIdProperty, index, nullptr);
    swatches->appendChild (swatch, nullptr);
    return swatch;
}

int SvColourEditor::Content::CustomColourSelector::getNumSwatches() const
{
    return numColourSwatches;
}

juce::Colour SvColourEditor::Content::CustomColourSelector::getSwatchColour (int index) const
{
    return juce::Colour (Sv::parseSchemeColourText (getSwatch (index)[swatchColourProperty].toString()));
}

void SvColourEditor::Content::CustomColourSelector::setSwatchColour (int index, const juce::Colour& newColour)
{
    getSwatch (index).setProperty (swatchColourProperty, toSchemeColourText (newColour), nullptr);
}

//==============================================================================
SvColourEditor::Content::Content (SimpleMessageManager& bus)
    : colourTable (Sv::getColourSchemeEntries()), messageBus (bus),
      coloursChangedHandler (bus, [this] { listBox.repaint(); })
{
    JUCE_ASSERT_MESSAGE_THREAD

    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &listBox, &colourSelector, &saveButton, &loadButton, &copyHexButton, &pasteHexButton, &searchBox,
             &identifyButton})
        addAndMakeVisible (child);

    colourSelector.addChangeListener (this);
    listBox.setModel (this);
    // Setting the size runs resized(), which lays out the children.
    setSize (600, 640);

    for (auto* button : {&saveButton, &loadButton, &copyHexButton, &pasteHexButton, &identifyButton})
        button->addListener (this);

    // Fills the list for the first time; until then it has no rows.
    filterEntries();
    searchBox.addListener (this);
}

SvColourEditor::Content::~Content()
{
    // The flash goes first, since the record of real values outlives this editor and would
    // otherwise keep the entry pink with nobody left to end it.
    if (isFlashing())
        endFlash();

    // The edit itself is already in the table; only its announcement is outstanding, so it is sent
    // now instead of by the timer.
    if (isLiveUpdatePending())
    {
        stopTimer (liveUpdateTimer);
        postColoursChanged();
    }

    colourSelector.removeChangeListener (this);
    listBox.setModel (nullptr);
}

//==============================================================================
void SvColourEditor::Content::filterEntries()
{
    const auto text = searchBox.getText();

    visibleEntries.clear();

    // The rows are copies of the table's entries, but their colour pointers lead to the same
    // colours, so edits show up without filtering again.
    for (const auto& entry : colourTable)
        if (entry.name.containsIgnoreCase (text))
            visibleEntries.push_back (entry);

    // The selection is kept on its entry rather than its row number: an edit must never land on
    // another entry that the new filter happens to put at the selected row. It is cleared first
    // so that the list does not report cutting off an old row number beyond the new end.
    listBox.setSelectedRows ({}, juce::dontSendNotification);
    // The list keeps its own idea of the row count and has to be told after the rows are refilled.
    listBox.updateContent();

    juce::SparseSet<int> selection;

    for (size_t row = 0; row < visibleEntries.size(); ++row)
        if (visibleEntries[row].colour == selectorEntry)
            selection.addRange ({(int)row, (int)row + 1});

    // The selected entry has been filtered out. A selector change still queued is delivered while
    // selectorEntry names its target; clearing the pointer first would drop that edit.
    if (selection.isEmpty() && selectorEntry != nullptr)
    {
        colourSelector.dispatchPendingMessages();
        selectorEntry = nullptr;
    }

    // Silent, because selectedRowsChanged() would flash the entry again on every letter typed in
    // the search box.
    listBox.setSelectedRows (selection, juce::dontSendNotification);
    listBox.repaint();
}

//==============================================================================
void SvColourEditor::Content::identifySelected()
{
    // Only one flashed entry is remembered per editor, so the old flash must be closed before the
    // pointer is replaced, even when the entry is the same.
    if (isFlashing())
        endFlash();

    if (selectorEntry == nullptr)
        return;

    FlashedColours::begin (*selectorEntry);
    // Kept apart from selectorEntry because the selection can move on before the flash ends, and
    // end() must get the entry that begin() got.
    identifiedColour = selectorEntry;
    postColoursChanged();
    startTimer (flashTimer, flashMs);
}

void SvColourEditor::Content::endFlash()
{
    // A MultiTimer repeats until stopped. Stopping it also makes isFlashing() false, so the flash
    // is not ended a second time.
    stopTimer (flashTimer);

    if (identifiedColour != nullptr)
        FlashedColours::end (*identifiedColour);

    identifiedColour = nullptr;
    postColoursChanged();
    repaint();
}

void SvColourEditor::Content::postColoursChanged()
{
    messageBus.post<ColoursEdited>();
}

//==============================================================================
void SvColourEditor::Content::copyHex()
{
    // The mask drops alpha, and the padding restores zeros lost in the conversion: 0x80000aff
    // becomes 0x000aff, then "aff", then "000AFF".
    const auto rgb = colourSelector.getCurrentColour().getARGB() & 0xffffffu;
    juce::SystemClipboard::copyTextToClipboard (
        juce::String::toHexString ((int)rgb).paddedLeft ('0', 6).toUpperCase());
}

void SvColourEditor::Content::pasteHex()
{
    // Alpha in the text is discarded and replaced by full opacity: "80123456" gives 0x123456 and
    // then 0xff123456.
    const auto rgb = Sv::parseSchemeColourText (juce::SystemClipboard::getTextFromClipboard()) & 0xffffffu;
    // The notification is what carries the colour into the selected entry, through
    // changeListenerCallback(); with no entry selected, just the selector changes.
    colourSelector.setCurrentColour (juce::Colour (0xff000000u | rgb), juce::sendNotification);
}

//==============================================================================
void SvColourEditor::Content::saveScheme()
{
    const auto chooserFlags = juce::FileBrowserComponent::saveMode |
                              juce::FileBrowserComponent::canSelectFiles |
                              juce::FileBrowserComponent::warnAboutOverwriting;

    // This returns before a file is chosen, so the chooser is a member that outlives the call, and
    // the callback checks through a SafePointer that the editor still exists.
    fileChooser.launchAsync (
        chooserFlags,
        [safeThis = juce::Component::SafePointer<Content> (this)] (const juce::FileChooser& chooser)
        {
            const auto file = chooser.getResult();

            if (safeThis == nullptr || file == juce::File())
                return;

            if (safeThis->saveSchemeToFile (file).failed())
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error",
                                                        "save failed");
        });
}

void SvColourEditor::Content::loadScheme()
{
    const auto chooserFlags =
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    fileChooser.launchAsync (
        chooserFlags,
        [safeThis = juce::Component::SafePointer<Content> (this)] (const juce::FileChooser& chooser)
        {
            const auto file = chooser.getResult();

            if (safeThis != nullptr && file != juce::File())
                safeThis->loadSchemeFromFile (file);
        });
}

juce::ValueTree SvColourEditor::Content::makeSchemeTree() const
{
    juce::ValueTree scheme (schemeType);

    // Walks the full table and not the visible rows, so a search filter does not shorten the saved
    // scheme.
    for (const auto& entry : colourTable)
        scheme.setProperty (entry.name, toSchemeColourText (FlashedColours::getRealValue (*entry.colour)),
                            nullptr);

    // A ValueTree can have one parent only, so a copy goes into the scheme and the selector keeps
    // its live swatches.
    if (colourSelector.getSwatches().isValid())
        scheme.appendChild (colourSelector.getSwatches().createCopy(), nullptr);

    return scheme;
}

juce::Result SvColourEditor::Content::saveSchemeToFile (const juce::File& file) const
{
    return zel::writeXmlFile (file, makeSchemeTree());
}

void SvColourEditor::Content::loadSchemeFromFile (const juce::File& file)
{
    auto scheme = loadValueTreeFromXml (file);
    const auto loadedSwatches = scheme.getChildWithName (swatchesType);

    if (loadedSwatches.isValid())
    {
        // The selector keeps its own tree and just the contents are replaced. Swatches the file
        // lacks are gone, and getSwatch() appends them again when asked.
        colourSelector.getSwatches().copyPropertiesAndChildrenFrom (loadedSwatches.createCopy(), nullptr);
        colourSelector.repaint();
        // Taken out once copied, so that the scheme is applied without its swatches.
        scheme.removeChild (loadedSwatches, nullptr);
    }

    FlashedColours::changeBehindFlashes ([&scheme] { Sv::applyColourScheme (scheme); });
    postColoursChanged();
}

//==============================================================================
int SvColourEditor::Content::getNumRows()
{
    return (int)visibleEntries.size();
}

void SvColourEditor::Content::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height,
                                                bool rowIsSelected)
{
    // A ListBox may ask for rows past the last one to paint its empty space.
    if (rowNumber < 0 || rowNumber >= (int)visibleEntries.size())
        return;

    const auto& entry = visibleEntries[(size_t)rowNumber];

    g.fillAll (juce::Colour (rowIsSelected ? 0xff4c4c4c : 0xff1a1a1a));
    g.setColour (juce::Colour (0xffd3d3d3));
    g.drawText (entry.name, 0, 0, width, height, juce::Justification::centredLeft, true);

    // A square at the right edge with a margin of 0.1. For a row 300 wide and 22 high the side is
    // 21.8, running from 278.1 to 299.9.
    const auto side = (float)height - 0.2f;
    // Uses the entry's present value, so the square turns pink during a flash too.
    g.setColour (*entry.colour);
    g.fillRect ((float)width - 0.1f - side, 0.1f, side, side);
}

void SvColourEditor::Content::selectedRowsChanged (int lastRowSelected)
{
    // A change of the selector still on its way belongs to the entry it was made for.
    colourSelector.dispatchPendingMessages();

    // The list reports -1 when nothing is selected. Later selector changes then have no entry to
    // go to and are ignored.
    if (lastRowSelected < 0 || lastRowSelected >= (int)visibleEntries.size())
    {
        selectorEntry = nullptr;
        return;
    }

    selectorEntry = visibleEntries[(size_t)lastRowSelected].colour;
    // Silent, since a notification would come back as an edit. It runs before identifySelected(),
    // which would otherwise have put the pink into the entry and so into the selector.
    colourSelector.setCurrentColour (*selectorEntry, juce::dontSendNotification);
    identifySelected();
}

void SvColourEditor::Content::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &colourSelector)
        return;

    if (selectorEntry == nullptr)
        return;

    // The edit wins over this editor's flash: ending it later would put the old value back.
    if (isFlashing() && identifiedColour == selectorEntry)
        endFlash();

    // If another editor is flashing this entry, it stays pink and the new colour appears when that
    // flash ends.
    FlashedColours::setRealValue (*selectorEntry, colourSelector.getCurrentColour());
    // Starting a running timer restarts it, so changes at 0, 100 and 200 ms give a single post at
    // about 450 ms.
    startTimer (liveUpdateTimer, liveUpdateDelayMs);
}

void SvColourEditor::Content::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
        saveScheme();
    else if (button == &loadButton)
        loadScheme();
    else if (button == &copyHexButton)
        copyHex();
    else if (button == &pasteHexButton)
        pasteHex();
    else if (button == &identifyButton)
        identifySelected();
}

void SvColourEditor::Content::timerCallback (int timerID)
{
    if (timerID == liveUpdateTimer)
    {
        // Stopped by hand because the timer would repeat; endFlash() does the same for the other
        // one.
        stopTimer (liveUpdateTimer);
        postColoursChanged();
    }
    else if (timerID == flashTimer)
    {
        endFlash();
    }
}

void SvColourEditor::Content::textEditorTextChanged (juce::TextEditor&)
{
    filterEntries();
}

//==============================================================================
void SvColourEditor::Content::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1f1f1f));
}

void SvColourEditor::Content::resized()
{
    // Each size is capped by the space left, so none goes negative. At 600 x 640 both columns are
    // 300 wide and the selector is 600 high. At a width of 350 the right column has 50, which
    // "PASTE HEX" and "SAVE" fill, leaving the other buttons no width.
    const auto w = getWidth(), h = getHeight();
    const auto left = juce::jmin (w, 300);
    const auto rowHeight = juce::jmin (h, 20);
    const auto right = w - left;

    searchBox.setBounds (0, 0, left, rowHeight);
    listBox.setBounds (0, rowHeight, left, h - rowHeight);

    const auto saveWidth = juce::jmin (right, 100);
    saveButton.setBounds (left, h - rowHeight, saveWidth, rowHeight);
    loadButton.setBounds (left + saveWidth, h - rowHeight, right - saveWidth, rowHeight);

    const auto topHeight = juce::jmin (h - rowHeight, 20);
    const auto pasteWidth = juce::jmin (right, 100);
    const auto copyWidth = juce::jmin (right - pasteWidth, 100);
    pasteHexButton.setBounds (left, 0, pasteWidth, topHeight);
    copyHexButton.setBounds (left + pasteWidth, 0, copyWidth, topHeight);
    identifyButton.setBounds (left + pasteWidth + copyWidth, 0, right - pasteWidth - copyWidth, topHeight);

    colourSelector.setBounds (left, topHeight, right, h - rowHeight - topHeight);
}
