// The UNV and CSV recorders: byte-exact files for small recordings.
#include "kvr_hw/recorder_csv.h"
#include "kvr_hw/recorder_unv.h"

#include "recording_files.h"
#include "recording_fixture.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using kvr::hw::recorder_csv;
using kvr::hw::recorder_unv;
using namespace recording_files;

namespace {

// The file with every ID line 3 (the time of writing) replaced by "<date>",
// after checking its form.
QByteArray undated(const QByteArray& bytes, bool& dates_ok)
{
    // Accepts a form such as 05-Mar-24 13:07:59. Being static, the expression is compiled once.
    static const QRegularExpression date(
        QStringLiteral("^\\d\\d-[A-Z][a-z]{2}-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    QList<QByteArray> lines = bytes.split('\n');
    dates_ok = true;
    // The bound keeps lines[i + 4] inside the list, so a file that breaks off early is left as it
    // is.
    for (qsizetype i = 0; i + 5 < lines.size(); ++i) {
        // These two lines open a dataset 58. Its ID lines follow, so the third is at i + 4: with
        // the marker at index 6, the name is at 8 and the date at 10.
        if (lines[i] == "    -1" && lines[i + 1] == "    58") {
            // One bad date keeps the flag false for the rest of the file. A file without such a
            // dataset leaves it true.
            dates_ok = dates_ok && date.match(QString::fromUtf8(lines[i + 4])).hasMatch();
            lines[i + 4] = "<date>";
        }
    }
    return lines.join('\n');
}

// Names the first line that differs, which is easier to read than two whole files. A failing check
// returns from this helper only, so the calling test runs on.
void compare_lines(const QByteArray& got, const QByteArray& expected)
{
    const QList<QByteArray> a = got.split('\n');
    const QList<QByteArray> b = expected.split('\n');
    // Compares the lines both files have; the count is checked last, so a cut-off file is reported
    // by its length.
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        QVERIFY2(a[i] == b[i], qPrintable(QString("line %1:\n[%2]\n[%3]").arg(i + 1).arg(a[i], b[i])));
    QCOMPARE(a.size(), b.size());
}

} // namespace

// All tests and data rows write to one folder, so each uses its own file name. Reusing a name
// would give "name (1)" and the check would read the older file.
class tst_recorder_text : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void unv_file_data()
    {
        QTest::addColumn<quint64>("frames");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all declared values") << quint64(7) << "text/two_channels_7_of_7.unv";
        // The rest of each block keeps its zeros.
        QTest::newRow("fewer values") << quint64(3) << "text/two_channels_3_of_7.unv";
        // Values beyond the declared count are dropped, the next dataset stays whole.
        QTest::newRow("more values") << quint64(10) << "text/two_channels_7_of_7.unv";
    }

    void unv_file()
    {
        QFETCH(quint64, frames);
        QFETCH(QString, expected);
        fixture::source src(25600, 2);
        const QString name = QString("u_%1").arg(frames);
        {
            // The second argument is the number of values declared for each channel, fixed before
            // any data arrives.
            recorder_unv rec(src.inputs, 7);
            QVERIFY(rec.start(0.0, QString(), m_dir.path(), name));
            src.feed(frames);
            // Reaching or passing the declared count does not end the recording; here it goes on
            // until finish_writing().
            QVERIFY(rec.is_writing());
            src.device->lock_ai();
            rec.finish_writing(true);
            src.device->unlock_ai();
        }
        bool dates_ok = false;
        const QByteArray got = undated(read_all(m_dir.filePath(name + ".unv")), dates_ok);
        QVERIFY(dates_ok);
        compare_lines(got, read_all(fixture_path(expected)));
        QCOMPARE(got, read_all(fixture_path(expected)));
    }

    // No finish_writing() here: the destructor alone must leave the same file as an orderly end.
    void unv_writer_destroyed_while_writing_completes_its_file()
    {
        fixture::source src(25600, 2);
        {
            recorder_unv rec(src.inputs, 7);
            QVERIFY(rec.start(0.0, QString(), m_dir.path(), "d"));
            src.feed(7);
            QVERIFY(rec.is_writing());
        }
        bool dates_ok = false;
        QCOMPARE(undated(read_all(m_dir.filePath("d.unv")), dates_ok),
                 read_all(fixture_path("text/two_channels_7_of_7.unv")));
    }

    // With six values to a line, 1000 lines take 6000 values. After 5999 the file still shows the
    // zeros written in advance, and one more value makes the whole piece appear.
    void unv_columns_are_written_in_pieces_of_1000_lines()
    {
        fixture::source src(1000, 1);
        recorder_unv rec(src.inputs, 12000);
        QVERIFY(rec.start(0.0, QString(), m_dir.path(), "p"));
        // Reads the file again on each call while the recording is still open. Index 19 is the
        // first line of values; a shorter file gives an empty line.
        const auto first_data_line = [&] {
            const QList<QByteArray> lines = read_all(m_dir.filePath("p.unv")).split('\n');
            return lines.size() > 19 ? lines[19] : QByteArray();
        };
        src.feed(5999);
        QCOMPARE(first_data_line(), QByteArray("  0.00000e+00").repeated(6));
        src.feed(1);
        QCOMPARE(
            first_data_line(),
            QByteArray("  0.00000e+00  1.00000e+00  2.00000e+00  3.00000e+00  4.00000e+00  5.00000e+00"));
        src.device->lock_ai();
        rec.finish_writing(true);
        src.device->unlock_ai();
    }

    void unv_id_line_is_one_line_of_80_characters()
    {
        fixture::source src(1000, 1);
        src.inputs[0]->set_name(QString("x").repeated(100));
        fixture::source src2(1000, 1);
        src2.inputs[0]->set_name(QString::fromUtf8("первая\nвторая"));
        // Both recordings ask for the name "n", so the second is stored as "n (1).unv".
        for (fixture::source* s : {&src, &src2}) {
            recorder_unv rec(s->inputs, 1);
            QVERIFY(rec.start(0.0, QString(), m_dir.path(), "n"));
            s->feed(1);
            s->device->lock_ai();
            rec.finish_writing(true);
            s->device->unlock_ai();
        }
        const QList<QByteArray> long_name = read_all(m_dir.filePath("n.unv")).split('\n');
        // The name of 100 characters is cut to 80. Checking the next line as well shows that the
        // rest did not spill into it.
        QCOMPARE(long_name[8], QByteArray("x").repeated(80));
        QCOMPARE(long_name[9], QByteArray("Identification line 2"));
        const QList<QByteArray> two_lines = read_all(m_dir.filePath("n (1).unv")).split('\n');
        // The line break in the name becomes a space. Left in, it would push every following line
        // of the dataset down by one.
        QCOMPARE(QString::fromUtf8(two_lines[8]), QString::fromUtf8("первая вторая"));
        QCOMPARE(two_lines[9], QByteArray("Identification line 2"));
    }

    void csv_file()
    {
        fixture::source src(1000, 3);
        src.inputs[0]->set_name("a");
        src.inputs[1]->set_name("b");
        src.inputs[2]->set_name(QString::fromUtf8("Канал"));
        recorder_csv rec(src.inputs);
        QVERIFY(rec.start(0.0, QString(), m_dir.path(), "c"));
        // Twelve frames in three blocks, so the joins between blocks are compared as well.
        src.run(3, 4);
        src.device->lock_ai();
        rec.finish_writing(true);
        src.device->unlock_ai();
        compare_lines(read_all(m_dir.filePath("c.csv")), read_all(fixture_path("text/three_channels.csv")));
    }

    // The limit of 0.002 s is two frames at 1000 Hz, so each recording ends by itself. The time
    // column is not reset by start(): the second file goes on at 0.002.
    void csv_times_run_on_across_recordings()
    {
        fixture::source src(1000, 2);
        recorder_csv rec(src.inputs);
        for (const char* name : {"first", "second"}) {
            QVERIFY(rec.start(0.002, QString(), m_dir.path(), name));
            src.feed(2);
        }
        // The line break stands before each row, not after it, so the file ends with a semicolon.
        QCOMPARE(read_all(m_dir.filePath("first.csv")),
                 QByteArray("time;ch0;ch1;\n0;0;0.25;\n0.001;1;1.25;"));
        QCOMPARE(read_all(m_dir.filePath("second.csv")),
                 QByteArray("time;ch0;ch1;\n0.002;2;2.25;\n0.003;3;3.25;"));
    }

    void csv_numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        // Numbers keep six significant digits, so 1234567 is rounded and changes to exponent form,
        // while 12345.67 stays plain as 12345.7.
        QTest::newRow("seven digits") << 1234567.0 << QByteArray("1.23457e+06");
        QTest::newRow("six digits") << 12345.67 << QByteArray("12345.7");
        QTest::newRow("small") << 0.001 << QByteArray("0.001");
        QTest::newRow("tiny") << 1.5e-7 << QByteArray("1.5e-07");
        QTest::newRow("negative") << -0.5 << QByteArray("-0.5");
        QTest::newRow("zero") << 0.0 << QByteArray("0");
    }

    void csv_numbers()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        fixture::source src(1000, 1);
        recorder_csv rec(src.inputs);
        // The row's tag is also the file name, so new rows need tags that are unique and valid as
        // file names.
        QVERIFY(rec.start(0.0, QString(), m_dir.path(), QTest::currentDataTag()));
        src.feed(1, [value](quint64, int) { return value; });
        src.device->lock_ai();
        rec.finish_writing(true);
        src.device->unlock_ai();
        QCOMPARE(read_all(m_dir.filePath(QString(QTest::currentDataTag()) + ".csv")),
                 "time;ch0;\n0;" + text + ";");
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(tst_recorder_text)
#include "tst_recorder_text.moc"
