// Inventory comparison and result counts: the matching cases of the
// comparison key, the composition digests, the marking of listing rows, and
// the revision protocol of several services on one project object.
#include "tst_result_sync_support.h"

#include "../data/sync/result_sync_inventory.h"

#include <QEvent>

using namespace result_sync_test;
using kvrd::data::sync::result_sync_inventory;

namespace {

// Shared by the local rows of this file, so two rows that differ in local_id alone describe one
// and the same result.
const QString record_uuid = QStringLiteral("{00000000-0000-4000-8000-0000000000aa}");

// A local inventory row as the store gives it.
QJsonObject localRow(qint64 id, const QString& category = QStringLiteral("point"))
{
    // The sizes are the byte lengths of the default texts in row_values: {"rms":1.5} has 11 bytes
    // and {"log":[]} has 10. The dates carry no zone and are read as local time, so their UTC form
    // depends on the machine that runs the test.
    QJsonObject row{{"category", category},
                    {"local_id", id},
                    {"point_uuid", bare(point_uuid)},
                    {"record_uuid", bare(record_uuid)},
                    {"calc_date", "2024-05-01T10:05:00.000"},
                    {"record_date", "2024-05-01T10:00:00.000"},
                    {"result_size", 11},
                    {"debug_size", 10}};
    // Object and tag belong to point rows alone; the analizerResults insert in the fixtures has no
    // such columns either.
    if (category == "point") {
        row.insert("object_uuid", bare(object_uuid));
        row.insert("tag", "tag");
    }
    return row;
}

// The server's record of the same result.
QJsonObject serverRow(const QJsonObject& local)
{
    // Starts from the local row, so category, tag, object and sizes agree by construction. What
    // differs is spelling: the point UUID is sent without bare() and the dates are in UTC. A test
    // that wants a mismatch changes one field of the returned row.
    QJsonObject row = local;
    row.remove("local_id");
    row.insert("result_uuid", QUuid::createUuid().toString(QUuid::WithoutBraces));
    row.insert("content_uuid", QUuid::createUuid().toString(QUuid::WithoutBraces));
    row.insert("point_uuid", point_uuid.toUpper());
    // A text without a zone is parsed as local time, and toUTC() keeps the instant. On a machine
    // at UTC+3, 10:05:00.000 becomes 07:05:00.000Z, so a comparison of plain texts would find no
    // match.
    for (const char* key : {"calc_date", "record_date"})
        row.insert(key, QDateTime::fromString(local[key].toString(), Qt::ISODateWithMs)
                            .toUTC()
                            .toString(Qt::ISODateWithMs));
    return row;
}

// "+03:00" form of a local time text.
QString zoned(const QString& local)
{
    // The offset is in seconds. The instant stays the same: on a machine in UTC, 10:05:00.000
    // becomes 13:05:00.000+03:00.
    return QDateTime::fromString(local, Qt::ISODateWithMs)
        .toOffsetFromUtc(3 * 3600)
        .toString(Qt::ISODateWithMs);
}

// Reads one number out of a point -> category -> number object. A missing point or category gives
// an undefined value and so 0, which lets tests ask for a side that has no rows.
int count(const QJsonObject& counts, const QString& category = QStringLiteral("point"))
{
    return counts[bare(point_uuid)][category].toInt();
}

// Counts every change of one dynamic property of an object.
class property_watch : public QObject
{
public:
    // The watch filters the target's events for as long as it lives; Qt drops the filter when the
    // watch is destroyed. Changes made before the constructor ran are not counted.
    property_watch(QObject* target, const char* name) : name(name) { target->installEventFilter(this); }
    int changes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The type is tested first because the cast is valid for this event type alone. Qt sends
        // the event from within setProperty(), so the counter is up to date as soon as the setter
        // returns. Setting an equal value sends no event and is not counted.
        if (event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == name)
            ++changes;
        // False passes the event on, so watching does not alter how the target behaves.
        return false;
    }

private:
    QByteArray name;
};

} // namespace

// The first two tests call result_sync_inventory directly on hand-made rows, with no service or
// server. The others run real services on a sync_fixture and read what these publish as dynamic
// properties of the project, which is the state that services on one project share.
class tst_result_sync_counts : public QObject
{
    Q_OBJECT

private slots:
    // Requests must reach the fixture's peer directly, whatever proxy the machine has set.
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
    // Qt Test forgets the failOnWarning patterns when a test function ends, so they are set again
    // before each one.
    void init() { result_store_test::failOnConnectionWarnings(); }

    // With one row on each side, a match reads 0, 0, 1 and a mismatch 1, 1, 0. In every row
    // localOnly + both equals the number of local rows, since a local row is either matched or
    // left over.
    void matching_data()
    {
        QTest::addColumn<QJsonArray>("local");
        QTest::addColumn<QJsonArray>("remote");
        QTest::addColumn<int>("localOnly");
        QTest::addColumn<int>("remoteOnly");
        QTest::addColumn<int>("both");
        QTest::addColumn<QString>("category");
        const QJsonObject row = localRow(5);
        QTest::newRow("same result") << QJsonArray{row} << QJsonArray{serverRow(row)} << 0 << 0 << 1
                                     << "point";
        // The rows with ids 5 and 6 are equal but for local_id, and one server row can pair with
        // one of them. The other stays local, hence 1, 0, 1.
        QTest::newRow("two equal local rows")
            << QJsonArray{row, localRow(6)} << QJsonArray{serverRow(row)} << 1 << 0 << 1 << "point";
        QJsonObject zone = serverRow(row);
        zone["calc_date"] = zoned(row["calc_date"].toString());
        QTest::newRow("other zone, same instant")
            << QJsonArray{row} << QJsonArray{zone} << 0 << 0 << 1 << "point";
        // Turns 10:05:00.000Z into 10:05:00Z, for example. A date without a fraction has to give
        // the same key as one with zero milliseconds.
        QJsonObject noMs = serverRow(row);
        noMs["calc_date"] = noMs["calc_date"].toString().replace(".000", "");
        QTest::newRow("without milliseconds")
            << QJsonArray{row} << QJsonArray{noMs} << 0 << 0 << 1 << "point";
        // A result may lack a record date. Empty here and absent there, or null in the next case,
        // mean the same and do not prevent a match.
        QJsonObject emptyRecordDate = row;
        emptyRecordDate["record_date"] = "";
        QJsonObject noRecordDate = serverRow(row);
        noRecordDate.remove("record_date");
        QTest::newRow("empty and absent record date")
            << QJsonArray{emptyRecordDate} << QJsonArray{noRecordDate} << 0 << 0 << 1 << "point";
        QJsonObject nullRecordDate = serverRow(row);
        nullRecordDate["record_date"] = QJsonValue::Null;
        QTest::newRow("empty and null record date")
            << QJsonArray{emptyRecordDate} << QJsonArray{nullRecordDate} << 0 << 0 << 1 << "point";
        // The calculation date is treated differently from the record date: without it a row has
        // no usable key, so two rows that are both empty stay apart.
        QJsonObject emptyCalc = row;
        emptyCalc["calc_date"] = "";
        QJsonObject emptyCalcRemote = serverRow(row);
        emptyCalcRemote["calc_date"] = "";
        QTest::newRow("empty calc date")
            << QJsonArray{emptyCalc} << QJsonArray{emptyCalcRemote} << 1 << 1 << 0 << "point";
        // A size has to be a JSON number. The text "11" is not converted, although it reads the
        // same as the local 11.
        QJsonObject textSize = serverRow(row);
        textSize["result_size"] = "11";
        QTest::newRow("size as a string")
            << QJsonArray{row} << QJsonArray{textSize} << 1 << 1 << 0 << "point";
        QJsonObject negative = serverRow(row);
        negative["debug_size"] = -10;
        QTest::newRow("negative size") << QJsonArray{row} << QJsonArray{negative} << 1 << 1 << 0 << "point";
        QJsonObject otherTag = serverRow(row);
        otherTag["tag"] = "other";
        QTest::newRow("point: other tag")
            << QJsonArray{row} << QJsonArray{otherTag} << 1 << 1 << 0 << "point";
        // The local analizer row has no tag and no object, while the server row is given both.
        // They still match, so these two fields enter the key for points only.
        const QJsonObject analizer = localRow(7, "analizer");
        QJsonObject analizerExtra = serverRow(analizer);
        analizerExtra["tag"] = "other";
        analizerExtra["object_uuid"] = QUuid::createUuid().toString();
        QTest::newRow("analizer: tag and object ignored")
            << QJsonArray{analizer} << QJsonArray{analizerExtra} << 0 << 0 << 1 << "analizer";
        // Categories are compared with their case. The server row is then counted under "Point",
        // not under "point".
        QJsonObject upper = serverRow(row);
        upper["category"] = "Point";
        QTest::newRow("category case") << QJsonArray{row} << QJsonArray{upper} << 1 << 1 << 0 << "point";
        QJsonObject badRecord = serverRow(row);
        badRecord["record_uuid"] = "r-1";
        QTest::newRow("record not a UUID")
            << QJsonArray{row} << QJsonArray{badRecord} << 1 << 1 << 0 << "point";
    }
    void matching()
    {
        QFETCH(QJsonArray, local);
        QFETCH(QJsonArray, remote);
        QFETCH(int, localOnly);
        QFETCH(int, remoteOnly);
        QFETCH(int, both);
        QFETCH(QString, category);
        const auto outcome = result_sync_inventory::compare(local, remote);
        QCOMPARE(count(outcome.local, category), localOnly);
        // The remote side is looked up by the server row's own category, because in the "category
        // case" row it differs from the local one. Looking up "point" there would give 0 instead
        // of 1.
        QCOMPARE(count(outcome.remote, remote[0].toObject()["category"].toString()), remoteOnly);
        QCOMPARE(count(outcome.both, category), both);
        // Holds for the "two equal local rows" case alone. The two identities must differ although
        // the rows share a comparison key, so localIdentity() has to take in local_id.
        if (local.size() == 2 && both == 1) {
            // The later of two equal local rows is the one matched.
            QVERIFY(outcome.localKeys.contains(result_sync_inventory::localIdentity(local[1].toObject())));
            QVERIFY(!outcome.localKeys.contains(result_sync_inventory::localIdentity(local[0].toObject())));
        }
    }

    // Pins the text of the inventory entries and the input of their digests. Both sides must build
    // them alike, since a pair is recognised by an equal digest.
    void compositionDigests()
    {
        const QJsonObject matched = localRow(5);
        // Without a calculation date this row cannot match, but it must still appear in the
        // inventory. Its digest then comes from fallbackText() instead of comparisonKey().
        QJsonObject keyless = localRow(8);
        keyless["calc_date"] = "";
        const QJsonObject remote = serverRow(matched);
        const auto outcome = result_sync_inventory::compare({matched, keyless}, {remote});
        const QJsonObject pair = outcome.inventory[bare(point_uuid)]["point"].toObject();
        const QJsonArray local = pair["local"].toArray();
        QCOMPARE(local.size(), 2);
        QCOMPARE(pair["remote"].toArray().size(), 1);
        // Takes everything from the third field on: "point:5:abc" gives "abc". The next check puts
        // the prefix back and so proves category and local_id.
        const QString digest = local[0].toString().section(':', 2);
        QCOMPARE(local[0].toString(), "point:5:" + digest);
        // A remote entry is result_uuid:content_uuid:digest. Its digest is the one taken from the
        // local entry, although the server row spells its dates differently.
        QCOMPARE(pair["remote"][0].toString(),
                 remote["result_uuid"].toString() + ':' + remote["content_uuid"].toString() + ':' + digest);
        QCOMPARE(digest.toLatin1(), kvrd_test::sha256Hex(result_sync_inventory::comparisonKey(matched)));
        QCOMPARE(local[1].toString(), "point:8:" + QString::fromLatin1(kvrd_test::sha256Hex(
                                                       result_sync_inventory::fallbackText(keyless))));
        // The fallback is a compact JSON array in fixed order: category, point, record, object,
        // tag, calculation date, record date and the two sizes. The missing date stays as an empty
        // text, so later fields keep their places. The record date is in UTC, which is why it is
        // computed here and not written out.
        QCOMPARE(
            result_sync_inventory::fallbackText(keyless),
            QByteArray("[\"point\",\"00000000-0000-4000-8000-000000000001\","
                       "\"00000000-0000-4000-8000-0000000000aa\",\"00000000-0000-4000-8000-00000000000a\","
                       "\"tag\",\"\",\"") +
                QDateTime::fromString("2024-05-01T10:00:00.000", Qt::ISODateWithMs)
                    .toUTC()
                    .toString(Qt::ISODateWithMs)
                    .toLatin1() +
                "\",11,10]");
    }

    // Listing rows are "both" only when the same row took part in the match;
    // a listing row missing from the inventories stays on its side.
    void listingMarks()
    {
        sync_fixture f;
        const QJsonObject shared = f.addLocal("shared");
        const QJsonObject onlyHere = f.addLocal("here");
        // Reads the stored text of a column, so the server gets the very bytes of the local row.
        // The column name goes in through arg() because SQL cannot bind a name.
        auto bytes = [&](const QJsonObject& row, const char* column) {
            return f.db.raw
                ->scalar(QStringLiteral("SELECT %1 FROM pointResults WHERE resultId=%2")
                             .arg(QLatin1String(column))
                             .arg(row["local_id"].toInteger()))
                .toByteArray();
        };
        const QJsonObject remote =
            f.server.add(shared, bytes(shared, "resultJSON"), bytes(shared, "debugJSON"));
        // Added here and taken out again by removeLast() below, which leaves the server's own
        // records with the shared result alone.
        f.server.add(onlyHere, bytes(onlyHere, "resultJSON"), bytes(onlyHere, "debugJSON"));
        // The listing pass also sees a server copy that the counts pass does not.
        QJsonObject late = serverRow(onlyHere);
        // Gives the row the local texts back, so it describes the same result as onlyHere. If
        // marks came from comparing listing rows with each other, both would turn out "both"; the
        // test expects "local" and "remote".
        late["record_uuid"] = onlyHere["record_uuid"];
        late["calc_date"] = onlyHere["calc_date"];
        late["record_date"] = onlyHere["record_date"];
        f.server.records.removeLast();
        // A timezone in the query marks the listing pass. That reply is replaced by two rows,
        // while the counts pass gets what the server holds.
        f.peer.tweak = [&](const http_request& request, http_response& response, int) {
            if (request.query.contains("timezone"))
                response = http_response::json({{"results", QJsonArray{remote, late}}});
        };
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.refresh({});
        QVERIFY(spies.idle());
        QVERIFY(spies.failed.isEmpty());
        // Keyed by tag, so the check does not depend on the order of the local rows. The last
        // announcement is used because the marks are set after the comparison.
        QJsonObject byTag;
        for (const QJsonValue& row : spies.listings.last().at(0).toJsonArray())
            byTag[row["tag"].toString()] = row["sync_state"];
        QCOMPARE(byTag, QJsonObject({{"shared", "both"}, {"here", "local"}}));
        const QJsonArray remoteRows = spies.listings.last().at(1).toJsonArray();
        QCOMPARE(remoteRows[0]["sync_state"].toString(), QStringLiteral("both"));
        QCOMPARE(remoteRows[1]["sync_state"].toString(), QStringLiteral("remote"));
        QCOMPARE(remoteRows[1]["result_uuid"], late["result_uuid"]);
        const QJsonObject counts = f.project->property("kvrdResultCounts").toJsonObject();
        // The late row is in none of these numbers: the counts pass saw the shared result alone,
        // so nothing is left over on the remote side.
        QCOMPARE(count(counts["both"].toObject()), 1);
        QCOMPARE(count(counts["local"].toObject()), 1);
        QVERIFY(counts["remote"].toObject().isEmpty());
        for (const char* side : {"local", "remote", "both"}) {
            QVERIFY(counts[QLatin1String(side) + "_known"].toBool());
            QVERIFY(!counts[QLatin1String(side) + "_loading"].toBool());
        }
        QCOMPARE(counts["server_url"].toString(), f.project->syncURL.chopped(1));
        // The matched pair carries one digest on both sides.
        const QJsonObject pair = counts["inventory"][bare(point_uuid)]["point"].toObject();
        // The digest is the last field in both entry forms, so section(':', -1) fits local and
        // remote entries alike. Just one digest is common, that of the shared result.
        QSet<QString> localDigests, remoteDigests;
        for (const QJsonValue& entry : pair["local"].toArray())
            localDigests.insert(entry.toString().section(':', -1));
        for (const QJsonValue& entry : pair["remote"].toArray())
            remoteDigests.insert(entry.toString().section(':', -1));
        QCOMPARE((localDigests & remoteDigests).size(), 1);
    }

    // Follows the revision number through the test: manager 1, counts 2, counts again 3, then the
    // manager's two beginnings 4 and 5. A service may publish only while the newest revision is
    // its own.
    void revisionsOfOneProject()
    {
        sync_fixture f;
        f.addLocal();
        kvrd::data::project* project = f.project.get();
        QVERIFY(!project->property("kvrdResultCountsRevision").isValid());
        property_watch published(project, "kvrdResultCounts");
        {
            // Nothing is published before a service began counting.
            result_sync_service idle(project, nullptr, true);
            // Creating and stopping a service must leave the project's properties alone, or
            // opening a second one would wipe counts that are already shown.
            idle.stop();
            QCOMPARE(published.changes, 0);
        }

        // The manager's refresh is slow; a counts-only service begins after
        // it and so owns the counts.
        f.peer.tweak = [](const http_request& request, http_response& response, int) {
            if (request.query.contains("timezone")) {
                // Four bytes every 25 ms keep the manager in its listing pass while the counts
                // service, which sends no timezone, finishes.
                response.dripBytes = 4;
                response.dripMs = 25;
            }
        };
        result_sync_service manager(project, nullptr);
        service_spies managerSpies(&manager);
        result_sync_service counts(project, nullptr, true);
        service_spies countsSpies(&counts);
        manager.refresh({});
        // The revision is taken and the loading state published inside refresh() itself, before
        // any reply can arrive. The next call therefore gets 2.
        QCOMPARE(project->property("kvrdResultCountsRevision").toULongLong(), quint64(1));
        QVERIFY(project->property("kvrdResultCounts").toJsonObject()["local_loading"].toBool());
        counts.refreshCounts();
        QCOMPARE(project->property("kvrdResultCountsRevision").toULongLong(), quint64(2));
        QVERIFY(countsSpies.idle());
        // The revision is a text in this property, but a number in kvrdResultInventoryRefresh at
        // the end of the test.
        QCOMPARE(project->property("kvrdResultInventoryReady").toJsonObject(),
                 QJsonObject({{"server_url", project->syncURL.chopped(1)}, {"revision", "2"}}));
        // Taken after the counts service is done and before the manager goes on, so any later
        // write by the manager would show.
        const int afterCounts = published.changes;
        QVERIFY(managerSpies.idle());
        // Being overtaken is no error: the manager gives up its claim on the counts and nothing
        // else.
        QVERIFY(managerSpies.failed.isEmpty());
        QCOMPARE(published.changes, afterCounts);  // overtaken: never overwrites
        QVERIFY(!managerSpies.listings.isEmpty()); // its own listing still completes
        QVERIFY(countsSpies.listings.isEmpty());
        QVERIFY(!project->property("kvrdResultInventoryRefresh").isValid()); // nobody asked yet

        // Overtaken before its comparison, the counts-only service announces nothing.
        f.peer.tweak = [](const http_request&, http_response& response, int) {
            response.dripBytes = 4;
            response.dripMs = 25;
        };
        const qsizetype sent = f.peer.log.size();
        counts.refreshCounts();
        // The request has to be on its way before the manager takes over; otherwise the counts
        // service would not be overtaken in the middle of its work.
        QVERIFY(QTest::qWaitFor([&] { return f.peer.log.size() > sent; }, 5000));
        manager.enqueueDeleteRemote({{"result_uuid", QUuid::createUuid().toString()}}); // fails at once
        manager.resume(); // begins counts twice: the job starts, then fails
        QCOMPARE(project->property("kvrdResultCountsRevision").toULongLong(), quint64(5));
        QVERIFY(countsSpies.idle());
        // Still the revision of the first counts run. The overtaken run 3 ended without announcing
        // itself, so readers keep the last inventory that was completed.
        QCOMPARE(project->property("kvrdResultInventoryReady").toJsonObject()["revision"].toString(),
                 QStringLiteral("2"));
        // The manager's new beginnings replaced the finished counts, and no comparison has run
        // since.
        QVERIFY(!project->property("kvrdResultCounts").toJsonObject()["both_known"].toBool());
        // The manager's two ends of counts asked for a refresh, one after the other.
        QCOMPARE(project->property("kvrdResultInventoryRefresh").toJsonObject(),
                 QJsonObject({{"server_url", project->syncURL.chopped(1)}, {"revision", 2}}));
    }

    // A service that cannot reach a server must still close its counts, or a view would show them
    // as loading for good.
    void unusableServiceCounts()
    {
        sync_fixture f;
        // Set before the service is created. The scheme is not one the service can use.
        f.project->syncURL = QStringLiteral("ftp://results.example/");
        result_sync_service counts(f.project.get(), nullptr, true);
        counts.refreshCounts();
        const QJsonObject snapshot = f.project->property("kvrdResultCounts").toJsonObject();
        // Even the local side stays unknown, although the project database could be read without a
        // server.
        QCOMPARE(snapshot["local_known"], QJsonValue(false));
        QCOMPARE(snapshot["local_loading"], QJsonValue(false));
        // A beginning that fails at once takes a revision too, so an older service on the project
        // would count as overtaken.
        QCOMPARE(f.project->property("kvrdResultCountsRevision").toULongLong(), quint64(1));
        QVERIFY(!f.project->property("kvrdResultInventoryRefresh").isValid()); // counts-only never asks
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc file is included
// below because the Q_OBJECT class is defined in this source file; without it the meta-object
// would be missing at link time.
QTEST_GUILESS_MAIN(tst_result_sync_counts)
#include "tst_result_sync_counts.moc"
