// The workspace file, the browser's open pages kept between runs, as the program reads it back:
// its bytes from a file, decoded by their byte-order mark, through the bounded reader into the
// record of page addresses and page states. A file read in, written out and read again gives the
// same record. (The pages the view stack makes of the record are views, which no fuzz target
// builds.)

#include "sv_fuzz_input.h"

#include <browser/sv_workspace_data.h>

using fuzzinput::require;

namespace
{
/** A folder of its own for the files of one run, deleted when the run ends. */
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::createTempFile ("sv_workspace_fuzzer");
};

juce::File scratchFile (const char* name)
{
    static const ScratchFolder scratch;
    return scratch.folder.getChildFile (name);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto input = scratchFile ("input.svstate");
    require (input.replaceWithData (data, size));

    WorkspaceData record;

    if (!record.readFromFile (input))
        return 0;

    const auto output = scratchFile ("output.svstate");
    require (record.writeToFile (output));

    WorkspaceData reread;
    require (reread.readFromFile (output));
    require (reread.getUrls() == record.getUrls());
    require (reread.getTree().toXmlString() == record.getTree().toXmlString());
    return 0;
}
