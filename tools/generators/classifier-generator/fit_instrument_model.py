#!/usr/bin/python3
"""Fits the instrument classifier on the features that sonivault-classifier-features measured and
writes the model files the application reads: model.pb (a frozen TensorFlow graph:
Placeholder -> MatMul -> BiasAdd -> Softmax), model.pb.meta.json and tags.xml.

    fit_instrument_model.py --features <csv> --tags <system_tags.xml> --out <folder> [--seed <n>]

Needs only numpy, python3-protobuf and protoc; no TensorFlow. Prints the training and held-out
accuracy. Fails when a label has no instrument tag of the catalogue."""

import argparse
import csv
import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

import numpy as np

# The inputs: binned features (one-hot blocks) and plain features, named as the meta file names
# them. The classifier sorts both lists when it loads them; the input vector follows that order.
BINNED_FEATURES = [("Duration", [0.25, 0.5, 1.0, 2.0, 4.0])]
PLAIN_FEATURES = [
    "Log duration", "Log attack time", "Log decay time", "Temporal centroid (norm)",
    "Log spectral centroid", "Log spectral spread", "Log high rolloff frequency",
    "Spectral flatness", "Spectral flux", "Harmonicity",
    "Energy bands", "MFCCs", "MFCCs stddev",
]

# Names standing for a range of features; the reader matches them ignoring case.
GROUPS = {
    "mfccs": ["MFCC %d" % i for i in range(1, 14)],
    "mfccs stddev": ["MFCC %d stddev" % i for i in range(1, 14)],
    "energy bands": ["Energy band %d" % i for i in range(1, 7)],
}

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


def input_columns():
    """The input vector's layout: one-hot columns (feature, split index) first, then plain columns."""
    plain = []
    for name in sorted(PLAIN_FEATURES, key=str.upper):
        if name.lower() in GROUPS:
            plain += GROUPS[name.lower()]
        else:
            plain.append(name)
    return sorted(BINNED_FEATURES, key=lambda b: b[0]), plain


def read_features(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    header, rows = rows[0], [r for r in rows[1:] if r]
    column = {name: i for i, name in enumerate(header)}
    binned, plain = input_columns()
    for name in [b[0] for b in binned] + plain:
        if name not in column:
            sys.exit("the features file has no column " + name)

    inputs = []
    for row in rows:
        vector = []
        for name, splits in binned:
            value = float(row[column[name]])
            block = [0.0] * (len(splits) + 1)
            index = next((i for i, split in enumerate(splits) if not value >= split), len(splits))
            block[index] = 1.0
            vector += block
        vector += [float(row[column[name]]) for name in plain]
        inputs.append(vector)
    return np.array(inputs, dtype=np.float64), [row[0] for row in rows]


def fit_softmax(x, y, num_classes, iterations=4000, rate=0.5, l2=1e-3):
    weights = np.zeros((x.shape[1], num_classes))
    bias = np.zeros(num_classes)
    targets = np.eye(num_classes)[y]
    for _ in range(iterations):
        logits = x @ weights + bias
        logits -= logits.max(axis=1, keepdims=True)
        p = np.exp(logits)
        p /= p.sum(axis=1, keepdims=True)
        gradient = (p - targets) / len(x)
        weights -= rate * (x.T @ gradient + l2 * weights)
        bias -= rate * gradient.sum(axis=0)
    return weights, bias


def accuracy(x, y, weights, bias):
    return float(np.mean(np.argmax(x @ weights + bias, axis=1) == y))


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


def write_graph(path, weights, bias):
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
                                tensor_content=values.astype("<f4").tobytes())
        return {"dtype": tf.AttrValue(type=DT_FLOAT), "value": tf.AttrValue(tensor=tensor)}

    graph = tf.GraphDef()

    def node(name, op, inputs, attrs):
        n = graph.node.add(name=name, op=op)
        n.input.extend(inputs)
        for key, value in attrs.items():
            n.attr[key].CopyFrom(value)

    float_type = {"T": tf.AttrValue(type=DT_FLOAT)}
    node("features", "Placeholder", [], {"dtype": tf.AttrValue(type=DT_FLOAT),
                                         "shape": tf.AttrValue(shape=shape([1, weights.shape[0]]))})
    node("weights", "Const", [], constant(weights))
    node("bias", "Const", [], constant(bias))
    node("dense", "MatMul", ["features", "weights"],
         dict(float_type, transpose_a=tf.AttrValue(b=False), transpose_b=tf.AttrValue(b=False)))
    node("logits", "BiasAdd", ["dense", "bias"], float_type)
    node("probabilities", "Softmax", ["logits"], float_type)

    with open(path, "wb") as f:
        f.write(graph.SerializeToString(deterministic=True))  # map entries in key order


def single(values):
    """Values in single precision, written as JSON reals."""
    return [float("%.8g" % np.float32(v)) for v in values]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--features", required=True)
    parser.add_argument("--tags", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()

    x, label_texts = read_features(args.features)
    labels = sorted(set(label_texts), key=label_texts.index)
    tags = instrument_tags(args.tags)
    missing = [label for label in labels if label != normalise_label(label) or label not in tags]
    if missing:
        sys.exit("labels without an instrument tag of the catalogue: " + ", ".join(missing))

    y = np.array([labels.index(text) for text in label_texts])
    order = np.random.default_rng(args.seed).permutation(len(x))
    held_out, training = order[: len(x) // 5], order[len(x) // 5:]

    mean = x[training].mean(axis=0)
    scale = x[training].std(axis=0)
    scale[scale < 1e-9] = 1.0
    mean, scale = np.float32(mean), np.float32(scale)
    standardised = (np.float32(x) - mean) / scale

    weights, bias = fit_softmax(standardised[training], y[training], len(labels))
    print("training accuracy %.3f (%d sounds)" % (accuracy(standardised[training], y[training], weights, bias), len(training)))
    print("held-out accuracy %.3f (%d sounds)" % (accuracy(standardised[held_out], y[held_out], weights, bias), len(held_out)))

    predicted = np.argmax(standardised[held_out] @ weights + bias, axis=1)
    for i, label in enumerate(labels):
        mine = y[held_out] == i
        print("  %-8s %.3f" % (label, float(np.mean(predicted[mine] == i)) if mine.any() else 0.0))

    os.makedirs(args.out, exist_ok=True)
    model_path = os.path.join(args.out, "model.pb")
    write_graph(model_path, np.float32(weights), np.float32(bias))

    binned, _ = input_columns()
    meta = {
        "numInputs": int(x.shape[1]),
        "numOutputs": len(labels),
        "scaler": {"mean": single(mean), "scale": single(scale)},
        "features": PLAIN_FEATURES,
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

    print("model.pb %d bytes, %d inputs, %d labels" % (os.path.getsize(model_path), x.shape[1], len(labels)))


if __name__ == "__main__":
    main()
