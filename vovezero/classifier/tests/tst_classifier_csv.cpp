// The CSV rules of the classifier: line splitting, delimiter and header
// detection, the column reader with its limits and messages, and row ranges.
#include "csv_test_support.h"
#include "vovezero/classifier/csv_columns.h"
#include "vovezero/classifier/csv_line.h"
#include "vovezero/classifier/row_ranges.h"

#include <QJsonDocument>
#include <QTest>

using namespace vovezero::classifier;
using csv_test::writeFile;

namespace {

// Both bounds are inclusive and 0-based: range(20, 20) selects one row, and range(0, 9) selects
// ten.
QVariantMap range(qint64 start, qint64 end)
{
    return {{"start", start}, {"end", end}};
}

QVariantList doubles(std::initializer_list<double> values)
{
    QVariantList out;
    for (double v : values)
        out.append(v);
    return out;
}

QVariantList ints(std::initializer_list<int> values)
{
    QVariantList out;
    for (int v : values)
        out.append(v);
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name without the suffix. Several slots share their name with the function they
// test, and inside the class the slot hides that function, so the calls are written with the full
// vovezero::classifier:: prefix. The files the tests write are placed in m_dir, which is removed
// together with the test object.
class TestClassifierCsv : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes the content to read.csv and reads it back through readCsvColumns. The defaults put no
    // restriction on the rows, and the delimiter is left for the reader to find, so a test passes
    // only what it is about. The error string belongs to the caller, because some tests check that
    // a successful call clears it.
    QVariantMap read(const QByteArray& content, const QList<int>& columns, QString& error, int firstRow = 0,
                     int lastRow = INT_MAX, const QVariantList& ranges = {}, const QString& delimiter = {})
    {
        const QString path = writeFile(m_dir, QStringLiteral("read.csv"), content);
        return vovezero::classifier::readCsvColumns(path, columns, firstRow, lastRow, ranges, delimiter,
                                                    error);
    }

private slots:
    void parseCsvLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << "a;b"
                               << ";" << QStringList{"a", "b"} << true;
        // Blanks around a field are dropped, while a blank inside one stays, as "b c" in the tab
        // row shows.
        QTest::newRow("fields trimmed") << " a ; b\t"
                                        << ";" << QStringList{"a", "b"} << true;
        QTest::newRow("quoted delimiter") << "\"a;b\";c"
                                          << ";" << QStringList{"a;b", "c"} << true;
        // A quote may open and close anywhere in a field: the semicolon between the two quotes is
        // text, the quotes themselves vanish, and x and y join the quoted part to give xa;by.
        QTest::newRow("quotes mid-field") << "x\"a;b\"y;c"
                                          << ";" << QStringList{"xa;by", "c"} << true;
        QTest::newRow("doubled quote") << "\"a\"\"b\";c"
                                       << ";" << QStringList{"a\"b", "c"} << true;
        // The first quote opens the field, the second and third together stand for one literal
        // quote, and the fourth closes it.
        QTest::newRow("only a doubled quote") << "\"\"\"\""
                                              << ";" << QStringList{"\""} << true;
        // Outside quotes a pair is not a literal quote. It opens and closes an empty quoted part,
        // so nothing is added between a and b.
        QTest::newRow("two quotes outside") << "a\"\"b"
                                            << ";" << QStringList{"ab"} << true;
        // The fields gathered so far are still returned, so the flag is the only sign that the
        // line is damaged.
        QTest::newRow("unclosed quote") << "\"a;b"
                                        << ";" << QStringList{"a;b"} << false;
        // An empty line gives one empty field, not an empty list. In the same way, a delimiter at
        // the end of a line adds a last empty field.
        QTest::newRow("empty line") << ""
                                    << ";" << QStringList{""} << true;
        QTest::newRow("trailing delimiter") << "a,"
                                            << "," << QStringList{"a", ""} << true;
        QTest::newRow("tab") << "a\tb c"
                             << "\t" << QStringList{"a", "b c"} << true;
    }

    void parseCsvLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, fields);
        QFETCH(bool, ok);
        // The flag starts as the opposite of the expected value, so the comparison fails if the
        // parser does not write to it.
        bool wellFormed = !ok;
        QCOMPARE(vovezero::classifier::parseCsvLine(line, delimiter.front(), &wellFormed), fields);
        QCOMPARE(wellFormed, ok);
        // The flag argument is optional, and leaving it out must not change the fields.
        QCOMPARE(vovezero::classifier::parseCsvLine(line, delimiter.front()), fields);
    }

    // The choice goes by rank and not by position: semicolon, then tab, then comma. In "a\tb;c"
    // the tab comes first, yet the semicolon wins. Characters inside quotes do not count, and
    // comma is also the answer when no candidate is found.
    void detectCsvDelimiter_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("delimiter");
        QTest::newRow("semicolon before comma") << "a;b,c"
                                                << ";";
        QTest::newRow("tab before comma") << "a\tb,c"
                                          << "\t";
        QTest::newRow("semicolon before tab") << "a\tb;c"
                                              << ";";
        QTest::newRow("only a comma") << "a,b"
                                      << ",";
        QTest::newRow("no candidate") << "abc"
                                      << ",";
        QTest::newRow("quoted semicolon") << "\"a;b\",c"
                                          << ",";
        // The tab is quoted, so no candidate is left and the result falls back to comma.
        QTest::newRow("quoted tab only") << "\"a\tb\""
                                         << ",";
    }

    void detectCsvDelimiter()
    {
        QFETCH(QString, line);
        QFETCH(QString, delimiter);
        QCOMPARE(QString(vovezero::classifier::detectCsvDelimiter(line)), delimiter);
    }

    // A line is a header as soon as one field after the first is not a finite number. The first
    // field holds the time label, which may be text such as 12:00 in a data row, so it decides
    // nothing.
    void csvHasHeader_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("header");
        QTest::newRow("decimal point and comma") << QStringList{"t", "1.5", "2,5"} << false;
        QTest::newRow("first field never examined") << QStringList{"12:00", "-1e-3", "+2"} << false;
        QTest::newRow("a word") << QStringList{"t", "1", "rms"} << true;
        // With a single field there is nothing after the first to judge, and the line counts as a
        // header even though the field is numeric.
        QTest::newRow("one field") << QStringList{"1"} << true;
        QTest::newRow("empty field") << QStringList{"t", ""} << true;
        QTest::newRow("inf") << QStringList{"t", "inf"} << true;
        QTest::newRow("nan") << QStringList{"t", "nan"} << true;
        QTest::newRow("overflow") << QStringList{"t", "1e400"} << true;
        // The comma becomes a point, which gives "1.000.5". That is no number, so thousands
        // separators are not understood.
        QTest::newRow("thousands and decimal") << QStringList{"t", "1,000.5"} << true;
    }

    void csvHasHeader()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, header);
        QCOMPARE(vovezero::classifier::csvHasHeader(fields), header);
    }

    // The number syntax is that of QString::toDouble in the C locale after ','
    // becomes '.', finite only.
    void csvNumber_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("number");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal comma") << "1,5" << true << 1.5;
        QTest::newRow("blanks around") << " \t-2,25 " << true << -2.25;
        QTest::newRow("plus") << "+3" << true << 3.0;
        // A leading plus is accepted, but not when a second sign follows it. This row and the next
        // keep both orders of signs refused.
        QTest::newRow("plus minus") << "+-3" << false << 0.0;
        QTest::newRow("minus plus") << "-+3" << false << 0.0;
        QTest::newRow("lone plus") << "+" << false << 0.0;
        QTest::newRow("trailing point") << "4." << true << 4.0;
        QTest::newRow("leading point") << "-.5" << true << -0.5;
        QTest::newRow("exponent") << "1,5E+3" << true << 1500.0;
        QTest::newRow("bare exponent") << "1e" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
        QTest::newRow("two points") << "1,000.5" << false << 0.0;
        QTest::newRow("inner blank") << "1 2" << false << 0.0;
        QTest::newRow("overflow") << "-1e400" << false << 0.0;
        // A value too small for a double is refused and not rounded to zero, while the smallest
        // subnormal in the next row is still accepted.
        QTest::newRow("underflow") << "1e-400" << false << 0.0;
        QTest::newRow("subnormal") << "4.9e-324" << true << 4.9e-324;
        QTest::newRow("infinity") << "-Infinity" << false << 0.0;
        QTest::newRow("arabic digit") << QString(QChar(0x0661)) << false << 0.0;
        // The length of a field is no reason to refuse it: 69 threes after the comma give the
        // double nearest to one third.
        QTest::newRow("70 digits") << "0," + QString(69, u'3') << true << 1.0 / 3.0;
        QTest::newRow("empty") << "" << false << 0.0;
    }

    void csvNumber()
    {
        QFETCH(QString, field);
        QFETCH(bool, number);
        QFETCH(double, value);
        // The value -7 occurs in no row, so it shows that a refused field leaves the output
        // untouched. The 0.0 in the refused rows is only a filler and is not compared.
        double got = -7;
        QCOMPARE(vovezero::classifier::csvNumber(field, &got), number);
        QCOMPARE(got, number ? value : -7.0);
    }

    // The reader's result on a file with a header, blank lines, byte order marks,
    // decimal commas and a quoted field, over rows, first/last row and ranges.
    void readCsvColumns_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<int>("lastRow");
        QTest::addColumn<QVariantList>("ranges");
        QTest::addColumn<QString>("result");

        // The second byte order mark stands before t1 in the middle of the file, and the expected
        // label is still plain "t1". When editing these literals, note that a hex escape takes in
        // every hex digit that follows: a label starting with a digit or a letter from a to f
        // needs a separate literal after \xBF.
        const QByteArray file = "\xEF\xBB\xBFtime;a;\"b;c\"\n"
                                "t0;1;10\n"
                                "\n"
                                "  \n"
                                "\xEF\xBB\xBFt1;2,5;20\n"
                                "t2;3;30\n"
                                "t3;4;40\n";
        // The columns come back in the order requested, not in file order: {2, 1} puts the values
        // of "b;c" first. Source rows count from 0 at the first data line and skip blank lines.
        QTest::newRow("all rows, order of the indexes")
            << file << QList<int>{2, 1} << 0 << INT_MAX << QVariantList()
            << R"({"columns": [[10, 20, 30, 40], [1, 2.5, 3, 4]],
                                                              "source_rows": [0, 1, 2, 3],
                                                              "time_labels": ["t0", "t1", "t2", "t3"],
                                                              "validRows": 4, "row_count": 4})";
        // Row 0 is passed over but still counted, so validRows is 3 for rows 0 to 2, while
        // row_count is 2 for the rows returned. Row 3 lies after the last row and is not counted.
        QTest::newRow("first and last row") << file << QList<int>{1} << 1 << 2 << QVariantList()
                                            << R"({"columns": [[2.5, 3]], "source_rows": [1, 2],
                                                  "time_labels": ["t1", "t2"], "validRows": 3, "row_count": 2})";
        // Ranges use row numbers without blank lines: t2 is row 2 although it stands on the sixth
        // line of the file.
        QTest::newRow("ranges after blank lines")
            << file << QList<int>{1} << 0 << INT_MAX << QVariantList{range(0, 0), range(2, 3)}
            << R"({"columns": [[1, 3, 4]], "source_rows": [0, 2, 3], "time_labels": ["t0", "t2", "t3"],
                  "validRows": 4, "row_count": 3})";
        QTest::newRow("no header: first line is row 0")
            << QByteArray("0.5;1;2\n1.5;3;4\n") << QList<int>{2} << 0 << INT_MAX << QVariantList()
            << R"({"columns": [[2, 4]], "source_rows": [0, 1], "time_labels": ["0.5", "1.5"],
                  "validRows": 2, "row_count": 2})";
        // The third line has one field too many, but reading ends after row 0 and does not reach
        // it.
        QTest::newRow("damaged row after the last row is not read")
            << QByteArray("t,a\n0,1\n1,2,3\n") << QList<int>{1} << 0 << 0 << QVariantList()
            << R"({"columns": [[1]], "source_rows": [0], "time_labels": ["0"], "validRows": 1, "row_count": 1})";
    }

    void readCsvColumns()
    {
        QFETCH(QByteArray, content);
        QFETCH(QList<int>, columns);
        QFETCH(int, firstRow);
        QFETCH(int, lastRow);
        QFETCH(QVariantList, ranges);
        QFETCH(QString, result);
        // The text left in the error string checks that a successful read clears it.
        QString error = QStringLiteral("stale");
        const QVariantMap got = read(content, columns, error, firstRow, lastRow, ranges);
        QCOMPARE(error, QString());
        // Both sides go through JSON, so the order of keys and the numeric types inside the
        // variants do not matter, only the values.
        QCOMPARE(QJsonDocument::fromVariant(got), QJsonDocument::fromJson(result.toUtf8()));
    }

    void readCsvColumnsRefuses_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<QVariantList>("ranges");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QString>("error");

        const QByteArray ok = "t;a;b\n0;1;2\n1;3;4\n";
        // Builds a header t;p1;…;p129 and one matching data row, 130 fields each, so that every
        // index from 1 to 129 exists and only the limit on the number of columns can refuse the
        // request.
        QByteArray wide = "t";
        for (int i = 1; i <= 129; ++i)
            wide += ";p" + QByteArray::number(i);
        wide += "\n0" + QByteArray(";1").repeated(129) + "\n";
        QList<int> all128, all129;
        // After the loop all129 holds just the index 129. Putting all128 in front of it then gives
        // 1 to 129 in order.
        for (int i = 1; i <= 129; ++i)
            (i <= 128 ? all128 : all129).append(i);
        all129 = all128 + all129;

        QTest::newRow("delimiter") << ok << QList<int>{1} << QVariantList() << "|"
                                   << "Неподдерживаемый разделитель CSV.";
        QTest::newRow("two-character delimiter") << ok << QList<int>{1} << QVariantList() << ";;"
                                                 << "Неподдерживаемый разделитель CSV.";
        // The first line needs at least two fields, a time label and one column to read.
        QTest::newRow("one field") << QByteArray("t\n0\n") << QList<int>{1} << QVariantList() << ""
                                   << "Некорректная первая строка CSV.";
        QTest::newRow("unclosed quote in the first line")
            << QByteArray("t;\"a\n") << QList<int>{1} << QVariantList() << ""
            << "Некорректная первая строка CSV.";
        // Blank lines are skipped before the first line is looked for, so a file of nothing else
        // fails in the same way as a bad first line.
        QTest::newRow("empty file") << QByteArray("\n\n") << QList<int>{1} << QVariantList() << ""
                                    << "Некорректная первая строка CSV.";
        // Index 0 is the time label, which is returned on its own and cannot be chosen as a
        // column.
        QTest::newRow("column 0") << ok << QList<int>{0} << QVariantList() << ""
                                  << "Выбранная колонка отсутствует в CSV.";
        // Three fields have the indexes 0 to 2, so 3 is one too far. The valid index 1 beside it
        // does not save the request.
        QTest::newRow("column = field count") << ok << QList<int>{1, 3} << QVariantList() << ""
                                              << "Выбранная колонка отсутствует в CSV.";
        QTest::newRow("repeated column") << ok << QList<int>{2, 1, 2} << QVariantList() << ""
                                         << "Одна колонка CSV назначена нескольким параметрам.";
        QTest::newRow("no column") << ok << QList<int>{} << QVariantList() << ""
                                   << "Некорректное число колонок CSV.";
        QTest::newRow("129 columns") << wide << all129 << QVariantList() << ""
                                     << "Некорректное число колонок CSV.";
        // The field count is checked in unselected rows too. The number in the message starts at 1
        // and includes the header, so data row 1 is reported as 3.
        QTest::newRow("field too many outside the ranges")
            << QByteArray("t;a\n0;1\n1;2;3\n2;4\n") << QList<int>{1} << QVariantList{range(0, 0)} << ""
            << "Повреждена строка 3 CSV.";
        // Blank lines are left out of the number in the message: the damaged row is on the fifth
        // line of the file but is the third line with content.
        QTest::newRow("unclosed quote, numbered across blank lines")
            << QByteArray("t;a\n\n0;1\n\n1;\"2\n") << QList<int>{1} << QVariantList() << ""
            << "Повреждена строка 3 CSV.";
        QTest::newRow("field missing under a given delimiter")
            << QByteArray("t,a\n0,1\n1\n") << QList<int>{1} << QVariantList() << ","
            << "Повреждена строка 3 CSV.";
        QTest::newRow("inf") << QByteArray("t;a\n0;1\n1;inf\n") << QList<int>{1} << QVariantList() << ""
                             << "В колонке «a» есть нечисловые данные.";
        QTest::newRow("nan") << QByteArray("t;a\n0;nan\n") << QList<int>{1} << QVariantList() << ""
                             << "В колонке «a» есть нечисловые данные.";
        // Without a header there is no name to report, so the message uses the index of the
        // column.
        QTest::newRow("1e400, named by number")
            << QByteArray("0;1;2\n1;1e400;3\n") << QList<int>{1} << QVariantList() << ""
            << "В колонке «Параметр 1» есть нечисловые данные.";
        // The file has data rows 0 and 1, so an end of 2 is already outside.
        QTest::newRow("range end beyond the rows") << ok << QList<int>{1} << QVariantList{range(0, 2)} << ""
                                                   << "Диапазон выходит за пределы CSV.";
        // The request for 128 columns is accepted and reading goes on until the added line "x",
        // which has one field instead of 130. The different message is the proof that 128 is still
        // within the limit.
        QTest::newRow("128 columns pass the count") << wide + "x\n"
                                                    << all128 << QVariantList() << ""
                                                    << "Повреждена строка 3 CSV.";
    }

    void readCsvColumnsRefuses()
    {
        QFETCH(QByteArray, content);
        QFETCH(QList<int>, columns);
        QFETCH(QVariantList, ranges);
        QFETCH(QString, delimiter);
        QFETCH(QString, error);
        QString got;
        // A refused read returns an empty map and no partial result.
        QCOMPARE(read(content, columns, got, 0, INT_MAX, ranges, delimiter), QVariantMap());
        QCOMPARE(got, error);
    }

    // A non-numeric cell in a column that is not read, or in a row that is not
    // selected, is no failure.
    void readCsvColumnsChecksOnlySelectedCells()
    {
        QString error;
        // The x is in column 2, which is not requested, and the y is in row 1, which lies between
        // the two ranges.
        const QVariantMap got =
            read("t;a;b\n0;1;x\n1;y;2\n2;3;4\n", {1}, error, 0, INT_MAX, {range(0, 0), range(2, 2)});
        QCOMPARE(error, QString());
        QCOMPARE(got.value("columns").toList(), (QVariantList{doubles({1, 3})}));
        QCOMPARE(got.value("source_rows").toList(), ints({0, 2}));
    }

    void readCsvColumnsSizeLimit()
    {
        const QString path = writeFile(m_dir, QStringLiteral("large.csv"), "t;a\n0;1\n");
        // A file of exactly csvSizeLimit bytes is accepted, and one more byte is refused. With a
        // last row of 0, reading ends after "0;1", so the added bytes are not parsed as rows.
        csv_test::extendTo(path, csvSizeLimit);
        QString error;
        QCOMPARE(vovezero::classifier::readCsvColumns(path, {1}, 0, 0, {}, {}, error).value("row_count"), 1);
        QCOMPARE(error, QString());
        csv_test::extendTo(path, csvSizeLimit + 1);
        QVERIFY(vovezero::classifier::readCsvColumns(path, {1}, 0, 0, {}, {}, error).isEmpty());
        QCOMPARE(error, QStringLiteral("CSV недоступен или превышает 64 МиБ: %1").arg(path));

        // A device reports no size; reading stops at the limit.
        QVERIFY(vovezero::classifier::readCsvColumns("/dev/zero", {1}, 0, INT_MAX, {}, {}, error).isEmpty());
        QCOMPARE(error, QStringLiteral("CSV недоступен или превышает 64 МиБ: /dev/zero"));

        // A missing file gives the same message as one that is too large, with the path filled in.
        const QString missing = m_dir.filePath("missing.csv");
        QVERIFY(vovezero::classifier::readCsvColumns(missing, {1}, 0, 0, {}, {}, error).isEmpty());
        QCOMPARE(error, QStringLiteral("CSV недоступен или превышает 64 МиБ: %1").arg(missing));
    }

    void readCsvColumnsRowLimit()
    {
        QByteArray content = "t;a\n";
        // The loop includes csvRowLimit itself, so the file holds one data row more than the
        // limit.
        for (int i = 0; i <= csvRowLimit; ++i)
            content += QByteArray::number(i) + ";1\n";
        QString error;
        const QVariantMap full = read(content, {1}, error, 0, csvRowLimit - 1);
        QCOMPARE(error, QString());
        QCOMPARE(full.value("row_count").toInt(), csvRowLimit);
        QCOMPARE(full.value("source_rows").toList().last().toInt(), csvRowLimit - 1);
        // Without a last row all csvRowLimit + 1 rows are selected, and the read is refused
        // instead of being cut short. The expected text has the number written out, so it must be
        // kept in step with the limit.
        QVERIFY(read(content, {1}, error).isEmpty());
        QCOMPARE(error, QStringLiteral("Выбрано больше 100000 строк. Уменьшите диапазоны."));
        // Rows outside the ranges do not count.
        QCOMPARE(read(content, {1}, error, 1).value("row_count").toInt(), csvRowLimit);
        // A first row of 1 leaves rows 1 to csvRowLimit, exactly the limit, and the message of the
        // refused call before it is gone.
        QCOMPARE(error, QString());
    }

    void readCsvColumnsCancel()
    {
        QByteArray content = "t;a\n";
        for (int i = 0; i < 1000; ++i)
            content += QByteArray::number(i) + ";1\n";
        const QString path = writeFile(m_dir, QStringLiteral("cancel.csv"), content);
        int calls = 0;
        QString error;
        // The callback asks to cancel on its 501st call. A count of exactly 501 shows that the
        // reader stops at the first true and does not ask again.
        QVERIFY(vovezero::classifier::readCsvColumns(path, {1}, 0, INT_MAX, {}, {}, error, [&] {
                    return ++calls > 500;
                }).isEmpty());
        QCOMPARE(error, QStringLiteral("Проверка отменена."));
        QCOMPARE(calls, 501);
        calls = 0;
        // Here only a 1001st call would cancel. Reading all 1000 rows therefore shows that the
        // callback is asked at most once per data row and not for the header as well.
        QCOMPARE(vovezero::classifier::readCsvColumns(path, {1}, 0, INT_MAX, {}, {}, error,
                                                      [&] { return ++calls > 1000; })
                     .value("row_count"),
                 1000);
        QCOMPARE(error, QString());
    }

    void normalizeRanges_data()
    {
        QTest::addColumn<QVariantList>("ranges");
        QTest::addColumn<QVariantList>("expected");
        QTest::addColumn<bool>("refused");
        // Ranges are sorted by start and joined when one begins right after another ends: 9 and 10
        // are neighbours, so 0–9 and 10–19 become 0–19. In the next row only row 10 lies between
        // them, and that is enough to keep them apart.
        QTest::newRow("touching ranges merge")
            << QVariantList{range(10, 19), range(0, 9)} << QVariantList{range(0, 19)} << false;
        QTest::newRow("a gap keeps them apart")
            << QVariantList{range(11, 19), range(0, 9)} << QVariantList{range(0, 9), range(11, 19)} << false;
        // 0–5 and 3–8 overlap and become 0–8. The range 4–4 lies inside that and must not pull the
        // end back to 4.
        QTest::newRow("overlap and containment")
            << QVariantList{range(0, 5), range(3, 8), range(4, 4), range(20, 29)}
            << QVariantList{range(0, 8), range(20, 29)} << false;
        // Whole numbers are accepted as doubles or as text, and the result holds them as integers.
        QTest::newRow("numbers from the UI")
            << QVariantList{QVariantMap{{"start", 2.0}, {"end", QStringLiteral("4")}}}
            << QVariantList{range(2, 4)} << false;
        QTest::newRow("empty") << QVariantList() << QVariantList() << false;
        QTest::newRow("start after end") << QVariantList{range(5, 3)} << QVariantList() << true;
        // With 30 rows the last valid end is 29. One bad range refuses the whole list, so the
        // valid 0–9 is not returned either.
        QTest::newRow("end at the row count")
            << QVariantList{range(0, 9), range(20, 30)} << QVariantList() << true;
        QTest::newRow("negative start") << QVariantList{range(-1, 3)} << QVariantList() << true;
        // A fraction is refused, not rounded.
        QTest::newRow("fraction") << QVariantList{QVariantMap{{"start", 0.5}, {"end", 3}}} << QVariantList()
                                  << true;
        QTest::newRow("missing end") << QVariantList{QVariantMap{{"start", 0}}} << QVariantList() << true;
        QTest::newRow("not a number")
            << QVariantList{QVariantMap{{"start", "x"}, {"end", 3}}} << QVariantList() << true;
    }

    void normalizeRanges()
    {
        QFETCH(QVariantList, ranges);
        QFETCH(QVariantList, expected);
        QFETCH(bool, refused);
        QString error = QStringLiteral("stale");
        const QVariantList got = vovezero::classifier::normalizeRanges(ranges, 30, error);
        QCOMPARE(QJsonDocument::fromVariant(got), QJsonDocument::fromVariant(expected));
        QCOMPARE(error, refused
                            ? QStringLiteral(
                                  "Диапазон выходит за пределы CSV или содержит некорректные номера строк.")
                            : QString());
    }

    void selectedAndIncluded()
    {
        const QVariantList ranges{range(0, 9), range(20, 20)};
        // Ten rows from 0–9 and one from 20–20 make 11.
        QCOMPARE(selectedRows(ranges), 11);
        // An empty list selects nothing here, and includesRow agrees. For readCsvColumns an empty
        // list means no restriction, so a caller that uses both has to treat that case itself.
        QCOMPARE(selectedRows({}), 0);
        QVERIFY(includesRow(ranges, 0) && includesRow(ranges, 9) && includesRow(ranges, 20));
        QVERIFY(!includesRow(ranges, 10) && !includesRow(ranges, 21) && !includesRow({}, 0));
    }

    void trainingRanges_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QByteArray>("ranges");
        QTest::addColumn<bool>("refused");
        // When the list is present it wins, and the single start value beside it is ignored.
        QTest::newRow("list") << QByteArray(R"({"classifier_training_ranges": [{"start": 0, "end": 4}],
                                              "classifier_training_range_start": 1})")
                              << QByteArray(R"([{"start": 0, "end": 4}])") << false;
        QTest::newRow("older pair") << QByteArray(R"({"classifier_training_range_start": 2,
                                                    "classifier_training_range_end": 7})")
                                    << QByteArray(R"([{"start": 2, "end": 7}])") << false;
        // A missing bound becomes -1, which normalizeRanges refuses, so an incomplete pair ends in
        // an error and not in a guessed range.
        QTest::newRow("missing end") << QByteArray(R"({"classifier_training_range_start": 2})")
                                     << QByteArray(R"([{"start": 2, "end": -1}])") << true;
        // The pair must hold whole JSON numbers. The text "7" becomes -1 here, although
        // normalizeRanges itself would accept a number given as text.
        QTest::newRow("fraction and text") << QByteArray(R"({"classifier_training_range_start": 1.5,
                                                           "classifier_training_range_end": "7"})")
                                           << QByteArray(R"([{"start": -1, "end": -1}])") << true;
    }

    void trainingRanges()
    {
        QFETCH(QByteArray, options);
        QFETCH(QByteArray, ranges);
        QFETCH(bool, refused);
        const QVariantList got =
            vovezero::classifier::trainingRanges(QJsonDocument::fromJson(options).object());
        QCOMPARE(QJsonDocument::fromVariant(got), QJsonDocument::fromJson(ranges));
        QString error;
        // trainingRanges reports no error of its own. The refusal comes from passing its result to
        // normalizeRanges, here for a file of 10 rows, so the accepted rows must end at 9 or
        // before.
        vovezero::classifier::normalizeRanges(got, 10, error);
        QCOMPARE(!error.isEmpty(), refused);
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The .moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestClassifierCsv)
#include "tst_classifier_csv.moc"
