// One stored result as the result browser reads it: parsing of the store's
// result objects, re-reading and re-storing through a real project database.
#include "analizer_test_support.h"

#include <kvrd/data/analizerModels/analizer_item.h>
#include <kvrd/data/masterValue/master_value_model.h>

#include <QtTest>

using kvrd::data::analizerModels::analizer_item;
using namespace analizer_test;

// Checks how analizer_item takes a result apart, writes it back and re-reads it. The database
// tests share one route: sample() builds a stored_result, store() writes it, load() reads it back
// as a JSON object, and an analizer_item is built from that object. The tag decides the table,
// "Analizer" for analizerResults and other tags for pointResults, so these tests run for both
// kinds. parsesMembers() needs no database and feeds hand-written objects. Each database test has
// its own temporary project, so the tests share no state.
class tst_analizer_item : public QObject
{
    Q_OBJECT

private slots:
    void parsesStoredRows();
    void parsesMembers_data();
    void parsesMembers();
    void updateWritesItsTable_data();
    void updateWritesItsTable();
    void reloadReadsItsTable_data();
    void reloadReadsItsTable();
    void destructorLogs();

private:
    // Fills the UUIDs, both JSON documents and the three option objects, so that a part lost on
    // the way through the database shows up as a difference. The two dates stay at the defaults of
    // stored_result.
    static stored_result sample(const QString& tag)
    {
        stored_result row;
        row.object = storage_test::braced();
        row.point = storage_test::braced();
        row.record = storage_test::braced();
        row.tag = tag;
        // "docx" is present but null: hasReport goes by the presence of the key, not by its value.
        row.result = QJsonObject{{"rms", 2.5}, {"docx", QJsonValue::Null}};
        row.debug = QJsonObject{{"specs", QJsonArray()}};
        row.objectOptions = QJsonObject{{"name", "Pump 1"}};
        row.pointOptions = QJsonObject{{"label", "P-01"}};
        row.recordOptions = QJsonObject{{"recordFileName", "r1.wav"}, {"playerComment", "after repair"}};
        return row;
    }
};

void tst_analizer_item::parsesStoredRows()
{
    points_test::project project;
    // Both rows go into the same project. They cannot replace each other, as sample() makes new
    // UUIDs on each call and the tags lead to different tables.
    for (const QString& tag : {QStringLiteral("diag"), QStringLiteral("Analizer")}) {
        const stored_result row = sample(tag);
        row.store(project.storage());
        const QJsonObject result = row.load(project.storage());
        QVERIFY(!result.isEmpty());
        // Declared before the item, so that it is destroyed after it: the item keeps the bare
        // pointer, as checked below.
        kvrd::data::masterValue::master_value_model model;
        analizer_item item(project.storage(), result, &model);
        QCOMPARE(item.resultID, result.value("resultID").toInt());
        QVERIFY(item.resultID > 0);
        QCOMPARE(item.tag, tag);
        QCOMPARE(item.calcDate, row.calcDate);
        QCOMPARE(item.recordDate, row.recordDate);
        // Lengths count the UTF-8 bytes of the JSON text, not its characters; the two differ as
        // soon as a text is not plain ASCII.
        QCOMPARE(item.resultLength, text(row.result).toUtf8().size());
        QCOMPARE(item.debugLength, text(row.debug).toUtf8().size());
        QVERIFY(item.hasReport);
        QCOMPARE(item.resultJSON, QJsonValue(row.result));
        QCOMPARE(item.recordFileName, QStringLiteral("r1.wav"));
        QCOMPARE(item.playerComment, QStringLiteral("after repair"));
        QCOMPARE(item.pointLabel, QStringLiteral("P-01"));
        QCOMPARE(item.pointUUID, row.point);
        QCOMPARE(item.recordUUID, row.record);
        QCOMPARE(item.masterValueModel, &model);
        // The map exists from construction on, so callers can insert into it without creating it
        // first. It is empty here.
        QVERIFY(item.masterValues && item.masterValues->isEmpty());
        QCOMPARE(item.storage, project.storage());
        // An analyser row has no object.
        QCOMPARE(item.objectName,
                 row.analizer() ? QStringLiteral("not specified") : QStringLiteral("Pump 1"));
        QCOMPARE(item.objectUUID, row.analizer() ? QString() : row.object);
        QCOMPARE(item.objectOptions.isUndefined(), row.analizer());
    }
}

// Each row names one member and its expected value as a QVariant, so that one test function can
// compare members of different types.
void tst_analizer_item::parsesMembers_data()
{
    QTest::addColumn<QJsonObject>("result");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    const QString unset = QStringLiteral("not specified");
    // An empty result is valid input: numbers become 0, dates invalid, and the tag an empty
    // string, while the descriptive texts become "not specified".
    QTest::newRow("empty: id") << QJsonObject() << "resultID" << QVariant(0);
    QTest::newRow("empty: tag") << QJsonObject() << "tag" << QVariant(QString());
    QTest::newRow("empty: date") << QJsonObject() << "calcDate" << QVariant(QDateTime());
    QTest::newRow("empty: file") << QJsonObject() << "recordFileName" << QVariant(unset);
    QTest::newRow("empty: comment") << QJsonObject() << "playerComment" << QVariant(unset);
    QTest::newRow("empty: object") << QJsonObject() << "objectName" << QVariant(unset);
    QTest::newRow("empty: report") << QJsonObject() << "hasReport" << QVariant(false);
    // The pair shows the rule for reports: the key with a null value counts as a report, a result
    // without the key does not.
    QTest::newRow("docx null") << QJsonObject{{"resultJSON", QJsonObject{{"docx", QJsonValue::Null}}}}
                               << "hasReport" << QVariant(true);
    QTest::newRow("no docx") << QJsonObject{{"resultJSON", QJsonObject{{"rms", 1}}}} << "hasReport"
                             << QVariant(false);
    // A value of the wrong type is not converted: the number 7 does not become the label "7", but
    // the default takes its place.
    QTest::newRow("label a number") << QJsonObject{{"pointOptions", QJsonObject{{"label", 7}}}}
                                    << "pointLabel" << QVariant(unset);
    QTest::newRow("options not an object")
        << QJsonObject{{"recordOptions", "r.wav"}} << "recordFileName" << QVariant(unset);
    QTest::newRow("tag not a string") << QJsonObject{{"tag", 5}} << "tag" << QVariant(QString());
    // 2147483647 is the largest 32-bit signed value and is kept. One more, or one less than the
    // smallest value -2147483648, gives 0 instead of a wrapped or clamped number.
    QTest::newRow("length") << QJsonObject{{"resultLength", 2147483647.0}} << "resultLength"
                            << QVariant(2147483647);
    QTest::newRow("length beyond 32 bits")
        << QJsonObject{{"resultLength", qint64(2147483648)}} << "resultLength" << QVariant(0);
    QTest::newRow("length below 32 bits")
        << QJsonObject{{"debugLength", -2147483649.0}} << "debugLength" << QVariant(0);
    // Not cut to 10: a number with a fraction is no length and gives 0, like the text "10" in the
    // next row.
    QTest::newRow("length fractional") << QJsonObject{{"debugLength", 10.5}} << "debugLength" << QVariant(0);
    QTest::newRow("length a text") << QJsonObject{{"resultLength", "10"}} << "resultLength" << QVariant(0);
    QTest::newRow("date with ms") << QJsonObject{{"recordDate", "2024-03-01T08:05:09.250"}} << "recordDate"
                                  << QVariant(QDateTime(QDate(2024, 3, 1), QTime(8, 5, 9, 250)));
    QTest::newRow("date unparsable") << QJsonObject{{"recordDate", "yesterday"}} << "recordDate"
                                     << QVariant(QDateTime());
}

void tst_analizer_item::parsesMembers()
{
    QFETCH(QJsonObject, result);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    // Null storage and a null master value model are enough for parsing; the calls that read or
    // write the database are tested with a real storage.
    analizer_item item(nullptr, result, nullptr);
    const QHash<QString, QVariant> fields{{"resultID", item.resultID},
                                          {"tag", item.tag},
                                          {"calcDate", item.calcDate},
                                          {"recordDate", item.recordDate},
                                          {"recordFileName", item.recordFileName},
                                          {"playerComment", item.playerComment},
                                          {"objectName", item.objectName},
                                          {"pointLabel", item.pointLabel},
                                          {"hasReport", item.hasReport},
                                          {"resultLength", item.resultLength},
                                          {"debugLength", item.debugLength}};
    // Catches a misspelled name in the data rows. Without it the lookup would answer an invalid
    // QVariant and the failure would look like a parsing error.
    QVERIFY(fields.contains(field));
    QCOMPARE(fields.value(field), expected);
}

// "debug" is what the caller hands over and "storedDebug" what the database gives back. They
// differ only in the last row.
void tst_analizer_item::updateWritesItsTable_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QJsonValue>("debug");
    QTest::addColumn<QJsonObject>("storedDebug");

    const QJsonObject next{{"specs", QJsonArray{QJsonObject{{"name", "S"}}}}};
    QTest::newRow("analyser") << "Analizer" << QJsonValue(next) << next;
    QTest::newRow("tagged") << "diag" << QJsonValue(next) << next;
    QTest::newRow("empty tag") << "" << QJsonValue(next) << next;
    // The array stays as it is in the item's memory, but comes back from the database as {}, since
    // the stored debug output is an object.
    QTest::newRow("array stored as an empty object")
        << "diag" << QJsonValue(QJsonArray{1, 2}) << QJsonObject();
}

void tst_analizer_item::updateWritesItsTable()
{
    QFETCH(QString, tag);
    QFETCH(QJsonValue, debug);
    QFETCH(QJsonObject, storedDebug);

    points_test::project project;
    const stored_result row = sample(tag);
    row.store(project.storage());
    // Built from the loaded row and not from an empty object, because the update writes the whole
    // row and takes the other columns from the item.
    analizer_item item(project.storage(), row.load(project.storage()), nullptr);
    item.updateDebugJSON(debug);
    QCOMPARE(item.debugJSON, debug);

    // A second connection to the same database file: the counts come from plain SQL and do not
    // rest on the storage class being tested.
    storage_test::raw_connection raw(storage_test::databasePath(project.dir.path()));
    const int pointRows = raw.scalar("SELECT COUNT(*) FROM pointResults").toInt();
    const int analizerRows = raw.scalar("SELECT COUNT(*) FROM analizerResults").toInt();
    // A replacing write: still one row, in the item's own table only.
    QCOMPARE(pointRows, row.analizer() ? 0 : 1);
    QCOMPARE(analizerRows, row.analizer() ? 1 : 0);

    // Only the debug output may have changed. As the row is replaced as a whole, a column the item
    // forgot to pass on would be lost, hence the comparison of the others.
    const QJsonObject back = row.load(project.storage());
    QCOMPARE(back.value("debugJSON").toObject(), storedDebug);
    QCOMPARE(back.value("resultJSON").toObject(), row.result);
    QCOMPARE(back.value("pointOptions").toObject(), row.pointOptions);
    QCOMPARE(back.value("recordOptions").toObject(), row.recordOptions);
    QCOMPARE(back.value("calcDate").toString(), row.calcDate.toString(Qt::ISODate));
    QCOMPARE(back.value("recordDate").toString(), row.recordDate.toString(Qt::ISODate));
    if (!row.analizer())
        QCOMPARE(back.value("objectOptions").toObject(), row.objectOptions);
    // Stored indented.
    const QString column = raw.scalar(row.analizer() ? "SELECT resultJSON FROM analizerResults"
                                                     : "SELECT resultJSON FROM pointResults")
                               .toString();
    // Looked up as raw text, since load() parses the JSON and the layout is lost there. Compact
    // JSON holds no line break, so one "\n" is enough to tell the forms apart.
    QVERIFY(column.contains(u'\n'));
}

void tst_analizer_item::reloadReadsItsTable_data()
{
    QTest::addColumn<QString>("tag");
    QTest::newRow("analyser") << "Analizer";
    QTest::newRow("tagged") << "diag";
}

void tst_analizer_item::reloadReadsItsTable()
{
    QFETCH(QString, tag);

    points_test::project project;
    stored_result row = sample(tag);
    row.store(project.storage());
    analizer_item item(project.storage(), row.load(project.storage()), nullptr);
    // A marker put in by hand: the item has no master value model, so if reloadItem() cleared or
    // rebuilt the map, this entry would be gone.
    item.masterValues->insert("rms", QPointF(0, 2.5));

    // The row is calculated again, with a new result.
    row.result = QJsonObject{{"rms", 7.0}};
    // The date moves by a minute, so that a reload that kept the old date is noticed as well as
    // one that kept the old result.
    row.calcDate = row.calcDate.addSecs(60);
    row.store(project.storage());
    item.reloadItem();
    QCOMPARE(item.resultJSON, QJsonValue(row.result));
    QCOMPARE(item.calcDate, row.calcDate);
    QCOMPARE(item.tag, tag);
    QCOMPARE(item.recordFileName, QStringLiteral("r1.wav"));
    // The new result has no "docx", so the flag must fall back from true to false and not merely
    // be set when a report appears.
    QVERIFY(!item.hasReport);
    // Compared with the id the row has now, not with the earlier one, as storing a row again may
    // give it a new id.
    QCOMPARE(item.resultID, row.load(project.storage()).value("resultID").toInt());
    // The master values are the table's to recompute.
    QCOMPARE(item.masterValues->value("rms"), QPointF(0, 2.5));

    // A row that is gone reads as an empty result.
    storage_test::raw_connection raw(storage_test::databasePath(project.dir.path()));
    // Deleted past the storage, so the item is not told. The reload then sets the members back to
    // the defaults of an empty result instead of keeping the old values.
    QVERIFY(raw.exec(row.analizer() ? "DELETE FROM analizerResults" : "DELETE FROM pointResults"));
    item.reloadItem();
    QCOMPARE(item.resultID, 0);
    QVERIFY(item.tag.isEmpty());
    QCOMPARE(item.pointLabel, QStringLiteral("not specified"));
}

void tst_analizer_item::destructorLogs()
{
    // Capturing starts before the item exists, and the inner scope ends the item before the log is
    // searched.
    storage_test::log_capture log;
    {
        analizer_item item(nullptr, QJsonObject(), nullptr);
    }
    QCOMPARE(log.matching(QtDebugMsg, "^\\d\\d:\\d\\d:\\d\\d \\[analizer_item\\] analizer_item::destructor$")
                 .size(),
             1);
}

// No GUI application is needed: the tests here touch neither icons nor brushes.
QTEST_GUILESS_MAIN(tst_analizer_item)
#include "tst_analizer_item.moc"
