// The plug-in state a host hands back to an instrument instance: any bytes are restored or refused
// with a reason. A state restored saves again to a text that restores, and that saves to the same
// bytes. The additional state's check takes any bytes.

#include "sv_fuzz_input.h"

#include "row_script.h"

#include <engine/instrument.h>
#include <engine/oe_pub.h>
#include <shell/plugin_state.h>

#include <cstdio>
#include <string>
#include <vector>

using fuzzinput::require;
using namespace OndrelEngine;
using engine_test::controlRow;
using engine_test::RowScript;

namespace
{
/** An instrument with data files, zones and a script publishing a row of each kind the state
    tells apart, all but the last saved with the plug-in state. */
struct Instance
{
    Instance()
    {
        pub.loadInstrumentState (
            "{'Module':'Instrument', 'Voice Groups':[{'Module':'VoiceGroup'}],"
            " 'Groups':[{'Module':'Group', 'Zones':[{'Module':'Zone'}, {'Module':'Zone'}]}],"
            " 'Data Files':[{'Module':'DataFile', 'Name':'Steps', 'Data':[1, 2, 3, 4], 'Save Changes':'Session'},"
            "               {'Module':'DataFile', 'Name':'Fixed', 'Data':[5], 'Save Changes':'Off'}]}");
        using PT = ParameterType;
        RowScript::addTo (*pub.getInstrument(),
                          {controlRow ("Volume", PT::Normalized, 0, 0.5, 1), controlRow ("Depth", PT::Real, 0.1, 0.4, 0.7),
                           controlRow ("Mode", PT::Integer, 0, 1, 3, 0, nullptr, "A|B|C|D"),
                           controlRow ("Caption", PT::Text, 0, 0, 0), controlRow ("Private", PT::Normalized, 0, 0.5, 1)});
        pub.rebuildPublishedParameters();

        for (const auto* key : {"volume", "depth", "mode", "caption"})
            pub.findPublishedParameter (key)->persistence = 7;

        pub.findPublishedParameter ("private")->persistence = 1;
    }

    OEPub pub;
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The engine reports what it loads on the standard output.
    std::freopen ("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static Instance instance;

    PluginState::isWellFormedAdditionalState (std::vector<uint8_t> (data, data + size));

    if (!PluginState::load (instance.pub, data, size).empty())
        return 0;

    const auto saved = PluginState::save (instance.pub);
    require (PluginState::load (instance.pub, saved.data(), saved.size()).empty());
    require (PluginState::save (instance.pub) == saved);
    return 0;
}
