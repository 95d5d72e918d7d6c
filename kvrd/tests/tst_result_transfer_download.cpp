// The result transfer client's download road against the in-memory results
// server: ranged requests into ".part" files, the checks of each 206 answer,
// resuming from what lies in the transfer directory, the free-space check,
// verification on the worker thread and stopping it.
#include "tst_result_transfer_support.h"

#include "../data/sync/result_transfer_seams.h"
#include "../data/sync/sync_time_scale.h"

#include <QNetworkProxy>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using kvrd::data::sync::result_transfer_seams;
using kvrd::data::sync::sync_time_scale;
using namespace kvrd_test;

namespace {

// killedOrFullDisk sets this variable for the process it starts from this same binary; main() then
// runs the child instead of the tests.
const char* const child_variable = "KVRD_TRANSFER_CHILD"; // "url|directory|file size limit"
const qint64 result_size = 300000;
const qint64 debug_size = 70000;

struct download_setup
{
    // Members are initialised in order of declaration and `metadata` is computed from the two byte
    // arrays, so these must stay in front of it. A test that replaces the bytes must recompute
    // `metadata` and only then call serve(), which copies the current values into the server.
    QByteArray result = pattern(result_size, 'R');
    QByteArray debug = pattern(debug_size, 'D');
    QJsonObject metadata = resultMetadata(result, debug);
    QJsonObject caller{{"result_uuid", "result-1"}, {"content_uuid", "content-1"}};

    void serve(results_test_server& server) const { server.results["result-1"] = {metadata, result, debug}; }
};

// "kind@from" of every file request, from its Range header.
QStringList fileRequests(const transfer_fixture& f)
{
    QStringList out;
    // The metadata request has no content segment in its path, so this filter leaves it out.
    for (const auto& request : f.requests("GET", "/content-1/")) {
        const QByteArray range = request.header("Range");
        // Expects an open range: "bytes=1000-" loses its first six characters and its last one,
        // which leaves "1000". A closed range such as "bytes=0-99" would give "0-9" and fail the
        // comparisons.
        out.append(QString::fromUtf8(request.path.mid(request.path.lastIndexOf('/') + 1)) + '@' +
                   QString::fromLatin1(range.mid(6, range.size() - 7)));
    }
    return out;
}

// Child run: one download into the directory, under a file size limit when
// one is given; prints the failure code and message.
int runChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The child never reaches initTestCase, so it has to switch the proxy off itself.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // Neither the URL nor the directory may contain '|'. A missing or zero third part means no
    // limit.
    const QStringList parts = qEnvironmentVariable(child_variable).split('|');
    const qint64 limit = parts.value(2).toLongLong();
    if (limit > 0) {
        // By default, writing past the file size limit kills the process with SIGXFSZ. With the
        // signal ignored the write fails with an error instead, which the client can report much
        // as it would a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{rlim_t(limit), rlim_t(limit)};
        setrlimit(RLIMIT_FSIZE, &rl);
    }
    kvrd::data::sync::result_transfer_client client;
    QObject::connect(&client, &kvrd::data::sync::result_transfer_client::finished, &app, [] {
        std::printf("finished\n");
        QCoreApplication::exit(0);
    });
    QObject::connect(&client, &kvrd::data::sync::result_transfer_client::failed, &app,
                     [](const QString& code, const QString& message) {
                         // The parent reads this line from standard output and compares its
                         // beginning, so the "code: message" form must stay.
                         std::printf("%s: %s\n", qPrintable(code), qPrintable(message));
                         QCoreApplication::exit(3);
                     });
    // Called before exec(), where QCoreApplication::exit() has no effect. The identifiers must
    // therefore be valid: callerIdsRefused shows that bad ones fail inside this very call, and the
    // child would then never end.
    client.download(QUrl(parts.value(0)), {{"result_uuid", "result-1"}, {"content_uuid", "content-1"}},
                    parts.value(1));
    return app.exec();
}

} // namespace

// Each test has its own temporary directory, peer and client; what they share is the process-wide
// proxy setting and the two globals that init() resets.
class tst_result_transfer_download : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
    void init()
    {
        // init() runs before every data row, so the free space that one row pretends to have does
        // not reach the next.
        sync_time_scale::factor = 0.01;
        result_transfer_seams::availableBytesOverride = -1;
    }

    void freshDownload()
    {
        QTemporaryDir temp;
        transfer_fixture f;
        const download_setup s;
        s.serve(f.server);
        // Neither "job" nor "transfer" exists yet, so the download has to create the whole path.
        const QString dir = temp.filePath("job/transfer");
        f.client.download(f.serverUrl(), s.caller, dir);
        QVERIFY(f.wait());
        QVERIFY2(f.failed.isEmpty(), qPrintable(f.failure()));
        QCOMPARE(f.finished.first().at(0).toJsonObject(), s.metadata); // the server's, with its other keys
        QCOMPARE(readFile(dir + "/result.json"), s.result);
        QCOMPARE(readFile(dir + "/debug.json"), s.debug);
        QVERIFY(!QFileInfo::exists(dir + "/result.part"));
        QVERIFY(!QFileInfo::exists(dir + "/debug.part"));
        QCOMPARE(fileRequests(f), (QStringList{"result@0", "debug@0"}));

        const auto files = f.requests("GET", "/content-1/");
        QCOMPARE(files[0].path, QByteArray("/api/results/result-1/content-1/result"));
        // Each file request names the entity tag of the content described by the metadata. A
        // server whose file has changed since then can answer 412 rather than send bytes of
        // another version.
        QCOMPARE(files[0].header("If-Match"), results_test_server::tag(s.metadata, "result"));
        QCOMPARE(files[1].header("If-Match"), results_test_server::tag(s.metadata, "debug"));
        // Ranges, sizes and digests refer to the plain bytes; a compressed body would make offsets
        // in the partial file meaningless.
        for (const auto& request : f.peer.log)
            QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));

        // Downloading progress counts the result file before the debug file.
        const qint64 total = result_size + debug_size;
        // Starts below zero so that a first report of 0 bytes passes the strict comparison. The
        // count runs on from one file to the next: up to 300000 for "result", then on to 370000
        // with "debug".
        qint64 last = -1;
        for (const auto& row : f.progress) {
            QCOMPARE(row.at(1).toLongLong(), total);
            if (row.at(2).toString() == "Downloading results") {
                QVERIFY(row.at(0).toLongLong() > last);
                last = row.at(0).toLongLong();
            }
        }
        QCOMPARE(last, total);
        // One verification stage for each of the two files.
        QCOMPARE(f.stages().count("Verifying results"), 2);
    }

    // What lies in the transfer directory decides what is asked for.
    void localFiles_data()
    {
        QTest::addColumn<QString>("resultFinal"); // "", "good", "corrupt", "short"
        QTest::addColumn<QString>("debugFinal");
        QTest::addColumn<qint64>("resultPart"); // -1 = none, else length of the good prefix
        QTest::addColumn<bool>("resultPartCorrupt");
        QTest::addColumn<QStringList>("expectedRequests");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");

        QTest::newRow("both-final-present") << "good"
                                            << "good" << qint64(-1) << false << QStringList{} << ""
                                            << "";
        // The first 100000 bytes are kept and only the remaining 200000 are asked for, while
        // "debug" starts from nothing.
        QTest::newRow("partial-prefix")
            << ""
            << "" << qint64(100000) << false << QStringList{"result@100000", "debug@0"} << ""
            << "";
        // Nothing is missing, and a range from 300000 would start behind the last byte, 299999. So
        // the file is verified without a request.
        QTest::newRow("partial-exactly-complete")
            << ""
            << "" << result_size << false << QStringList{"debug@0"} << ""
            << "";
        // One byte too many ends the download before any file is requested.
        QTest::newRow("partial-too-long") << ""
                                          << "" << result_size + 1 << false << QStringList{} << "PARTIAL_SIZE"
                                          << "The partial file is larger than the expected result.";
        // The length is right, so only the checksum can tell that the bytes are wrong.
        QTest::newRow("partial-complete-wrong")
            << ""
            << "" << result_size << true << QStringList{} << "FILE_INTEGRITY"
            << "The result checksum does not match.";
        QTest::newRow("final-corrupt") << "corrupt"
                                       << "" << qint64(-1) << false << QStringList{} << "FILE_INTEGRITY"
                                       << "The result checksum does not match.";
        // The files are handled one after the other, so "result" is still fetched before the bad
        // "debug" file ends the run. That is why a request is expected although the download
        // fails.
        QTest::newRow("final-short") << ""
                                     << "short" << qint64(-1) << false << QStringList{"result@0"}
                                     << "FILE_INTEGRITY"
                                     << "The result file size is invalid.";
    }
    void localFiles()
    {
        QFETCH(QString, resultFinal);
        QFETCH(QString, debugFinal);
        QFETCH(qint64, resultPart);
        QFETCH(bool, resultPartCorrupt);
        QFETCH(QStringList, expectedRequests);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QTemporaryDir temp;
        transfer_fixture f;
        const download_setup s;
        s.serve(f.server);
        // An empty `how` places no file. "corrupt" flips a single bit and keeps the length, so
        // that the checksum alone reveals it; "short" drops the last byte, so that the size does.
        const auto place = [&](const QString& name, const QString& how, const QByteArray& good) {
            if (how == "good")
                writeFile(temp.filePath(name), good);
            else if (how == "corrupt") {
                QByteArray bad = good;
                bad[7] = char(bad[7] ^ 0x01);
                writeFile(temp.filePath(name), bad);
            } else if (how == "short")
                writeFile(temp.filePath(name), good.left(good.size() - 1));
        };
        place("result.json", resultFinal, s.result);
        place("debug.json", debugFinal, s.debug);
        QByteArray part;
        if (resultPart >= 0) {
            part = s.result.left(resultPart);
            // left() cannot return more than the 300000 bytes there are, so the byte that makes
            // the file too long is added by hand.
            if (resultPart > result_size)
                part += "x";
            if (resultPartCorrupt)
                part[1000] = char(part[1000] ^ 0x55);
            writeFile(temp.filePath("result.part"), part);
        }
        // Taken before the download so that the failing rows can be compared with it. Only names
        // present now are checked later: in "final-short" a new result.json may appear beside
        // them.
        QMap<QString, QByteArray> before;
        for (const QString& name : QDir(temp.path()).entryList(QDir::Files))
            before.insert(name, readFile(temp.filePath(name)));

        f.client.download(f.serverUrl(), s.caller, temp.path());
        QVERIFY(f.wait());
        QCOMPARE(fileRequests(f), expectedRequests);
        // The filter "/result-1" also matches the file requests, whose paths lie below it, so
        // these are subtracted.
        QCOMPARE(f.requests("GET", "/result-1").size() - fileRequests(f).size(), 1); // one metadata request
        if (code.isEmpty()) {
            QVERIFY2(f.failed.isEmpty(), qPrintable(f.failure()));
            QCOMPARE(readFile(temp.filePath("result.json")), s.result);
            QCOMPARE(readFile(temp.filePath("debug.json")), s.debug);
            QVERIFY(!QFileInfo::exists(temp.filePath("result.part")));
            return;
        }
        QCOMPARE(f.failed.first().at(0).toString(), code);
        QCOMPARE(f.failed.first().at(1).toString(), message);
        // A failure changes nothing that was there.
        for (auto it = before.begin(); it != before.end(); ++it)
            QCOMPARE(readFile(temp.filePath(it.key())), it.value());
    }

    void freeSpace_data()
    {
        QTest::addColumn<qint64>("shortBy");
        QTest::addColumn<bool>("enough");
        // With 1000 bytes in the partial file, 299000 + 70000 = 369000 bytes are still to come.
        // 368990 available bytes are refused and exactly 369000 are accepted, so bytes already on
        // disk do not count as needed.
        QTest::newRow("ten-bytes-short") << qint64(10) << false;
        QTest::newRow("exactly-enough") << qint64(0) << true;
    }
    void freeSpace()
    {
        QFETCH(qint64, shortBy);
        QFETCH(bool, enough);
        QTemporaryDir temp;
        transfer_fixture f;
        const download_setup s;
        s.serve(f.server);
        writeFile(temp.filePath("result.part"), s.result.left(1000));
        // The rest of "result" and the whole of "debug".
        result_transfer_seams::availableBytesOverride = result_size - 1000 + debug_size - shortBy;
        f.client.download(f.serverUrl(), s.caller, temp.path());
        QVERIFY(f.wait());
        if (enough) {
            QVERIFY2(f.failed.isEmpty(), qPrintable(f.failure()));
            return;
        }
        QCOMPARE(f.failed.first().at(0).toString(), QString("DISK_FULL"));
        QCOMPARE(f.failed.first().at(1).toString(),
                 QString("Not enough disk space to download the results."));
        // The refusal comes before the first file request, so no body is fetched in vain.
        QVERIFY(fileRequests(f).isEmpty());
    }

    // Answers to the range request of "result" (its partial file holds 1000
    // bytes) that end the download without a retry.
    void rangeAnswerRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("headerEdits"); // "Name: value" sets, "-Name" removes
        QTest::addColumn<QString>("bodyMode");        // "range", "whole", "half", "extra", "json"
        // In the rows that set Content-Length the body goes out chunked. The chunks then mark its
        // end, so the announced length can differ from what is sent.
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // -1 leaves the length open; the test then checks only that the file is a prefix of the
        // right bytes.
        QTest::addColumn<qint64>("partAfter");

        const QString replaced = "Download interrupted or the result was replaced/deleted.";
        const QString invalid = "Invalid download range or content identity.";
        const QStringList none;
        const QByteArray tail = QByteArray::number(result_size);
        // A 200 carries the file from byte 0. Appended to the 1000 bytes already there it would
        // spoil the partial file, so nothing of it may be written.
        QTest::newRow("200-instead-of-206") << 200 << QStringList{"-Content-Range"} << "whole" << false
                                            << "HTTP_200" << replaced << qint64(1000);
        // The answer to an If-Match that no longer holds: the content was replaced, and asking
        // again would not help.
        QTest::newRow("412") << 412 << none << "json" << false << "HTTP_412" << replaced << qint64(1000);
        QTest::newRow("404") << 404 << none << "json" << false << "HTTP_404" << replaced << qint64(1000);
        QTest::newRow("302-not-followed") << 302 << QStringList{"Location: /elsewhere"} << "json" << false
                                          << "HTTP_302" << replaced << qint64(1000);
        QTest::newRow("gzip") << 206 << QStringList{"Content-Encoding: gzip"} << "range" << false
                              << "DOWNLOAD_IO" << invalid << qint64(1000);
        // The answer claims to start at 0 while 1000 was asked for, so its bytes would land in the
        // wrong place.
        QTest::newRow("range-other-start")
            << 206 << QStringList{"Content-Range: bytes 0-" + QString::number(result_size - 1) + "/" + tail}
            << "range" << false << "DOWNLOAD_IO" << invalid << qint64(1000);
        // The start and end are right, but "*" leaves the total unknown, so it cannot be checked
        // against the metadata.
        QTest::newRow("range-other-total")
            << 206 << QStringList{"Content-Range: bytes 1000-" + QString::number(result_size - 1) + "/*"}
            << "range" << false << "DOWNLOAD_IO" << invalid << qint64(1000);
        QTest::newRow("range-missing") << 206 << QStringList{"-Content-Range"} << "range" << false
                                       << "DOWNLOAD_IO" << invalid << qint64(1000);
        QTest::newRow("etag-other") << 206 << QStringList{"ETag: \"content-2:result:00\""} << "range" << false
                                    << "DOWNLOAD_IO" << invalid << qint64(1000);
        // The same tag as expected, only marked weak. A weak tag does not promise identical bytes,
        // which joining two parts of a file relies on.
        QTest::newRow("etag-weak") << 206
                                   << QStringList{"ETag: W/" + QString::fromLatin1(results_test_server::tag(
                                                                   download_setup().metadata, "result"))}
                                   << "range" << false << "DOWNLOAD_IO" << invalid << qint64(1000);
        // Announces 300000 bytes where the range from 1000 holds only 299000.
        QTest::newRow("length-other") << 206 << QStringList{"Content-Length: " + QString::number(result_size)}
                                      << "range" << true << "DOWNLOAD_IO" << invalid << qint64(1000);
        // Half of the 299000 bytes arrive and the body then ends in good order, so there is no
        // network error to retry. The partial file grows to 1000 + 149500 = 150500 bytes, and the
        // code is built from the status, hence "HTTP_206".
        QTest::newRow("cut-short-without-error")
            << 206 << QStringList{"Content-Length: " + QString::number(result_size - 1000)} << "half" << true
            << "HTTP_206" << replaced << qint64(1000 + (result_size - 1000) / 2);
        // Ten bytes follow the announced 299000. How much was saved by then is left open, but none
        // of the surplus may be in the file.
        QTest::newRow("more-than-announced")
            << 206 << QStringList{"Content-Length: " + QString::number(result_size - 1000)} << "extra" << true
            << "DOWNLOAD_IO"
            << "Cannot save the downloaded result." << qint64(-1);
    }
    void rangeAnswerRefused()
    {
        QFETCH(int, status);
        QFETCH(QStringList, headerEdits);
        QFETCH(QString, bodyMode);
        QFETCH(bool, chunked);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(qint64, partAfter);
        QTemporaryDir temp;
        transfer_fixture f;
        const download_setup s;
        s.serve(f.server);
        writeFile(temp.filePath("result.part"), s.result.left(1000));
        f.peer.tweak = [&](const http_request& request, http_response& response, int) {
            // The metadata answer must pass untouched, otherwise the download would fail before it
            // reaches the range request.
            if (!request.path.endsWith("/content-1/result"))
                return;
            response.status = status;
            response.chunked = chunked;
            // "range" matches none of these branches and keeps the body the server made.
            if (bodyMode == "whole")
                response.body = s.result;
            else if (bodyMode == "half")
                response.body.truncate(response.body.size() / 2);
            else if (bodyMode == "extra")
                response.body += QByteArray(10, 'z');
            else if (bodyMode == "json")
                response.body = R"({"message":"no"})";
            for (const QString& edit : headerEdits) {
                if (edit.startsWith('-')) {
                    response.removeHeader(edit.mid(1).toLatin1());
                } else {
                    // Only the first colon separates name and value, since entity tags contain
                    // colons themselves; the 2 skips the colon and the space.
                    const qsizetype colon = edit.indexOf(':');
                    response.setHeader(edit.left(colon).toLatin1(), edit.mid(colon + 2).toLatin1());
                }
            }
        };
        f.client.download(f.serverUrl(), s.caller, temp.path());
        QVERIFY(f.wait());
        QCOMPARE(f.failure(), code + ": " + message);
        QCOMPARE(fileRequests(f), QStringList{"result@1000"}); // no retry
        QVERIFY(!f.stages().contains("Waiting to retry"));
        const QByteArray part = readFile(temp.filePath("result.part"));
        if (partAfter >= 0)
            QCOMPARE(part.size(), partAfter);
        // Holds for every row: the 1000 bytes from before are unchanged, and whatever was added
        // continues them correctly.
        QCOMPARE(part, s.result.left(part.size())); // only the server's bytes, in place
        QVERIFY(!QFileInfo::exists(temp.filePath("result.json")));

        // A later download continues from what the partial file holds.
        if (code == "HTTP_206") {
            // The old failure is cleared so that the checks see only the second run. The request
            // log is not cleared, so the new range request is at index 1, "result@150500".
            f.peer.tweak = {};
            f.failed.clear();
            f.client.download(f.serverUrl(), s.caller, temp.path());
            QVERIFY(f.wait());
            QVERIFY2(f.failed.isEmpty(), qPrintable(f.failure()));
            QCOMPARE(fileRequests(f).at(1), "result@" + QString::number(partAfter));
            QCOMPARE(readFile(temp.filePath("result.json")), s.result);
        }
    }

    // A connection dropped halfway is retried from the partial file's new length.
    void droppedConnectionResumes()
    {
        QTemporaryDir temp;
        transfer_fixture f;
        const download_setup s;
        s.serve(f.server);
        bool dropped = false;
        f.peer.tweak = [&](const http_request& request, http_response& response, int) {
            // Only the first answer is cut off; the retry has to get a full one.
            if (!dropped && request.path.endsWith("/content-1/result")) {
                dropped = true;
                response.dropAfter = result_size / 2;
            }
        };
        f.client.download(f.serverUrl(), s.caller, temp.path());
        QVERIFY(f.wait());
        QVERIFY2(f.failed.isEmpty(), qPrintable(f.failure()));
        const QStringList requests = fileRequests(f);
        // The dropped request, its continuation and "debug".
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(0), QString("result@0"));
        // The retry asks for exactly what is missing; at least what was sent arrived.
        const qint64 resumedAt = requests.at(1).mid(7).toLongLong();
        // mid(7) cuts off "result@". Some of the 150000 bytes sent may be lost with the
        // connection, so any resume point from 1 to 150000 is accepted; 0 would mean that the
        // partial file was ignored.
        QVERIFY2(resumedAt > 0 && resumedAt <= result_size / 2, qPrintable(requests.at(1)));
        QCOMPARE(requests.at(2), QString("debug@0"));
        QCOMPARE(f.stages().count("Waiting to retry"), 1);
        QCOMPARE(readFile(temp.filePath("result.json")), s.result);
        QCOMPARE(readFile(temp.filePath("debug.json")), s.debug);
    }

    void serverMetadataRefused_data()
    {
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("fileRequests");
        // The caller asked for "content-1", so content under another identifier is refused before
        // any file request.
        QTest::newRow("content-changed")
            << QJsonObject{{"content_uuid", "content-2"}} << "CONTENT_CHANGED" << 0;
        QTest::newRow("invalid-size") << QJsonObject{{"debug_size", 0}} << "INVALID_METADATA" << 0;
        // The identifier becomes a segment of the request path, where ".." would lead to another
        // resource.
        QTest::newRow("result-uuid-dot-dot") << QJsonObject{{"result_uuid", ".."}} << "INVALID_METADATA" << 0;
        // The metadata looks valid, so the mismatch shows only once all of "result" has arrived:
        // one file request, and "debug" is never asked for.
        QTest::newRow("digest-of-other-bytes")
            << QJsonObject{{"result_sha256", QString::fromLatin1(sha256Hex("other"))}} << "FILE_INTEGRITY"
            << 1;
    }
    void serverMetadataRefused()
    {
        QFETCH(QJsonObject, changes);
        QFETCH(QString, code);
        QFETCH(int, fileRequests);
        QTemporaryDir temp;
        transfer_fixture f;
        download_setup s;
        // The changes must be in place before serve() copies the metadata into the server.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            s.metadata.insert(it.key(), it.value());
        s.serve(f.server);
        f.client.download(f.serverUrl(), s.caller, temp.path());
        QVERIFY(f.wait());
        QCOMPARE(f.failed.first().at(0).toString(), code);
        // The fetched column `fileRequests` hides the function of that name, hence the leading
        // "::".
        QCOMPARE(::fileRequests(f).size(), fileRequests);
        if (code == "FILE_INTEGRITY") {
            // The complete partial file stays for the owner to judge.
            QCOMPARE(readFile(temp.filePath("result.part")), s.result);
            QVERIFY(!QFileInfo::exists(temp.filePath("result.json")));
        }
    }

    // The caller's identifiers are checked before any request goes out.
    void callerIdsRefused_data()
    {
        QTest::addColumn<QJsonObject>("caller");
        QTest::newRow("no-result") << QJsonObject{{"content_uuid", "content-1"}};
        // A "." segment disappears when a URL path is normalised, so the request would go to a
        // different path.
        QTest::newRow("dot-segment") << QJsonObject{{"result_uuid", "."}, {"content_uuid", "content-1"}};
        // The content identifier is part of the quoted entity tag, and a quote inside it would end
        // the tag early.
        QTest::newRow("quoted-content") << QJsonObject{{"result_uuid", "result-1"}, {"content_uuid", "c\"1"}};
    }
    void callerIdsRefused()
    {
        QFETCH(QJsonObject, caller);
        QTemporaryDir temp;
        transfer_fixture f;
        f.client.download(f.serverUrl(), caller, temp.path());
        // No event loop has run since the call, so the failure must have been emitted from within
        // download() itself.
        QCOMPARE(f.failed.size(), 1);
        QCOMPARE(f.failed.first().at(0).toString(), QString("INVALID_METADATA"));
        QVERIFY(!f.client.isRunning());
        // Gives a request that was sent in spite of the failure time to reach the peer's log.
        QTest::qWait(50);
        QVERIFY(f.peer.log.isEmpty());
    }

    // A child killed mid-body, or stopped by a full file system, leaves a
    // prefix of the server's bytes; the next run asks for the rest only.
    void killedOrFullDisk_data()
    {
        QTest::addColumn<qint64>("limit");
        // 0 sets no limit in the child; the parent kills it instead.
        QTest::newRow("sigkill") << qint64(0);
        // Less than the 2097152 bytes of the file, so the child is stopped partway through
        // "result".
        QTest::newRow("file-size-limit") << qint64(1000000);
    }
    void killedOrFullDisk()
    {
        QFETCH(qint64, limit);
        QTemporaryDir temp;
        transfer_fixture f;
        download_setup s;
        s.result = pattern(2 * 1024 * 1024, 'K');
        s.metadata = resultMetadata(s.result, s.debug);
        s.serve(f.server);
        bool first = true;
        f.peer.tweak = [&](const http_request& request, http_response& response, int) {
            if (first && request.path.endsWith("/content-1/result")) {
                first = false;
                // At 64 KiB every 40 ms the 2 MiB take 32 pieces, well over a second, which leaves
                // time to kill the child mid-body. Only the first answer is slowed, so the second
                // run is not.
                response.dripBytes = 65536;
                response.dripMs = 40;
            }
        };
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(child_variable,
                   f.serverUrl().toString() + '|' + temp.path() + '|' + QString::number(limit));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        const QString part = temp.filePath("result.part");
        if (limit == 0) {
            // Waits for bytes in the file itself, so the kill surely leaves a partial file behind.
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo(part).size() >= 300000; }, 20000));
            child.kill();
            QVERIFY(child.waitForFinished(5000));
        } else {
            // The peer that answers the child lives in this process. qWaitFor keeps the event loop
            // running, whereas waitForFinished would block it in the middle of the download.
            QVERIFY(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 30000));
            const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
            // Writes may be buffered, so the limit can show either when data is written or when it
            // is flushed.
            QVERIFY2(out.startsWith("DOWNLOAD_IO: Cannot save the downloaded result.") ||
                         out.startsWith("DOWNLOAD_IO: Cannot flush the downloaded file."),
                     qPrintable(out));
            QVERIFY(QFileInfo(part).size() <= limit);
        }
        const QByteArray prefix = readFile(part);
        // Neither empty nor complete, otherwise the second run would not have to resume anything.
        QVERIFY(prefix.size() > 0 && prefix.size() < s.result.size());
        QCOMPARE(prefix, s.result.left(prefix.size()));

        f.client.download(f.serverUrl(), s.caller, temp.path());
        QVERIFY(f.wait(30000));
        QVERIFY2(f.failed.isEmpty(), qPrintable(f.failure()));
        // The peer's log also holds the child's file request, which mid(1) skips.
        QCOMPARE(fileRequests(f).mid(1),
                 (QStringList{"result@" + QString::number(prefix.size()), "debug@0"}));
        QCOMPARE(readFile(temp.filePath("result.json")), s.result);
        QCOMPARE(readFile(temp.filePath("debug.json")), s.debug);
    }

    // `stop` while the worker hashes: silent, nothing moved, and the next
    // download verifies what lies there without fetching it again.
    // A stop in the middle of a file's body is silent; what arrived stays in
    // the partial file and the next run asks only for the rest.
    void stopDuringRangeRequest()
    {
        // The peer goes silent after 100000 bytes with the connection still open, so the download
        // is neither finished nor failed when stop() is called.
        QTemporaryDir temp;
        transfer_fixture f;
        download_setup s;
        s.serve(f.server);
        const qint64 sentBeforeStall = 100000;
        bool stalled = true;
        // `stalled` is captured by reference, so clearing it further down lets the second run get
        // the whole body without a new tweak.
        f.peer.tweak = [&](const http_request& request, http_response& response, int) {
            if (stalled && request.path.contains("/content-1/result"))
                response.stallAfter = sentBeforeStall;
        };
        f.client.download(f.serverUrl(), s.caller, temp.path());
        // Waits until the bytes are visible in the file, since the comparison after the stop
        // expects all of them there.
        QVERIFY(QTest::qWaitFor(
            [&] { return QFileInfo(temp.filePath("result.part")).size() >= sentBeforeStall; }, 10000));
        const qsizetype sent = f.peer.log.size();
        f.client.stop();
        // Checked without returning to the event loop: stop() has to take effect before it
        // returns.
        QVERIFY(!f.client.isRunning());
        // Time for a late signal, or a retry request, to show itself before the checks that there
        // was none.
        QTest::qWait(300);
        QCOMPARE(f.peer.log.size(), sent);
        QVERIFY(f.failed.isEmpty());
        QVERIFY(f.finished.isEmpty());
        QCOMPARE(readFile(temp.filePath("result.part")), s.result.left(sentBeforeStall));

        stalled = false;
        f.client.download(f.serverUrl(), s.caller, temp.path());
        QVERIFY(f.wait(30000));
        QVERIFY2(f.failed.isEmpty(), qPrintable(f.failure()));
        // The log covers both runs: the stalled request first, then the continuation from 100000
        // and "debug".
        QCOMPARE(fileRequests(f),
                 (QStringList{"result@0", "result@" + QString::number(sentBeforeStall), "debug@0"}));
        QCOMPARE(readFile(temp.filePath("result.json")), s.result);
    }

    void stopWhileHashing()
    {
        QTemporaryDir temp;
        transfer_fixture f;
        download_setup s;
        // 48 MiB keep the worker hashing for a while, so that the stop falls into the verification
        // and not behind it.
        s.result = pattern(48 * 1024 * 1024, 'B');
        s.metadata = resultMetadata(s.result, s.debug);
        s.serve(f.server);
        // The partial file is already complete, so the download goes straight to verification.
        writeFile(temp.filePath("result.part"), s.result);
        bool stopped = false;
        QObject::connect(&f.client, &kvrd::data::sync::result_transfer_client::progress, &f.client,
                         [&](qint64, qint64, const QString& stage) {
                             if (stage == "Verifying results" && !stopped) {
                                 stopped = true;
                                 // Deferred to the event loop so that stop() is not called from
                                 // inside the client's own signal. `stopped` lets only the first
                                 // verification stage trigger it, so the second run completes.
                                 QTimer::singleShot(0, &f.client, [&] { f.client.stop(); });
                             }
                         });
        f.client.download(f.serverUrl(), s.caller, temp.path());
        QVERIFY(QTest::qWaitFor([&] { return stopped && !f.client.isRunning(); }, 10000));
        QTest::qWait(300);
        QVERIFY(f.failed.isEmpty());
        QVERIFY(f.finished.isEmpty());
        QVERIFY(!QFileInfo::exists(temp.filePath("result.json")));
        // A verification that was stopped must neither rename the file nor shorten it.
        QCOMPARE(QFileInfo(temp.filePath("result.part")).size(), s.result.size());
        QVERIFY(fileRequests(f).isEmpty());

        f.client.download(f.serverUrl(), s.caller, temp.path());
        QVERIFY(f.wait(30000));
        QVERIFY2(f.failed.isEmpty(), qPrintable(f.failure()));
        // The result is hashed again from disk and accepted without a request; only "debug" was
        // still missing.
        QCOMPARE(fileRequests(f), QStringList{"debug@0"});
        QCOMPARE(readFile(temp.filePath("result.json")), s.result);
    }
};

int main(int argc, char** argv)
{
    // Checked before the application object is made, because runChild() creates its own and a
    // process may have only one at a time.
    if (qEnvironmentVariableIsSet(child_variable))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_result_transfer_download test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_result_transfer_download.moc"
