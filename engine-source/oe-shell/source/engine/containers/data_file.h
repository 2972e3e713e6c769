#pragma once

#include <engine/containers/container_support.h>
#include <engine/module.h>

#include <cstdint>

namespace OndrelEngine
{

/** A list of integers and a text for the scripts, with a save policy ("Save Changes": the module
    only stores it). The instrument keeps its data files in "Data Files". Its data may be borrowed
    from elsewhere: the data file then does not free it, until markDataOwned. */
class DataFile : public Module
{
public:
    explicit DataFile (void* parent) noexcept;
    ~DataFile() override;

    /** Stores a row; a "Data" slot at or beyond the length first grows the list to that slot + 1
        (the storage by half its capacity, from 128 values; a borrowed block is left alone and the
        new one is owned). A slot beyond the million values a state text may hold is refused with
        a warning; a replaced block goes to the engine's retired list, since a script on the audio
        thread may be reading it. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    /** Uses a block of integers that someone else owns as "Data". */
    void borrowData (int32_t* block, int32_t length) noexcept;

    /** Makes borrowed data the file's own, so that the file frees it (the instrument does this as
        it is destroyed). */
    void markDataOwned() noexcept { data.adoptBorrowed(); }

    bool isDataBorrowed() const noexcept { return data.borrowed; }

    enum Row : int32_t
    {
        nameRow = 1,
        dataRow,
        textRow,
        filePathRow,
        saveChangesRow
    };

    static const Param table[];

    int32_t saveChanges = 0;
    char* name = nullptr;
    IntegerList data;
    char* text = nullptr;
    char* filePath = nullptr;
};

} // namespace OndrelEngine
