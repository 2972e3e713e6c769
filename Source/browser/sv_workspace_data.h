#pragma once

#include <juce_data_structures/juce_data_structures.h>

//==============================================================================
/**
    The open pages of the browser, written down so that they can be opened again: the workspace
    kept between runs, and the copy of one page a tab's "Duplicate" makes.

    Each page adds itself in one of two ways: as a page address (the text of an internal link,
    opened again by navigating to it) or as an element of the tree (a page whose state does not
    fit into an address, such as a results page with its search). The view stack turns a record
    back into pages (ViewStack::restoreWorkspacePages).

    The file form is XML in UTF-16 with a byte-order mark and CR LF line ends: the tree, with one
    "urlPage" element per address after its own children, each with the address as "url".

    A plain value type; message thread, like the value trees it holds.
*/
class WorkspaceData
{
public:
    //==============================================================================
    /** The type of the record's tree and the root element of its file. */
    static inline const juce::Identifier treeType{"ViewStackData"};

    /** One element per page address in the file form, with the address as urlProperty. */
    static inline const juce::Identifier urlPageType{"urlPage"};
    static inline const juce::Identifier urlProperty{"url"};

    /** The page elements the view stack turns back into pages: a results page and a product
        grid. Elements of any other type stay in the tree but open nothing.
    */
    static inline const juce::Identifier searchPageType{"SearchPage"};
    static inline const juce::Identifier productGridType{"ProductGridViewList"};

    //==============================================================================
    /** An empty record: no addresses, an empty tree of type treeType. */
    WorkspaceData();

    WorkspaceData (const WorkspaceData&) = default;
    WorkspaceData& operator= (const WorkspaceData&) = default;

    //==============================================================================
    /** Appends a page saved as its address (an internal link's text), after those already there. */
    void addUrl (const juce::String& pageAddress);

    /** The page addresses in tab order. */
    const juce::StringArray& getUrls() const noexcept { return urls; }

    /** Appends a page saved as its own element, after the tree's other children. */
    void addPageState (const juce::ValueTree& pageState);

    /** The tree of saved pages and other saved state. This is a handle: children added or changed
        through it belong to this record (and to every copy of the record, which share the tree).
    */
    juce::ValueTree getTree() const noexcept { return tree; }

    //==============================================================================
    /** Writes the file form of the record; the record itself is not changed.

        The text goes to a hidden temporary file beside the target, which then replaces the
        target, so a failed write leaves an existing file as it was. The folder must exist.

        @returns true when the whole file was written and has replaced the target
    */
    bool writeToFile (const juce::File& file) const;

    /** The largest file readFromFile() reads: a workspace of a full tab strip is a few hundred
        kilobytes at most, so anything bigger is no workspace of ours.
    */
    static constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;

    /** The deepest nesting of elements readFromFile() accepts. The XML reader and the tree
        conversion recurse once per level, so a damaged file of nested elements would otherwise
        exhaust the stack.
    */
    static constexpr int maxElementDepth = 64;

    /** Reads a file written by writeToFile(). Its top element, whatever its type, becomes the
        tree; each of its "urlPage" children is taken out and its "url" becomes an address, in
        document order.

        A missing or unreadable file, one that is not XML, one cut off before its last end tag,
        one larger than maxFileBytes or one nesting elements deeper than maxElementDepth changes
        nothing. UTF-16 files are read by
        their byte-order mark, other files as UTF-8.

        @returns true when the file was read into the record
    */
    bool readFromFile (const juce::File& file);

private:
    juce::StringArray urls;
    juce::ValueTree tree{treeType};

    JUCE_LEAK_DETECTOR (WorkspaceData)
};
