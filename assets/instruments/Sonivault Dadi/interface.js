// The script of Sonivault Dadi's demo window (interface.yaml), run after what the demo windows share
// (assets/instruments/demo_window.js, which the build puts in front of it). The waveform shows the
// sample of the keys' middle zone (zone id 2: C4, played from G3 to F#4), its drag zone the part
// of it that the zone plays, kept in the waveform script's array "trim".
const demoWaveform = showDemoWaveform(2, "Groups/0/Zones/1", "Scripts/7/trim");

// The knobs and the slider: the pan's label shows its side; the demo's reset puts the keys' pan,
// tune and volume back where the instrument starts them.
showDemoPan("pan_knob", "pan_value");

(function () {
    (globalThis.demoDefaults = globalThis.demoDefaults || []).push(
        {parameter: "pan"}, {parameter: "tune"}, {parameter: "volume"});
})();

// The tags: every kit of the kit script's menu has tags of its own (its layers, its range, its
// mood). The browser's picks choose the kit: the one that has every tag picked, the one with the
// fewest other tags where several have them all; while none has them all, the kit stays and the
// label under the editor says so. The editor shows the tags of the kit that plays, however it
// came to play (the combo box, the host, a project, the picks); a click on one of them picks it
// in the browser, or takes it back. The picks go to the tag script's array
// "tag_picks", which the host's project keeps: the browser starts from what that array holds, and
// takes it up again when the host restores a project into the running instrument (the kit comes
// back with the project itself). The demo's reset picks the first kit's tags again (a value only
// adds picks, so the empty one clears them first) and keeps them.
(function () {
    const ui = OndrelEngine.UI;
    const browser = ui.getControlById("demo_tag_browser");
    const editor = ui.getControlById("demo_tag_editor");
    const match = ui.getControlById("demo_tag_match");
    const combo = ui.getControlById("demo_combo");
    const demoTags = {};
    const keptPicks = "Scripts/6/tag_picks";
    const keptLength = 64;

    if (!browser || !editor || typeof content === "undefined")
        return;

    // The kits by their entries in kit.script's menu; its header and separators play as the
    // first kit does.
    const kits = [
        {entry: 1, name: "Keys and Air", tags: ["Keys", "Air", "Warm"]},
        {entry: 2, name: "Keys", tags: ["Keys", "Bright"]},
        {entry: 4, name: "Low Keys", tags: ["Keys", "Low", "Warm"]},
        {entry: 5, name: "High Keys", tags: ["Keys", "High", "Bright"]},
        {entry: 7, name: "Air", tags: ["Air", "Soft"]},
        {entry: 8, name: "Low Air", tags: ["Air", "Low", "Soft"]},
        {entry: 9, name: "Octave Up", tags: ["Keys", "Air", "High", "Bright"]}
    ];

    const kitParameter = function () {
        return content.parameters.find(function (p) { return p.key === "kit"; });
    };

    const playingKit = function () {
        const parameter = kitParameter();
        const entry = parameter ? Math.round(parameter.value) : 1;
        return kits.find(function (kit) { return kit.entry === entry; }) || kits[0];
    };

    // The browser's tags by their chips' indices (each group opens with an entry of its own), and
    // the names of those picked.
    const tagName = function (index) {
        const text = browser.tags[index] || "";
        return text.indexOf("|") >= 0 ? text.substring(text.indexOf("|") + 1) : text;
    };

    const pickedNames = function () {
        return browser.value.map(tagName).filter(function (name) { return name.length > 0; });
    };

    const showPicks = function (picked) {
        // A value only adds picks: the empty one clears the browser's first.
        browser.value = [];
        browser.value = picked;
    };

    // The picks as the array keeps them: 1 (handed over), then a flag for each tag.
    const handOverPicks = function () {
        const kept = [1];
        const picked = browser.value;

        for (let i = 0; i + 1 < keptLength; ++i)
            kept.push(picked.indexOf(i) >= 0 ? 1 : 0);

        content.setValueAtPath(keptPicks, kept);
    };

    // The kept picks into the browser; false, and the browser left as it is, while none are kept.
    const takeKeptPicks = function () {
        const kept = content.getValueAtPath(keptPicks);

        if (!Array.isArray(kept) || kept[0] !== 1)
            return false;

        const picked = [];

        for (let i = 1; i < kept.length; ++i) {
            if (kept[i] === 1)
                picked.push(i - 1);
        }

        showPicks(picked);
        return true;
    };

    const hasEveryTag = function (kit) {
        return pickedNames().every(function (name) { return kit.tags.indexOf(name) >= 0; });
    };

    // The playing kit's tags in the editor, none selected (the browser shows the picks), and what
    // the picks found.
    const showKit = function () {
        const kit = playingKit();
        const picked = pickedNames();
        const missing = picked.filter(function (name) { return kit.tags.indexOf(name) < 0; });
        editor.tags = kit.tags;
        editor.value = [];

        if (match) {
            if (picked.length === 0)
                match.text = "Pick tags to find a kit: " + kit.name + " plays";
            else if (missing.length === 0)
                match.text = kit.name + " plays: it has every tag picked";
            else if (!kits.some(hasEveryTag))
                match.text = "No kit has all of " + picked.join(", ") + ": " + kit.name + " plays on";
            else
                match.text = kit.name + " plays: it lacks " + missing.join(", ");
        }
    };

    // The kit the picks choose, played; the kit stays while none has every tag picked.
    const choose = function () {
        const fits = kits.filter(hasEveryTag);
        const picked = pickedNames();

        if (picked.length > 0 && fits.length > 0) {
            const best = fits.reduce(function (a, b) { return b.tags.length < a.tags.length ? b : a; });
            const parameter = kitParameter();

            if (parameter && Math.round(parameter.value) !== best.entry)
                parameter.value = best.entry;
        }

        showKit();
    };

    takeKeptPicks();
    handOverPicks();
    showKit();

    browser.on("value", function () {
        handOverPicks();
        choose();
    });

    // The kit changed elsewhere: the combo box shows every change of the instrument's kit.
    if (combo)
        combo.on("value", showKit);

    demoOnStateRestored(function () {
        takeKeptPicks();
        handOverPicks();
        showKit();
    });

    _registerTriggerFunction(demoTags, "demoTags", "toggled", function (index) {
        const name = editor.tags[index];
        const tag = browser.tags.findIndex(function (text, i) {
            return tagName(i) === name && text.indexOf("|") >= 0;
        });

        if (tag < 0) {
            showKit();
            return;
        }

        const picked = browser.value.slice();
        const at = picked.indexOf(tag);

        if (at >= 0)
            picked.splice(at, 1);
        else
            picked.push(tag);

        showPicks(picked);
        handOverPicks();
        choose();
    });

    (globalThis.demoDefaults = globalThis.demoDefaults || []).push(
        {id: "demo_tag_browser", value: []}, {id: "demo_tag_browser", value: [1, 2, 8]}, {run: handOverPicks},
        {run: showKit});
})();

// The drop zone: a WAV file dropped on it becomes the sample of the waveform's zone, which the keys
// from G3 to F#4 play (its root C4), read from its place on disk; the waveform shows it (when the
// instrument holds all of it: a short one) and its drag zone sets the part of it that plays. The
// file's path goes to the waveform script's array "dropped" (its length in bytes, then its UTF-8
// bytes), which the host's project keeps: a project the host restores plays the file again, or,
// when it is gone, the demo's own sample, and says so. While files are dragged over the zone its
// label names the one it would take; the demo's reset plays the demo's sample again.
(function () {
    const ui = OndrelEngine.UI;
    const zone = ui.getControlById("demo_drop_zone");
    const label = ui.getControlById("demo_drop_label");
    const waveform = ui.getControlById("demo_waveform");
    const samplePath = "Groups/0/Zones/1/Sample";
    const statusPath = "Groups/0/Zones/1/Status";
    const keptPath = "Scripts/7/dropped";
    const keptLength = 1024;
    const loaded = 2;

    if (!zone || !label || !demoWaveform || typeof content === "undefined")
        return;

    const demoSample = content.getValueAtPath(samplePath);
    const hint = label.text;
    const nameOf = function (path) { return path.split(/[\\/]/).pop(); };
    const isWave = function (path) { return /\.wav$/i.test(path); };
    const unavailableText = waveform ? waveform.waveformUnavailableText : "";
    let shown = hint;
    let drawing = 0;

    // The overview comes once the instrument holds the file: asked again for a second, then
    // the waveform names the file instead of drawing it.
    const draw = function (name) {
        const attempt = ++drawing;
        let tries = 0;

        const tryAgain = function () {
            if (attempt !== drawing || demoWaveform.drawOverview() || !waveform)
                return;

            if (++tries < 10) {
                setTimeout(tryAgain, 100);
                return;
            }

            waveform.waveformUnavailableText = name + " (too long to draw)";
            waveform.value = new Uint8Array(0);
        };

        if (waveform)
            waveform.waveformUnavailableText = unavailableText;

        tryAgain();
    };

    const playDemoSample = function () {
        ++drawing;
        content.setStringAtPath(samplePath, demoSample);

        if (waveform)
            waveform.waveformUnavailableText = unavailableText;

        demoWaveform.drawOverview();
    };

    // The file into the zone, drawn; false, and the demo's sample put back, when it does not
    // load. The part of it that plays is the caller's to give.
    const play = function (path) {
        const set = content.setStringAtPath(samplePath, "<" + path);

        if (!set || content.getValueAtPath(statusPath) !== loaded) {
            playDemoSample();
            return false;
        }

        draw(nameOf(path));
        return true;
    };

    const keep = function (bytes) {
        const kept = [bytes.length].concat(bytes);

        while (kept.length < keptLength)
            kept.push(0);

        content.setValueAtPath(keptPath, kept);
    };

    const show = function (text) {
        shown = text;
        label.text = text;
    };

    zone.on("draggedFiles", function (paths) {
        const wave = paths.find(isWave);
        label.text = paths.length === 0 ? shown : (wave ? "Drop to play " + nameOf(wave) : "Not a WAV file");
    });

    zone.on("droppedFiles", function (paths) {
        const wave = paths.find(isWave);

        if (!wave) {
            label.text = shown;
            return;
        }

        const bytes = Array.from(Buffer.from(wave, "utf8"));

        if (bytes.length >= keptLength) {
            show(nameOf(wave) + ": its path is too long to keep with the project");
            return;
        }

        const played = play(wave);
        demoWaveform.playWhole();

        if (!played) {
            show(nameOf(wave) + " cannot be read: the demo's sound plays");
            return;
        }

        keep(bytes);
        show("Playing " + nameOf(wave) + " from G3 to F#4");
    });

    demoOnStateRestored(function () {
        const kept = content.getValueAtPath(keptPath);
        const length = Array.isArray(kept) ? kept[0] : 0;

        if (!(length > 0) || length >= kept.length) {
            if (content.getValueAtPath(samplePath) !== demoSample)
                playDemoSample();

            show(hint);
            demoWaveform.takeKept();
            return;
        }

        const path = Buffer.from(kept.slice(1, 1 + length)).toString("utf8");

        if (play(path))
            show("Playing " + nameOf(path) + " from G3 to F#4");
        else
            show(nameOf(path) + " is missing: the demo's sound plays");

        demoWaveform.takeKept();
    });

    (globalThis.demoDefaults = globalThis.demoDefaults || []).push({
        run: function () {
            keep([]);
            playDemoSample();
            demoWaveform.playWhole();
            show(hint);
        }
    });
})();

// The envelope's stages in the units of the envelope's own rows, which envelope.script sets from
// the instrument values (each the row's place from 0 to 1): a time on the envelope's curve from
// 10 ms to 16 s (below a hundredth of the way linear, from 0), the sustain a level on a fader's
// curve (the cube of the place, in decibels). Shown when the window opens and whenever a value
// changes: a drag of a handle, the host, a project, the demo's reset.
(function () {
    const ui = OndrelEngine.UI;
    const envelope = ui.getControlById("demo_envelope");

    if (!envelope || typeof content === "undefined")
        return;

    const seconds = function (x) {
        return x <= 0.01 ? x : 0.01 * Math.pow(1600, (x - 0.01) * 1.010101010101);
    };

    const timeText = function (x) {
        const s = seconds(Math.max(0, Math.min(1, x)));
        return s < 1 ? (s * 1000).toFixed(s < 0.1 ? 1 : 0) + " ms" : s.toFixed(2) + " s";
    };

    const levelText = function (x) {
        if (x < 0.005)
            return "-inf dB";

        const decibels = 20 * Math.log10(Math.pow(Math.min(1, x), 3));
        return (Math.abs(decibels) <= 0.05 ? 0 : decibels).toFixed(1) + " dB";
    };

    ["attack", "hold", "decay", "sustain", "release"].forEach(function (stage) {
        const label = ui.getControlById("envelope_" + stage + "_value");
        const parameter = content.parameters.find(function (p) { return p.key === "amp_" + stage; });

        if (!label)
            return;

        const show = function (value) {
            label.text = stage === "sustain" ? levelText(value) : timeText(value);
        };

        if (parameter)
            show(parameter.value);

        envelope.on(stage + ".value", show);
    });
})();
