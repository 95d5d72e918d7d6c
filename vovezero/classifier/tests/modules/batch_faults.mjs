// A stand-in of the algorithm module for the CSV test computation's answer
// checks: prepareTest answers batches that are right, or broken in the way
// the settings' "fault" member names. A right batch copies the test values
// as references and deviations, counts one anomaly per parameter and batch,
// reports offset + parameter index as the maximum deviation and one detail
// entry per batch.

function copy(list) {
    return list.slice();
}

function zeros(count) {
    const list = new Array(count);
    for (let i = 0; i < count; ++i)
        list[i] = 0;
    return list;
}

function rightBatch(test, offset) {
    const rows = test[0].length;
    return {
        sample_count: rows,
        class_limit: 1,
        distances: copy(test[0]),
        general_signals: zeros(rows),
        parameter_references: test.map(copy),
        parameter_deviations: test.map(copy),
        parameter_signals: test.map(function () { return zeros(rows); }),
        parameter_anomaly_counts: test.map(function () { return 1; }),
        parameter_max_deviations: test.map(function (column, p) { return offset + p; }),
        general_anomaly_count: 2,
        anomaly_details: [{ sample_index: offset }]
    };
}

function broken(answer, fault, offset) {
    if (fault === "sample count")
        answer.sample_count += 1;
    else if (fault === "batch class limit")
        answer.class_limit = Infinity;
    else if (fault === "short distances")
        answer.distances.pop();
    else if (fault === "missing general signals")
        delete answer.general_signals;
    else if (fault === "one parameter list too few")
        answer.parameter_deviations.pop();
    else if (fault === "short parameter row")
        answer.parameter_signals[0].pop();
    else if (fault === "counts too few")
        answer.parameter_anomaly_counts.pop();
    else if (fault === "fractional count")
        answer.parameter_anomaly_counts[0] = 0.5;
    else if (fault === "general count text")
        answer.general_anomaly_count = "2";
    else if (fault === "details not a list")
        answer.anomaly_details = 3;
    else if (fault === "infinite maximum once" && offset === 32)
        answer.parameter_max_deviations[1] = Infinity;
    else if (fault === "null maximum once" && offset === 0)
        answer.parameter_max_deviations[0] = null;
    else if (fault === "batch throws")
        throw new Error("пакет сломан");
    return answer;
}

export function prepareTest(learn, options) {
    const fault = options.fault;
    if (fault === "prepare throws")
        throw new Error("нет модели");
    return {
        class_limit: fault === "prepared class limit" ? "1" : 0.75,
        batch: function (test, offset) { return broken(rightBatch(test, offset), fault, offset); },
        correlations: function (values, summary, rows) {
            if (fault === "correlations throw")
                throw new Error("нет корреляций");
            return { parameters: values.length, samples: summary.sample_count, rows: rows.length,
                     deviations: summary.parameter_deviations.length };
        }
    };
}
