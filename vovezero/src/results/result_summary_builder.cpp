/*
 * Builds the summary of one result row natively, giving what the script's own adapter would, or
 * declines the row where only the script can answer. build() makes a RowReader for the row,
 * settles the names, times and record fields from ordered lists of candidate keys, then joins some
 * of them into the key. The state evaluator decides the exceedance; where it knows no state and
 * the state is not disabled, the largest scalar is compared with a threshold. The reader remembers
 * the parsed result text and a declined flag, so resultMap() must run before the state is read.
 */
#include "vovezero/results/result_summary_builder.h"

#include "vovezero/results/point_state_fold.h"
#include "vovezero/results/result_state_evaluator.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace vovezero {

namespace {

using Keys = std::initializer_list<const char16_t*>;

// Limits how many entries of one list findSpectrumThreshold() looks into; entries from index 64 on
// are ignored.
constexpr int listSearchLimit = 64;

double nan()
{
    return std::numeric_limits<double>::quiet_NaN();
}

bool isNothing(const QJsonValue& value)
{
    return value.isUndefined() || value.isNull();
}

// typeof value === "object" for a truthy value: records and lists.
bool isRecord(const QJsonValue& value)
{
    return value.isObject() || value.isArray();
}

// The reads of one row, with script's conversions. declined is set where
// only the script can answer.
class RowReader
{
public:
    // The row is copied, but ops is kept by reference and must outlive the reader.
    RowReader(const JsonValueOps& ops, const QJsonValue& row, double largeListLength)
        : m_ops(ops), m_row(row), m_largeListLength(largeListLength)
    {
    }

    // Set by resultMap() and findSpectrumThreshold() and not cleared again. After a call to
    // either, test it before using the answer.
    bool declined = false;

    QString text(const QJsonValue& value) const
    {
        // Null and absent values become empty here, where JsonValueOps::string() would give "null"
        // or "undefined". A value with no text, such as a record with its own "toString", is empty
        // as well.
        if (isNothing(value))
            return QString();
        const std::optional<QString> converted = m_ops.string(value);
        return converted ? *converted : QString();
    }

    double number(const QJsonValue& value) const { return m_ops.number(value); }

    // The row with its result text replaced by the record it parsed to, which
    // the state reads alike, so that the text is parsed once.
    QJsonValue rowWithParsedResult() const
    {
        // Undefined until resultMap() has parsed a text, so before that call, or when resultJSON
        // was no text, the row goes back as it is.
        if (m_parsedText.isUndefined())
            return m_row;
        // insert() changes this copy alone; m_row keeps the original text for later reads.
        QJsonObject row = m_row.toObject();
        row.insert(QStringLiteral("resultJSON"), m_parsedText);
        return row;
    }

    QString safeText(const QJsonValue& value, const QString& fallback) const
    {
        if (isNothing(value))
            return fallback;
        const QString converted = text(value);
        // The fallback also replaces a value whose text is empty. A number 0 has the text "0" and
        // is kept.
        return converted.isEmpty() ? fallback : converted;
    }

    // object[key] for a key that no prototype holds.
    static QJsonValue get(const QJsonValue& object, const QString& key)
    {
        return object.isObject() ? object.toObject().value(key) : QJsonValue(QJsonValue::Undefined);
    }

    QJsonValue firstDefined(const QJsonValue& object, Keys keys) const
    {
        if (!m_ops.truthy(object))
            return QJsonValue(QJsonValue::Undefined);
        for (const char16_t* key : keys) {
            const QJsonValue value = get(object, QString::fromUtf16(key));
            // Only null and absent values are passed over: {"point": null, "label": "A"} gives
            // "A", but an empty "point" ends the search with "".
            if (!isNothing(value))
                return value;
        }
        return QJsonValue(QJsonValue::Undefined);
    }

    QJsonValue field(const char16_t* key) const { return get(m_row, QString::fromUtf16(key)); }

    // ResultAdapter.resultMap: the parsed result text, else the row's own
    // result members, else the row.
    const QJsonValue& resultMap()
    {
        // The answer is worked out once and returned by reference to the reader's own member, so
        // later calls cost no second parse.
        if (m_haveValues)
            return m_values;
        m_haveValues = true;
        const QJsonValue stored = field(u"resultJSON");
        if (!isNothing(stored)) {
            QJsonValue parsed = stored;
            if (stored.isString()) {
                parsed = m_ops.parse(stored);
                // A failed parse warns and a plain value reads as the row:
                // the script's to answer.
                if (parsed.isUndefined())
                    declined = true;
            }
            // Kept only when a text was parsed, for rowWithParsedResult(). A resultJSON that is
            // already a record needs no replacing.
            if (stored.isString() && isRecord(parsed))
                m_parsedText = parsed;
            // A stored value that is neither record nor list leaves the row itself as the source.
            // The members "results", "values" and "data" are not tried once resultJSON is set.
            m_values = m_ops.truthy(parsed) && isRecord(parsed) ? parsed : m_row;
            return m_values;
        }
        const QJsonValue results = field(u"results");
        const QJsonValue values = field(u"values");
        const QJsonValue data = field(u"data");
        // "results" may be a record or a list, while "values" and "data" count only as records; a
        // list in either is passed over.
        if (m_ops.truthy(results) && isRecord(results))
            m_values = results;
        else if (m_ops.truthy(values) && values.isObject())
            m_values = values;
        else if (m_ops.truthy(data) && data.isObject())
            m_values = data;
        else
            m_values = m_row;
        return m_values;
    }

    // ResultAdapter.toArray's length, and its elements one by one.
    double listLength(const QJsonValue& value) const
    {
        if (!m_ops.truthy(value))
            return 0;
        if (value.isArray())
            return double(value.toArray().size());
        if (value.isString())
            return double(value.toString().size());
        if (!value.isObject())
            return 0;
        const QJsonValue claimed = get(value, QStringLiteral("length"));
        if (claimed.isUndefined())
            return 0;
        // A record may claim a length, as script's array-likes do: "2.7" becomes 2. The negated
        // test also catches NaN, which compares false with everything.
        double length = std::floor(number(claimed));
        if (!(length > 0))
            return 0;
        // A claim above the limit is cut to the number of members, so {"length": 1e9} on its own
        // yields 1 and not a loop of a billion steps.
        if (length > m_largeListLength)
            length = std::min(length, double(value.toObject().size()));
        return length;
    }

    QJsonValue listElement(const QJsonValue& value, qint64 index) const
    {
        if (value.isObject())
            return get(value, QString::number(index));
        return m_ops.member(value, QString::number(index));
    }

    // ResultSeriesParser.parseObject, with a refused text read as nothing.
    QJsonValue parseObject(const QJsonValue& value) const
    {
        return value.isString() ? m_ops.parse(value) : value;
    }

    // A stored number; null and blank texts are none.
    double storedNumber(const QJsonValue& value) const
    {
        if (isNothing(value))
            return nan();
        // number() reads blank text as 0, which would pass for a stored threshold of 0. NaN lets
        // the caller go on to its next source.
        if (value.isString() && JsonValueOps::scriptTrimmed(value.toString()).isEmpty())
            return nan();
        return number(value);
    }

    double spectrumThresholdCandidate(const QJsonValue& candidate) const
    {
        // Both the tools and their peaks may be stored as JSON text, so each is parsed before it
        // is tested.
        const QJsonValue tools = parseObject(candidate);
        if (!m_ops.truthy(tools) || !isRecord(tools))
            return nan();
        const QJsonValue peaks = parseObject(get(tools, QStringLiteral("peaks")));
        if (!m_ops.truthy(peaks) || !isRecord(peaks))
            return nan();
        // The level is read with number(), not storedNumber(): a null or blank level counts as 0,
        // an absent one as NaN.
        const double level = number(get(peaks, QStringLiteral("level")));
        return std::isfinite(level) ? level : nan();
    }

    // ResultSeriesParser.findSpectrumThreshold. Where several members of a
    // record answer different thresholds, the first in script's member order
    // wins, which parsed JSON does not keep: declined.
    double findSpectrumThreshold(QJsonValue value, int depth)
    {
        static const Keys toolKeys = {u"spec_tools", u"specTools", u"spectrum_tools", u"spectrumTools"};
        static const Keys containerKeys = {u"debugJSON", u"plots",    u"plotData",
                                           u"spectra",   u"spectrum", u"series"};
        static const Keys skippedKeys = {u"spec_tools", u"specTools", u"spectrum_tools", u"spectrumTools",
                                         u"debugJSON",  u"plots",     u"plotData",       u"spectra",
                                         u"spectrum",   u"series",    u"data",           u"x",
                                         u"y",          u"base"};
        // depth is what remains of the nesting allowance. Each step into a list entry or member
        // spends one, which bounds the recursion; a set declined flag unwinds it early.
        if (isNothing(value) || depth < 0 || declined)
            return nan();
        value = parseObject(value);
        if (!m_ops.truthy(value) || !isRecord(value))
            return nan();
        if (value.isArray()) {
            const QJsonArray list = value.toArray();
            // The first entry decides for the whole list: if it is a number or a text, as in a
            // list of samples, nothing in the list is searched.
            if (list.isEmpty() || !isRecord(list.at(0)))
                return nan();
            for (qsizetype i = 0; i < std::min<qsizetype>(list.size(), listSearchLimit); ++i) {
                const double found = findSpectrumThreshold(list.at(i), depth - 1);
                if (std::isfinite(found) || declined)
                    return found;
            }
            return nan();
        }
        // The sources run from the most to the least specific: the named tools, the record read as
        // tools itself, the named containers, then the other members. The first two can still
        // answer at depth 0.
        for (const char16_t* key : toolKeys) {
            const QJsonValue tools = get(value, QString::fromUtf16(key));
            if (isNothing(tools))
                continue;
            const double found = spectrumThresholdCandidate(tools);
            if (std::isfinite(found))
                return found;
        }
        double found = spectrumThresholdCandidate(value);
        if (std::isfinite(found) || depth <= 0)
            return found;
        for (const char16_t* key : containerKeys) {
            const QJsonValue container = get(value, QString::fromUtf16(key));
            if (isNothing(container))
                continue;
            found = findSpectrumThreshold(container, depth - 1);
            if (std::isfinite(found) || declined)
                return found;
        }
        const QJsonObject object = value.toObject();
        double first = nan();
        // QJsonObject iterates by key and not in the order of the source text, so the first hit
        // here need not be script's first. That is why the loop goes on after a hit to compare the
        // others.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            bool skipped = false;
            for (const char16_t* key : skippedKeys) {
                if (it.key() == QStringView(key)) {
                    skipped = true;
                    break;
                }
            }
            const QJsonValue member = it.value();
            // A member stored as JSON text is not parsed at this point, unlike the named tools and
            // containers above.
            if (skipped || !m_ops.truthy(member) || !isRecord(member))
                continue;
            const double candidate = findSpectrumThreshold(member, depth - 1);
            if (declined)
                return nan();
            if (!std::isfinite(candidate))
                continue;
            // Members that agree are no conflict: 4.5 and 4.5 answer 4.5, while 4.5 and 7 decline
            // the row.
            if (std::isfinite(first) && candidate != first) {
                declined = true;
                return nan();
            }
            first = candidate;
        }
        return first;
    }

    // ResultAdapter.configuredThreshold.
    double configuredThreshold() const
    {
        if (!isRecord(m_row))
            return nan();
        // The order sets the precedence: customOptions before objectOptions before pointOptions.
        // Within each, a threshold in customOptionsString beats the one stored beside it, and a
        // value that is not finite moves on to the next source.
        for (const char16_t* name : {u"customOptions", u"objectOptions", u"pointOptions"}) {
            const QJsonValue options = parseObject(field(name));
            if (!m_ops.truthy(options) || !isRecord(options))
                continue;
            const QJsonValue custom = parseObject(get(options, QStringLiteral("customOptionsString")));
            if (m_ops.truthy(custom) && isRecord(custom)) {
                const double threshold = storedNumber(get(custom, QStringLiteral("threshold")));
                if (std::isfinite(threshold))
                    return threshold;
            }
            const double threshold = storedNumber(get(options, QStringLiteral("threshold")));
            if (std::isfinite(threshold))
                return threshold;
        }
        return nan();
    }

    // The largest finite scalar of the result values (collectScalarValues
    // to depth 5, then rmsValueFromScalars).
    double rmsValue()
    {
        double best = nan();
        collectScalars(resultMap(), true, 5, best);
        return best;
    }

private:
    void take(const QJsonValue& value, double& best) const
    {
        const double converted = number(value);
        // Written as a negated <= because best starts as NaN: a comparison with NaN is false, so
        // the first finite value is taken, where converted > best would never let one in.
        if (std::isfinite(converted) && !(converted <= best))
            best = converted;
    }

    void collectScalars(const QJsonValue& value, bool emptyPath, int depth, double& best) const
    {
        if (isNothing(value) || depth < 0)
            return;
        if (!isRecord(value)) {
            take(value, best);
            return;
        }
        // Lists are not searched for scalars, so a result map that is itself a list leaves the
        // value NaN.
        if (value.isArray())
            return;
        const QJsonObject object = value.toObject();
        const QJsonValue inner = object.value(QStringLiteral("value"));
        // A scalar "value" stands for its whole record: {"value": 3, "limit": 9} offers 3, and 9
        // is not looked at.
        if (!isNothing(inner) && !isRecord(inner)) {
            take(inner, best);
            return;
        }
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // The selection member is left out only at the top of the result map, or below keys
            // that are empty texts. Deeper down the same name is read like any other.
            if (emptyPath && it.key() == QStringLiteral("__vovezeroSignalSelection"))
                continue;
            collectScalars(it.value(), emptyPath && it.key().isEmpty(), depth - 1, best);
        }
    }

    const JsonValueOps& m_ops;
    QJsonValue m_row;
    double m_largeListLength;
    bool m_haveValues = false;
    // Undefined marks that no result text has been parsed into a record or list.
    QJsonValue m_parsedText = QJsonValue(QJsonValue::Undefined);
    QJsonValue m_values;
};

const QString unknownPointName = QStringLiteral("Неизвестная точка");
const QString classifierName = QStringLiteral("Классификатор");

} // namespace

ResultSummaryBuilder::ResultSummaryBuilder(const QJsonObject& options)
{
    // The settings record read as ResultStateTools reads it in script.
    m_stateSettings = PointStateFold::settingsOf(options.value(QStringLiteral("settings")));
    m_localRules = options.value(QStringLiteral("localRules"));
    // Absent rules become an empty record; a null given on purpose is passed on as null.
    if (m_localRules.isUndefined())
        m_localRules = QJsonObject();
    // The defaults apply when the option is absent or not a JSON number. Text such as "5" is not
    // converted here and gives 10.
    m_defaultThreshold = options.value(QStringLiteral("defaultExceedanceThreshold")).toDouble(10);
    m_largeListLength = options.value(QStringLiteral("largeListLength")).toDouble(1048576);
}

ResultSummaryBuilder::Answer ResultSummaryBuilder::build(const QJsonValue& row,
                                                         const QJsonValue& fallbackPointName) const
{
    const JsonValueOps ops;
    Answer answer;
    if (!ops.truthy(row))
        return answer;
    // Set in advance, so that each early return below declines the row. A declined answer may
    // already hold a partly filled summary, so look at the outcome before the fields.
    answer.outcome = Outcome::Declined;
    // A truthy text, number or list is read by the script alone.
    if (!row.isObject() || JsonValueOps::holdsProtoKey(row))
        return answer;
    RowReader reader(ops, row, m_largeListLength);
    ResultSummary& s = answer.summary;
    const QJsonValue options = reader.field(u"recordOptions");
    const bool withOptions = ops.truthy(options);

    // A classifier archive row takes its state from its problem count alone. It returns before the
    // result map and the evaluator are used, and leaves channelNames and stateColor as the summary
    // was created.
    if (ops.truthy(reader.field(u"classifierArchive"))) {
        // ResultAdapter.classifierArchiveSummary.
        const QJsonValue problemCount = reader.field(u"problemPointCount");
        // A count stored as the text "3" reads as 3. Text that is no number gives NaN, which fails
        // the > 0 tests and counts as no problem.
        const double problems = ops.truthy(problemCount) ? reader.number(problemCount) : 0;
        const QJsonValue name = reader.field(u"pointName");
        s.key = reader.text(reader.field(u"key"));
        s.recordUuid = reader.text(reader.field(u"recordUUID"));
        const QJsonValue tag = reader.field(u"tag");
        s.tag = ops.truthy(tag) ? reader.text(tag) : QString();
        s.pointName = ops.truthy(name)                ? reader.text(name)
                      : ops.truthy(fallbackPointName) ? reader.text(fallbackPointName)
                                                      : classifierName;
        s.measurementType = classifierName;
        const QJsonValue date = reader.field(u"recordDate");
        s.recordTime = ops.truthy(date) ? reader.text(date) : QString();
        const QJsonValue file = reader.field(u"recordFileName");
        s.recordFileName = ops.truthy(file) ? reader.text(file) : QStringLiteral("CSV");
        s.recordDuration = 0;
        s.channelCount = 0;
        s.recordComment = QStringLiteral("Проверка CSV");
        s.recordAvailable = false;
        s.diagnosticResultAvailable = true;
        s.hasExceedance = problems > 0;
        s.statePriority = problems > 0 ? 3 : 0;
        s.stateKnown = true;
        answer.outcome = Outcome::Built;
        return answer;
    }

    // Has to come before rowWithParsedResult() further down, which relies on the text parsed here.
    const QJsonValue values = reader.resultMap();
    if (reader.declined)
        return answer;

    // pointName
    QJsonValue found = reader.firstDefined(values, {u"INFO / Точка", u"INFO / Полное имя точки", u"Точка",
                                                    u"Метка точки", u"Ключ точки", u"point", u"label"});
    // Each further source is tried only while nothing was found. An empty name in an earlier
    // source ends the search, and safeText() then puts in the unknown-point name.
    if (found.isUndefined())
        found =
            reader.firstDefined(reader.field(u"pointOptions"), {u"name", u"label", u"title", u"displayName"});
    if (found.isUndefined())
        found = reader.firstDefined(row, {u"pointName", u"nodeName", u"point", u"label"});
    if (found.isUndefined() && !isNothing(fallbackPointName) && !reader.text(fallbackPointName).isEmpty())
        found = fallbackPointName;
    s.pointName = reader.safeText(found, unknownPointName);

    // resultTag
    const QJsonValue ownTag = reader.firstDefined(row, {u"tag", u"resultTag"});
    // The row's own tag must be truthy to win; an empty one gives way to the tag in the result
    // values.
    s.tag = ops.truthy(ownTag)
                ? reader.safeText(ownTag, QStringLiteral("-"))
                : reader.safeText(reader.firstDefined(values, {u"tag", u"INFO / Тег"}), QStringLiteral("-"));

    // measurementType
    QJsonValue type =
        reader.firstDefined(values, {u"INFO / Тип измерения", u"Тип измерения", u"measurementType", u"type"});
    if (type.isUndefined())
        type = reader.firstDefined(row, {u"measurementType", u"type"});
    s.measurementType = reader.safeText(type, QStringLiteral("-"));

    s.recordTime =
        reader.safeText(reader.firstDefined(row, {u"recordDate", u"calcDate", u"time", u"dateTime",
                                                  u"createdAt", u"timestamp", u"date", u"recordTime"}),
                        QStringLiteral("-"));

    // recordFileName
    const QJsonValue storedFile =
        withOptions ? reader.firstDefined(
                          options, {u"recordFileName", u"fileName", u"filename", u"recordPath", u"filePath"})
                    : QJsonValue(QJsonValue::Undefined);
    // A file name in the options ends the search even when it is blank: the result is then "-",
    // and the row's own names are not tried.
    s.recordFileName = !storedFile.isUndefined()
                           ? reader.safeText(storedFile, QStringLiteral("-"))
                           : reader.safeText(reader.firstDefined(row, {u"recordFileName", u"fileName",
                                                                       u"filename", u"recordName"}),
                                             QStringLiteral("-"));

    const auto recordCount = [&](Keys keys) {
        if (!withOptions)
            return 0.0;
        const QJsonValue stored = reader.firstDefined(options, keys);
        const double value = ops.truthy(stored) ? reader.number(stored) : 0;
        // Negative numbers and NaN both fail the test and become 0. Fractions are kept.
        return value > 0 ? value : 0.0;
    };
    s.recordDuration = recordCount({u"playerTime", u"duration", u"recordTimeSeconds"});
    s.channelCount = recordCount({u"playerChannelsCount", u"channelCount", u"channelsCount"});

    if (withOptions) {
        const QJsonValue channels = RowReader::get(options, QStringLiteral("channelsInfo"));
        const double length = reader.listLength(channels);
        QStringList names;
        // A channel without a usable name is numbered from 1 by its place: [{"name": "A"}, {}]
        // gives "A, Канал 2".
        for (qint64 i = 0; i < qint64(length); ++i) {
            const QJsonValue channel = reader.listElement(channels, i);
            const QJsonValue name = RowReader::get(channel, QStringLiteral("name"));
            names.append(ops.truthy(channel) && ops.truthy(name)
                             ? reader.text(name)
                             : QStringLiteral("Канал ") + QString::number(i + 1));
        }
        s.channelNames = names.join(QStringLiteral(", "));
        s.recordComment = reader.safeText(
            reader.firstDefined(options, {u"playerComment", u"comment", u"description"}), QString());
        const QJsonValue exists = RowReader::get(options, QStringLiteral("fileExists"));
        const QJsonValue readable = RowReader::get(options, QStringLiteral("fileReadable"));
        // Only a literal false in fileExists rules the record out at once. Otherwise an absent
        // fileReadable counts as readable, while null, 0 or an empty text there does not.
        s.recordAvailable = exists.isBool() && !exists.toBool() ? false
                            : readable.isUndefined()            ? true
                                                                : ops.truthy(readable);
    }

    const QJsonValue rawRecord = reader.field(u"rawRecord");
    // An absent resultID reads as NaN, and NaN >= 0 is false, so such a row has no diagnostic
    // result. A null reads as 0 and passes. Only a literal true in rawRecord counts against it.
    s.diagnosticResultAvailable =
        !(rawRecord.isBool() && rawRecord.toBool()) && reader.number(reader.field(u"resultID")) >= 0;

    // key: eight parts joined by the unit separator.
    const auto truthyText = [&](const char16_t* key) {
        const QJsonValue value = reader.field(key);
        return ops.truthy(value) ? reader.text(value) : QString();
    };
    s.recordUuid = reader.text(reader.firstDefined(row, {u"recordUUID", u"recordUuid", u"uuid", u"_id"}));
    const QChar separator(0x1f);
    // Uses pointName, tag, recordUuid, recordTime and recordFileName, so these must be final by
    // now. Empty parts keep their separators, which holds every part at its position. Changing the
    // order or a fallback text changes the keys of rows.
    s.key = s.pointName + separator + truthyText(u"objectUUID") + separator + truthyText(u"pointUUID") +
            separator + s.tag + separator + s.recordUuid + separator +
            reader.text(reader.firstDefined(row, {u"resultID", u"resultId", u"id"})) + separator +
            s.recordTime + separator + s.recordFileName;

    // The state, else the largest scalar against the threshold.
    const ResultStateEvaluator<JsonValueOps> evaluator(ops, m_stateSettings, m_localRules);
    const ResultState<QJsonValue> state =
        evaluator.resultState(reader.rowWithParsedResult(), QJsonValue(QJsonValue::Undefined));
    if (state.known()) {
        // A known state settles the matter and a disabled one means no exceedance; in both cases
        // the threshold search, which can still decline the row, is not run.
        s.hasExceedance = state.hasExceedance();
    } else if (state.hasDisabled && state.disabled) {
        s.hasExceedance = false;
    } else {
        const double value = reader.rmsValue();
        if (std::isfinite(value)) {
            double threshold = reader.findSpectrumThreshold(row, 5);
            if (reader.declined)
                return answer;
            // The spectrum's own threshold comes first, then the configured one, then the default
            // from the options.
            if (!std::isfinite(threshold))
                threshold = reader.configuredThreshold();
            if (!std::isfinite(threshold))
                threshold = m_defaultThreshold;
            // The value must lie above the threshold: 10 against 10 is no exceedance, 10.1 is.
            s.hasExceedance = std::isfinite(threshold) && value > threshold;
        }
    }
    // Colour, priority and known flag come from the evaluator even when the threshold decided, so
    // hasExceedance can be true while stateKnown is false.
    s.stateColor = state.color;
    s.statePriority = state.priority;
    s.stateKnown = state.known();
    answer.outcome = Outcome::Built;
    return answer;
}

} // namespace vovezero
