// Options, result and context of one record whose point classifies two
// parameters ("rms" by key, "peak" by a JSON Pointer) against a small model.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace classifier_test {

inline QJsonObject jsonObject(const char* text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // A valid list or a syntax error stops the whole test program, so callers need no check of
    // their own.
    if (!doc.isObject())
        qFatal("bad JSON in a test: %s (%s)", text, qPrintable(error.errorString()));
    return doc.object();
}

inline QJsonObject recordOptions()
{
    // Each inner training list belongs to one parameter, in the order of name_params_arr, weights,
    // limits and paths; keep these lists equally long.
    return jsonObject(R"({"classifier_enabled": true,
        "classifier_point_uuid": "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "classifier_script": "rms.js",
        "classifier_model": {"version": 2, "training_data": [[0, 4, 8], [10, 20, 30]],
                             "created_utc": "2026-02-01T08:00:00.000Z"},
        "name_params_arr": ["rms", "peak"], "weights": [1, 1], "deviation_limits": [10, 10],
        "classifier_result_paths": ["rms", "/levels/peak"]})");
}

inline QJsonObject recordResult()
{
    // The pointer "/levels/peak" lands on an object, whose "value" holds the number. The nearest
    // training sample is (4, 20), so rms deviates by 25 % and peak by 0 %.
    return jsonObject(R"({"rms": 5, "levels": {"peak": {"value": 20}}})");
}

inline QJsonObject recordContext()
{
    // pointUUID and script repeat the values in recordOptions(); change them together.
    return jsonObject(R"({"pointUUID": "3f2504e0-4f89-11d3-9a0c-0305e82c3301",
        "recordUUID": "9b2f6c1e-0d4a-4d7e-8f3b-2a1c5e6d7f80", "script": "rms.js",
        "recordOptions": {"recordFileName": "r-0001.wav"}, "other": 1})");
}

} // namespace classifier_test
