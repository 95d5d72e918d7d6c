// The debug log collector: line building, bounds, draining, switching and the
// pass-through. The collector's state is process-wide, so every test leaves it
// uninstalled; the previous handler is a log_capture that records what passes.
#include "storage_test_support.h"

#include <kvrd/data/sync/debug_log_collector.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

using kvrd::data::sync::debug_log_collector;

namespace {

// Only the presence of this variable counts: main() takes the child path whenever it is set, and
// the re-entrancy test sets it to "1" for the process it starts.
const char* const child_variable = "KVRD_COLLECTOR_CHILD";
// Start of the text in the record that reports losses. isNotice() recognises the record by it, so
// a logged test line must not begin the same way or texts() would drop it.
const QString notice_prefix = QStringLiteral("[SYNC][DEBUG] Local debug buffer lost ");

QtMessageHandler currentHandler()
{
    // Qt has no getter for the handler, so it is swapped out and put straight back. Between the
    // two calls Qt's default handler is active, and a message from another thread would go there.
    const QtMessageHandler handler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(handler);
    return handler;
}

// Feeds a message straight to the installed handler, with the given context.
void deliver(QtMsgType type, const char* category, const QString& text)
{
    // Calling the handler directly lets a test pass a null category or a type outside the enum,
    // and a fatal message does not go through qFatal(), which would end the process.
    const QMessageLogContext context(nullptr, 0, nullptr, category);
    currentHandler()(type, context, text);
}

void logText(const QString& text)
{
    // Without noquote() QDebug would put the text in quotes and escape its line ends, so the
    // splitting tests would see no real CR or LF.
    qDebug().noquote() << text;
}

bool isNotice(const QJsonValue& record)
{
    return record[QStringLiteral("text")].toString().startsWith(notice_prefix);
}

QString noticeText(quint64 lost, quint64 truncated)
{
    // The arg() calls apply to the literal alone, before the prefix is joined on. noticeText(1, 0)
    // ends in "lost 1 lines and truncated 0 lines."
    return notice_prefix + QStringLiteral("%1 lines and truncated %2 lines.").arg(lost).arg(truncated);
}

// Skips notices, so a caller that cares whether one is present must also check the size of the
// record array.
QStringList texts(const QJsonArray& records)
{
    QStringList result;
    for (const QJsonValue& record : records) {
        if (!isNotice(record))
            result.append(record[QStringLiteral("text")].toString());
    }
    return result;
}

bool isUtcTimestamp(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
    return form.match(text).hasMatch();
}

// Builds a line of exactly the given length that carries its own position: numbered(7, 8) is
// "0007:xxx". The number and colon take five characters, so length must be at least 5.
QString numbered(int index, int length)
{
    QString text = QStringLiteral("%1:").arg(index, 4, 10, QLatin1Char('0'));
    text.append(QString(length - text.size(), QLatin1Char('x')));
    return text;
}

std::atomic<int> laterMessages{0};

// Counts and drops the message, so a count of zero proves that nothing was routed here.
void laterHandler(QtMsgType, const QMessageLogContext&, const QString&)
{
    ++laterMessages;
}

// Child: a previous handler that logs again and reports through the collector.
void reentrantHandler(QtMsgType, const QMessageLogContext&, const QString& text)
{
    // Writes with stdio because this is itself a message handler. The "previous:" mark lets the
    // parent tell these lines from text that reached standard error by another way.
    std::fprintf(stderr, "previous:%s\n", qPrintable(text));
    std::fflush(stderr);
    // Only "trigger" logs further, so even if "again" came back here the nesting would end at that
    // level.
    if (text == QLatin1String("trigger")) {
        qWarning("again");
        debug_log_collector::localDiagnostic(QStringLiteral("inner"));
    }
}

// The order matters: the re-entrant handler must be in place before install() so that the
// collector passes messages on to it. The captured texts go to standard output as JSON, while the
// handler writes to standard error, so the parent can check the two separately.
int runChild()
{
    qSetMessagePattern(QStringLiteral("%{message}"));
    qInstallMessageHandler(&reentrantHandler);
    debug_log_collector::install();
    qDebug("trigger");
    const QStringList captured = texts(debug_log_collector::takeLines(512));
    debug_log_collector::uninstall();
    std::printf(
        "%s\n",
        QJsonDocument(QJsonArray::fromStringList(captured)).toJson(QJsonDocument::Compact).constData());
    return 0;
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, not just each function, so every row
// starts with a fresh capture and a newly installed collector.
class tst_debug_log_collector : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        qSetMessagePattern(QStringLiteral("%{message}"));
        capture = std::make_unique<storage_test::log_capture>();
        // Must be read after the capture is created and before install(); later it would hold the
        // collector's own handler, and the comparison in cleanup() would be meaningless.
        before = currentHandler();
        debug_log_collector::install();
    }
    void cleanup()
    {
        // Runs even when a test stopped at a failed check. Uninstalling comes before
        // capture.reset() so that the collector is not left passing messages to a destroyed
        // capture.
        debug_log_collector::uninstall();
        QVERIFY(currentHandler() == before);
        capture.reset();
    }

    void splitsAtLineEnds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // Each line end starts a new line, even at the end of the text: CR LF counts as one, so
        // three ends give four lines, the last one empty.
        QTest::newRow("CR LF, CR, LF") << QStringLiteral("a\r\nb\rc\n") << QStringList{"a", "b", "c", ""};
        QTest::newRow("empty text") << QString() << QStringList{""};
        QTest::newRow("no line end") << QStringLiteral("one") << QStringList{"one"};
        QTest::newRow("LF CR is two ends") << QStringLiteral("a\n\rb") << QStringList{"a", "", "b"};
        QTest::newRow("blank lines") << QStringLiteral("\r\n\r\n") << QStringList{"", "", ""};
    }
    void splitsAtLineEnds()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        logText(text);
        const QJsonArray records = debug_log_collector::takeLines(512);
        QCOMPARE(texts(records), lines);
        // texts() leaves notices out, so comparing the raw size as well proves that no notice was
        // added.
        QCOMPARE(records.size(), lines.size());
        // Every line of one message shares its timestamp; the message passes on unchanged.
        for (const QJsonValue& record : records)
            QCOMPARE(record[QStringLiteral("timestamp")], records.first()[QStringLiteral("timestamp")]);
        QVERIFY(isUtcTimestamp(records.first()[QStringLiteral("timestamp")].toString()));
        QCOMPARE(capture->all(QtDebugMsg), QStringList{text});
    }

    // The limit is 4096 bytes of UTF-8, while keptUnits counts UTF-16 units. A character that does
    // not fit whole is dropped.
    void cutsLongLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("keptUnits");
        QTest::addColumn<bool>("truncated");
        const QString zhe(QChar(0x0436));
        const QString smile = QString::fromUcs4(U"\U0001F600");
        QTest::newRow("5000 ASCII") << QString(5000, u'a') << int(4096) << true;
        QTest::newRow("exactly 4096 ASCII") << QString(4096, u'a') << int(4096) << false;
        // Two bytes each: 4096 / 2 = 2048 characters fit out of 3000.
        QTest::newRow("3000 two-byte") << zhe.repeated(3000) << int(2048) << true;
        QTest::newRow("2048 two-byte") << zhe.repeated(2048) << int(2048) << false;
        // 4095 + 2 = 4097 bytes, one too many, so the whole last character goes.
        QTest::newRow("two-byte across the byte edge") << QString(4095, u'a') + zhe << int(4095) << true;
        // Each pair is two units but four bytes: 4096 / 4 = 1024 pairs, which is 2048 units.
        QTest::newRow("1500 surrogate pairs") << smile.repeated(1500) << int(2048) << true;
        // The line is exactly 4096 units long but 4094 + 4 = 4098 bytes, so the byte count decides
        // and the pair is dropped.
        QTest::newRow("pair across the byte edge") << QString(4094, u'a') + smile << int(4094) << true;
        // A cut at 4096 units would leave half a surrogate pair, so the line ends before it.
        QTest::newRow("pair across the unit edge") << QString(4095, u'a') + smile << int(4095) << true;
        // 4090 + 4 bytes leave room for two of the ten letters: 4096 bytes, but 4090 + 2 + 2 =
        // 4094 units.
        QTest::newRow("pair ending at the unit edge")
            << QString(4090, u'a') + smile + QString(10, u'b') << int(4094) << true;
    }
    void cutsLongLines()
    {
        QFETCH(QString, line);
        QFETCH(int, keptUnits);
        QFETCH(bool, truncated);
        logText(line);
        const QJsonArray records = debug_log_collector::takeLines(512);
        // A cut line is still delivered; the notice comes in front of it and counts it as
        // truncated, not lost.
        QCOMPARE(records.size(), truncated ? 2 : 1);
        if (truncated)
            QCOMPARE(records[0][QStringLiteral("text")].toString(), noticeText(0, 1));
        const QString kept = records.last()[QStringLiteral("text")].toString();
        QCOMPARE(kept, line.left(keptUnits));
        QVERIFY(kept.toUtf8().size() <= 4096);
    }

    void categories_data()
    {
        QTest::addColumn<QByteArray>("category");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QByteArray() << QStringLiteral("default");
        QTest::newRow("named") << QByteArray("kvrd.point") << QStringLiteral("kvrd.point");
        QTest::newRow("200 characters") << QByteArray(200, 'c') << QString(128, u'c');
        // 127 letters plus a pair would exceed the limit of 128, and half a pair must not be kept,
        // so 127 remain.
        QTest::newRow("pair at the edge")
            << QByteArray(127, 'c') + QByteArray("\xF0\x9F\x98\x80") << QString(127, u'c');
    }
    void categories()
    {
        QFETCH(QByteArray, category);
        QFETCH(QString, expected);
        // constData() of a null QByteArray points to an empty string, so the null category has to
        // be passed on explicitly.
        deliver(QtWarningMsg, category.isNull() ? nullptr : category.constData(), QStringLiteral("x"));
        const QJsonArray records = debug_log_collector::takeLines(512);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0][QStringLiteral("category")].toString(), expected);
    }

    void severities_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("debug") << int(QtDebugMsg) << QStringLiteral("debug");
        QTest::newRow("info") << int(QtInfoMsg) << QStringLiteral("info");
        QTest::newRow("warning") << int(QtWarningMsg) << QStringLiteral("warning");
        QTest::newRow("critical") << int(QtCriticalMsg) << QStringLiteral("critical");
        QTest::newRow("fatal") << int(QtFatalMsg) << QStringLiteral("fatal");
        // 7 is no QtMsgType value; an unknown type is expected to be reported as "debug".
        QTest::newRow("unknown") << 7 << QStringLiteral("debug");
    }
    void severities()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        // Two lines in one message show that each line gets the severity, not just the first.
        deliver(QtMsgType(type), "default", QStringLiteral("one\ntwo"));
        const QJsonArray records = debug_log_collector::takeLines(512);
        QCOMPARE(records.size(), 2);
        for (const QJsonValue& record : records)
            QCOMPARE(record[QStringLiteral("severity")].toString(), name);
    }

    // Lost lines are the oldest; the kept ones stay in order.
    void evictsOldest_data()
    {
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("linesPerMessage");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("minKept");
        QTest::addColumn<int>("maxKept");
        // Two bounds apply, 512 lines and 1 MiB. Here the line count decides: 600 - 512 = 88 lines
        // are lost within a single message.
        QTest::newRow("600 lines in one message") << 1 << 600 << 8 << 512 << 512;
        QTest::newRow("513 messages") << 513 << 1 << 8 << 512 << 512;
        // 4000 bytes of text and 256 of overhead: at most 246 lines in 1 MiB.
        QTest::newRow("heavy lines in one message") << 1 << 512 << 4000 << 230 << 246;
        QTest::newRow("heavy messages") << 300 << 1 << 4000 << 230 << 246;
    }
    void evictsOldest()
    {
        QFETCH(int, messages);
        QFETCH(int, linesPerMessage);
        QFETCH(int, length);
        QFETCH(int, minKept);
        QFETCH(int, maxKept);
        int index = 0;
        for (int m = 0; m < messages; ++m) {
            QStringList lines;
            // The index runs on across messages, so the number in a line is its position in the
            // whole sequence.
            for (int l = 0; l < linesPerMessage; ++l)
                lines.append(numbered(index++, length));
            logText(lines.join(u'\n'));
        }
        const int total = index;
        const QJsonArray first = debug_log_collector::takeLines(512);
        QVERIFY(isNotice(first.first()));
        const QRegularExpression counts(QStringLiteral("lost (\\d+) lines and truncated 0 lines"));
        // If the notice does not match, for instance because it reports truncated lines, this is 0
        // and the sum below fails whenever lines were lost.
        const int lost = counts.match(first.first()[QStringLiteral("text")].toString()).captured(1).toInt();
        QStringList kept = texts(first);
        // The notice takes one of the 512 places, so with 512 lines kept the first call returns
        // 511 of them and this one the last. The loss must not be reported again.
        const QJsonArray rest = debug_log_collector::takeLines(512);
        QVERIFY(rest.isEmpty() || !isNotice(rest.first()));
        kept += texts(rest);
        QVERIFY2(kept.size() >= minKept && kept.size() <= maxKept, qPrintable(QString::number(kept.size())));
        // Every line is either kept or counted as lost: 88 + 512 = 600.
        QCOMPARE(lost + kept.size(), total);
        // The kept lines must be the last ones without a gap; with 600 logged and 512 kept, the
        // first is number 88.
        for (int i = 0; i < kept.size(); ++i)
            QCOMPARE(kept[i], numbered(total - int(kept.size()) + i, length));
        QVERIFY(debug_log_collector::takeLines(512).isEmpty());
    }

    void drains_data()
    {
        QTest::addColumn<int>("logged");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<bool>("firstNotice");
        QTest::addColumn<int>("firstLines");
        QTest::addColumn<int>("secondLines");
        // The second drain takes up to 1000 and never repeats the notice.
        QTest::newRow("0 after a loss") << 513 << 0 << false << 0 << 511;
        // A maximum of zero or less takes nothing and leaves the loss notice for the next call.
        QTest::newRow("negative after a loss") << 513 << -5 << false << 0 << 511;
        // The notice counts towards the maximum, so a call for one record returns only the notice
        // and all 512 lines stay.
        QTest::newRow("1 after a loss") << 513 << 1 << true << 0 << 512;
        // A call returns at most 512 records even when 1000 are asked for: the notice and 511
        // lines, leaving one.
        QTest::newRow("1000 after a loss") << 513 << 1000 << true << 511 << 1;
        QTest::newRow("1 without loss") << 3 << 1 << false << 1 << 2;
        QTest::newRow("1000 without loss") << 512 << 1000 << false << 512 << 0;
    }
    void drains()
    {
        QFETCH(int, logged);
        QFETCH(int, maximum);
        QFETCH(bool, firstNotice);
        QFETCH(int, firstLines);
        QFETCH(int, secondLines);
        for (int i = 0; i < logged; ++i)
            logText(numbered(i, 8));
        const QJsonArray first = debug_log_collector::takeLines(maximum);
        QCOMPARE(first.size(), firstLines + (firstNotice ? 1 : 0));
        if (firstNotice) {
            const QJsonObject notice = first[0].toObject();
            QCOMPARE(notice.size(), 4);
            QCOMPARE(notice[QStringLiteral("text")].toString(), noticeText(1, 0));
            QCOMPARE(notice[QStringLiteral("severity")].toString(), QStringLiteral("warning"));
            QCOMPARE(notice[QStringLiteral("category")].toString(), QStringLiteral("sync.debug"));
            QVERIFY(isUtcTimestamp(notice[QStringLiteral("timestamp")].toString()));
        }
        const QJsonArray second = debug_log_collector::takeLines(1000);
        // A loss stays pending until a call has delivered its notice, so the second drain must
        // then begin with it.
        const bool lossPending = logged > 512 && !firstNotice;
        QCOMPARE(second.size(), secondLines + (lossPending ? 1 : 0));
        QCOMPARE(lossPending, !second.isEmpty() && isNotice(second.first()));
        const QStringList all = texts(first) + texts(second);
        const int oldestKept = std::max(0, logged - 512);
        for (int i = 0; i < all.size(); ++i)
            QCOMPARE(all[i], numbered(oldestKept + i, 8));
    }

    void disableEmptiesAndPassesOn()
    {
        // One line more than the buffer holds, so that a loss is pending too; the empty result
        // below shows that disabling discards the notice along with the lines.
        for (int i = 0; i < 513; ++i)
            logText(numbered(i, 8));
        debug_log_collector::setEnabled(false);
        logText(QStringLiteral("while disabled"));
        QVERIFY(debug_log_collector::takeLines(512).isEmpty());
        QVERIFY(capture->all(QtDebugMsg).contains(QStringLiteral("while disabled")));
        debug_log_collector::setEnabled(false);
        // Each state is set twice to check that repeating a call changes nothing. Enabling again
        // must not bring back old lines or the old loss count.
        debug_log_collector::setEnabled(true);
        debug_log_collector::setEnabled(true);
        QVERIFY(debug_log_collector::takeLines(512).isEmpty());
        logText(QStringLiteral("after"));
        QCOMPARE(texts(debug_log_collector::takeLines(512)), QStringList{"after"});
    }

    void installTwiceAndUninstall()
    {
        // A second install() must not make the collector its own previous handler. The message is
        // captured once and passed on once.
        debug_log_collector::install();
        logText(QStringLiteral("once"));
        QCOMPARE(texts(debug_log_collector::takeLines(512)), QStringList{"once"});
        QCOMPARE(capture->all(QtDebugMsg), QStringList{"once"});
        logText(QStringLiteral("left in the buffer"));
        debug_log_collector::uninstall();
        QVERIFY(currentHandler() == before);
        logText(QStringLiteral("uninstalled"));
        QVERIFY(capture->all(QtDebugMsg).contains(QStringLiteral("uninstalled")));
        // Enabled but not installed: nothing is captured and the old line is gone.
        debug_log_collector::setEnabled(true);
        QVERIFY(debug_log_collector::takeLines(512).isEmpty());
        // A repeated uninstall() must leave the restored handler in place.
        debug_log_collector::uninstall();
        QVERIFY(currentHandler() == before);
        // Puts back the state that init() set up, which cleanup() then takes down.
        debug_log_collector::install();
    }

    void uninstallReplacesALaterHandler()
    {
        // Stands on top of the collector's handler. uninstall() restores the handler from before
        // install() even though the collector is no longer the current one.
        qInstallMessageHandler(&laterHandler);
        debug_log_collector::uninstall();
        QVERIFY(currentHandler() == before);
        logText(QStringLiteral("back"));
        QCOMPARE(laterMessages.load(), 0);
        QVERIFY(capture->all(QtDebugMsg).contains(QStringLiteral("back")));
        debug_log_collector::install();
    }

    void localDiagnosticIsNeverCaptured()
    {
        // The percent sign checks that the text is passed on literally, not used as a format
        // string.
        debug_log_collector::localDiagnostic(QStringLiteral("link down 50%"));
        const QStringList passed = capture->all(QtInfoMsg);
        QCOMPARE(passed.size(), 1);
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[SYNC\\]\\[DEBUG\\] link down 50%$"))
                .match(passed.first())
                .hasMatch(),
            qPrintable(passed.first()));
        QVERIFY(debug_log_collector::takeLines(512).isEmpty());
    }

    // Runs this same program again as a child, since the nested output goes to the standard error
    // of the whole process and can be read cleanly only from outside.
    void reentrantPreviousHandlerGoesToStandardError()
    {
        QProcess child;
        // Starts from a copy of the parent's environment, so the child keeps settings it may need
        // to start, such as library paths.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(child_variable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        const QString output = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
        const QStringList errors = QString::fromLocal8Bit(child.readAllStandardError()).split(u'\n');
        // Neither the nested warning nor the nested diagnostic may enter the buffer.
        QCOMPARE(output, QStringLiteral("[\"trigger\"]"));
        QVERIFY(errors.contains(QStringLiteral("previous:trigger")));
        QVERIFY(errors.contains(QStringLiteral("again")));
        // Exactly one such line: the diagnostic must neither be swallowed nor printed twice.
        QCOMPARE(errors
                     .filter(QRegularExpression(
                         QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[SYNC\\]\\[DEBUG\\] inner$")))
                     .size(),
                 1);
        // The nested warning must appear as plain text and not reach the previous handler a second
        // time.
        QVERIFY(errors.filter(QStringLiteral("previous:again")).isEmpty());
    }

private:
    std::unique_ptr<storage_test::log_capture> capture;
    // The handler found before install(), which cleanup() expects to be current again after
    // uninstall().
    QtMessageHandler before = nullptr;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Checked before any test is run, so the child prints only its own result and does not start
    // the tests, which would start further children.
    if (qEnvironmentVariableIsSet(child_variable))
        return runChild();
    tst_debug_log_collector test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_debug_log_collector.moc"
