// The slice editor's script objects through the real script host: the methods' refusals, slices
// (truncation, range, duplicates, the packed slice points of both editions), markers (defaults,
// binding), lanes (values, the typed arrays they take), measures, and the lifetime of objects
// whose elements went: removed by the script, by the user's Delete key or by clearSlices, kept
// after their editor went, or handed to another editor. The lifetime cases are the ones the
// address sanitizer watches: a detached object must never reach a freed record.

#include "slice_editor_test_support.h"

#include <controls/slice_editor_gestures.h>
#include <controls/slice_editor_rules.h>

#include <engine/edition.h>

namespace sliceeditortest
{
namespace
{
using SliceEditorObjectsTest = SliceEditorScriptTest;

TEST_F (SliceEditorObjectsTest, EveryMethodRefusesWhatItCannotTakeWithItsText)
{
    ASSERT_EQ (run ("globalThis.e = ui.SliceEditor({audioLengthInSamples: 1000}); globalThis.s = e.addSlice(10); "
                    "globalThis.m = e.addMarker(); globalThis.l = e.addModulation(); "
                    "globalThis.g = e.grid.addMeasure(); globalThis.plain = {}; 0"),
               "0");

    const std::string addType = "string: SliceEditor#addSlice expects one arguments of type number.";
    const std::string addRange = "string: SliceEditor#addSlice argument sliceValue is expected to be between 0 and "
                                 "the value of SliceEditor#audioLengthInSamples.";
    const std::string removeType = "string: SliceEditor#removeSlice expects one argument of type Slice.";
    const std::string noSlice = "string: Tried to remove a Slice that didn't exist from a SliceEditor.";
    const std::string noMarker = "string: Tried to remove a Marker that didn't exist from a SliceEditor.";
    const std::string noLane = "string: Tried to remove a Modulation that didn't exist from a SliceEditor.";
    const std::string noMeasure = "string: Tried to remove a Measure that didn't exist from a Grid.";
    const std::string bindType = "string: Marker#bindToSlice expects one argument of type Slice";
    const std::string valuesType = "string: Modulation#setValues expects one argument of type Float64Array";

    struct Case
    {
        const char* statement;
        std::string answer;
    };

    const Case cases[] = {
        {"e.addSlice()", addType},
        {"e.addSlice('5')", addType},
        {"e.addSlice(5, 6)", addType},
        {"e.addSlice(-1)", addRange},
        {"e.addSlice(1000)", addRange},
        {"e.addSlice(4294967296 + 5)", "ok"}, // ToInt32 makes it 5
        {"e.removeSlice()", removeType},
        {"e.removeSlice(5)", removeType},
        {"e.removeSlice(s, s)", removeType},
        {"e.removeSlice(plain)", noSlice},
        {"e.removeSlice(m)", noSlice},
        {"e.removeSlice(e)", noSlice},
        {"e.removeSlice(ui.Label({}))", noSlice},
        {"e.removeMarker()", "string: SliceEditor#removeMarker expects one argument of type Marker"},
        {"e.removeMarker('m')", "string: SliceEditor#removeMarker expects one argument of type Marker"},
        {"e.removeMarker(s)", noMarker},
        {"e.removeMarker(new (m.constructor)())", noMarker},
        {"e.removeMarker(e.grid)", noMarker},
        {"e.removeModulation()", "string: SliceEditor#removeModulation expects one argument of type Modulation"},
        {"e.removeModulation(plain)", noLane},
        {"e.grid.removeMeasure(1)", "string: Grid#removeMeasure expects one argument of type Measure"},
        {"e.grid.removeMeasure(e.zoom)", noMeasure},
        {"m.bindToSlice()", bindType},
        {"m.bindToSlice(l)", bindType},
        {"m.bindToSlice({value: 10})", bindType},
        {"m.bindToSlice(e)", bindType},
        {"m.bindToSlice(e.sliceStyles)", bindType},
        {"l.setValues()", valuesType},
        {"l.setValues([0.5, 0.5])", valuesType},
        {"l.setValues(new Float32Array(4))", valuesType},
        {"l.setValues(new Float64Array(1))", "string: Modulation#setValues expects one modulation value for every slice."},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.statement);
        EXPECT_EQ (thrown (c.statement), c.answer);
    }

    // The addSlice without a zero-length audio: any value is out of range.
    EXPECT_EQ (thrown ("ui.SliceEditor({}).addSlice(0)"), addRange);
    EXPECT_EQ (run ("[s.constructor.name, m.constructor.name, l.constructor.name, e.grid.constructor.name, "
                    "typeof Slice].join()"),
               "Slice,Marker,Modulation,Grid,undefined");
}

TEST_F (SliceEditorObjectsTest, AddedSlicesAreTruncatedSortedAndPackedForTheZoneModule)
{
    ASSERT_EQ (run ("globalThis.e = ui.SliceEditor({audioLengthInSamples: 5000, canAddSlices: false, "
                    "minSliceSpacing: 2000}); [1000, 0, 1000.9].forEach(v => e.addSlice(v)); "
                    "e.slices.map(s => s.value).join()"),
               "0,1000,1000");

    struct Case
    {
        OndrelEngine::Edition edition;
        const char* packed;
    };

    const Case cases[] = {{OndrelEngine::Edition::drum, "3,0,1000,5000"}, {OndrelEngine::Edition::play, "2,0,1000"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.packed);
        OndrelEngine::setEdition (c.edition);
        EXPECT_EQ (run ("{ const p = e.getSlicesForZoneModule(); (p instanceof Uint32Array) + ' ' + p.join() }"),
                   std::string ("true ") + c.packed);
    }

    OndrelEngine::setEdition (OndrelEngine::Edition::drum);

    // No slices: the count alone. A slice beyond the audio (a bound marker's) adds no end.
    EXPECT_EQ (run ("e.clearSlices(); e.getSlicesForZoneModule().join()"), "0");
    EXPECT_EQ (run ("e.addMarker({value: 7000, boundToSlice: true}); e.addSlice(300); "
                    "e.getSlicesForZoneModule().join()"),
               "2,300,7000");
}

TEST_F (SliceEditorObjectsTest, MarkersTakeTheirDefaultsAndBindToASliceAtTheirValue)
{
    auto* model = make ("ui.SliceEditor({audioLengthInSamples: 1000})");
    ASSERT_NE (model, nullptr);
    ASSERT_EQ (run ("globalThis.e = box; globalThis.m = e.addMarker(); "
                    "[m.value, m.group, m.hideCoveredSlice, m.boundSlice, m.boundToSlice, m.canPassPeers, "
                    "m.snapToGrid, m.overlayColorLeft, m.styles.normal.color, m.styles.hover.color, "
                    "m.styles.selected.color, m.styles.normal.width, m.styles === m.styles, "
                    "e.markers[0] === e.markers[0], e.markers !== e.markers].join()"),
               "0,default,true,false,false,false,false,,grey,darkgrey,black,1,true,true,true");

    // Options are read as given, the value without any rule; -1 keeps its 32-bit pattern.
    EXPECT_EQ (run ("const o = e.addMarker({value: 2.9, group: 'g', canPassPeers: 1, styles: {hover: {width: 5, "
                    "color: 'blue'}, normal: 3}, valueOffsetOnConstraintViolation: -1}); "
                    "o.valueOffsetOnConstraintViolation = -1; [o.value, o.group, o.canPassPeers, o.styles.hover.width, "
                    "o.styles.hover.color, o.styles.normal.color, o.valueOffsetOnConstraintViolation].join()"),
               "2,g,true,5,blue,grey,4294967295");

    // Bound to a slice at its value: the one there, or a new one (also beyond the audio).
    EXPECT_EQ (run ("const s = e.addSlice(500); const b = e.addMarker({value: 500, boundToSlice: true}); "
                    "[b.boundSlice === s, e.slices.length].join()"),
               "true,1");
    EXPECT_EQ (run ("const far = e.addMarker({value: 1500, boundToSlice: true}); "
                    "[far.boundToSlice, far.boundSlice.value, far.boundSlice === e.slices[1], e.slices.length].join()"),
               "true,1500,true,2");

    // bindToSlice moves the marker to the slice and tells the script; unbindSlice lets go.
    ASSERT_EQ (run ("globalThis.s2 = e.addSlice(700); globalThis.free = e.addMarker({canPassPeers: true}); "
                    "e.on('markerChanged', x => heard.push(x === free ? 'free' : '?')); "
                    "free.bindToSlice(s2); [free.value, free.boundSlice === s2].join()"),
               "700,true");
    runPostedScriptTasks (*model);
    EXPECT_EQ (run ("heard.join()"), "free");
    EXPECT_EQ (run ("free.unbindSlice(); [free.boundToSlice, free.boundSlice].join()"), "false,false");
}

TEST_F (SliceEditorObjectsTest, LaneValuesLiveInTheSlicesAndComeFromTheirOwnTypedArrays)
{
    ASSERT_EQ (run ("globalThis.e = ui.SliceEditor({audioLengthInSamples: 1000}); e.addSlice(100); e.addSlice(200); "
                    "globalThis.a = e.addModulation({centerValue: {value: 0.3}, resolution: 0.5, "
                    "tooltip: {width: 99, text: 't', font: {size: 20}}}); "
                    "globalThis.b = e.addModulation({legacyCompatibility: true}); 0"),
               "0");

    EXPECT_EQ (run ("[Array.from(a.values).join(' '), Array.from(b.values).join(' '), a.resolution, "
                    "a.tooltip.width, a.tooltip.text, a.tooltip.font.size, a.tooltip.border.color, "
                    "a.centerLine.width, a.values instanceof Float64Array].join()"),
               "0.3 0.3,0.5 0.5,0.5,50,t,20,black,600,true");

    // A slice made while the lanes exist holds 0 for each.
    EXPECT_EQ (run ("e.addSlice(300); [Array.from(a.values).join(' '), Array.from(b.values).join(' ')].join()"),
               "0.3 0.3 0,0.5 0.5 0");

    // A view inside a larger buffer gives its own elements; more than the slices are ignored,
    // and values are stored as given.
    EXPECT_EQ (run ("const all = new Float64Array([9, 9, 0.25, 1.7, -2, 4]); a.setValues(all.subarray(2)); "
                    "Array.from(a.values).join(' ')"),
               "0.25 1.7 -2");
    EXPECT_EQ (run ("try { a.setValues(new Float64Array(2)) } catch (e) {} Array.from(a.values).join(' ')"),
               "0.25 1.7 -2");

    // Removing one lane leaves the other's values alone; the removed one reads nothing.
    EXPECT_EQ (run ("e.removeModulation(b); [e.modulations.length, Array.from(a.values).join(' '), typeof b.values, "
                    "typeof b.centerValue].join()"),
               "1,0.25 1.7 -2,undefined,undefined");

    // A lane made later at the freed lane's place has no stale values in the slices.
    EXPECT_EQ (run ("const c = e.addModulation({centerValue: {value: 0.75}}); Array.from(c.values).join(' ')"),
               "0.75 0.75 0.75");
}

TEST_F (SliceEditorObjectsTest, MeasuresSortCoarsestFirstAndBuildTheirTicks)
{
    auto* model = make ("ui.SliceEditor({audioLengthInSamples: 96000, audioLengthInBeats: 4})");
    ASSERT_NE (model, nullptr);
    ASSERT_EQ (run ("globalThis.q = box.grid.addMeasure({fractionOfBar: 0.25, font: {name: 'Mono'}}); "
                    "globalThis.bar = box.grid.addMeasure(); "
                    "box.grid.measures.map(m => m.fractionOfBar + ':' + m.enabled + ':' + m.font.name).join()"),
               "1:false:Arial,0.25:false:Mono");

    const auto labels = [model]
    {
        auto& records = model->getRecords();
        const std::lock_guard<std::mutex> lock (records.modelLock);
        std::string text;

        for (const auto& measure : records.grid.measures)
        {
            for (const auto& tick : measure->ticks)
                text += tick.label + " ";

            text += "| ";
        }

        return text;
    };

    EXPECT_EQ (labels(), "1 2 | 1.1 1.2 1.3 1.4 2.1 | ");

    ASSERT_EQ (run ("q.fractionOfBar = 0.5; 0"), "0");
    EXPECT_EQ (labels(), "1 2 | 1.1 1.2 2.1 | ");

    EXPECT_EQ (run ("box.grid.removeMeasure(bar); [box.grid.measures.length, typeof bar.fractionOfBar, "
                    "typeof bar.font].join()"),
               "1,undefined,undefined");
    EXPECT_EQ (thrown ("box.grid.removeMeasure(bar)"), "string: Tried to remove a Measure that didn't exist from a Grid.");
}

TEST_F (SliceEditorObjectsTest, ObjectsOfRemovedElementsReachNothingAndAreRefusedByTheMethods)
{
    ASSERT_EQ (run ("globalThis.e = ui.SliceEditor({audioLengthInSamples: 1000}); globalThis.s = e.addSlice(100); "
                    "globalThis.t = e.addSlice(200); globalThis.m = e.addMarker({value: 100, boundToSlice: true}); "
                    "globalThis.l = e.addModulation(); 0"),
               "0");

    // Removed by the script: the bound marker lets go, and the object is detached.
    EXPECT_EQ (run ("e.removeSlice(s); [m.boundToSlice, m.boundSlice, typeof s.value, e.slices.length].join()"),
               "false,false,undefined,1");

    const std::string gone = "string: Tried to remove a slice that didn't exist from a SliceEditor.";
    EXPECT_EQ (thrown ("e.removeSlice(s)"), gone);
    EXPECT_EQ (thrown ("m.bindToSlice(s)"), "string: Marker#bindToSlice expects one argument of type Slice");
    EXPECT_EQ (run ("s.value = 700; e.slices.map(x => x.value).join()"), "200");

    // Cleared: every slice object detached, every marker unbound.
    EXPECT_EQ (run ("m.bindToSlice(t); e.clearSlices(); [typeof t.value, m.boundToSlice, e.slices.length, "
                    "e.getSlicesForZoneModule().join()].join()"),
               "undefined,false,0,0");
    EXPECT_EQ (thrown ("e.removeSlice(t)"), gone);

    // A removed marker and lane, with their sub-objects, ignore what the script does with them.
    EXPECT_EQ (run ("globalThis.st = m.styles.normal; globalThis.tip = l.tooltip.font; e.removeMarker(m); "
                    "e.removeModulation(l); m.value = 5; st.width = 9; tip.size = 30; m.unbindSlice(); "
                    "[typeof m.value, typeof st.width, typeof tip.size, e.markers.length].join()"),
               "undefined,undefined,undefined,0");
    EXPECT_EQ (thrown ("m.bindToSlice(e.addSlice(50))"), "ok");
    EXPECT_EQ (thrown ("l.setValues(new Float64Array(4))"), "ok");
    EXPECT_EQ (thrown ("e.removeMarker(m)"), "string: Tried to remove a Marker that didn't exist from a SliceEditor.");
    EXPECT_EQ (thrown ("e.removeModulation(l)"),
               "string: Tried to remove a Modulation that didn't exist from a SliceEditor.");
}

TEST_F (SliceEditorObjectsTest, ElementsOfAnotherEditorAreRefusedAndStayIntactThere)
{
    ASSERT_EQ (run ("globalThis.a = ui.SliceEditor({audioLengthInSamples: 1000}); "
                    "globalThis.b = ui.SliceEditor({audioLengthInSamples: 1000}); globalThis.bs = b.addSlice(40); "
                    "globalThis.bm = b.addMarker(); globalThis.bl = b.addModulation(); "
                    "globalThis.bq = b.grid.addMeasure(); globalThis.am = a.addMarker(); 0"),
               "0");

    struct Case
    {
        const char* statement;
        const char* answer;
    };

    const Case cases[] = {
        {"a.removeSlice(bs)", "string: Tried to remove a slice that didn't exist from a SliceEditor."},
        {"a.removeMarker(bm)", "string: Tried to remove a Marker that didn't exist from a SliceEditor."},
        {"a.removeModulation(bl)", "string: Tried to remove a Modulation that didn't exist from a SliceEditor."},
        {"a.grid.removeMeasure(bq)", "string: Tried to remove a Measure that didn't exist from a Grid."},
        {"am.bindToSlice(bs)", "string: Marker#bindToSlice expects one argument of type Slice"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.statement);
        EXPECT_EQ (thrown (c.statement), c.answer);
    }

    EXPECT_EQ (run ("bs.value = 60; [b.slices.length, bs.value, b.markers.length, b.modulations.length, "
                    "b.grid.measures.length, am.boundToSlice, b.removeSlice(bs) === undefined].join()"),
               "1,60,1,1,1,false,true");
}

TEST_F (SliceEditorObjectsTest, ObjectsKeptAfterTheirEditorWentReachNothing)
{
    ASSERT_EQ (run ("(function () { const e = ui.SliceEditor({audioLengthInSamples: 100}); "
                    "globalThis.keptSlice = e.addSlice(5); globalThis.keptZoom = e.zoom; "
                    "globalThis.keptStyle = e.addMarker().styles.hover; globalThis.keptGrid = e.grid; })(); 0"),
               "0");

    oeuitest::onScriptThread (*container,
                              [] (v8::Isolate* isolate)
                              {
                                  for (int pass = 0; pass < 4; ++pass)
                                      isolate->LowMemoryNotification();

                                  return true;
                              });

    EXPECT_EQ (run ("keptSlice.value = 3; keptZoom.start = -1; keptStyle.width = 4; keptGrid.addMeasure(); "
                    "[typeof keptSlice.value, typeof keptZoom.start, typeof keptStyle.width, "
                    "typeof keptGrid.measures].join()"),
               "undefined,undefined,undefined,undefined");
}

//==============================================================================
/** The user's edits, as the component makes them: through the gesture handler on the message
    thread (this test's thread), the events posted once the handler has released the lock. */
class SliceEditorUserEditsTest : public SliceEditorScriptTest
{
protected:
    void SetUp() override
    {
        SliceEditorScriptTest::SetUp();
        model = make ("ui.SliceEditor({audioLengthInSamples: 1000, width: 1000, height: 100})");
        ASSERT_NE (model, nullptr);
        gestures = std::make_unique<SliceEditor::Gestures> (model->getRecords(), false);
        ASSERT_EQ (run ("for (const name of ['sliceAdded', 'sliceChanged', 'slicesRemoved', 'markerChanged', "
                        "'modulationChanged']) box.on(name, (...args) => heard.push(name + ' ' + "
                        "args.map(a => typeof a === 'object' ? (Array.isArray(a) ? '[' + a.join(' ') + ']' : "
                        "String(a.value)) : String(a)).join(' '))); 0"),
                   "0");
    }

    /** Posts the events as the component does, and waits until they have run. */
    void post (std::vector<SliceEditor::EditEvent> events)
    {
        model->postEvents (std::move (events));
        runPostedScriptTasks (*model);
    }

    void post (SliceEditor::GestureOutcome outcome) { post (std::move (outcome.events)); }

    std::string heardAndClear() { return run ("{ const h = heard.join(); heard.length = 0; h }"); }

    const SliceEditor::GestureGeometry geometry{1000, 100};
    JSSliceEditorModel* model = nullptr;
    std::unique_ptr<SliceEditor::Gestures> gestures;
};

TEST_F (SliceEditorUserEditsTest, ASliceTheUserAddsGetsItsObjectBeforeTheScriptHearsOfIt)
{
    const auto added = gestures->doubleClick (250, geometry);
    ASSERT_EQ (added.events.size(), 1u);

    // Before the notice arrives, the slice is an empty object in the list, and nothing fails.
    EXPECT_EQ (run ("box.slices.map(s => typeof s + ':' + s.value).join()"), "object:undefined");

    post (added);
    EXPECT_EQ (heardAndClear(), "sliceAdded 250");
    EXPECT_EQ (run ("[box.slices[0].value, box.slices[0] === box.slices[0]].join()"), "250,true");

    // Beyond the audio nothing is added.
    EXPECT_TRUE (gestures->doubleClick (1200, geometry).events.empty());
}

TEST_F (SliceEditorUserEditsTest, SlicesTheUserDeletesAreDetachedAndTheirValuesSent)
{
    ASSERT_EQ (run ("globalThis.keep = [100, 300, 500].map(v => box.addSlice(v)); "
                    "globalThis.m = box.addMarker({value: 500, boundToSlice: true}); 0"),
               "0");

    // Select all three, then Delete: the bound one stays.
    {
        auto& records = model->getRecords();
        const std::lock_guard<std::mutex> lock (records.modelLock);

        for (auto& slice : records.slices)
            slice->selected = true;
    }

    const auto removed = gestures->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), geometry);

    // Before the notice reaches the script its objects still exist, but what the script does
    // with them reaches no list: the write is dropped and the methods refuse them.
    EXPECT_EQ (run ("keep[0].value = 900; box.slices.map(s => s.value).join(' ')"), "500");
    EXPECT_EQ (thrown ("box.removeSlice(keep[1])"), "string: Tried to remove a slice that didn't exist from a SliceEditor.");
    EXPECT_EQ (thrown ("box.addMarker().bindToSlice(keep[0])"), "string: Marker#bindToSlice expects one argument of type Slice");

    post (removed);
    EXPECT_EQ (heardAndClear(), "slicesRemoved [100 300]");

    // The kept objects of the deleted slices read and change nothing and are refused; the
    // bound slice is still there.
    EXPECT_EQ (run ("keep[0].value = 900; [typeof keep[0].value, typeof keep[1].value, keep[2].value, "
                    "box.slices.map(s => s.value).join(' ')].join()"),
               "undefined,undefined,500,500");
    EXPECT_EQ (thrown ("box.removeSlice(keep[1])"), "string: Tried to remove a slice that didn't exist from a SliceEditor.");
    {
        auto& records = model->getRecords();
        const std::lock_guard<std::mutex> lock (records.modelLock);
        EXPECT_TRUE (records.retiredSlices.empty());
    }

    // Nothing selected: the script still hears of it, with no values.
    post (gestures->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), geometry));
    EXPECT_EQ (heardAndClear(), "slicesRemoved []");
}

TEST_F (SliceEditorUserEditsTest, EventsOfElementsThatWentInTheMeantimeAreDropped)
{
    ASSERT_EQ (run ("globalThis.s = box.addSlice(100); globalThis.l = box.addModulation(); "
                    "globalThis.mk = box.addMarker({value: 600}); 0"),
               "0");

    SliceEditor::Slice* slice = nullptr;
    SliceEditor::Marker* marker = nullptr;
    SliceEditor::Modulation* lane = nullptr;
    {
        auto& records = model->getRecords();
        const std::lock_guard<std::mutex> lock (records.modelLock);
        slice = records.slices.front().get();
        marker = records.markers.front().get();
        lane = records.modulations.front().get();
    }

    // Made while the elements lived, run after the script removed them and made new ones, which
    // may well sit at the same addresses.
    std::vector<SliceEditor::EditEvent> stale = {SliceEditor::EditEvent::sliceChanged (*slice),
                                                 SliceEditor::EditEvent::markerChanged (*marker),
                                                 SliceEditor::EditEvent::modulationChanged (*lane, *slice, 0.5)};
    ASSERT_EQ (run ("box.removeSlice(s); box.removeMarker(mk); box.removeModulation(l); "
                    "globalThis.s = box.addSlice(200); box.addModulation(); box.addMarker({value: 700}); 0"),
               "0");
    post (stale);
    EXPECT_EQ (heardAndClear(), "");

    // The live ones are delivered, with the values current when they run.
    {
        auto& records = model->getRecords();
        const std::lock_guard<std::mutex> lock (records.modelLock);
        stale = {SliceEditor::EditEvent::sliceChanged (*records.slices.front()),
                 SliceEditor::EditEvent::markerChanged (*records.markers.front()),
                 SliceEditor::EditEvent::modulationChanged (*records.modulations.front(), *records.slices.front(), 0.5)};
    }
    ASSERT_EQ (run ("s.value = 250; 0"), "0");
    post (stale);
    EXPECT_EQ (heardAndClear(), "sliceChanged 250,markerChanged 700,modulationChanged undefined 250 0.5");
}
} // namespace
} // namespace sliceeditortest
