#!/usr/bin/python3
"""Fits the instrument classifier on the features that sonivault-classifier-features measured and
writes the model files the application reads: model.pb (a frozen TensorFlow graph: Placeholder,
then per hidden layer MatMul -> BiasAdd -> Relu, then MatMul -> BiasAdd -> Softmax),
model.pb.meta.json and tags.xml.

    fit_instrument_model.py --features <csv>... --tags <system_tags.xml> --out <folder>
                            [--held-out <source prefix>] [--seed <n>] [--jobs <n>]

Whole sources are held out, never single rows: the velocity layers and varied copies of one note
are near copies of each other. The sounds whose source begins with the held-out prefix (a sound
font) are the test set. The inputs, the hidden layer, the input noise and the temperature are
chosen on the training sources alone, by training on half of them and scoring on the other half
(each kit or program with its copies on one side); the chosen network is then fitted on every
training sound from several starts, averaged into one and scored on the held-out font, and the
per-class confusion table of that score is printed.

Needs only numpy, python3-protobuf and protoc; no TensorFlow. Fails when a label has no
instrument tag of the catalogue."""

import argparse
import csv
import json
import multiprocessing
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

import numpy as np

# Names standing for a range of features; the reader matches them ignoring case.
GROUPS = {
    "mfccs": ["MFCC %d" % i for i in range(1, 14)],
    "mfccs stddev": ["MFCC %d stddev" % i for i in range(1, 14)],
    "mfccs rms delta": ["MFCC %d RMS delta" % i for i in range(1, 14)],
    "energy bands": ["Energy band %d" % i for i in range(1, 7)],
    "energy bands stddev": ["Energy band %d stddev" % i for i in range(1, 7)],
}

BINNED_FEATURES = [("Duration", [0.25, 0.5, 1.0, 2.0, 4.0])]

# Candidate input sets, smallest first. Every name is a feature the analyser already computes.
# Left out on purpose: the sample rate, channel count and stereo width (the training sounds are
# mono renders, a user's library is not), the chroma of each pitch class (the pitch, not the
# instrument) and the file's tempo alignment.
SHAPE = [
    "Log duration", "Log attack time", "Log decay time", "Temporal centroid (norm)",
    "Log spectral centroid", "Log spectral spread", "Log high rolloff frequency",
    "Spectral flatness", "Spectral flux", "Harmonicity", "Energy bands", "MFCCs", "MFCCs stddev",
]
# What tells the hard pairs apart: a floor tom's pitched ring and a kick's thump, an open hat's
# noise and a ride's bell, a tonal sound and a noisy one.
DETAIL = SHAPE + [
    "Log duration (ex silence)", "Log temporal centroid", "Log low rolloff frequency",
    "Log spectral skew", "Log spectral kurtosis", "Log spectral slope", "Spectral entropy",
    "Spectral irregularity", "Log spectral centroid stddev", "Log spectral spread stddev",
    "Spectral flatness stddev", "Spectral flux stddev", "Harmonicity stddev", "Monophonicity",
    "Odd harmonic energy", "Even harmonic energy", "Chroma max average", "Chroma entropy average",
    "Chroma stddev average", "Thump peak", "Transient peak", "Energy bands stddev",
]
MOVEMENT = DETAIL + [
    "MFCCs RMS delta", "Log high rolloff frequency stddev", "Log low rolloff frequency stddev",
    "Spectral entropy stddev", "Monophonicity stddev", "Chroma entropy stddev",
    "RMS level periodicity", "Spectral centroid periodicity",
]
# How the spectrum's shape and balance change over the sound: a hat's or cymbal's noise narrows
# and darkens as it rings out, a tom's pitched body outlasts its stick, a kick's low end holds.
ENVELOPE = DETAIL + [
    "Log spectral slope stddev", "Log spectral skew stddev",
    "Log spectral kurtosis stddev", "Log high rolloff frequency stddev", "Log low rolloff frequency stddev",
    "Spectral entropy stddev", "Spectral irregularity stddev",
]
INPUT_SETS = {"shape": SHAPE, "detail": DETAIL, "movement": MOVEMENT, "envelope": ENVELOPE}
# A softmax regression (no hidden layer) scored three to four points below every network here,
# so only hidden layers are tried.
HIDDEN_SIZES = [64, 128]
WEIGHT_DECAYS = [3e-4, 3e-3]
TEMPERATURES = [1.0, 0.75, 0.5, 0.35, 0.25]

# A user's recordings differ from every training source in ways no list of variations covers
# (microphones, rooms, trims, processing), so the network is fitted on inputs shaken by Gaussian
# noise (in units of each input's spread), drawn afresh at every step: it then leans on what many
# inputs agree on rather than on fine detail of one. The level is chosen like the rest, on the
# training sources' other half, smallest first.
NOISE_LEVELS = [0.0, 0.3, 0.6, 1.0]  # none first
NOISE_SEED = 7
# The shipped network is the average of several fitted from other starting weights and noise, so
# that what one of them learnt by chance from its start counts less. Their logits are averaged,
# which one network of the same graph computes: the members' hidden layers side by side, their
# output layers stacked and scaled down by their number.
ENSEMBLE_SIZE = 5

# A melodic tag on a drum (or a drum tag on a melodic sound) is the worst mistake a producer sees,
# so the fit also asks for the probability of the right family as a whole, on top of the class.
DRUMS = {"KICK", "SNARE", "CLAP", "CLOSED HAT", "OPEN HAT", "TOM", "CYMBAL", "SHAKER", "PERCUSSION"}
FAMILY_WEIGHT = 1.0

INSTRUMENT_ROOT = "85f12d84-b241-4f11-91fc-12c9f7935440"
LABEL_CHARACTERS = set(" 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-")

GRAPH_PROTO = """
syntax = "proto3";
// The parts of TensorFlow's GraphDef that a frozen dense network needs, with its field numbers.
message TensorShapeProto { message Dim { int64 size = 1; } repeated Dim dim = 2; }
message TensorProto { int32 dtype = 1; TensorShapeProto tensor_shape = 2; bytes tensor_content = 4; }
message AttrValue { oneof value { bool b = 5; int32 type = 6; TensorShapeProto shape = 7; TensorProto tensor = 8; } }
message NodeDef { string name = 1; string op = 2; repeated string input = 3; map<string, AttrValue> attr = 5; }
message GraphDef { repeated NodeDef node = 1; }
"""
DT_FLOAT = 1


def normalise_label(text):
    return "".join(c for c in text.upper() if c in LABEL_CHARACTERS)


def input_columns(features):
    """The input vector's layout: one-hot columns (feature, splits) first, then plain columns, in
    the order the classifier reads them (both lists sorted as its loader sorts them)."""
    plain = []
    for name in sorted(features, key=str.upper):
        plain += GROUPS.get(name.lower(), [name])
    return sorted(BINNED_FEATURES, key=lambda b: b[0]), plain


#==============================================================================
class Sounds:
    """The measured sounds: label, source and every feature column."""

    def __init__(self, paths):
        self.labels, self.sources, rows = [], [], []
        header = None
        for path in paths:
            with open(path, newline="") as f:
                reader = csv.reader(f)
                this_header = next(reader)
                if header is None:
                    header = this_header
                elif this_header != header:
                    sys.exit(path + " has other columns than " + paths[0])
                for row in reader:
                    if row:
                        self.labels.append(row[0])
                        self.sources.append(row[1])
                        rows.append([float(v) for v in row[2:]])
        self.column = {name: i for i, name in enumerate(header[2:])}
        self.values = np.array(rows, dtype=np.float64)

    def inputs(self, features, rows):
        binned, plain = input_columns(features)
        for name in [b[0] for b in binned] + plain:
            if name not in self.column:
                sys.exit("the features have no column " + name)
        blocks = []
        for name, splits in binned:
            value = self.values[rows, self.column[name]]
            index = np.searchsorted(np.array(splits), value, side="right")  # first split above the value
            blocks.append(np.eye(len(splits) + 1)[index])
        blocks.append(self.values[rows][:, [self.column[name] for name in plain]])
        x = np.concatenate(blocks, axis=1)
        if not np.all(np.isfinite(x)):
            # The tagger refuses a file whose features lack an input, so every input must be measured.
            sys.exit("a chosen feature is missing or not finite for some sounds")
        return x


#==============================================================================
class Network:
    """A dense network with an optional hidden ReLU layer and a softmax output, fitted full-batch
    with Adam on a class-balanced cross-entropy with weight decay, on inputs with noise added."""

    def __init__(self, inputs, hidden, outputs, rng):
        sizes = [inputs] + ([hidden] if hidden else []) + [outputs]
        self.weights = [np.float32(rng.standard_normal((a, b)) * np.sqrt(2.0 / a)) for a, b in zip(sizes, sizes[1:])]
        self.biases = [np.zeros(b, np.float32) for b in sizes[1:]]

    def forward(self, x):
        activations = [x]
        for i, (w, b) in enumerate(zip(self.weights, self.biases)):
            z = activations[-1] @ w + b
            activations.append(np.maximum(z, 0.0) if i + 1 < len(self.weights) else z)
        logits = activations[-1] - activations[-1].max(axis=1, keepdims=True)
        p = np.exp(logits)
        return activations, p / p.sum(axis=1, keepdims=True)

    @staticmethod
    def averaged(networks):
        """One network whose logits are the mean of the one-hidden-layer networks' logits."""
        result = networks[0]
        result.weights = [np.hstack([n.weights[0] for n in networks]),
                          np.vstack([n.weights[1] for n in networks]) / np.float32(len(networks))]
        result.biases = [np.concatenate([n.biases[0] for n in networks]),
                         np.mean([n.biases[1] for n in networks], axis=0, dtype=np.float32)]
        return result

    def fit(self, x, y, num_classes, families, decay, noise=0.0, noise_seed=NOISE_SEED, iterations=1200, rate=0.01):
        """families: per class, the index of its family (drums, melodic); noise: the spread of
        the Gaussian noise added to the (standardised) inputs at every step."""
        rng = np.random.default_rng(noise_seed)
        counts = np.bincount(y, minlength=num_classes).astype(np.float64)
        row_weight = np.float32((len(y) / (num_classes * np.maximum(counts, 1.0)))[y][:, None] / len(y))
        targets = np.eye(num_classes, dtype=np.float32)[y]
        same_family = (families[None, :] == families[y][:, None]).astype(np.float32)
        parameters = self.weights + self.biases
        first = [np.zeros_like(p) for p in parameters]
        second = [np.zeros_like(p) for p in parameters]
        for step in range(1, iterations + 1):
            shaken = x + np.float32(rng.standard_normal(x.shape) * noise) if noise else x
            activations, p = self.forward(shaken)
            family_p = np.maximum((p * same_family).sum(axis=1, keepdims=True), 1e-12)
            delta = ((p - targets) + FAMILY_WEIGHT * (p - p * same_family / family_p)) * row_weight
            gradients_w, gradients_b = [], []
            for i in reversed(range(len(self.weights))):
                gradients_w.insert(0, activations[i].T @ delta + decay * self.weights[i])
                gradients_b.insert(0, delta.sum(axis=0))
                if i > 0:
                    delta = (delta @ self.weights[i].T) * (activations[i] > 0.0)
            for j, (parameter, gradient) in enumerate(zip(parameters, gradients_w + gradients_b)):
                first[j] = 0.9 * first[j] + 0.1 * gradient
                second[j] = 0.999 * second[j] + 0.001 * gradient * gradient
                parameter -= rate * (first[j] / (1 - 0.9 ** step)) / (np.sqrt(second[j] / (1 - 0.999 ** step)) + 1e-8)

    def predict(self, x):
        return self.forward(x)[1]


def standardiser(x):
    mean = np.float32(x.mean(axis=0))
    scale = x.std(axis=0)
    scale[scale < 1e-9] = 1.0
    return mean, np.float32(scale)


def fit(sounds, features, hidden, decay, train_rows, y, families, seed, noise=0.0, member=0):
    x = sounds.inputs(features, train_rows)
    mean, scale = standardiser(x)
    network = Network(x.shape[1], hidden, len(families), np.random.default_rng(seed + member))
    network.fit((np.float32(x) - mean) / scale, y, len(families), families, decay, noise, NOISE_SEED + member)
    return network, mean, scale


# What the fitting processes share, set before they are forked.
_shared = {}


def fitted_score(job):
    """(inputs, hidden, decay, noise, training rows, scored rows): the share of the scored rows
    whose best label is right, for a network fitted on the training rows."""
    features, hidden, decay, noise, train_rows, score_rows = job
    model = fitted_member((features, hidden, decay, noise, train_rows, 0))
    return score(_shared["sounds"], features, model, score_rows, _shared["y"][score_rows])[1]


def fitted_member(job):
    """(inputs, hidden, decay, noise, training rows, member): the member's fitted model."""
    features, hidden, decay, noise, train_rows, member = job
    sounds, y = _shared["sounds"], _shared["y"]
    return fit(sounds, features, hidden, decay, train_rows, y[train_rows], _shared["families"], _shared["seed"], noise, member)


def fitted_ensemble(pool, features, hidden, decay, noise, train_rows):
    """The averaged network of ENSEMBLE_SIZE members, with the standardiser they share."""
    members = pool.map(fitted_member, [(features, hidden, decay, noise, train_rows, m) for m in range(ENSEMBLE_SIZE)])
    return Network.averaged([network for network, _, _ in members]), members[0][1], members[0][2]


def score(sounds, features, model, rows, y):
    network, mean, scale = model
    p = network.predict((np.float32(sounds.inputs(features, rows)) - mean) / scale)
    return p, float(np.mean(np.argmax(p, axis=1) == y))


#==============================================================================
def tagged_alone(labels, truth, probabilities):
    """Per sound, whether the tagger's acceptance gives its label and no other: every result of
    0.25 or more, at most four, then the most specific only (PERCUSSION is the parent of every
    other drum label); with none, the best result alone when it is above 0.1."""
    right = np.zeros(len(truth), bool)
    for row, (p, true) in enumerate(zip(probabilities, truth)):
        order = np.argsort(-p, kind="stable")
        accepted = [i for i in order if p[i] >= 0.25][:4]
        if any(labels[i] in DRUMS and labels[i] != "PERCUSSION" for i in accepted):
            accepted = [i for i in accepted if labels[i] != "PERCUSSION"]
        if not accepted and p[order[0]] > 0.1:
            accepted = [order[0]]
        right[row] = accepted == [true]
    return right


def confusion_table(labels, truth, probabilities, title):
    """Rows: the true class; columns: the best label; then the share whose best label is right
    and the share the tagger tags with the right label alone."""
    predicted = np.argmax(probabilities, axis=1)
    alone = tagged_alone(labels, truth, probabilities)
    short = [label[:5] for label in labels]
    lines = [title, "%-11s %5s " % ("true \\ best", "n") + " ".join("%5s" % s for s in short) + "  right  alone"]
    for i, label in enumerate(labels):
        mine = truth == i
        if not mine.any():
            continue
        counts = np.bincount(predicted[mine], minlength=len(labels))
        lines.append("%-11s %5d " % (label, mine.sum()) + " ".join("%5d" % c if c else "    ." for c in counts)
                     + "  %4.0f %%  %4.0f %%" % (100.0 * counts[i] / mine.sum(), 100.0 * np.mean(alone[mine])))
    drum = np.array([label in DRUMS for label in labels])
    on_drums = drum[truth]
    lines.append("overall %.1f %% right (%d sounds): drums %.1f %%, melodic %.1f %%; a melodic best label on %.1f %% of drums"
                 % (100.0 * np.mean(predicted == truth), len(truth), 100.0 * np.mean((predicted == truth)[on_drums]),
                    100.0 * np.mean((predicted == truth)[~on_drums]), 100.0 * np.mean(~drum[predicted[on_drums]])))
    lines.append("the right label alone: %.1f %% overall, drums %.1f %%, melodic %.1f %%"
                 % (100.0 * np.mean(alone), 100.0 * np.mean(alone[on_drums]), 100.0 * np.mean(alone[~on_drums])))
    return "\n".join(lines)


def instrument_tags(path):
    """Normalised name -> (uuid, name) of every tag below the catalogue's instrument root."""
    parents, names = {}, {}
    for tag in ElementTree.parse(path).getroot():
        uuid = tag.findtext("uuid")
        names[uuid] = tag.findtext("name")
        parents[uuid] = tag.findtext("parent/uuid")
    result = {}
    for uuid, name in names.items():
        ancestor = parents.get(uuid)
        while ancestor is not None and ancestor != INSTRUMENT_ROOT:
            ancestor = parents.get(ancestor)
        if ancestor == INSTRUMENT_ROOT:
            result.setdefault(normalise_label(name), (uuid, name))
    return result


def write_graph(path, weights, biases):
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "tf_graph.proto"), "w") as f:
            f.write(GRAPH_PROTO)
        subprocess.run(["protoc", "--proto_path=" + folder, "--python_out=" + folder, "tf_graph.proto"], check=True)
        sys.path.insert(0, folder)
        import tf_graph_pb2 as tf
        sys.path.pop(0)

    def shape(dims):
        s = tf.TensorShapeProto()
        for size in dims:
            s.dim.add().size = size
        return s

    def constant(values):
        tensor = tf.TensorProto(dtype=DT_FLOAT, tensor_shape=shape(values.shape),
                                tensor_content=np.float32(values).astype("<f4").tobytes())
        return {"dtype": tf.AttrValue(type=DT_FLOAT), "value": tf.AttrValue(tensor=tensor)}

    graph = tf.GraphDef()

    def node(name, op, inputs, attrs):
        n = graph.node.add(name=name, op=op)
        n.input.extend(inputs)
        for key, value in attrs.items():
            n.attr[key].CopyFrom(value)

    float_type = {"T": tf.AttrValue(type=DT_FLOAT)}
    node("features", "Placeholder", [], {"dtype": tf.AttrValue(type=DT_FLOAT),
                                         "shape": tf.AttrValue(shape=shape([1, weights[0].shape[0]]))})
    previous = "features"
    for i, (w, b) in enumerate(zip(weights, biases)):
        last = i + 1 == len(weights)
        layer = "output" if last else "hidden%d" % (i + 1)
        node(layer + "/weights", "Const", [], constant(w))
        node(layer + "/bias", "Const", [], constant(b))
        node(layer + "/dense", "MatMul", [previous, layer + "/weights"],
             dict(float_type, transpose_a=tf.AttrValue(b=False), transpose_b=tf.AttrValue(b=False)))
        node(layer + "/logits" if last else layer + "/sum", "BiasAdd", [layer + "/dense", layer + "/bias"], float_type)
        previous = layer + ("/logits" if last else "/sum")
        if not last:
            node(layer + "/relu", "Relu", [previous], float_type)
            previous = layer + "/relu"
    node("probabilities", "Softmax", [previous], float_type)

    with open(path, "wb") as f:
        f.write(graph.SerializeToString(deterministic=True))  # map entries in key order


def single(values):
    """Values in single precision, written as JSON reals."""
    return [float("%.8g" % np.float32(v)) for v in values]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--features", required=True, nargs="+")
    parser.add_argument("--tags", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--held-out", default="fluidr3")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--report", help="file for the held-out confusion table")
    parser.add_argument("--jobs", type=int, default=os.cpu_count(), help="networks fitted at once")
    args = parser.parse_args()

    sounds = Sounds(args.features)
    labels = sorted(set(sounds.labels), key=sounds.labels.index)
    tags = instrument_tags(args.tags)
    missing = [label for label in labels if label != normalise_label(label) or label not in tags]
    if missing:
        sys.exit("labels without an instrument tag of the catalogue: " + ", ".join(missing))

    y_all = np.array([labels.index(text) for text in sounds.labels])
    held_out = np.array([s.startswith(args.held_out) for s in sounds.sources])
    training = np.nonzero(~held_out)[0]
    testing = np.nonzero(held_out)[0]
    if len(testing) == 0:
        sys.exit("no sound of the held-out source " + args.held_out)

    # Choosing on the training sources only: a kit or program and its varied copies fall on one
    # side ("... varied" shares its source's side); synthesised sounds always train.
    base = [s.replace(" varied", "") for s in sounds.sources]
    families = sorted(set(base[i] for i in training if base[i] != "synthesised"))
    fold = {name: i % 2 for i, name in enumerate(families)}
    choose_train = np.array([i for i in training if fold.get(base[i], 0) == 0])
    choose_score = np.array([i for i in training if fold.get(base[i], 0) == 1])

    print("%d training sounds (%d sources), %d held-out sounds of %s" %
          (len(training), len(families), len(testing), args.held_out), flush=True)
    families = np.array([0 if label in DRUMS else 1 for label in labels])
    _shared.update(sounds=sounds, y=y_all, families=families, seed=args.seed)
    grid = [(set_name, hidden, decay) for set_name in INPUT_SETS for hidden in HIDDEN_SIZES for decay in WEIGHT_DECAYS]
    with multiprocessing.get_context("fork").Pool(args.jobs) as pool:
        scores = pool.map(fitted_score, [(INPUT_SETS[n], h, d, 0.0, choose_train, choose_score) for n, h, d in grid])
        best = None
        for (set_name, hidden, decay), chosen in zip(grid, scores):
            print("  inputs %-8s hidden %3d decay %g: %.3f on the other half of the training sources"
                  % (set_name, hidden, decay, chosen), flush=True)
            if best is None or chosen > best[0] + 0.005:
                best = (chosen, set_name, hidden, decay)
        chosen, set_name, hidden, decay = best
        features = INPUT_SETS[set_name]

        # The grid's choice is the network without noise, already scored.
        scores = [chosen] + pool.map(fitted_score, [(features, hidden, decay, level, choose_train, choose_score)
                                                    for level in NOISE_LEVELS[1:]])
        noise, noise_score = 0.0, -1.0
        for level, chosen in zip(NOISE_LEVELS, scores):
            print("  input noise %.1f: %.3f on the other half of the training sources" % (level, chosen), flush=True)
            if chosen > noise_score + 0.005:
                noise, noise_score = level, chosen
        chosen_model = fitted_ensemble(pool, features, hidden, decay, noise, choose_train)
        _, together = score(sounds, features, chosen_model, choose_score, y_all[choose_score])
        print("  %d networks averaged: %.3f on the other half of the training sources" % (ENSEMBLE_SIZE, together), flush=True)
        model = fitted_ensemble(pool, features, hidden, decay, noise, training)

    # The tagger accepts every label of 0.25 or more, so a near second choice becomes a second,
    # wrong tag. Sharpening the softmax (dividing the output layer by a temperature below 1) keeps
    # the best label and drops such runners-up; the temperature is chosen on the training
    # sources' other half like the rest, by how often the right label is given alone.
    chosen_p, _ = score(sounds, features, chosen_model, choose_score, y_all[choose_score])
    chosen_logits = np.log(np.maximum(chosen_p, 1e-30))
    temperature, best_alone = 1.0, -1.0
    for t in TEMPERATURES:
        sharpened = np.exp((chosen_logits - chosen_logits.max(axis=1, keepdims=True)) / t)
        sharpened /= sharpened.sum(axis=1, keepdims=True)
        alone = float(np.mean(tagged_alone(labels, y_all[choose_score], sharpened)))
        print("  temperature %.2f: the right label alone on %.3f" % (t, alone))
        if alone > best_alone + 0.002:
            temperature, best_alone = t, alone
    network, mean, scale = model
    network.weights[-1] /= temperature
    network.biases[-1] /= temperature
    _, trained = score(sounds, features, model, training, y_all[training])
    probabilities, tested = score(sounds, features, model, testing, y_all[testing])
    print("chosen: inputs %s, hidden %d, decay %g, input noise %.1f, %d networks, temperature %.2f; training accuracy %.3f, held-out accuracy %.3f"
          % (set_name, hidden, decay, noise, ENSEMBLE_SIZE, temperature, trained, tested))
    table = confusion_table(labels, y_all[testing], probabilities,
                            "held-out %s, inputs %s, hidden layer %d, input noise %.1f, %d networks averaged, temperature %.2f"
                            % (args.held_out, set_name, hidden, noise, ENSEMBLE_SIZE, temperature))
    print(table)
    if args.report:
        with open(args.report, "w") as f:
            f.write(table + "\n")

    os.makedirs(args.out, exist_ok=True)
    model_path = os.path.join(args.out, "model.pb")
    write_graph(model_path, network.weights, network.biases)

    binned, _ = input_columns(features)
    meta = {
        "numInputs": int(len(mean)),
        "numOutputs": len(labels),
        "scaler": {"mean": single(mean), "scale": single(scale)},
        "features": features,
        "binnedFeatures": [[name, [float(s) for s in splits]] for name, splits in binned],
        "labels": labels,
    }
    with open(model_path + ".meta.json", "w") as f:
        f.write("{\n" + ",\n".join(" %s: %s" % (json.dumps(k), json.dumps(v)) for k, v in meta.items()) + "\n}\n")

    root = ElementTree.Element("labels")
    for label in labels:
        uuid, name = tags[label]
        ElementTree.SubElement(root, "label", uuid=uuid, name=name)
    ElementTree.indent(root)
    ElementTree.ElementTree(root).write(os.path.join(args.out, "tags.xml"), encoding="UTF-8", xml_declaration=True)

    print("model.pb %d bytes, %d inputs, %d labels" % (os.path.getsize(model_path), len(mean), len(labels)))


if __name__ == "__main__":
    main()
