// One-class parameter classifier: learns the normal state of a point from a
// parameter-major training matrix (learn[p][s]) and judges new vectors by their
// weighted distance to the centre of the normalised training set and by each
// parameter's deviation from the nearest training vector.
//
// Every failure throws an Error whose message is a user text. The module keeps
// no state; only a prepareTest handle holds its trained classifier.
//
// Written for the V4 engine of Qt 6.4: no replaceAll, Object.fromEntries,
// Array.prototype.flat, String.prototype.at or globalThis.

const MAX_PARAMETERS = 128;
const DEFAULT_CLASS_LIMIT_COEF = 1.6;
const DEFAULT_WINDOW_SIZE = 50;
const LIST_KEYS = ["name_params_arr", "weights", "deviation_limits", "deviation_limit_types"];
const CORRELATION_KEYS = ["param1_forPCC", "most_corr", "window_size", "step"];

function fail(message) {
    throw new Error(message);
}

function hasOwn(object, key) {
    return object !== null && typeof object === "object" && Object.prototype.hasOwnProperty.call(object, key);
}

// A key counts as present when it is an own member holding a defined value.
function present(object, key) {
    return hasOwn(object, key) && object[key] !== undefined;
}

function isFiniteNumber(value) {
    return typeof value === "number" && isFinite(value);
}

function isIntegerIn(value, low, high) {
    return isFiniteNumber(value) && Math.floor(value) === value && value >= low && value <= high;
}

function filled(count, value) {
    const list = new Array(count);
    for (let i = 0; i < count; ++i)
        list[i] = value;
    return list;
}

function shallowCopy(object) {
    const copy = {};
    if (object === null || typeof object !== "object")
        return copy;
    const keys = Object.keys(object);
    for (let i = 0; i < keys.length; ++i)
        copy[keys[i]] = object[keys[i]];
    return copy;
}

// Algorithms 1: validated options with defaults; idempotent.
export function classifierOptions(options, count) {
    const config = shallowCopy(options);

    if (!isIntegerIn(count, 1, MAX_PARAMETERS) || (present(config, "quantity_params") && config.quantity_params !== count))
        fail("Количество параметров не совпадает с данными классификатора.");
    config.quantity_params = count;

    if (!config.name_params_arr) {
        config.name_params_arr = new Array(count);
        for (let i = 0; i < count; ++i)
            config.name_params_arr[i] = "Параметр " + (i + 1);
    }
    if (!config.weights)
        config.weights = [];
    if (!config.deviation_limits)
        config.deviation_limits = [];
    if (!present(config, "deviation_limit_types"))
        config.deviation_limit_types = filled(count, "percent");

    for (let k = 0; k < LIST_KEYS.length; ++k) {
        const list = config[LIST_KEYS[k]];
        if (!Array.isArray(list) || list.length !== count)
            fail("Количество значений «" + LIST_KEYS[k] + "» не совпадает с параметрами.");
    }

    config.name_params_arr = config.name_params_arr.map(function (name) {
        return name ? String(name).trim() : "";
    });
    config.deviation_limit_types = config.deviation_limit_types.map(function (type) {
        return typeof type === "string" ? type.trim().toLowerCase() : type;
    });
    config.weights = config.weights.slice();
    config.deviation_limits = config.deviation_limits.slice();

    const seen = {};
    for (let i = 0; i < count; ++i) {
        const name = config.name_params_arr[i];
        const folded = name.toLowerCase();
        if (name === "" || hasOwn(seen, folded))
            fail("Пустое или повторяющееся имя параметра.");
        seen[folded] = true;
        const weight = config.weights[i];
        if (!isFiniteNumber(weight) || weight < 0 || weight > 1)
            fail("Вес параметра «" + name + "» должен быть от 0 до 1.");
        const limit = config.deviation_limits[i];
        const type = config.deviation_limit_types[i];
        if (!isFiniteNumber(limit) || limit < 0 || (type !== "absolute" && type !== "percent"))
            fail("Некорректный порог параметра «" + name + "».");
    }

    config.classifier_use_weights = config.classifier_use_weights !== false;
    config.classifier_use_general_threshold = config.classifier_use_general_threshold !== false;
    if (config.classifier_use_weights && !config.weights.some(function (w) { return w > 0; }))
        fail("Хотя бы один вес должен быть больше нуля.");

    if (!present(config, "class_limit_coef"))
        config.class_limit_coef = DEFAULT_CLASS_LIMIT_COEF;
    if (!isFiniteNumber(config.class_limit_coef) || config.class_limit_coef <= 0)
        fail("Коэффициент границы класса должен быть больше нуля.");

    if (!present(config, "__correlationsEnabled"))
        config.__correlationsEnabled = CORRELATION_KEYS.some(function (key) { return present(config, key); });
    if (!present(config, "param1_forPCC"))
        config.param1_forPCC = 1;
    if (!present(config, "most_corr"))
        config.most_corr = Math.min(3, count - 1);
    if (!present(config, "window_size"))
        config.window_size = DEFAULT_WINDOW_SIZE;
    if (!present(config, "step"))
        config.step = Math.min(3, config.window_size);
    if (!isIntegerIn(config.param1_forPCC, 1, count) || !isIntegerIn(config.most_corr, 0, count - 1)
        || !isIntegerIn(config.window_size, 1, Infinity) || !isIntegerIn(config.step, 1, config.window_size))
        fail("Проверьте param1_forPCC, most_corr, window_size и step: требуются допустимые целые числа.");

    return config;
}

// Algorithms 2 and 3: the trained classifier.
export class paramClass {
    constructor(args) {
        const a = args || {};
        if (!Array.isArray(a.learn) || a.learn.length === 0)
            fail("Обучающая выборка пуста.");
        const count = a.learn.length;
        this.__validateData(a.learn, count, "Обучающая выборка");

        const weights = a.useWeights === false ? filled(count, 1) : a.weights;
        if (!Array.isArray(weights) || weights.length !== count
            || !weights.every(function (w) { return isFiniteNumber(w) && w >= 0 && w <= 1; })
            || !weights.some(function (w) { return w > 0; }))
            fail("Задайте веса от 0 до 1; хотя бы один вес должен быть больше нуля.");

        const given = a.limit !== undefined && a.limit !== null;
        if (given && (!isFiniteNumber(a.limit) || a.limit <= 0))
            fail("Коэффициент границы класса должен быть больше нуля.");

        this.weights = weights.slice();
        this.limit = given ? a.limit : DEFAULT_CLASS_LIMIT_COEF;
        this.learn = { data: a.learn };
        this.test = { data: a.test };

        this.learn.min_max = this.__getMinMax(a.learn);
        this.learn.normalized = this.__normalize(a.learn);
        this.learn.averages = this.__calcAvg(this.learn.normalized);
        this.learn.dist = this.__calcDist(this.learn.normalized);
        let sum = 0;
        for (let s = 0; s < this.learn.dist.length; ++s)
            sum += this.learn.dist[s];
        this.learn.dist_avg = sum / this.learn.dist.length;

        this.class_limit = this.limit * this.learn.dist_avg;
        if (!isFinite(this.class_limit))
            fail("Некорректная граница класса.");
    }

    __validateData(matrix, count, title) {
        const message = title + ": требуются непустые числовые массивы одинаковой длины.";
        if (!Array.isArray(matrix) || matrix.length !== count || !Array.isArray(matrix[0]) || matrix[0].length === 0)
            fail(message);
        const length = matrix[0].length;
        for (let p = 0; p < count; ++p) {
            const row = matrix[p];
            if (!Array.isArray(row) || row.length !== length)
                fail(message);
            for (let s = 0; s < length; ++s) {
                if (!isFiniteNumber(row[s]))
                    fail(message);
            }
        }
    }

    __getMinMax(matrix) {
        return matrix.map(function (row) {
            let min = Infinity;
            let max = -Infinity;
            for (let s = 0; s < row.length; ++s) {
                if (row[s] < min)
                    min = row[s];
                if (row[s] > max)
                    max = row[s];
            }
            if (min === max || !isFinite(max - min))
                fail("Параметр не изменяется или диапазон слишком велик для нормализации.");
            return { min: min, max: max };
        });
    }

    __normalize(matrix) {
        const minMax = this.learn.min_max;
        return matrix.map(function (row, p) {
            const min = minMax[p].min;
            const range = minMax[p].max - min;
            return row.map(function (x) { return (x - min) / range; });
        });
    }

    __calcAvg(normalized) {
        return normalized.map(function (row) {
            let sum = 0;
            for (let s = 0; s < row.length; ++s)
                sum += row[s];
            return sum / row.length;
        });
    }

    // Weighted distance of every sample (column) to the training averages;
    // parameters of weight 0 are skipped.
    __calcDist(normalized) {
        const weights = this.weights;
        const averages = this.learn.averages;
        const samples = normalized[0].length;
        const dist = new Array(samples);
        for (let s = 0; s < samples; ++s) {
            let sum = 0;
            for (let p = 0; p < normalized.length; ++p) {
                if (weights[p] === 0)
                    continue;
                const d = normalized[p][s] - averages[p];
                sum += weights[p] * d * d;
            }
            dist[s] = Math.sqrt(sum);
        }
        return dist;
    }

    // Raw training values of the nearest training sample of every test sample.
    // The weighted parameters of the normalised training set are laid out
    // sample by sample in one flat list, so the search reads it in order (plain
    // lists are faster than typed arrays in this engine).
    __getCoordinates(testNormalized) {
        const active = [];
        for (let p = 0; p < this.weights.length; ++p) {
            if (this.weights[p] !== 0)
                active.push(p);
        }
        const width = active.length;
        const trainCount = this.learn.data[0].length;
        const testCount = testNormalized[0].length;
        const learnFlat = new Array(trainCount * width).fill(0);
        const w = new Array(width).fill(0);
        for (let k = 0; k < width; ++k) {
            const row = this.learn.normalized[active[k]];
            w[k] = this.weights[active[k]];
            for (let j = 0; j < trainCount; ++j)
                learnFlat[j * width + k] = row[j];
        }
        const sample = new Array(width).fill(0);
        const coordinates = this.learn.data.map(function () { return new Array(testCount); });

        for (let i = 0; i < testCount; ++i) {
            for (let k = 0; k < width; ++k)
                sample[k] = testNormalized[active[k]][i];
            let best = Infinity;
            let chosen = 0;
            for (let j = 0, base = 0; j < trainCount; ++j, base += width) {
                let squared = 0;
                for (let k = 0; k < width; ++k) {
                    const d = sample[k] - learnFlat[base + k];
                    squared += w[k] * d * d;
                    if (squared > best)
                        break;
                }
                if (squared < best) {
                    best = squared;
                    chosen = j;
                }
            }
            if (!isFinite(best) || !isFinite(this.test.dist[i]))
                fail("Числа слишком велики для расчёта расстояния.");
            for (let p = 0; p < coordinates.length; ++p)
                coordinates[p][i] = this.learn.data[p][chosen];
        }
        return coordinates;
    }

    // Percent deviations |(test - ref) / ref| * 100; a zero reference gives 0
    // for a zero test value and +Infinity otherwise.
    __calcDeviations(coordinates) {
        const data = this.test.data;
        return coordinates.map(function (refs, p) {
            return refs.map(function (ref, i) {
                const value = data[p][i];
                if (ref === 0)
                    return value === 0 ? 0 : Infinity;
                return Math.abs((value - ref) / ref) * 100;
            });
        });
    }

    getResult() {
        this.__validateData(this.test.data, this.learn.data.length, "Тестовая выборка");
        this.test.normalized = this.__normalize(this.test.data);
        this.test.dist = this.__calcDist(this.test.normalized);
        const coordinates = this.__getCoordinates(this.test.normalized);
        return {
            distance: this.test.dist,
            coordinates: coordinates,
            deviations: this.__calcDeviations(coordinates),
            class_limit: this.class_limit
        };
    }
}

function trainedClassifier(learn, config) {
    return new paramClass({
        learn: learn,
        test: [],
        weights: config.weights,
        limit: config.class_limit_coef,
        useWeights: config.classifier_use_weights
    });
}

function parameterCount(learn) {
    return Array.isArray(learn) ? learn.length : 0;
}

// Algorithms 5: signals and anomaly summary of one block of test samples.
function classifierBatch(classifier, test, options, sampleOffset) {
    const count = classifier.learn.data.length;
    const config = classifierOptions(options, count);
    classifier.test = { data: test };
    const base = classifier.getResult();
    const offset = sampleOffset === undefined || sampleOffset === null ? 0 : sampleOffset;
    const samples = test[0].length;

    const deviations = new Array(count);
    const signals = new Array(count);
    const anomalyCounts = new Array(count);
    const maxDeviations = new Array(count);
    for (let p = 0; p < count; ++p) {
        const absolute = config.deviation_limit_types[p] === "absolute";
        const limit = config.deviation_limits[p];
        const row = absolute ? test[p].map(function (x, i) { return Math.abs(x - base.coordinates[p][i]); })
                             : base.deviations[p];
        const rowSignals = new Array(samples);
        let hits = 0;
        let max = 0;
        for (let i = 0; i < samples; ++i) {
            rowSignals[i] = row[i] > limit ? 1 : 0;
            hits += rowSignals[i];
            if (row[i] > max)
                max = row[i];
        }
        deviations[p] = row;
        signals[p] = rowSignals;
        anomalyCounts[p] = hits;
        maxDeviations[p] = isFinite(max) ? max : null;
    }

    const generalSignals = new Array(samples);
    const details = [];
    let generalCount = 0;
    for (let i = 0; i < samples; ++i) {
        const general = config.classifier_use_general_threshold && base.distance[i] >= base.class_limit ? 1 : 0;
        generalSignals[i] = general;
        generalCount += general;
        let any = general === 1;
        for (let p = 0; p < count && !any; ++p)
            any = signals[p][i] === 1;
        if (any)
            details.push({ sample_index: offset + i, distance: base.distance[i], general_signal: general });
    }

    return {
        sample_count: samples,
        class_limit: base.class_limit,
        distances: base.distance,
        general_signals: generalSignals,
        parameter_references: base.coordinates,
        parameter_deviations: deviations,
        parameter_signals: signals,
        general_anomaly_count: generalCount,
        anomaly_details: details,
        parameter_anomaly_counts: anomalyCounts,
        parameter_max_deviations: maxDeviations
    };
}

// Algorithms 6: Pearson coefficient over [start, start + length).
function classifierPearson(x, y, start, length) {
    if (!Array.isArray(x) || !Array.isArray(y))
        return NaN;
    const from = start === undefined ? 0 : start;
    const n = length === undefined ? x.length : length;
    if (n < 2 || x.length !== y.length)
        return NaN;
    let sx = 0;
    let sy = 0;
    for (let i = from; i < from + n; ++i) {
        if (!isFiniteNumber(x[i]) || !isFiniteNumber(y[i]))
            return NaN;
        sx += x[i];
        sy += y[i];
    }
    const mx = sx / n;
    const my = sy / n;
    let sxy = 0;
    let sxx = 0;
    let syy = 0;
    for (let i = from; i < from + n; ++i) {
        const dx = x[i] - mx;
        const dy = y[i] - my;
        sxy += dx * dy;
        sxx += dx * dx;
        syy += dy * dy;
    }
    const d = Math.sqrt(sxx * syy);
    if (!(d > 0) || !isFinite(d))
        return NaN;
    return Math.max(-1, Math.min(1, sxy / d));
}

// Algorithms 7.7: indexes by |value| descending (non-finite as -1), the
// preferred index first, ties by ascending index.
function classifierRank(values, selectedFirst) {
    const pairs = values.map(function (value, index) {
        return { value: value, index: index, key: isFiniteNumber(value) ? Math.abs(value) : -1 };
    });
    pairs.sort(function (a, b) {
        if (a.index === selectedFirst || b.index === selectedFirst)
            return a.index === selectedFirst ? -1 : 1;
        if (a.key !== b.key)
            return b.key - a.key;
        return a.index - b.index;
    });
    return {
        values: pairs.map(function (pair) { return pair.value; }),
        indexes: pairs.map(function (pair) { return pair.index; })
    };
}

function rankEntries(ranking, from, count) {
    const entries = [];
    for (let k = from; k < ranking.indexes.length && entries.length < count; ++k)
        entries.push({ parameter_index: ranking.indexes[k], value: ranking.values[k] });
    return entries;
}

function meanOfFinite(list) {
    let sum = 0;
    let n = 0;
    for (let i = 0; i < list.length; ++i) {
        if (isFiniteNumber(list[i])) {
            sum += list[i];
            ++n;
        }
    }
    return n > 0 ? sum / n : NaN;
}

// Window starts inside runs of consecutive source rows; no window spans a gap.
function windowStarts(rows, windowSize, step) {
    const starts = [];
    let begin = 0;
    for (let k = 1; k <= rows.length; ++k) {
        if (k === rows.length || rows[k] !== rows[k - 1] + 1) {
            for (let s = begin; s + windowSize <= k; s += step)
                starts.push(s);
            begin = k;
        }
    }
    return starts;
}

// Algorithms 7: global and windowed correlations of a batch result.
function classifierCorrelations(values, result, options, sourceRows) {
    const count = parameterCount(values);
    const config = classifierOptions(options, count);
    if (!config.__correlationsEnabled)
        return null;
    const ref = config.param1_forPCC - 1;
    const samples = result.sample_count;
    let rows = sourceRows;
    if (!Array.isArray(rows) || rows.length !== samples) {
        rows = new Array(samples);
        for (let i = 0; i < samples; ++i)
            rows[i] = i;
    }
    const size = config.window_size;
    const starts = windowStarts(rows, size, config.step);
    const distances = result.distances;
    const deviations = result.parameter_deviations;

    const parameterDistance = [];
    const selectedParameter = [];
    const deviationDistance = [];
    const windowParameterDistance = [];
    const windowSelectedParameter = [];
    const windowDeviationDistance = [];
    for (let p = 0; p < count; ++p) {
        parameterDistance.push(classifierPearson(values[p], distances));
        selectedParameter.push(classifierPearson(values[p], values[ref]));
        deviationDistance.push(classifierPearson(deviations[p], distances));
        windowParameterDistance.push(starts.map(function (s) { return classifierPearson(values[p], distances, s, size); }));
        windowSelectedParameter.push(starts.map(function (s) { return classifierPearson(values[p], values[ref], s, size); }));
        windowDeviationDistance.push(starts.map(function (s) { return classifierPearson(deviations[p], distances, s, size); }));
    }

    const windowGeneralSignals = starts.map(function (s) {
        let counter = 0;
        for (let i = s; i < s + size; ++i)
            counter = result.general_signals[i] === 1 ? counter + 1 : Math.max(0, counter - 1);
        return counter;
    });

    return {
        param1_forPCC: config.param1_forPCC,
        most_corr: config.most_corr,
        window_size: size,
        step: config.step,
        parameter_distance: parameterDistance,
        selected_parameter: selectedParameter,
        deviation_distance: deviationDistance,
        window_rows: starts.map(function (s) { return rows[s]; }),
        window_starts: starts,
        window_parameter_distance: windowParameterDistance,
        window_selected_parameter: windowSelectedParameter,
        window_deviation_distance: windowDeviationDistance,
        window_general_signals: windowGeneralSignals,
        mean_window_parameter_distance: windowParameterDistance.map(meanOfFinite),
        mean_window_selected_parameter: windowSelectedParameter.map(meanOfFinite),
        mean_window_deviation_distance: windowDeviationDistance.map(meanOfFinite),
        top_selected: rankEntries(classifierRank(selectedParameter, ref), 1, config.most_corr),
        top_distance: rankEntries(classifierRank(parameterDistance, -1), 0, config.most_corr)
    };
}

export function buildModel(learn, options) {
    const config = classifierOptions(options, parameterCount(learn));
    const classifier = trainedClassifier(learn, config);
    return {
        min_max: classifier.learn.min_max,
        normalized_averages: classifier.learn.averages,
        distance_average: classifier.learn.dist_avg,
        class_limit: classifier.class_limit
    };
}

export function prepareTest(learn, options) {
    const config = classifierOptions(options, parameterCount(learn));
    const classifier = trainedClassifier(learn, config);
    return {
        class_limit: classifier.class_limit,
        batch: function (test, offset) { return classifierBatch(classifier, test, config, offset); },
        correlations: function (values, result, rows) { return classifierCorrelations(values, result, config, rows); }
    };
}

const CANONICAL_INDEX = /^(0|[1-9][0-9]*)$/;

// Algorithms 8.4: a JSON Pointer ("/a~1b/c") or one top-level key; only own
// members and canonical list indexes below the length are followed.
function diagnosticValue(results, path) {
    const tokens = path.charAt(0) === "/"
        ? path.substring(1).split("/").map(function (t) { return t.split("~1").join("/").split("~0").join("~"); })
        : [path];
    let node = results;
    for (let k = 0; k < tokens.length; ++k) {
        const token = tokens[k];
        if (Array.isArray(node)) {
            if (!CANONICAL_INDEX.test(token) || Number(token) >= node.length)
                fail("В диагностике нет параметра: " + path);
            node = node[Number(token)];
        } else if (hasOwn(node, token)) {
            node = node[token];
        } else {
            fail("В диагностике нет параметра: " + path);
        }
    }
    if (node !== null && typeof node === "object")
        node = hasOwn(node, "value") ? node.value : undefined;
    if (!isFiniteNumber(node))
        fail("Параметр должен быть конечным числом: " + path);
    return node;
}

export function classifyDiagnostic(options, results) {
    const opts = options !== null && typeof options === "object" ? options : {};
    const model = opts.classifier_model !== null && typeof opts.classifier_model === "object" ? opts.classifier_model : {};
    if (model.version !== 2 || !Array.isArray(model.training_data))
        fail("Создайте переносимую модель классификатора заново.");
    const config = classifierOptions(opts, model.training_data.length);
    const names = config.name_params_arr;
    const paths = present(opts, "classifier_result_paths") ? opts.classifier_result_paths : names;
    if (!Array.isArray(paths) || paths.length !== names.length)
        fail("Настройки параметров не совпадают с моделью.");

    const vector = names.map(function (name, i) {
        const path = paths[i];
        if (typeof path !== "string" || path === "")
            fail("Не задан источник параметра: " + name);
        return [diagnosticValue(results, path)];
    });

    const classifier = trainedClassifier(model.training_data, config);
    const batch = classifierBatch(classifier, vector, config, 0);
    const parameters = names.map(function (name, p) {
        const deviation = batch.parameter_deviations[p][0];
        return {
            name: name,
            value: vector[p][0],
            reference: batch.parameter_references[p][0],
            deviation: isFinite(deviation) ? deviation : "Infinity",
            limit: config.deviation_limits[p],
            type: config.deviation_limit_types[p],
            exceeded: batch.parameter_signals[p][0] === 1
        };
    });
    const general = batch.general_signals[0];
    const anyParameter = parameters.some(function (entry) { return entry.exceeded; });
    return {
        success: true,
        value: general === 1 || anyParameter ? 1 : 0,
        distance: batch.distances[0],
        class_limit: batch.class_limit,
        general_signal: general,
        use_weights: opts.classifier_use_weights !== false,
        use_general_threshold: opts.classifier_use_general_threshold !== false,
        parameters: parameters,
        model_created_utc: model.created_utc ? model.created_utc : ""
    };
}
