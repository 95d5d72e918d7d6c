// The inspection of a classifier CSV (structure, statistics, preview) and its
// preview chart (buckets keeping first, latest and extreme samples).
#include "csv_test_support.h"
#include "vovezero/classifier/csv_columns.h"
#include "vovezero/classifier/csv_inspection.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

#include <functional>

using namespace vovezero::classifier;
using csv_test::writeFile;

namespace {

// Rows "i;v(i, 1);...;v(i, k)" under the header "t;c1;...;ck".
QByteArray table(int rows, int columns, const std::function<QByteArray(int, int)>& value)
{
    QByteArray out = "t";
    for (int c = 1; c <= columns; ++c)
        out += ";c" + QByteArray::number(c);
    out += '\n';
    for (int r = 0; r < rows; ++r) {
        out += QByteArray::number(r);
        for (int c = 1; c <= columns; ++c)
            out += ';' + value(r, c);
        out += '\n';
    }
    return out;
}

// Turns a reply into JSON so that integers and doubles compare as one number type and an absent
// minimum or maximum compares as null.
QJsonObject json(const QVariantMap& map)
{
    return QJsonObject::fromVariantMap(map);
}

QVariantList indexes(std::initializer_list<int> list)
{
    QVariantList out;
    for (int i : list)
        out.append(i);
    return out;
}

} // namespace

// Covers two functions that answer with a QVariantMap: inspectClassifierCsv() and
// classifierCsvChart(). Both report through success and error. The tests with a _data() partner
// run once per row of it, and every CSV is built in the temporary directory.
class TestClassifierCsvInspection : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The name is the same for each call, so a test must be done with one content before it asks
    // for the next; the path stays the same.
    QString file(const QByteArray& content) { return writeFile(m_dir, QStringLiteral("data.csv"), content); }

private slots:
    // The reply keys that depend on the content: a selection of keys per row,
    // compared as JSON.
    void inspect_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("previewOnly");
        // Holds only the keys a row is about; inspect() leaves the other keys of the reply
        // unchecked.
        QTest::addColumn<QByteArray>("expected");

        // The semicolon wins although commas occur, because here the comma is the decimal sign.
        // Both 1,5 and the quoted "1,5" read as 1.5, so minimum and maximum coincide, and -3e2
        // reads as -300.
        QTest::newRow("semicolons and decimal commas")
            << QByteArray("time;Скорость;Ток\n12:00;1,5;2\n12:01;\"1,5\";-3e2\n") << false
            << QByteArray(R"({"delimiter": ";", "delimiterValue": ";", "hasHeader": true,
                "headers": ["time", "Скорость", "Ток"], "timeColumn": "time", "rowCount": 2,
                "invalidRowCount": 0, "truncated": false,
                "columns": [{"index": 1, "name": "Скорость", "numericCount": 2, "emptyCount": 0,
                             "minimum": 1.5, "maximum": 1.5, "numeric": true},
                            {"index": 2, "name": "Ток", "numericCount": 2, "emptyCount": 0,
                             "minimum": -300, "maximum": 2, "numeric": true}]})");
        // With numbers in the first line there is no header, so names are generated and that line
        // counts as data, giving two rows. delimiter is the text for display, while delimiterValue
        // is the character itself.
        QTest::newRow("no header: the first line is row 0")
            << QByteArray("0\t1\t2\n1\t3\t4\n") << false
            << QByteArray(R"({"delimiter": "табуляция", "delimiterValue": "\t", "hasHeader": false,
                "headers": ["Время", "Параметр 1", "Параметр 2"], "timeColumn": "Время", "rowCount": 2,
                "previewRows": [["0", "1", "2"], ["1", "3", "4"]]})");
        // Column a holds an empty cell, a text and 2: the text counts neither as numeric nor as
        // empty, and the single number is enough for numeric to be true. Column b has no number,
        // so its extremes are null rather than 0.
        QTest::newRow("empty, text and numeric cells")
            << QByteArray("t,a,b\n0,,x\n1,x,y\n2,2,\n") << false
            << QByteArray(R"({"columns": [{"index": 1, "name": "a", "numericCount": 1, "emptyCount": 1,
                             "minimum": 2, "maximum": 2, "numeric": true},
                            {"index": 2, "name": "b", "numericCount": 0, "emptyCount": 1,
                             "minimum": null, "maximum": null, "numeric": false}]})");
        // Of the five lines after the header, 1;2;3 has a field too many and 2;"3 has an unclosed
        // quote, which makes two invalid rows. The blank line counts as neither valid nor invalid,
        // and the open quote does not swallow 3;4.
        QTest::newRow("invalid rows are counted, not previewed")
            << QByteArray("t;a\n0;1\n1;2;3\n\n2;\"3\n3;4\n") << false
            << QByteArray(R"({"rowCount": 2, "invalidRowCount": 2, "previewRows": [["0", "1"], ["3", "4"]],
                "previewText": "t  |  a\n0  |  1\n3  |  4"})");
        // The literal is split after the second mark because a hex escape takes every hex digit
        // that follows, so \xBF0 would be read as one escape.
        QTest::newRow("byte order marks on the first and later lines")
            << QByteArray("\xEF\xBB\xBFt;a\n\xEF\xBB\xBF"
                          "0;1\n")
            << false << QByteArray(R"({"headers": ["t", "a"], "rowCount": 1, "invalidRowCount": 0,
                "previewRows": [["0", "1"]]})");
        QTest::newRow("preview of 20 rows") << table(20, 1, [](int r, int) { return QByteArray::number(r); })
                                            << true << QByteArray(R"({"rowCount": 20, "truncated": false})");
        // rowCount tells how many valid rows the preview read, not how many the file has: 32 of
        // 100, with truncated set because more follow.
        QTest::newRow("preview of 100 rows")
            << table(100, 1, [](int r, int) { return QByteArray::number(r); }) << true
            << QByteArray(R"({"rowCount": 32, "truncated": true})");
        // The 31 lines with one field and the row 0;1 use up the 32 rows, so 1;2 is not read. An
        // invalid row therefore costs as much of the limit as a valid one.
        QTest::newRow("preview reads 32 rows, invalid ones included")
            << QByteArray("t;a\n") + QByteArray("x\n").repeated(31) + "0;1\n1;2\n"
            << true << QByteArray(R"({"rowCount": 1, "invalidRowCount": 31, "truncated": true})");
    }

    void inspect()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, previewOnly);
        QFETCH(QByteArray, expected);
        const QJsonObject got = json(inspectClassifierCsv(file(content), previewOnly));
        QVERIFY2(got.value("success").toBool(), qPrintable(got.value("error").toString()));
        const QJsonObject want = QJsonDocument::fromJson(expected).object();
        // Malformed JSON in a data row parses to an empty object, and the loop below would then
        // pass without comparing anything.
        QVERIFY(!want.isEmpty());
        for (auto it = want.begin(); it != want.end(); ++it)
            QCOMPARE(got.value(it.key()), it.value());
    }

    // Every entry of one reply, the file's own keys included.
    void inspectReply()
    {
        const QString path = file("t;a\n0;1\n");
        const QUrl url = QUrl::fromLocalFile(path);
        // The path goes in as the text of a file URL, yet filePath below has to come back as a
        // plain absolute path. Leaving out the second argument selects the full inspection.
        const QVariantMap got = inspectClassifierCsv(url.toString());
        // A new entry in the reply has to be reflected in this count.
        QCOMPARE(got.size(), 16);
        QCOMPARE(got.value("success"), true);
        QCOMPARE(got.value("error"), QString());
        QCOMPARE(got.value("filePath"), QFileInfo(path).absoluteFilePath());
        QCOMPARE(got.value("fileName"), QStringLiteral("data.csv"));
        const QString modified = got.value("modifiedUtc").toString();
        // The form yyyy-MM-ddTHH:mm:ss.zzzZ has 24 characters: 10 for the date, 1 for the T, 12
        // for the time with milliseconds and 1 for the Z.
        QVERIFY(modified.endsWith('Z') && modified.size() == 24);
        // QDateTime compares moments, so the UTC value from the reply may equal a local time from
        // the file system.
        QCOMPARE(QDateTime::fromString(modified, Qt::ISODateWithMs), QFileInfo(path).lastModified());
        QCOMPARE(got.value("previewText"), QStringLiteral("t  |  a\n0  |  1"));
    }

    void previewLimits()
    {
        const QVariantMap got =
            inspectClassifierCsv(file(table(13, 1, [](int r, int) { return QByteArray::number(r); })));
        // The count covers the whole file while the preview stops at csvPreviewRows rows. The text
        // has one line more, for the headers.
        QCOMPARE(got.value("rowCount"), 13);
        QCOMPARE(got.value("previewRows").toList().size(), csvPreviewRows);
        QCOMPARE(got.value("previewText").toString().split('\n').size(), csvPreviewRows + 1);
    }

    void inspectRefuses_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        // A line holding just a space is as good as empty, so nothing is left to serve as the
        // first line.
        QTest::newRow("no line") << QByteArray("\n \n") << "CSV-файл не содержит строк данных.";
        QTest::newRow("only a byte order mark")
            << QByteArray("\xEF\xBB\xBF\n") << "CSV-файл не содержит строк данных.";
        // The byte FF cannot occur anywhere in UTF-8.
        QTest::newRow("undecodable first line")
            << QByteArray("t;\xFF\n0;1\n") << "CSV-файл должен быть сохранён в кодировке UTF-8.";
        // C3 opens a two-byte sequence, and the line feed after it cannot complete it.
        QTest::newRow("undecodable data line")
            << QByteArray("t;a\n0;1\n1;\xC3\n") << "CSV-файл должен быть сохранён в кодировке UTF-8.";
        // This line would also be invalid for its single field, but bad encoding refuses the whole
        // file instead of adding to invalidRowCount.
        QTest::newRow("undecodable invalid row")
            << QByteArray("t;a\n0;1\n\xFF\n") << "CSV-файл должен быть сохранён в кодировке UTF-8.";
        QTest::newRow("one column") << QByteArray("t\n0\n")
                                    << "В CSV должно быть не менее двух колонок: время и параметр.";
        // An unclosed quote in the first line gets the same answer as too few columns.
        QTest::newRow("unclosed quote")
            << QByteArray("t;\"a\n0;1\n") << "В CSV должно быть не менее двух колонок: время и параметр.";
        QTest::newRow("empty header")
            << QByteArray("t;;b\n0;1;2\n") << "В CSV обнаружен пустой заголовок колонки.";
        // Headers are compared without regard to letter case, and the message quotes the later
        // spelling.
        QTest::newRow("repeated header, letter case")
            << QByteArray("t;Rms;rMS\n0;1;2\n") << "Заголовок колонки «rMS» повторяется.";
        QTest::newRow("header only") << QByteArray("t;a\n\n")
                                     << "В CSV не найдено ни одной корректной строки данных.";
        QTest::newRow("invalid rows only")
            << QByteArray("t;a\n0;1;2\n") << "В CSV не найдено ни одной корректной строки данных.";
    }

    void inspectRefuses()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        const QVariantMap got = inspectClassifierCsv(file(content));
        // The whole map is compared, so a refusal may carry nothing besides success and error, not
        // even the statistics gathered up to that point.
        QCOMPARE(got, (QVariantMap{{"success", false}, {"error", error}}));
    }

    // The full inspection refuses files above 64 MiB by size; the preview has
    // no size limit but reads at most 64 MiB, so a file without line breaks
    // never lands in memory whole.
    void sizeLimits()
    {
        const QString path = file("t;a\n0;1\n1;2\n");
        // One byte above the limit is the smallest size that the full inspection must refuse. The
        // last data row ends in a line feed, so the zero bytes form a line of their own.
        csv_test::extendTo(path, csvSizeLimit + 1); // a tail of zero bytes without a line feed
        QCOMPARE(inspectClassifierCsv(path).value("error"),
                 QStringLiteral("CSV превышает допустимый размер 64 МиБ."));
        // The preview gets both rows before the tail. The tail does not end within the limit, so
        // it adds no row and only sets truncated.
        const QVariantMap preview = inspectClassifierCsv(path, true);
        QCOMPARE(preview.value("success"), true);
        QCOMPARE(preview.value("rowCount"), 2);
        QCOMPARE(preview.value("truncated"), true);

        // Here not even the first line ends within the limit, so the preview has no header to work
        // with and must refuse as well.
        const QString endless = writeFile(m_dir, "endless.csv", "t;a");
        csv_test::extendTo(endless, csvSizeLimit + 1);
        QCOMPARE(inspectClassifierCsv(endless, true).value("error"),
                 QStringLiteral("CSV превышает допустимый размер 64 МиБ."));
        QCOMPARE(inspectClassifierCsv(m_dir.filePath("missing.csv")).value("error"),
                 QStringLiteral("CSV-файл не найден или недоступен для чтения."));
        // A directory exists but cannot be read as a CSV, and it is answered like a missing file.
        QCOMPARE(inspectClassifierCsv(m_dir.path()).value("error"),
                 QStringLiteral("CSV-файл не найден или недоступен для чтения."));
    }

    // Bucket arithmetic on rising columns: every bucket keeps its first and its
    // latest row (which are its minimum and maximum), so a reply holds two rows
    // per bucket of bucketSize = ceil(N / (budget / (2k + 2))) rows.
    void chartBuckets_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("maxPoints");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("kept");
        // One column gives 1200 / 4 = 300 buckets; ten rows then need a bucket size of just 1, so
        // each row stands alone and is kept once.
        QTest::newRow("10 rows, budget 1200: all kept") << 1 << 1200 << 10 << 10;
        QTest::newRow("300 buckets of 10") << 1 << 1200 << 3000 << 600;
        // A request of 50 is raised to 100: 100 / 4 = 25 buckets, 3000 / 25 = 120 rows each, two
        // kept per bucket.
        QTest::newRow("below 100 points: 25 buckets of 120") << 1 << 50 << 3000 << 50;
        // A request of 99999 is lowered to 5000: 5000 / 4 = 1250 buckets of 30000 / 1250 = 24
        // rows.
        QTest::newRow("above 5000 points: 1250 buckets of 24") << 1 << 99999 << 30000 << 2500;
        // The budget is 100 after raising, but 64 columns need 2 * 64 + 2 = 130 per bucket. The
        // division gives 0, so a minimum of one bucket must hold, and its first and last rows
        // remain.
        QTest::newRow("one bucket for 64 columns") << 64 << 10 << 1000 << 2;
        // 100 / 4 = 25 and 101 / 25 rounds up to 5. The last bucket's only row is first and latest
        // at once and must appear once.
        QTest::newRow("a last bucket of one row: 20 of 5 and 1") << 1 << 100 << 101 << 2 * 20 + 1;
    }

    void chartBuckets()
    {
        QFETCH(int, columns);
        QFETCH(int, maxPoints);
        QFETCH(int, rows);
        QFETCH(int, kept);
        // Column c holds r * c, which rises with the row, so the extremes add no rows beyond the
        // first and latest.
        const QString path =
            file(table(rows, columns, [](int r, int c) { return QByteArray::number(r * c); }));
        QVariantList requested;
        for (int c = 1; c <= columns; ++c)
            requested.append(c);
        const QVariantMap got = classifierCsvChart(path, requested, maxPoints);
        QVERIFY2(got.value("success").toBool(), qPrintable(got.value("error").toString()));
        QCOMPARE(got.size(), 9);
        const QVariantList keptRows = got.value("rows").toList();
        QCOMPARE(keptRows.size(), kept);
        QCOMPARE(keptRows.first(), 0);
        QCOMPARE(keptRows.last(), rows - 1);
        QCOMPARE(got.value("timeLabels").toList().size(), kept);
        QCOMPARE(got.value("rowCount"), rows);
        QCOMPARE(got.value("truncated"), false);
        const QVariantList series = got.value("series").toList();
        QCOMPARE(series.size(), columns);
        // The last series is enough to expose a mix-up of columns: its values must be the row
        // number times the number of columns.
        const QVariantMap last = series.last().toMap();
        QCOMPARE(last.value("columnIndex"), columns);
        QCOMPARE(last.value("name"), QStringLiteral("c%1").arg(columns));
        const QVariantList values = last.value("values").toList();
        QCOMPARE(values.size(), kept);
        for (int i = 0; i < kept; ++i) {
            // table() writes the row number as the time, so each label must match the row it
            // stands beside.
            QCOMPARE(got.value("timeLabels").toList()[i].toString(), keptRows[i].toString());
            QCOMPARE(values[i].toDouble(), keptRows[i].toDouble() * columns);
        }
    }

    // One bucket of ten rows keeps first, latest and the earliest minimum and
    // maximum of each column; absent values never count as extremes.
    void chartKeepsEarliestExtremes()
    {
        // 250 rows, 1 column, budget 100: 25 buckets of 10 rows.
        const QString path = file(table(250, 2, [](int r, int c) -> QByteArray {
            // The second column has one number, at row 4, which is therefore its minimum and its
            // maximum.
            if (c == 2)
                return r == 4 ? "-100" : "x";
            // The minimum 1 occurs at rows 2 and 5 and the maximum 9 at rows 3 and 7; of each pair
            // only the earlier row may be kept. The empty cell at row 6 must not pass for a
            // minimum of 0.
            switch (r) {
            case 2:
            case 5:
                return "1";
            case 3:
            case 7:
                return "9";
            case 6:
                return "";
            default:
                return "5";
            }
        }));
        // A maxPoints of 0 is raised to 100, which gives 100 / 6 = 16 buckets, and 250 / 16 rounds
        // up to 16 rows.
        const QVariantMap got = classifierCsvChart(path, indexes({1, 2}), 0);
        const QVariantList rows = got.value("rows").toList();
        // Two columns: perBucket 6, 16 buckets of 16 rows; the first bucket is rows 0..15.
        QCOMPARE(rows.mid(0, 5), indexes({0, 2, 3, 4, 15}));
        const QVariantList series = got.value("series").toList();
        QCOMPARE(series[0].toMap().value("values").toList().mid(0, 5),
                 (QVariantList{5.0, 1.0, 9.0, 5.0, 5.0}));
        // A row kept for one column appears in every series, so cells without a number need a null
        // to keep the series aligned with rows.
        QCOMPARE(series[1].toMap().value("values").toList().mid(0, 5),
                 (QVariantList{QVariant::fromValue(nullptr), QVariant::fromValue(nullptr),
                               QVariant::fromValue(nullptr), -100.0, QVariant::fromValue(nullptr)}));
        // The empty cell at row 6 of the first column and the 249 texts of the second. The count
        // covers the whole file, not just the kept rows.
        QCOMPARE(got.value("invalidValueCount"), 1 + 249);
    }

    // 3 columns, 100000 rows at 1200 points: 150 buckets of 667 rows, at most
    // 8 samples each, and the planted extremes survive.
    void chartLargeFile()
    {
        // The return type is spelled out because the lambda returns both literals and a
        // QByteArray. Ordinary values lie between 0 and 12, so 1000 and -1000 are the extremes of
        // their buckets wherever the bucket borders fall.
        const QString path = file(table(100000, 3, [](int r, int c) -> QByteArray {
            if (c == 1 && r == 12345)
                return "1000";
            if (c == 2 && r == 54321)
                return "-1000";
            if (c == 3)
                return "x";
            return QByteArray::number((r * 7 + c) % 13);
        }));
        const QVariantMap got = classifierCsvChart(path, indexes({1, 2, 3}), 1200);
        QVERIFY2(got.value("success").toBool(), qPrintable(got.value("error").toString()));
        const QVariantList rows = got.value("rows").toList();
        QVERIFY(rows.size() <= 1200);
        QVERIFY(rows.contains(12345) && rows.contains(54321));
        QMap<int, int> perBucket;
        int previous = -1;
        for (const QVariant& row : rows) {
            // Rows must rise strictly: a row that is, say, both first and minimum may not be
            // listed twice.
            QVERIFY(row.toInt() > previous);
            previous = row.toInt();
            // Integer division gives the bucket number; row 12345, for example, belongs to bucket
            // 18, which starts at row 12006.
            ++perBucket[row.toInt() / 667];
        }
        QCOMPARE(perBucket.size(), 150);
        for (int count : perBucket)
            QVERIFY(count <= 8);
        // Every cell of the third column is text, and the other two columns are numeric
        // throughout.
        QCOMPARE(got.value("invalidValueCount"), 100000);
        const QVariantList text = got.value("series").toList()[2].toMap().value("values").toList();
        QVERIFY(std::all_of(text.begin(), text.end(), [](const QVariant& v) { return v.isNull(); }));
    }

    void chartRefuses_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QVariantList>("columns");
        QTest::addColumn<QString>("error");
        const QByteArray ok = "t;a;b\n0;1;2\n";
        QVariantList tooMany;
        // Most of these indexes do not exist in the three-column file either, so the row also
        // shows that the number of columns is checked before the indexes.
        for (int i = 1; i <= 129; ++i)
            tooMany.append(i);
        QTest::newRow("no column") << ok << QVariantList() << "Не выбраны колонки для графика.";
        QTest::newRow("129 columns") << ok << tooMany << "Не выбраны колонки для графика.";
        QTest::newRow("no line") << QByteArray("\n") << indexes({1}) << "CSV-файл не содержит строк данных.";
        // A first line with one column gets the chart's own message, not the inspection's.
        QTest::newRow("bad first line")
            << QByteArray("t\n0\n") << indexes({1}) << "Некорректная первая строка CSV.";
        // Index 0 is the time column, which cannot be drawn as a parameter.
        QTest::newRow("column 0") << ok << indexes({0}) << "Выбрана отсутствующая колонка CSV.";
        // With three fields the valid indexes are 1 and 2, and one valid index does not save the
        // request.
        QTest::newRow("column = field count")
            << ok << indexes({1, 3}) << "Выбрана отсутствующая колонка CSV.";
        // A fraction is refused rather than rounded to a neighbouring column.
        QTest::newRow("not an integer") << ok << QVariantList{1.5} << "Выбрана отсутствующая колонка CSV.";
        // The file does have a column named b, but columns are chosen by index, not by name.
        QTest::newRow("text") << ok << QVariantList{"b"} << "Выбрана отсутствующая колонка CSV.";
        QTest::newRow("twice") << ok << indexes({2, 1, 2}) << "Одна колонка выбрана несколько раз.";
        // The chosen column is fine by itself; the repeated header still refuses the file, with
        // the inspection's message passed on.
        QTest::newRow("the inspection's reply")
            << QByteArray("t;a;A\n0;1;2\n") << indexes({1}) << "Заголовок колонки «A» повторяется.";
    }

    void chartRefuses()
    {
        QFETCH(QByteArray, content);
        QFETCH(QVariantList, columns);
        QFETCH(QString, error);
        QCOMPARE(classifierCsvChart(file(content), columns),
                 (QVariantMap{{"success", false}, {"error", error}}));
    }

    void chartRefusesChangedFile()
    {
        const QString path = file("t;a\n0;1\n1;2\n");
        QCOMPARE(classifierCsvChart(m_dir.filePath("missing.csv"), indexes({1})).value("error"),
                 QStringLiteral("Обучающий CSV-файл недоступен для построения графика."));
        // The callback runs between the two passes over the file. It appends a complete, valid
        // row, so the refusal comes from the change itself and not from bad content.
        const QVariantMap got = classifierCsvChart(path, indexes({1}), 1200, [&] {
            QFile f(path);
            // QVERIFY leaves only the lambda when it fails. On success f closes at the end of the
            // lambda, which flushes the new row to disk before the second pass.
            QVERIFY(f.open(QIODevice::Append));
            f.write("2;3\n");
        });
        QCOMPARE(got, (QVariantMap{{"success", false},
                                   {"error", QStringLiteral("CSV изменился во время построения графика.")}}));
        // A header-less file is read from its first line in both passes.
        const QVariantMap plain = classifierCsvChart(file("0;1\n1;2\n"), indexes({1}));
        QCOMPARE(plain.value("rows").toList(), indexes({0, 1}));
        QCOMPARE(plain.value("series").toList().first().toMap().value("name"), QStringLiteral("Параметр 1"));
    }
};

QTEST_GUILESS_MAIN(TestClassifierCsvInspection)
#include "tst_classifier_csv_inspection.moc"
