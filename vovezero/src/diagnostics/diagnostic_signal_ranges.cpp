/*
 * Cleans signal range selections, turns them into script text and keeps them in a JSON file. A
 * selection should pass validate() before mergedRanges(), because the two read a range without a
 * boolean "enabled" differently: validate() takes it as on and writes the flag out, mergedRanges()
 * takes it as off. program() appends the merged array to the script text and does not check it
 * against its own `enabled`. load() and save() exchange the complete "records" object, so changing
 * one recording means loading, editing and saving them all.
 */
#include "diagnostics/diagnostic_signal_ranges.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

QString DiagnosticSignalRanges::recordKey(const QJsonObject& record)
{
    // QUuid parses text with or without braces and in either letter case, so every spelling of one
    // UUID gives the same key. Text that does not parse gives a null UUID, and the next name is
    // tried.
    for (const char* name : {"recordUUID", "recordUuid", "uuid", "_id"}) {
        const QUuid uuid(record.value(QLatin1String(name)).toVariant().toString());
        if (!uuid.isNull())
            return uuid.toString(QUuid::WithoutBraces).toLower();
    }
    return QString();
}

QJsonObject DiagnosticSignalRanges::fullSelection()
{
    return QJsonObject{{QStringLiteral("enabled"), false}, {QStringLiteral("ranges"), QJsonArray()}};
}

bool DiagnosticSignalRanges::validate(const QJsonObject& selection, double duration, double rate,
                                      QJsonObject& validated, QString& error)
{
    if (!(std::isfinite(duration) && duration > 0.0 && std::isfinite(rate) && rate > 0.0)) {
        error = QStringLiteral("Не удалось определить длительность записи.");
        return false;
    }
    // A missing or non-array "ranges" is refused with the same message as too many entries, while
    // an empty array passes this test.
    const QJsonValue rangesValue = selection.value(QLatin1String("ranges"));
    if (!rangesValue.isArray() || rangesValue.toArray().size() > maxRanges) {
        error = QStringLiteral("Допустимо не более 256 диапазонов сигнала.");
        return false;
    }
    QJsonArray ranges;
    int enabledCount = 0;
    for (const QJsonValue& element : rangesValue.toArray()) {
        const QJsonObject range = element.toObject();
        const QJsonValue fromValue = range.value(QLatin1String("from"));
        const QJsonValue toValue = range.value(QLatin1String("to"));
        const double from = fromValue.toDouble();
        const double to = toValue.toDouble();
        // The floor() test demands that the range crosses a sample boundary. At 100 samples/s,
        // 0.101 to 0.109 s is refused because both ends fall on sample 10, while 0.109 to 0.111 s
        // passes with samples 10 and 11.
        const bool bounded = fromValue.isDouble() && toValue.isDouble() && std::isfinite(from) &&
                             std::isfinite(to) && from >= 0.0 && from < to && to <= duration &&
                             std::floor(from * rate) < std::floor(to * rate);
        if (!bounded) {
            error = QStringLiteral("Границы должны задавать непустой участок от 0 до %1 с.")
                        .arg(QString::number(duration, 'g', 12));
            return false;
        }
        const QJsonValue enabledValue = range.value(QLatin1String("enabled"));
        const bool enabled = enabledValue.isBool() ? enabledValue.toBool() : true;
        if (enabled)
            ++enabledCount;
        ranges.append(QJsonObject{{QStringLiteral("from"), from},
                                  {QStringLiteral("to"), to},
                                  {QStringLiteral("enabled"), enabled}});
    }
    // Unlike the flag of a single range, the outer flag counts as off when it is missing or not a
    // boolean. A selection that is off may hold no enabled range at all and still keeps its list.
    const QJsonValue outerValue = selection.value(QLatin1String("enabled"));
    const bool outer = outerValue.isBool() && outerValue.toBool();
    if (outer && enabledCount == 0) {
        error = QStringLiteral("Выберите хотя бы один диапазон или включите обработку всей записи.");
        return false;
    }
    validated = QJsonObject{{QStringLiteral("enabled"), outer}, {QStringLiteral("ranges"), ranges}};
    return true;
}

QJsonArray DiagnosticSignalRanges::mergedRanges(const QJsonObject& selection)
{
    QJsonArray out;
    if (!selection.value(QLatin1String("enabled")).toBool())
        return out;
    std::vector<std::pair<double, double>> spans;
    for (const QJsonValue& element : selection.value(QLatin1String("ranges")).toArray()) {
        const QJsonObject range = element.toObject();
        if (range.value(QLatin1String("enabled")).toBool())
            spans.emplace_back(range.value(QLatin1String("from")).toDouble(),
                               range.value(QLatin1String("to")).toDouble());
    }
    // Pairs sort by start and then by end, so a span can overlap only the last merged one and a
    // single pass is enough.
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& span : spans) {
        // Touching spans join as well: 0-2, 1-3, 3-4 and 5-6 become 0-4 and 5-6. The maximum keeps
        // the longer end when a span lies inside the previous one, as 1-2 does in 0-5.
        if (!merged.empty() && span.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    for (const auto& [from, to] : merged)
        out.append(QJsonObject{{QStringLiteral("min"), from}, {QStringLiteral("max"), to}});
    return out;
}

// The line break ends a line comment on the script's last line, and the semicolon ends a statement
// left open there. `play_all` is the inverse of `enabled`.
QString DiagnosticSignalRanges::program(const QString& programText, const QJsonArray& ranges, bool enabled)
{
    // Compact JSON has sorted keys and shortest numbers: "max" before "min".
    return programText + QStringLiteral("\n;kvr.player.custom_ranges = ") +
           QString::fromUtf8(QJsonDocument(ranges).toJson(QJsonDocument::Compact)) +
           QStringLiteral("; kvr.player.play_all = ") +
           (enabled ? QStringLiteral("false") : QStringLiteral("true")) + QStringLiteral(";\n");
}

QJsonObject DiagnosticSignalRanges::load(const QString& path, QString& error)
{
    // Cleared first, so that a caller can tell an empty result from a failure by `error` alone.
    error.clear();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QJsonObject();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Не удалось прочитать диапазоны диагностики: %1").arg(file.errorString());
        return QJsonObject();
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    // Tested before the parse result, since a file cut short by a read error would otherwise be
    // reported as damaged.
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("Не удалось прочитать диапазоны диагностики: %1").arg(file.errorString());
        return QJsonObject();
    }
    const QJsonObject root = document.object();
    // A version that is missing, not a number or not integral reads as 0 and is refused like any
    // unknown version.
    if (parse.error != QJsonParseError::NoError || !document.isObject() ||
        root.value(QLatin1String("version")).toInt(0) != 1 ||
        !root.value(QLatin1String("records")).isObject()) {
        error = QStringLiteral("Файл диапазонов диагностики повреждён или имеет неизвестный формат.");
        return QJsonObject();
    }
    return root.value(QLatin1String("records")).toObject();
}

bool DiagnosticSignalRanges::save(const QString& path, const QJsonObject& records, QString& error)
{
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("records"), records}})
            .toJson(QJsonDocument::Indented);
    QSaveFile file(path);
    // The write only fills the device's buffer, and commit() does not see a
    // flush that fails on closing (a full disk, a file size limit): it would
    // put a cut file in place. The explicit flush reports it.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit()) {
        // The text is taken before cancelWriting(), which can replace it with its own.
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}
