/*
 * Holds a list of integers and some texts as module rows, the list growing when a slot at its end
 * or beyond is written. The row entry has to follow the list's block, so borrowing a block
 * publishes it again.
 */
#include <engine/containers/data_file.h>

#include <engine/containers/midi_file.h>

namespace OndrelEngine
{

namespace
{
using PT = ParameterType;
}

// clang-format off
const Param DataFile::table[] = {
    moduleTypeRow ("DataFile"),
    {"Name", nullptr, 0, 0, 0, 0, 1, PT::Text, 0, nullptr, nullptr},
    {"Data", nullptr, -1000000000, 0, 1000000000, 0, 0, PT::Integer, 0, nullptr, nullptr},
    {"Text", nullptr, 0, 0, 0, ContainerFlags::textRebuild, 1, PT::Text, 20, nullptr, nullptr},
    {"File Path", nullptr, 0, 0, 0, 0, 1, PT::Text, 0, nullptr, nullptr},
    {"Save Changes", nullptr, 0, 0, 2, 0, 1, PT::Integer, 0, "Off|Session|Patch", nullptr},
    endOfParams,
};
// clang-format on

DataFile::DataFile (void* parentObject) noexcept : Module (parentObject)
{
    void* storage[] = {nullptr, &name, nullptr, &text, &filePath, &saveChanges};
    setupParameters (table, storage, false);
}

DataFile::~DataFile()
{
    freeTexts();
}

void DataFile::borrowData (int32_t* block, int32_t length) noexcept
{
    data.borrow (block, length);

    if (parameterCount > dataRow)
        data.publish (values[dataRow]);
}

bool DataFile::setParameter (int32_t row, const ValueRef& ref)
{
    if (row == dataRow && row < parameterCount)
    {
        // Growth comes first because the base class then stores the value into the slot; without
        // room the write is refused and nothing is stored.
        if (!growDataList (*this, data, dataRow, ref.slot, 128))
            return false;
    }

    return Module::setParameter (row, ref);
}

} // namespace OndrelEngine
