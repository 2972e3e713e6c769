// The script of Sonivault Dadi's demo window (interface.yaml), run after what the demo windows share
// (assets/instruments/demo_window.js, which the build puts in front of it). The waveform shows the
// overview of the instrument's sample at index 2.
showDemoWaveform(2);

// The knobs and the slider: the pan's label shows its side; the demo's reset puts the keys' pan,
// tune and volume back where the instrument starts them.
showDemoPan("pan_knob", "pan_value");

(function () {
    (globalThis.demoDefaults = globalThis.demoDefaults || []).push(
        {parameter: "pan"}, {parameter: "tune"}, {parameter: "volume"});
})();

// The tags: the browser's picks are printed and go to the tag script's array "tag_picks", which the
// host's project keeps: the browser starts from what that array holds, and takes it up again when
// the host restores a project into the running instrument. The editor's clicks are printed and its
// "X" removes the tag from the list. The demo's reset picks the browser's first tag again (a value
// only adds picks, so the empty one clears them first), keeps that, and selects no tag of the
// editor.
(function () {
    const browser = OndrelEngine.UI.getControlById("demo_tag_browser");
    const editor = OndrelEngine.UI.getControlById("demo_tag_editor");
    const demoTags = {};
    const keptPicks = "Scripts/6/tag_picks";
    const keptLength = 64;

    // The picks as the array keeps them: 1 (handed over), then a flag for each tag.
    const handOverPicks = function () {
        if (!browser || typeof content === "undefined")
            return;

        const kept = [1];
        const picked = browser.value;

        for (let i = 0; i + 1 < keptLength; ++i)
            kept.push(picked.indexOf(i) >= 0 ? 1 : 0);

        content.setValueAtPath(keptPicks, kept);
    };

    // The kept picks into the browser; false, and the browser left as it is, while none are kept.
    const takeKeptPicks = function () {
        const kept = browser && typeof content !== "undefined" ? content.getValueAtPath(keptPicks) : undefined;

        if (!Array.isArray(kept) || kept[0] !== 1)
            return false;

        const picked = [];

        for (let i = 1; i < kept.length; ++i) {
            if (kept[i] === 1)
                picked.push(i - 1);
        }

        // A value only adds picks: the empty one clears the browser's first.
        browser.value = [];
        browser.value = picked;
        return true;
    };

    if (browser) {
        takeKeptPicks();
        handOverPicks();

        browser.on("value", function (picked) {
            console.log("Tags picked: " + picked.join(", "));
            handOverPicks();
        });

        _registerTriggerFunction(demoTags, "plugin", "stateRestored", function () {
            takeKeptPicks();
            handOverPicks();
        });
    }

    if (editor) {
        _registerTriggerFunction(demoTags, "demoTags", "toggled", function (index) {
            console.log("Tag clicked: " + editor.tags[index]);
        });

        _registerTriggerFunction(demoTags, "demoTags", "removed", function (index) {
            const tags = editor.tags;
            tags.splice(index, 1);
            editor.tags = tags;
        });
    }

    (globalThis.demoDefaults = globalThis.demoDefaults || []).push(
        {id: "demo_tag_browser", value: []}, {id: "demo_tag_browser", value: [1]}, {run: handOverPicks},
        {id: "demo_tag_editor", value: []});
})();

// The drop zone: while WAV files are dragged over it its label counts them, and after a drop it
// shows the names of the files dropped (the zone reports every dragged path, also of files of
// other types dragged with a WAV file).
(function () {
    const zone = OndrelEngine.UI.getControlById("demo_drop_zone");
    const label = OndrelEngine.UI.getControlById("demo_drop_label");

    if (!zone || !label)
        return;

    let shown = label.text;
    const nameOf = function (path) { return path.split(/[\\/]/).pop(); };

    zone.on("draggedFiles", function (paths) {
        label.text = paths.length > 0 ? "Drop " + paths.length + (paths.length === 1 ? " file" : " files") : shown;
    });

    zone.on("droppedFiles", function (paths) {
        shown = paths.length > 0 ? paths.map(nameOf).join(", ") : shown;
        label.text = shown;
    });
})();

// The drag container and its target: the card shows that it is being dragged, and a drop shows
// the groove's name on the target. Dragged out of the window the card offers the groove file of
// this instrument's export folder (the folder its MIDI files go to); while no such file is there
// nothing leaves the window.
(function () {
    const ui = OndrelEngine.UI;
    const container = ui.getControlById("demo_drag_container");
    const card = ui.getControlById("demo_drag_card");
    const slot = ui.getControlById("demo_drag_slot");

    if (!container || !card || !slot)
        return;

    const env = (typeof process === "object" && process.env) || {};
    const dataHome = (env.XDG_DATA_HOME || "").startsWith("/") ? env.XDG_DATA_HOME : (env.HOME || "") + "/.local/share";
    container.externallyDraggedFiles = [dataHome.replace(/\/+$/, "") + "/Sonivault Dadi/exports/Groove 1.mid"];

    const demoDrag = {};
    _registerTriggerFunction(demoDrag, "demoDrag", "started", function () { card.text = "Dragging"; });
    _registerTriggerFunction(demoDrag, "demoDrag", "ended", function () { card.text = container.dragContent; });
    _registerTriggerFunction(demoDrag, "demoDrag", "dropped", function (content) { slot.text = "Got " + content; });
})();
