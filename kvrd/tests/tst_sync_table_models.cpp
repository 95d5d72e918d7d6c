// The point list and the recordings table over the sync container of a real
// project: labels by state, row lookups, the recordings of one state newest
// first, the size and date texts, and row removal.
#include "sync_test_support.h"

#include <kvrd/data/sync/r_project.h>
#include <kvrd/data/sync/sync_points_list_model.h>
#include <kvrd/data/sync/sync_records_model.h>

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <ctime>

using namespace kvrd::data::sync;
using kvrd::data::sync::table::sync_points_list_model;
using kvrd::data::sync::table::sync_records_model;
using sync_test::recorded_project;
using sync_test::serverRecord;

namespace {

// Midnight UTC of that day: 19783 days of 86400 seconds since the epoch. The server dates below
// are offsets in seconds from it, so a larger offset means a newer recording.
constexpr qint64 base = 1709251200; // 2024-03-01, the fixture's first date

// One element of the server's point list. The uuid stands beside the options and again inside
// them; the label sits inside the options.
QJsonObject pointElement(const QString& uuid, const QString& label)
{
    return QJsonObject{{"point_uuid", uuid},
                       {"point_options_json", QJsonObject{{"label", label}, {"uuid", uuid}}}};
}

// Reads column 0 through the model and not from the records, so the result has the order and the
// texts a view would get. An empty model gives an empty list.
QStringList names(const sync_records_model& model)
{
    QStringList found;
    for (int row = 0; row < model.rowCount(); ++row)
        found.append(model.index(row, 0).data().toString());
    return found;
}

} // namespace

// The cases write into points and records, so init() builds a new project for each run of a case.
// It leaves point 0 with four recordings: one LOCAL, two REMOTE and one BOTH. The record models
// work on the container's own r_record objects, so the container has to outlive them; the models
// are locals of their case and are gone before cleanup() drops the container.
class tst_sync_table_models : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pointLabels();
    void pointLookups();

    void recordsByState_data();
    void recordsByState();
    void remoteFilterSortsByServerDate();
    void equalDatesInReverseKeyOrder();
    void headerAndShape();
    void sizeTexts_data();
    void sizeTexts();
    void dateText_data();
    void dateText();
    void appendRowOfAnotherState();
    void removeRows_data();
    void removeRows();

private:
    // The container keys its points by uuid, so the fixture's list translates a position into a
    // key. A key the container lacks gives a null pointer.
    r_point* point(int i) const { return container->points.value(p->content.pointUuids.at(i).toString()); }
    std::unique_ptr<recorded_project> p;
    // Built from the project that p holds. Declared after p, it is destroyed before it, the same
    // order cleanup() uses.
    std::unique_ptr<r_project> container;
};

void tst_sync_table_models::init()
{
    p = std::make_unique<recorded_project>();
    // Point 0: two project recordings, the second one shared with the server.
    p->addRecording(0, "old", 0);
    // The larger last argument makes "new" the newer of the two, which appendRowOfAnotherState()
    // relies on.
    p->addRecording(0, "new", 500);
    container = std::make_unique<r_project>(p->get(), nullptr);
    r_point* first = point(0);
    QCOMPARE(first->records.size(), 2);
    // The server lists "new" as it is, and two recordings only it has.
    const r_record* shared = nullptr;
    // Records are kept by uuid, so their position does not tell which is which. The stored name is
    // "record_new.wav", hence contains() and not a comparison.
    for (const r_record* record : std::as_const(first->records)) {
        if (record->localFileName.contains("new"))
            shared = record;
    }
    QVERIFY(shared);
    // The entry for "new" repeats the name, size, JSON and date the project holds, so both sides
    // agree and it becomes BOTH. "old" is not listed and stays LOCAL. s1 and s2 have uuids the
    // project lacks and come in as REMOTE, which makes 2 + 2 = 4 records.
    first->setRecordsSyncState(
        QJsonArray{serverRecord(shared->uuid, shared->localFileName, shared->localSize, shared->localJson,
                                QJsonObject(), shared->localDate.toSecsSinceEpoch()),
                   serverRecord(QUuid::createUuid().toString(), "s1.wav", 2048, QJsonObject(), QJsonObject(),
                                base + 100),
                   serverRecord(QUuid::createUuid().toString(), "s2.wav", 4096, QJsonObject(), QJsonObject(),
                                base + 900)});
    QCOMPARE(first->records.size(), 4);
    // A failed check in init() makes Qt Test skip the case, so the cases can count on these
    // numbers.
    QCOMPARE(first->getRecordsCountBySyncState(LOCAL), 1);
    QCOMPARE(first->getRecordsCountBySyncState(REMOTE), 2);
    QCOMPARE(first->getRecordsCountBySyncState(BOTH), 1);
}

void tst_sync_table_models::cleanup()
{
    container.reset();
    p.reset();
}

void tst_sync_table_models::pointLabels()
{
    // A point only the server has, and point 1 listed with another label.
    const QString serverOnly = QUuid::createUuid().toString();
    container->setPointsSyncState(
        QJsonArray{pointElement(serverOnly, "Far"), pointElement(point(1)->uuid, "P1 renamed")});
    r_point* remote = container->points.value(serverOnly);
    QVERIFY(remote);
    QCOMPARE(remote->state, REMOTE);
    QCOMPARE(point(1)->state, NOT_EQ);
    // Point 0 differs from the server in other keys only.
    r_point* same = point(0);
    QJsonObject options = same->localJson;
    options.insert("comment", "changed on the server");
    // One differing key is enough for NOT_EQ while both labels are still "P0". The model has to
    // show such a label once, not as "P0 / P0".
    same->setRemoteData(QJsonObject{{"point_uuid", same->uuid}, {"point_options_json", options}});
    QCOMPARE(same->state, NOT_EQ);

    sync_points_list_model model({same, point(1), remote}, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.rowCount(model.index(0)), 0);
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("P0"));
    QCOMPARE(model.index(1).data().toString(), QStringLiteral("P1 / P1 renamed"));
    // A REMOTE point has no local side: an empty text.
    QCOMPARE(model.index(2).data(), QVariant(QString()));
    QVERIFY(!model.index(0).data(Qt::EditRole).isValid());
    QVERIFY(!model.index(0).data(Qt::ToolTipRole).isValid());
    // Row 3 is outside the list, so index() gives an invalid index, and data() has to answer it
    // with an invalid value.
    QVERIFY(!model.data(model.index(3), Qt::DisplayRole).isValid());

    // The texts follow the records as they change.
    point(1)->localJson.insert("label", "P1 renamed");
    // Both labels are equal now, so the two-part text shrinks to one. The model was not told of
    // the change: it builds the text when asked.
    QCOMPARE(model.index(1).data().toString(), QStringLiteral("P1 renamed"));
}

void tst_sync_table_models::pointLookups()
{
    r_point* a = point(0);
    r_point* b = point(1);
    // The same point stands in rows 0 and 2: the search by point gives the first of them, the
    // search by row finds it in both.
    sync_points_list_model model({a, b, a}, nullptr);
    QCOMPARE(model.getIndexByPoint(a), 0);
    QCOMPARE(model.getIndexByPoint(b), 1);
    QCOMPARE(model.getIndexByPoint(nullptr), -1);
    QCOMPARE(model.getPointByIndex(0), a);
    QCOMPARE(model.getPointByIndex(2), a);
    QCOMPARE(model.getPointByIndex(3), nullptr);
    QCOMPARE(model.getPointByIndex(-1), nullptr);

    sync_points_list_model empty({}, nullptr);
    QCOMPARE(empty.rowCount(), 0);
    QCOMPARE(empty.getPointByIndex(0), nullptr);
    QCOMPARE(empty.getIndexByPoint(a), -1);
}

void tst_sync_table_models::recordsByState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("dates");
    QTest::newRow("local") << int(LOCAL) << QStringList{"record_old.wav"} << QStringList{"01/03/2024"};
    // s2 is dated base + 900 and s1 base + 100, so s2 comes first.
    QTest::newRow("remote") << int(REMOTE) << QStringList{"s2.wav", "s1.wav"}
                            << QStringList{"01/03/2024", "01/03/2024"};
    QTest::newRow("both") << int(BOTH) << QStringList{"record_new.wav"} << QStringList{"01/03/2024"};
    // The fixture has no such record, so this row runs the checks on an empty table.
    QTest::newRow("not equal") << int(NOT_EQ) << QStringList{} << QStringList{};
}

void tst_sync_table_models::recordsByState()
{
    QFETCH(int, state);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, dates);
    sync_records_model model(point(0), syncState(state));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(names(model), expected);
    QCOMPARE(model.getRecords().size(), expected.size());
    for (int row = 0; row < model.rowCount(); ++row) {
        r_record* record = model.getRecords().at(row);
        QCOMPARE(record->state, syncState(state));
        // Column 2 on purpose: the lookup goes by the row of the index, whatever its column.
        QCOMPARE(model.getRecordByIndex(model.index(row, 2)), record);
        QCOMPARE(model.getIndexByRecord(record), row);
        // The cell holds the date and the time on two lines; section() keeps the first. In the
        // zone main() sets, base is 03:00 on the same day.
        QCOMPARE(model.index(row, 1).data().toString().section('\n', 0, 0), dates.at(row));
        QVERIFY(!model.index(row, 3).data().isValid());
        QVERIFY(!model.index(row, 0).data(Qt::ToolTipRole).isValid());
    }
    if (state == REMOTE)
        QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("4.0 KB"));
    QCOMPARE(model.getRecordByIndex(QModelIndex()), nullptr);
    // The row count is one past the last row, so this index is invalid too.
    QCOMPARE(model.getRecordByIndex(model.index(model.rowCount(), 0)), nullptr);
    QCOMPARE(model.getIndexByRecord(nullptr), -1);

    // Changes of the point reach the table on refresh only.
    const int before = model.rowCount();
    // Gives all four records the filtered state behind the model's back. The "remote" table stays
    // at 2 rows and "not equal" at 0 until refresh() filters again and finds 4.
    for (r_record* record : std::as_const(point(0)->records))
        record->state = syncState(state);
    QCOMPARE(model.rowCount(), before);
    model.refresh();
    QCOMPARE(model.rowCount(), 4);
}

void tst_sync_table_models::remoteFilterSortsByServerDate()
{
    // Local dates in the opposite order must not matter under a REMOTE filter.
    const QList<r_record*> remote = point(0)->getRecordsBySyncState(REMOTE);
    QCOMPARE(remote.size(), 2);
    // Mirrors the dates: s1, at base + 100 on the server, gets base + 4900 locally, and s2, at
    // base + 900, gets base + 4100. Sorting by the wrong side would swap the two names.
    for (r_record* record : remote)
        record->localDate =
            QDateTime::fromSecsSinceEpoch(base + 5000 - (record->remoteDate.toSecsSinceEpoch() - base));
    sync_records_model model(point(0), REMOTE);
    QCOMPARE(names(model), (QStringList{"s2.wav", "s1.wav"}));

    // Under another filter the project dates decide, also for a REMOTE record
    // appended to it; it still shows its server side.
    sync_records_model local(point(0), LOCAL);
    // An appended record is sorted in, not left at the end. By local date the order becomes s1,
    // s2, old.
    local.appendRow(remote.at(0));
    local.appendRow(remote.at(1));
    const QStringList order = names(local);
    QCOMPARE(order.size(), 3);
    // The earlier server date belongs to the later local date, here s1. It is worked out from the
    // records, so the order of getRecordsBySyncState() does not matter.
    const QString earlierOnServer = remote.at(0)->remoteDate < remote.at(1)->remoteDate
                                        ? remote.at(0)->remoteFileName
                                        : remote.at(1)->remoteFileName;
    QCOMPARE(order.at(0), earlierOnServer);
    QCOMPARE(order.at(2), QStringLiteral("record_old.wav"));
}

void tst_sync_table_models::equalDatesInReverseKeyOrder()
{
    r_point* target = point(1);
    QStringList keys;
    QJsonArray list;
    for (int i = 0; i < 3; ++i) {
        const QString uuid = QUuid::createUuid().toString();
        keys.append(uuid);
        // One date for all three, so the date cannot decide the order.
        list.append(serverRecord(uuid, uuid + ".wav", 100, QJsonObject(), QJsonObject(), base + 60));
    }
    target->setRecordsSyncState(list);
    std::sort(keys.begin(), keys.end());
    // Holds only if point 1 had no recordings before and the container iterates its keys in
    // ascending order.
    QCOMPARE(target->records.keys(), keys);
    sync_records_model model(target, REMOTE);
    QStringList shown = names(model);
    // Equal dates come out by descending uuid: keys a, b, c are shown as c, b, a.
    std::reverse(keys.begin(), keys.end());
    for (QString& key : keys)
        key += ".wav";
    QCOMPARE(shown, keys);
}

void tst_sync_table_models::headerAndShape()
{
    sync_records_model model(point(0), REMOTE);
    QCOMPARE(model.metaObject()->className(), "kvrd::data::sync::table::sync_records_model");
    // The qualified call asks for the QObject owner, not for the model's parent(index). Without a
    // parent argument there is none.
    QVERIFY(!model.QObject::parent());
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.rowCount(), 2);
    // A flat table: nothing below a cell.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QCOMPARE(model.columnCount(model.index(0, 0)), 0);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("File name"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Date"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Size"));
    // Column 3 counts in columnCount() but has no title, as it has no text in the cells.
    QVERIFY(!model.headerData(3, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QCOMPARE(model.headerData(0, Qt::Vertical), QVariant(1));
    // Row titles count from one and are not limited to existing rows: section 6 gives 7 with two
    // rows in the table.
    QCOMPARE(model.headerData(6, Qt::Vertical), QVariant(7));
}

void tst_sync_table_models::sizeTexts_data()
{
    // A unit is left only when the size is greater than 1024 of it: 1024 is still "1024 B", while
    // 1025 / 1024 rounds to "1.0 KB". The same edge returns at 1024 * 1024 and 1024 * 1024 * 1024.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("1024") << qint64(1024) << "1024 B";
    QTest::newRow("1025") << qint64(1025) << "1.0 KB";
    QTest::newRow("1536") << qint64(1536) << "1.5 KB";
    QTest::newRow("1048576") << qint64(1048576) << "1024.0 KB";
    QTest::newRow("1048577") << qint64(1048577) << "1.0 MB";
    QTest::newRow("1073741824") << qint64(1073741824) << "1024.0 MB";
    QTest::newRow("1073741825") << qint64(1073741825) << "1.0 GB";
    // GB is the largest unit. The leading qint64 keeps the product in 64 bits.
    QTest::newRow("5 TB") << qint64(5) * 1024 * 1073741824 << "5120.0 GB";
    // A negative size passes no threshold and is printed in bytes.
    QTest::newRow("negative") << qint64(-5000) << "-5000 B";
}

void tst_sync_table_models::sizeTexts()
{
    QFETCH(qint64, size);
    QFETCH(QString, text);
    sync_records_model local(point(0), LOCAL);
    QCOMPARE(local.rowCount(), 1);
    // The model reads the size through the record when asked, so no refresh is needed.
    local.getRecords().at(0)->localSize = size;
    QCOMPARE(local.index(0, 2).data().toString(), text);
    // A REMOTE record shows its server size.
    sync_records_model remote(point(0), REMOTE);
    remote.getRecords().at(0)->remoteSize = size;
    // No data row uses size 1, so a text taken from the local side would not match.
    remote.getRecords().at(0)->localSize = 1;
    QCOMPARE(remote.index(0, 2).data().toString(), text);
}

void tst_sync_table_models::dateText_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("text");
    // These dates are in local time, as the table shows them, so the texts need no zone shift.
    QTest::newRow("afternoon") << QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9)) << "05/03/2025\n14:07:09";
    QTest::newRow("midnight") << QDateTime(QDate(2024, 12, 31), QTime(0, 0, 0)) << "31/12/2024\n00:00:00";
    // Day and month are padded to two digits, the year is not padded.
    QTest::newRow("short year") << QDateTime(QDate(987, 1, 2), QTime(23, 59, 59)) << "02/01/987\n23:59:59";
}

void tst_sync_table_models::dateText()
{
    QFETCH(QDateTime, date);
    QFETCH(QString, text);
    sync_records_model model(point(0), LOCAL);
    model.getRecords().at(0)->localDate = date;
    QCOMPARE(model.index(0, 1).data().toString(), text);
}

void tst_sync_table_models::appendRowOfAnotherState()
{
    sync_records_model model(point(0), BOTH);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    r_record* local = point(0)->getRecordsBySyncState(LOCAL).at(0);
    model.appendRow(local);
    // The new row's place comes from the sort, and the change is announced as one reset.
    QCOMPARE(reset.size(), 1);
    // "new" is dated after "old": "old" goes below it.
    QCOMPARE(names(model), (QStringList{"record_new.wav", "record_old.wav"}));
    QCOMPARE(model.getIndexByRecord(local), 1);
    // refresh() filters again.
    model.refresh();
    QCOMPARE(names(model), QStringList{"record_new.wav"});
}

void tst_sync_table_models::removeRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QStringList>("left");
    // The two REMOTE recordings, newest first: row 0 is s2, row 1 is s1.
    const QStringList both{"s2.wav", "s1.wav"};
    QTest::newRow("first") << 0 << 1 << true << QStringList{"s1.wav"};
    QTest::newRow("last") << 1 << 1 << true << QStringList{"s2.wav"};
    QTest::newRow("all") << 0 << 2 << true << QStringList{};
    QTest::newRow("none") << 1 << 0 << true << both;
    // A row equal to the row count is accepted with a count of 0, but not with 1 as in "beyond".
    QTest::newRow("none at the end") << 2 << 0 << true << both;
    // 1 + 2 is more than the 2 rows: the call is refused as a whole, not cut down to the one row
    // left.
    QTest::newRow("past the end") << 1 << 2 << false << both;
    QTest::newRow("beyond") << 2 << 1 << false << both;
    QTest::newRow("negative row") << -1 << 1 << false << both;
    QTest::newRow("negative count") << 0 << -1 << false << both;
    // 1 plus the largest int overflows, so a range check cannot simply add row and count.
    QTest::newRow("overflowing count") << 1 << std::numeric_limits<int>::max() << false << both;
}

void tst_sync_table_models::removeRows()
{
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(bool, done);
    QFETCH(QStringList, left);
    sync_records_model model(point(0), REMOTE);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QCOMPARE(model.removeRows(row, count), done);
    QCOMPARE(names(model), left);
    // An accepted call with count 0 returns true but must not announce a removal.
    QCOMPARE(removed.size(), done && count > 0 ? 1 : 0);
    // The records stay in their point.
    QCOMPARE(point(0)->records.size(), 4);
    QCOMPARE(point(0)->getRecordsCountBySyncState(REMOTE), 2);
}

int main(int argc, char** argv)
{
    // The fixture's recordings are dated at midnight UTC and the table shows
    // local dates, so the tests run in one zone east of UTC (Moscow, UTC+3
    // all year): west of UTC those dates fall on the day before.
    qputenv("TZ", "Europe/Moscow");
    // qputenv() changes the environment only; tzset() makes the C library read it again. Both come
    // before the application object and before a date is converted.
    tzset();
    QGuiApplication app(argc, argv);
    tst_sync_table_models test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sync_table_models.moc"
