// The listings of the result sync service against the results server: the
// query of each pass, pages and cursors, the failure forms of a reply, the
// request limits, and stop and counts-only refreshes.
#include "tst_result_sync_support.h"

#include "../data/sync/result_sync_seams.h"
#include "../data/sync/sync_time_scale.h"

using namespace result_sync_test;
using kvrd::data::sync::result_sync_seams;
using kvrd::data::sync::sync_time_scale;

namespace {

// A record of the project on the server that matches nothing locally.
QJsonObject serverRecord(int index)
{
    // A fresh record UUID keeps the row from matching any local one, and the category differs from
    // that of the rows addLocal() makes, so the two sides are counted under separate keys. The
    // index is extra data that lets a test check the order of rows across pages.
    return {{"result_uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"content_uuid", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"category", "analizer"},
            {"point_uuid", point_uuid},
            {"record_uuid", QUuid::createUuid().toString()},
            {"calc_date", "2024-05-01T10:05:00.000Z"},
            {"result_size", 10},
            {"debug_size", 2},
            {"index", index}};
}

// The default cursor is JSON null, not undefined, so a plain page(rows) sends "next_cursor":null
// and ends the pass. An undefined value leaves the key out.
http_response page(const QJsonArray& results, const QJsonValue& cursor = QJsonValue())
{
    QJsonObject body{{"results", results}};
    if (!cursor.isUndefined())
        body.insert("next_cursor", cursor);
    return http_response::json(body);
}

} // namespace

// Each test drives a whole service against the fixture's peer. The peer is steered in two ways:
// tweak alters the reply the server has prepared, while handler replaces the server. Results are
// read from the service's signals, the peer's log and the project's dynamic properties.
class tst_result_sync_listings : public QObject
{
    Q_OBJECT

private slots:
    // A proxy set on the machine must not come between the service and the fixture's peer.
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
    // The patterns last for one test function, so they are set before each.
    void init() { result_store_test::failOnConnectionWarnings(); }
    // Both values are process-wide and changed by single tests. Qt Test calls cleanup() also after
    // a failed check has left the test early, so a short clock or a low row limit cannot leak into
    // the next test.
    void cleanup()
    {
        sync_time_scale::factor.store(1);
        result_sync_seams::passRowLimit.store(result_sync_seams::defaultPassRowLimit);
    }

    // The expected items stand in name order, as the query sends them. systemZone tells that the
    // filter names no zone, so the service has to add one.
    void listingQuery_data()
    {
        QTest::addColumn<QJsonObject>("filter");
        QTest::addColumn<QStringList>("expected"); // key=value items besides project_uuid and limit
        QTest::addColumn<bool>("systemZone");
        const QString upper = bare(point_uuid).toUpper();
        QTest::newRow("empty") << QJsonObject{} << QStringList{} << true;
        QTest::newRow("upper-case point")
            << QJsonObject{{"point_uuid", upper}} << QStringList{"point_uuid=" + point_uuid} << true;
        // A text that is no UUID turns into the null UUID and is still sent. The filter thus stays
        // in force and does not widen to all points.
        QTest::newRow("bad point") << QJsonObject{{"point_uuid", "P-1"}}
                                   << QStringList{"point_uuid=" + QUuid().toString()} << true;
        // An empty text stays empty and is not turned into the null UUID.
        QTest::newRow("empty point") << QJsonObject{{"point_uuid", ""}} << QStringList{"point_uuid="} << true;
        QTest::newRow("own zone") << QJsonObject{{"timezone", "Asia/Tokyo"}}
                                  << QStringList{"timezone=Asia/Tokyo"} << false;
        // A zone given as empty, or as null in the next case, counts as given: the system zone
        // replaces a missing key only.
        QTest::newRow("empty zone") << QJsonObject{{"timezone", ""}} << QStringList{"timezone="} << false;
        QTest::newRow("null zone") << QJsonObject{{"timezone", QJsonValue::Null}} << QStringList{"timezone="}
                                   << false;
        // Values that are not text are sent as empty text, and the caller's limit of 5 gives way
        // to the 100 checked in the test.
        QTest::newRow("numbers empty") << QJsonObject{{"tag", 7}, {"date_from", true}, {"limit", 5}}
                                       << QStringList{"date_from=", "tag="} << true;
        // The project is always the service's own, whatever the filter says. An unencoded & in the
        // tag would split it into two items, tag=a and b=c+d.
        QTest::newRow("project replaced") << QJsonObject{{"project_uuid", "mine"}, {"tag", "a&b=c+d"}}
                                          << QStringList{"tag=a&b=c+d"} << true;
    }
    void listingQuery()
    {
        QFETCH(QJsonObject, filter);
        QFETCH(QStringList, expected);
        QFETCH(bool, systemZone);
        sync_fixture f;
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.refresh(filter);
        QVERIFY(spies.idle());
        QVERIFY2(spies.failed.isEmpty(), qPrintable(spies.lastFailure()));
        // One request for the listing pass and one for the counts pass, as the server has no
        // records and each pass ends on its first page.
        QCOMPARE(f.server.listings.size(), 2);
        const QUrlQuery listing = f.server.listings[0];
        QStringList items;
        // Project and limit are checked on the spot and left out of the items. The system zone
        // depends on the machine, so its value is skipped and only its presence is checked below.
        for (const auto& item : listing.queryItems(QUrl::FullyDecoded)) {
            if (item.first == "project_uuid")
                QCOMPARE(item.second, project_uuid);
            else if (item.first == "limit")
                QCOMPARE(item.second, QStringLiteral("100"));
            else if (item.first != "timezone" || !systemZone)
                items.append(item.first + '=' + item.second);
        }
        QCOMPARE(items, expected);
        QVERIFY(listing.hasQueryItem("timezone"));
        // Names in ascending order, as the filter object keeps them.
        QStringList names;
        for (const auto& item : listing.queryItems())
            names.append(item.first);
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(names, sorted);
        // The counts pass asks for the project alone.
        QCOMPARE(f.server.listings[1].query(),
                 "limit=100&project_uuid=" + QUrl::toPercentEncoding(project_uuid));
    }

    void pages_data()
    {
        // With 100 rows to a page, 250 records make pages of 100, 100 and 50. No records still
        // cost one request, since an empty page is what ends the pass.
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("pagesPerPass");
        QTest::newRow("none") << 0 << 1;
        QTest::newRow("one short page") << 7 << 1;
        QTest::newRow("three pages") << 250 << 3;
    }
    void pages()
    {
        QFETCH(int, records);
        QFETCH(int, pagesPerPass);
        sync_fixture f;
        for (int i = 0; i < records; ++i)
            f.server.records.append(serverRecord(i));
        f.addLocal();
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.refresh({});
        QVERIFY(spies.idle());
        QVERIFY(spies.failed.isEmpty());
        // Local read, each listing page, the marked rows.
        QCOMPARE(spies.listings.size(), 1 + pagesPerPass + 1);
        // The first announcement comes from the local read alone, so local rows can be shown
        // before the server answers.
        QCOMPARE(spies.listings[0].at(1).toJsonArray().size(), 0);
        QCOMPARE(spies.listings[0].at(0).toJsonArray().size(), 1);
        // Each announcement holds all rows so far, not just the new page: for 250 records the
        // sizes are 100, 200 and 250.
        for (int p = 0; p < pagesPerPass; ++p)
            QCOMPARE(spies.listings[1 + p].at(1).toJsonArray().size(), std::min(records, 100 * (p + 1)));
        const QJsonArray remote = spies.listings.last().at(1).toJsonArray();
        QCOMPARE(remote.size(), records);
        // The index shows that rows keep the server's order over page borders, and that fields the
        // service does not know are passed through.
        for (int i = 0; i < records; ++i) {
            QCOMPARE(remote[i]["index"].toInt(), i);
            QCOMPARE(remote[i]["sync_state"].toString(), QStringLiteral("remote"));
        }
        QCOMPARE(spies.listings.last().at(0).toJsonArray()[0].toObject()["sync_state"].toString(),
                 QStringLiteral("local"));
        // Both passes read every page, so 250 records take 6 requests.
        QCOMPARE(f.server.listings.size(), 2 * pagesPerPass);
        // Requests of the second pass start at index pagesPerPass. The first of a pass has no
        // cursor; the later ones carry the one from the page before, p100 and then p200.
        for (int pass = 0; pass < 2; ++pass) {
            QVERIFY(!f.server.listings[pass * pagesPerPass].hasQueryItem("after"));
            for (int p = 1; p < pagesPerPass; ++p)
                QCOMPARE(f.server.listings[pass * pagesPerPass + p].queryItemValue("after"),
                         QStringLiteral("p%1").arg(100 * p));
        }
        const QJsonObject counts = f.project->property("kvrdResultCounts").toJsonObject();
        QVERIFY(counts["remote_known"].toBool());
        QCOMPARE(counts["remote"][bare(point_uuid)]["analizer"].toInt(), records);
    }

    // A cursor repeated within one pass ends it; the listing pass's cursors
    // may come again in the counts pass.
    void repeatedCursor_data()
    {
        // An empty entry stands for a page without a next cursor, which ends a pass. In "counts
        // pass" the listing takes "c1" and "", and the counts pass then gets "c1" twice and fails.
        // The remote rows stay at 2 there, because pages of the counts pass are not announced.
        QTest::addColumn<QStringList>("cursors"); // one page each, in request order
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("remoteAnnounced");
        QTest::newRow("listing pass")
            << QStringList{"c1", "c2", "c1"} << "The server repeated a result page." << 3;
        QTest::newRow("counts pass") << QStringList{"c1", "", "c1", "c1"}
                                     << "The server repeated a result counts page." << 2;
        QTest::newRow("cursors reused across passes") << QStringList{"c1", "", "c1", ""} << QString() << 2;
    }
    void repeatedCursor()
    {
        QFETCH(QStringList, cursors);
        QFETCH(QString, failure);
        QFETCH(int, remoteAnnounced);
        sync_fixture f;
        int served = 0;
        // Answers by order of arrival and ignores the query, so the list alone decides which pass
        // a page falls in. Past its end value() gives an empty text, which would end the pass; the
        // check on served catches such an extra request.
        f.peer.handler = [&](const http_request&) {
            const QString cursor = cursors.value(served);
            return page({serverRecord(served++)}, cursor.isEmpty() ? QJsonValue() : QJsonValue(cursor));
        };
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.refresh({});
        QVERIFY(spies.idle());
        QCOMPARE(spies.lastFailure(), failure);
        QCOMPARE(served, cursors.size());
        // Rows of the failing page were appended and announced first.
        QJsonArray remote;
        for (const auto& call : spies.listings)
            remote = call.at(1).toJsonArray();
        QCOMPARE(remote.size(), remoteAnnounced);
        // A failed pass has to end the loading state without claiming a comparison that never took
        // place.
        if (!failure.isEmpty()) {
            const QJsonObject counts = f.project->property("kvrdResultCounts").toJsonObject();
            QVERIFY(!counts["both_loading"].toBool() && !counts["both_known"].toBool());
        }
    }

    // A server that always names a next page ends the pass at our bound.
    void endlessListingFails_data()
    {
        // Pages without rows count towards the limit too. Otherwise a server sending empty pages
        // with new cursors could keep the pass going without ever reaching 5 rows.
        QTest::addColumn<bool>("countsPass");
        QTest::addColumn<int>("rowsPerPage");
        QTest::addColumn<QString>("failure");
        const QString listing = "The result listing exceeds 5 rows.";
        const QString counts = "The result counts listing exceeds 5 rows.";
        QTest::newRow("listing, a row a page") << false << 1 << listing;
        QTest::newRow("listing, empty pages") << false << 0 << listing;
        QTest::newRow("counts, a row a page") << true << 1 << counts;
        QTest::newRow("counts, empty pages") << true << 0 << counts;
    }
    void endlessListingFails()
    {
        QFETCH(bool, countsPass);
        QFETCH(int, rowsPerPage);
        QFETCH(QString, failure);
        // Lowers the limit for this process before the service starts; cleanup() puts the default
        // back.
        result_sync_seams::passRowLimit.store(5);
        sync_fixture f;
        f.addLocal();
        int served = 0;
        f.peer.handler = [&](const http_request& request) {
            ++served;
            // The listing pass is the only one that sends a timezone.
            const bool listing = QUrlQuery(QString::fromUtf8(request.query)).hasQueryItem("timezone");
            QJsonArray rows;
            for (int i = 0; i < rowsPerPage; ++i)
                rows.append(serverRecord(served));
            // Lets the listing pass end after a single page, so that the counts pass is the one to
            // run into the limit.
            if (listing && countsPass)
                return page(rows);
            // A new cursor on every page keeps the check for repeated cursors from ending the pass
            // first.
            return page(rows, QUuid::createUuid().toString());
        };
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.refresh({});
        QVERIFY(spies.idle());
        QCOMPARE(spies.lastFailure(), failure);
        QCOMPARE(spies.failed.size(), 1);
        // Five pages taken, the sixth refused; plus the one listing page.
        QCOMPARE(served, countsPass ? 1 + 6 : 6);
        // Keeps the remote rows of the last announcement, the most the service has shown.
        QJsonArray remote;
        for (const auto& call : spies.listings)
            remote = call.at(1).toJsonArray();
        // The refused sixth page is not announced: 5 rows with one row a page, 0 with empty pages.
        // In the counts case the rows are those of the single listing page.
        QCOMPARE(remote.size(), countsPass ? rowsPerPage : 5 * rowsPerPage);
        // The local listing is the one read before the server was asked.
        QCOMPARE(spies.listings.last().at(0).toJsonArray().size(), 1);
        const QJsonObject counts = f.project->property("kvrdResultCounts").toJsonObject();
        QVERIFY(!counts["both_loading"].toBool() && !counts["both_known"].toBool());
    }

    void replyFailures_data()
    {
        // The pass number is also the index of the request to spoil, because the empty server
        // answers each pass with one page.
        QTest::addColumn<int>("pass"); // 0 listing, 1 counts
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure"); // ending in "..." compares the start
        const QString generic = QStringLiteral("Results server request failed: ...");
        // When an error reply is a JSON object, its message is shown with the status behind it.
        QTest::newRow("JSON message")
            << 0 << 404 << QByteArray("{\"message\":\"gone\"}") << "gone (HTTP 404)";
        // A message that is no text counts as empty, so just the status part is left, with its
        // leading space.
        QTest::newRow("no message") << 0 << 500 << QByteArray("{\"message\":5}") << " (HTTP 500)";
        QTest::newRow("HTML") << 0 << 500 << QByteArray("<html>oops</html>") << generic;
        QTest::newRow("redirect") << 0 << 302 << QByteArray() << generic;
        // Status 200 is not enough: a body that is not a JSON object fails in the same way as a
        // broken request.
        QTest::newRow("200 array") << 0 << 200 << QByteArray("[]") << generic;
        QTest::newRow("200 empty") << 0 << 200 << QByteArray() << generic;
        QTest::newRow("no results") << 0 << 200 << QByteArray("{\"rows\":[]}") << "Invalid result listing.";
        // Here "results" exists but is an object, and the counts pass takes nothing but an array.
        QTest::newRow("counts: no results")
            << 1 << 200 << QByteArray("{\"results\":{}}") << "Invalid result counts listing.";
        // Counts are kept by point and category, so an entry that does not fit either is refused
        // and fails the whole pass instead of being left out of the numbers.
        QTest::newRow("counts: category case")
            << 1 << 200
            << QByteArray("{\"results\":[{\"category\":\"Point\",\"point_uuid\":\"00000000-0000-4000-8000-"
                          "000000000001\"}]}")
            << "Invalid result counts metadata.";
        QTest::newRow("counts: bad point")
            << 1 << 200 << QByteArray("{\"results\":[{\"category\":\"point\",\"point_uuid\":\"p1\"}]}")
            << "Invalid result counts metadata.";
        QTest::newRow("counts: not an object")
            << 1 << 200 << QByteArray("{\"results\":[3]}") << "Invalid result counts metadata.";
    }
    void replyFailures()
    {
        QFETCH(int, pass);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        sync_fixture f;
        f.peer.tweak = [&](const http_request&, http_response& response, int index) {
            if (index != pass)
                return;
            response.status = status;
            response.body = body;
            // The target is the peer itself, so a redirect that was followed would appear as one
            // more request in its log.
            if (status == 302)
                response.setHeader("Location", f.peer.url("/api/results").toEncoded());
        };
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.refresh({});
        QVERIFY(spies.idle());
        QCOMPARE(spies.failed.size(), 1);
        // The rest of a generic message is not fixed here, so the three dots are cut off and the
        // start is compared.
        if (failure.endsWith("..."))
            QVERIFY2(spies.lastFailure().startsWith(failure.chopped(3)), qPrintable(spies.lastFailure()));
        else
            QCOMPARE(spies.lastFailure(), failure);
        QCOMPARE(f.peer.log.size(), pass + 1);              // nothing followed or retried
        // One announcement is the local read; when the counts pass fails, the listing page came
        // before it. A further one would be the marked rows, which need a comparison.
        QCOMPARE(spies.listings.size(), pass == 0 ? 1 : 2); // no comparison
        const QJsonObject counts = f.project->property("kvrdResultCounts").toJsonObject();
        // The local rows were read without trouble, yet their counts stay unknown, because the
        // sides become known together after the comparison.
        QCOMPARE(counts["local_loading"], QJsonValue(false));
        QCOMPARE(counts["local_known"], QJsonValue(false));
    }

    void bodyCap_data()
    {
        QTest::addColumn<int>("extra");
        QTest::newRow("at the cap") << 0;
        QTest::newRow("one byte over") << 1;
    }
    void bodyCap()
    {
        QFETCH(int, extra);
        sync_fixture f;
        const QByteArray head = "{\"results\":[],\"pad\":\"";
        // The padding fills the body up to the wanted size: the head and the closing two
        // characters are taken off the 4194304 bytes (4 * 1024 * 1024). The body stays valid JSON,
        // so its size is the one thing that can make it fail.
        const QByteArray body = head + QByteArray(4194304 + extra - head.size() - 2, 'x') + "\"}";
        QCOMPARE(body.size(), 4194304 + extra);
        f.peer.tweak = [&](const http_request&, http_response& response, int index) {
            // Only the first request, the listing page, gets the large body; the counts pass runs
            // as usual.
            if (index == 0)
                response.body = body;
        };
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.refresh({});
        QVERIFY(spies.idle());
        // The cap itself is still accepted; one byte more fails the request, although the JSON
        // would parse.
        if (extra)
            QVERIFY2(spies.lastFailure().startsWith("Results server request failed: "),
                     qPrintable(spies.lastFailure()));
        else
            QVERIFY(spies.failed.isEmpty());
    }

    // The 60 s transfer time-out and the 120 s deadline, on the scaled clock.
    void requestLimits_data()
    {
        QTest::addColumn<bool>("drip");
        QTest::newRow("no data") << false;
        QTest::newRow("data that never ends") << true;
    }
    void requestLimits()
    {
        QFETCH(bool, drip);
        // Set before the service starts its request, so that both limits are scaled from the
        // beginning.
        sync_time_scale::factor.store(0.02); // 1.2 s and 2.4 s
        sync_fixture f;
        f.peer.tweak = [&](const http_request&, http_response& response, int) {
            response.body = "{\"results\":[],\"pad\":\"" + QByteArray(4000, ' ') + "\"}";
            if (drip) {
                // A byte every 20 ms keeps restarting the transfer time-out, which fires after 1.2
                // s without data. That leaves the deadline, which runs from the start of the
                // request, to end it.
                response.dripBytes = 1;
                response.dripMs = 20;
            } else {
                // Not a single body byte is sent, so the transfer time-out is the first limit to
                // be reached.
                response.stallAfter = 0;
            }
        };
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.refresh({});
        // The dripped body would take 80 s: only the deadline ends it within this wait.
        QVERIFY(spies.idle(20000));
        QVERIFY2(spies.lastFailure().startsWith("Results server request failed: "),
                 qPrintable(spies.lastFailure()));
        // A request that ran out of time is not sent again.
        QCOMPARE(f.peer.log.size(), 1);
    }

    void stopWhilePagePending()
    {
        sync_fixture f;
        f.addLocal();
        f.server.records.append(serverRecord(0));
        // The lambda holds this flag by reference, so clearing it later makes the same peer answer
        // normally.
        bool stall = true;
        f.peer.tweak = [&](const http_request&, http_response& response, int) {
            if (stall)
                response.stallAfter = 0;
        };
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        service.refresh({});
        // Waits until the request has reached the peer, so that stop() meets a page that is really
        // pending.
        QVERIFY(QTest::qWaitFor([&] { return f.peer.log.size() == 1; }, 10000));
        QCOMPARE(spies.listings.size(), 1);
        service.stop();
        // stop() takes effect before it returns; the caller need not wait for a signal.
        QVERIFY(!service.isRunning());
        // Gives the event loop time to deliver anything left of the dropped request. It must lead
        // neither to an announcement nor to a failure.
        QTest::qWait(50);
        QCOMPARE(spies.listings.size(), 1);
        QVERIFY(spies.failed.isEmpty());
        // Stopping also closes the counts, so that no side is left showing as loading.
        QVERIFY(!f.project->property("kvrdResultCounts").toJsonObject()["remote_loading"].toBool());

        stall = false;
        service.refresh({});
        QVERIFY(spies.idle());
        // One announcement from the stopped run, then local read, page and marked rows from the
        // new one.
        QCOMPARE(spies.listings.size(), 1 + 1 + 1 + 1);
        // The second run starts with an empty remote side and takes nothing over from the pass
        // that was stopped.
        QCOMPARE(spies.listings[1].at(1).toJsonArray().size(), 0);
        QCOMPARE(spies.listings.last().at(1).toJsonArray().size(), 1);
    }

    void ignoredWhileBusy()
    {
        sync_fixture f;
        f.peer.tweak = [](const http_request&, http_response& response, int) {
            response.stallAfter = 0;
        };
        result_sync_service service(f.project.get(), nullptr);
        service_spies spies(&service);
        // With both UUIDs given, the job gets as far as its request, and the stalled reply then
        // keeps the service busy.
        service.enqueueDeleteRemote({{"result_uuid", QUuid::createUuid().toString()},
                                     {"content_uuid", QUuid::createUuid().toString()}});
        service.resume();
        QVERIFY(QTest::qWaitFor([&] { return f.peer.log.size() == 1; }, 10000));
        // Both calls are dropped, not queued: there is no local read and no second request while
        // the job runs.
        service.refresh({});
        service.refreshCounts();
        QTest::qWait(20);
        QVERIFY(spies.listings.isEmpty());
        QCOMPARE(f.peer.log.size(), 1);
        // Ends the job here, since its reply would never come.
        service.stop();
    }

    void countsOnlyRefresh()
    {
        sync_fixture f;
        f.addLocal();
        f.server.records.append(serverRecord(0));
        result_sync_service service(f.project.get(), nullptr, true);
        service_spies spies(&service);
        // On a counts-only service refresh() does the counts pass alone. The filter starts no
        // listing, and the single request below has no timezone.
        service.refresh({{"tag", "x"}});
        QVERIFY(spies.idle());
        QVERIFY(spies.failed.isEmpty());
        QVERIFY(spies.listings.isEmpty());
        QCOMPARE(f.server.listings.size(), 1);
        QVERIFY(!f.server.listings[0].hasQueryItem("timezone"));
        const QJsonObject counts = f.project->property("kvrdResultCounts").toJsonObject();
        // Each side has one row under its own category, so nothing is matched and both numbers are
        // 1.
        QCOMPARE(counts["local"][bare(point_uuid)]["point"].toInt(), 1);
        QCOMPARE(counts["remote"][bare(point_uuid)]["analizer"].toInt(), 1);
        // The finished inventory is announced under the revision that the counts hold now, written
        // as decimal text, so a reader can tell which counts it belongs to.
        QCOMPARE(
            f.project->property("kvrdResultInventoryReady").toJsonObject(),
            QJsonObject({{"server_url", f.project->syncURL.chopped(1)},
                         {"revision",
                          QString::number(f.project->property("kvrdResultCountsRevision").toULongLong())}}));
    }
};

// A QCoreApplication is enough for the event loop and the network. The include below brings in the
// meta-object code of the class above, which the linker needs.
QTEST_GUILESS_MAIN(tst_result_sync_listings)
#include "tst_result_sync_listings.moc"
