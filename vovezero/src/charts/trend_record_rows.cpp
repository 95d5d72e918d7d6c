/*
 * Reads the rows of a list model into plain C++ records, converting each role's value as script
 * would, and then hands those records out as lists. read() fills m_rows and the other methods
 * derive their lists from it, so it has to run first. The lists share the order of m_rows: entry i
 * of times(), keys() and positions() describes the same record. Rows with another tag or without a
 * finite time are left out, so an index here need not be a model row.
 */
#include "vovezero/charts/trend_record_rows.h"

#include "vovezero/results/json_value_ops.h"
#include "vovezero/results/script_json.h"

#include <QHash>
#include <QJSEngine>

#include <array>
#include <cmath>
#include <limits>

namespace vovezero::charts {

namespace {

// The values index both fieldNames and the role table in read(), so a new entry needs its name at
// the same place in fieldNames, ahead of FieldCount.
enum Field
{
    Key,
    Tag,
    TimeValid,
    Timestamp,
    RecordTime,
    Exceedance,
    Color,
    Priority,
    FieldCount
};

constexpr std::array<const char*, FieldCount> fieldNames{
    "key",        "tag",           "recordTimeValid", "recordTimestamp",
    "recordTime", "hasExceedance", "stateColor",      "statePriority"};

// A role's value as script reads it on the row object, converted as String(),
// Number() and Boolean() convert it; the kinds a list model holds are read
// directly, any other through the engine.
class Cell
{
public:
    Cell(QJSEngine* engine, QVariant value) : m_engine(engine), m_value(std::move(value)) {}

    // Matches script's === true: the number 1 and the text "true" give false, since numbers and
    // texts fail isOther().
    bool isExactlyTrue() const
    {
        return m_value.metaType().id() == QMetaType::Bool
                   ? m_value.toBool()
                   : isOther() && script().isBool() && script().toBool();
    }

    // Differs from String() in one case: undefined and null give an empty text, not "undefined" or
    // "null".
    QString text() const
    {
        switch (m_value.metaType().id()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return QString();
        case QMetaType::QString:
            return m_value.toString();
        case QMetaType::Bool:
            return m_value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QMetaType::Double:
        case QMetaType::Int:
            // An Int goes through double as well, so 3 and 3.0 give the same text.
            return JsonValueOps::jsNumberText(m_value.toDouble());
        default: {
            const QJSValue value = script();
            return value.isUndefined() || value.isNull() ? QString() : value.toString();
        }
        }
    }

    // An invalid variant stands for undefined and gives NaN, while null gives 0, so a missing
    // priority and a null one stay distinct.
    double number() const
    {
        switch (m_value.metaType().id()) {
        case QMetaType::UnknownType:
            return std::numeric_limits<double>::quiet_NaN();
        case QMetaType::Nullptr:
            return 0;
        case QMetaType::QString:
            return JsonValueOps::jsTextNumber(m_value.toString());
        case QMetaType::Bool:
        case QMetaType::Double:
        case QMetaType::Int:
            return m_value.toDouble();
        default:
            return script().toNumber();
        }
    }

    bool truth() const
    {
        switch (m_value.metaType().id()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            return false;
        case QMetaType::QString:
            // Any non-empty text is true, "0" and "false" included.
            return !m_value.toString().isEmpty();
        case QMetaType::Bool:
            return m_value.toBool();
        case QMetaType::Double:
        case QMetaType::Int: {
            const double number = m_value.toDouble();
            return number != 0 && !std::isnan(number);
        }
        default:
            return script().toBool();
        }
    }

    // Dereferences the engine without a check; read() rejects a null engine before it makes a
    // Cell.
    QJSValue script() const { return m_engine->toScriptValue(m_value); }

private:
    bool isOther() const
    {
        const int id = m_value.metaType().id();
        return id != QMetaType::UnknownType && id != QMetaType::Nullptr && id != QMetaType::QString &&
               id != QMetaType::Double && id != QMetaType::Int;
    }

    QJSEngine* m_engine;
    QVariant m_value;
};

} // namespace

TrendRecordRows::TrendRecordRows(QObject* parent) : QObject(parent) {}

TrendRecordRows::~TrendRecordRows() = default;

// Returns false with no rows kept when the engine or model is null. A model without rows, or with
// none that qualify, still returns true.
bool TrendRecordRows::read(QJSEngine* engine, const QAbstractItemModel* model, const QString& selectedTag,
                           const QJSValue& timestamp)
{
    m_rows.clear();
    if (!engine || !model)
        return false;
    std::array<int, FieldCount> roles;
    // A role the model lacks stays at -1, and its cell then reads as undefined: empty text, NaN,
    // false.
    roles.fill(-1);
    const QHash<int, QByteArray> names = model->roleNames();
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        for (int f = 0; f < FieldCount; ++f) {
            if (it.value() == fieldNames[std::size_t(f)])
                roles[std::size_t(f)] = it.key();
        }
    }
    const int n = model->rowCount();
    m_rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QModelIndex index = model->index(i, 0);
        const auto cell = [&](Field f) {
            const int role = roles[std::size_t(f)];
            return Cell(engine, role >= 0 ? model->data(index, role) : QVariant());
        };
        Row row;
        row.tag = cell(Tag).text();
        // Tested before the other roles are read, so a row of another tag costs one data() call
        // and no call into script. An empty selectedTag accepts all tags.
        if (!selectedTag.isEmpty() && row.tag != selectedTag)
            continue;
        const Cell recordTime = cell(RecordTime);
        // The stored timestamp counts only if its flag is exactly true; otherwise the script
        // function works the time out from recordTime. If timestamp is not callable, the call
        // gives undefined, hence NaN, and the row is dropped below.
        row.time = cell(TimeValid).isExactlyTrue() ? cell(Timestamp).number()
                                                   : timestamp.call({recordTime.script()}).toNumber();
        if (!std::isfinite(row.time))
            continue;
        // The row in the model, not the index in m_rows: if row 1 of four is dropped, the
        // positions are 0, 2, 3.
        row.position = i;
        row.key = cell(Key).text();
        row.hasExceedance = cell(Exceedance).truth();
        row.stateColor = cell(Color).text();
        row.statePriority = cell(Priority).number();
        row.recordTime = recordTime.text();
        m_rows.append(std::move(row));
    }
    return true;
}

QList<double> TrendRecordRows::times() const
{
    QList<double> out;
    out.reserve(m_rows.size());
    for (const Row& row : m_rows)
        out.append(row.time);
    return out;
}

QList<QString> TrendRecordRows::keys() const
{
    QList<QString> out;
    out.reserve(m_rows.size());
    for (const Row& row : m_rows)
        out.append(row.key);
    return out;
}

QJSValue TrendRecordRows::positions() const
{
    // An engine is found once the object has been wrapped for script, as TrendTools::recordRows
    // does; before that the result is undefined.
    QJSEngine* engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    QJSValue out = ScriptJson::newList(engine, m_rows.size());
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        out.setProperty(quint32(i), m_rows[i].position);
    return out;
}

// Packs six values per row in the fixed order below, so row k starts at 6 * k and the colour of
// row 2 is at 14. Script that reads the list depends on this order and stride.
QJSValue TrendRecordRows::fields() const
{
    QJSEngine* engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    // Tags and colours repeat: each text is made in the engine once.
    QHash<QString, QJSValue> texts;
    const auto shared = [&](const QString& text) {
        auto found = texts.constFind(text);
        if (found == texts.constEnd())
            found = texts.insert(text, engine->toScriptValue(text));
        return found.value();
    };
    QJSValue out = ScriptJson::newList(engine, m_rows.size() * 6);
    quint32 at = 0;
    for (const Row& row : m_rows) {
        out.setProperty(at++, shared(row.tag));
        out.setProperty(at++, row.hasExceedance);
        out.setProperty(at++, shared(row.stateColor));
        out.setProperty(at++, row.statePriority);
        out.setProperty(at++, row.key);
        out.setProperty(at++, row.recordTime);
    }
    return out;
}

} // namespace vovezero::charts
