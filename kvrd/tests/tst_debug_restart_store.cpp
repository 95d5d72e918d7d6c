// The debug restart store: validity and normalisation of grants, one-shot
// taking, refused paths, concurrent and interrupted writers, and the resume
// token kept out of free pages and messages. Child runs of this program stand
// in for a fresh process, a killed writer and a full file system.
#include "storage_test_support.h"

#include <kvrd/data/sync/debug_restart_store.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

using kvrd::data::sync::debug_restart_store;

namespace {

const char* const child_variable = "KVRD_RESTART_CHILD";
const char* const path_variable = "KVRD_RESTART_PATH";
const QString token = QStringLiteral("0123456789abcdef").repeated(3);
const QString service = QStringLiteral("https://debug.example.test/console");
const QUuid project = QUuid::fromString(QStringLiteral("{6f1c2a9e-4b7d-4e21-9a35-0c8d7e6f5a41}"));
const QUuid point = QUuid::fromString(QStringLiteral("{b2e4d6f8-1a3c-4e5f-8a7b-9c0d1e2f3a4b}"));

QString invalid()
{
    return QStringLiteral("The saved debug restart intent is invalid.");
}
QString expired()
{
    return QStringLiteral("The debug restart permission has expired.");
}
QString foreignOwner()
{
    return QStringLiteral("The saved debug restart intent belongs to different daemon settings.");
}
QString badPath()
{
    return QStringLiteral("The existing daemon SQLite file is missing or invalid.");
}

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A grant as the owner saves it: the producer's seven members and exitCode.
QJsonObject grant(const QString& session = QStringLiteral("session-1"))
{
    const qint64 t = now();
    return QJsonObject{{"exitCode", 75},
                       {"createdAt", double(t - 1000)},
                       {"deadline", double(t + 600000)},
                       {"serviceUrl", service},
                       {"projectUuid", project.toString(QUuid::WithoutBraces)},
                       {"pointUuid", point.toString(QUuid::WithoutBraces)},
                       {"serverEpoch", "epoch_7"},
                       {"sessionId", session},
                       {"resumeToken", token}};
}

QJsonObject changed(QJsonObject object, const QJsonObject& changes, const QStringList& removed = {})
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        object.insert(it.key(), it.value());
    for (const QString& key : removed)
        object.remove(key);
    return object;
}

QJsonObject takeOwn(const QString& path, QString* error = nullptr)
{
    return debug_restart_store::take(path, service, project, point, error);
}

// A fresh point runtime database, made by the project database itself.
QString makeDatabase(const QTemporaryDir& dir)
{
    const storage_test::log_capture quiet;
    kvrd::storage::local_storage storage;
    storage.init(dir.path() + QLatin1Char('/'), QStringLiteral("point"), false);
    return storage_test::databasePath(dir.path(), QStringLiteral("point"));
}

QProcess* startChild(const QString& mode, const QString& path, QObject* parent)
{
    auto* child = new QProcess(parent);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(child_variable), mode);
    environment.insert(QString::fromLatin1(path_variable), path);
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    child->setProcessEnvironment(environment);
    child->start(QCoreApplication::applicationFilePath(), {});
    return child;
}

int runChild(const QString& mode, const QString& path)
{
    qSetMessagePattern(QStringLiteral("%{message}"));
    if (mode == QLatin1String("open")) {
        debug_restart_store::clear(path);
        return 0;
    }
    if (mode == QLatin1String("saves")) {
        for (int i = 0;; ++i) {
            QString error;
            if (!debug_restart_store::save(path, grant(i % 2 ? "session-b" : "session-a"), &error))
                std::fprintf(stderr, "save failed: %s\n", qPrintable(error));
            if (i == 0) {
                std::printf("ready\n");
                std::fflush(stdout);
            }
        }
    }
    if (mode == QLatin1String("fsize")) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{0, 0};
        setrlimit(RLIMIT_FSIZE, &limit);
        QString error;
        const bool saved = debug_restart_store::save(path, grant("session-new"), &error);
        std::printf("%s\n", saved ? "saved" : qPrintable(error));
        return 0;
    }
    return 2;
}

} // namespace

class tst_debug_restart_store : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        path = makeDatabase(*dir);
    }

    // Must run first: the line comes once per process.
    void firstOpenIsLoggedOnce()
    {
        storage_test::log_capture capture;
        QVERIFY(debug_restart_store::save(path, grant()));
        QVERIFY(!takeOwn(path).isEmpty());
        QCOMPARE(capture.all(QtInfoMsg).size(), 1);
        QCOMPARE(
            capture.matching(QtInfoMsg, storage_test::storeLine("daemon_debug_restart [ CREATED ]")).size(),
            1);
        QCOMPARE(capture.all(QtDebugMsg).size() + capture.all(QtWarningMsg).size(), 0);

        QScopedPointer<QProcess> child(startChild(QStringLiteral("open"), path, nullptr));
        QVERIFY(child->waitForFinished(30000));
        QCOMPARE(child->exitCode(), 0);
        const QStringList lines = QString::fromLocal8Bit(child->readAllStandardError()).split(u'\n');
        QCOMPARE(lines.filter(QRegularExpression(storage_test::storeLine("daemon_debug_restart [ OPENED ]")))
                     .size(),
                 1);
    }

    void validity_data()
    {
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QString>("error");
        const qint64 t = now();
        const double created = double(t - 1000);
        QTest::newRow("as delivered") << QJsonObject{} << QStringList{} << QString();
        QTest::newRow("exitCode as a string")
            << QJsonObject{{"exitCode", "75"}} << QStringList{} << invalid();
        QTest::newRow("exitCode fractional") << QJsonObject{{"exitCode", 75.5}} << QStringList{} << invalid();
        QTest::newRow("exitCode 0") << QJsonObject{{"exitCode", 0}} << QStringList{} << invalid();
        QTest::newRow("exitCode missing") << QJsonObject{} << QStringList{"exitCode"} << invalid();
        QTest::newRow("createdAt missing") << QJsonObject{} << QStringList{"createdAt"} << QString();
        QTest::newRow("createdAt in the future")
            << QJsonObject{{"createdAt", double(t + 60000)}, {"deadline", double(t + 120000)}}
            << QStringList{} << invalid();
        QTest::newRow("createdAt negative") << QJsonObject{{"createdAt", -1}} << QStringList{} << invalid();
        QTest::newRow("createdAt as a string")
            << QJsonObject{{"createdAt", QString::number(t)}} << QStringList{} << invalid();
        QTest::newRow("deadline at the limit")
            << QJsonObject{{"createdAt", created}, {"deadline", created + 3600000}} << QStringList{}
            << QString();
        QTest::newRow("deadline 1 ms over")
            << QJsonObject{{"createdAt", created}, {"deadline", created + 3600001}} << QStringList{}
            << invalid();
        QTest::newRow("deadline equal to now")
            << QJsonObject{{"createdAt", double(t - 1000)}, {"deadline", double(t)}} << QStringList{}
            << expired();
        QTest::newRow("deadline equal to createdAt")
            << QJsonObject{{"createdAt", created}, {"deadline", created}} << QStringList{} << invalid();
        QTest::newRow("deadline beyond 2^53 - 1")
            << QJsonObject{{"deadline", 9007199254740992.0}} << QStringList{} << invalid();
        QTest::newRow("null project")
            << QJsonObject{{"projectUuid", QUuid().toString()}} << QStringList{} << invalid();
        QTest::newRow("project not a UUID")
            << QJsonObject{{"projectUuid", "pump"}} << QStringList{} << invalid();
        QTest::newRow("point as a number") << QJsonObject{{"pointUuid", 5}} << QStringList{} << invalid();
        QTest::newRow("epoch empty") << QJsonObject{{"serverEpoch", ""}} << QStringList{} << invalid();
        QTest::newRow("epoch with a dot")
            << QJsonObject{{"serverEpoch", "7.1"}} << QStringList{} << invalid();
        QTest::newRow("epoch of 129")
            << QJsonObject{{"serverEpoch", QString(129, u'e')}} << QStringList{} << invalid();
        QTest::newRow("session of 128")
            << QJsonObject{{"sessionId", QString(128, u'S')}} << QStringList{} << QString();
        QTest::newRow("session missing") << QJsonObject{} << QStringList{"sessionId"} << invalid();
        QTest::newRow("token upper case")
            << QJsonObject{{"resumeToken", token.toUpper()}} << QStringList{} << invalid();
        QTest::newRow("token of 47") << QJsonObject{{"resumeToken", token.left(47)}} << QStringList{}
                                     << invalid();
        QTest::newRow("token of 49") << QJsonObject{{"resumeToken", token + u'0'}} << QStringList{}
                                     << invalid();
    }
    void validity()
    {
        QFETCH(QJsonObject, changes);
        QFETCH(QStringList, removed);
        QFETCH(QString, error);
        const QJsonObject saved = changed(grant(), changes, removed);
        QString message = QStringLiteral("stale");
        QCOMPARE(debug_restart_store::save(path, saved, &message), error.isEmpty());
        QCOMPARE(message, error);
        storage_test::raw_connection raw(path);
        if (!error.isEmpty()) {
            QVERIFY(raw.scalar(QStringLiteral("SELECT count(*) FROM daemon_debug_restart")).toInt() <= 0);
            return;
        }
        const QJsonObject taken = takeOwn(path, &message);
        QCOMPARE(message, QString());
        QCOMPARE(taken.size(), 9);
        if (removed.contains(QStringLiteral("createdAt")))
            QVERIFY(qAbs(taken[QStringLiteral("createdAt")].toDouble() - double(now())) < 60000);
        else
            QCOMPARE(taken[QStringLiteral("createdAt")], saved[QStringLiteral("createdAt")]);
        for (const char* key : {"exitCode", "deadline", "serverEpoch", "sessionId", "resumeToken"})
            QCOMPARE(taken[QLatin1String(key)], saved[QLatin1String(key)]);
    }

    void serviceUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("stored");
        const QString host = QStringLiteral("https://debug.example.test");
        QTest::newRow("canonical") << service << service;
        QTest::newRow("trailing slash") << service + u'/' << service;
        QTest::newRow("several slashes") << service + QStringLiteral("///") << service;
        QTest::newRow("root") << QStringLiteral("http://debug.example.test/")
                              << QStringLiteral("http://debug.example.test");
        QTest::newRow("port and encoded path") << QStringLiteral("https://debug.example.test:8443/k%C3%BC/")
                                               << QStringLiteral("https://debug.example.test:8443/k%C3%BC");
        QTest::newRow("query") << host + QStringLiteral("/c?x=1") << QString();
        QTest::newRow("empty query") << host + QStringLiteral("/c?") << QString();
        QTest::newRow("fragment") << host + QStringLiteral("/c#top") << QString();
        QTest::newRow("user information")
            << QStringLiteral("https://user:secret@debug.example.test/c") << QString();
        QTest::newRow("leading space") << u' ' + service << QString();
        QTest::newRow("trailing new line") << service + u'\n' << QString();
        QTest::newRow("WebSocket scheme") << QStringLiteral("wss://debug.example.test/c") << QString();
        QTest::newRow("no host") << QStringLiteral("https:///c") << QString();
        QTest::newRow("2048 characters") << host + u'/' + QString(2048 - host.size() - 1, u'p')
                                         << host + u'/' + QString(2048 - host.size() - 1, u'p');
        QTest::newRow("2049 characters") << host + u'/' + QString(2048 - host.size(), u'p') << QString();
    }
    void serviceUrls()
    {
        QFETCH(QString, url);
        QFETCH(QString, stored);
        QString error;
        QCOMPARE(debug_restart_store::save(path, changed(grant(), {{"serviceUrl", url}}), &error),
                 !stored.isEmpty());
        if (stored.isEmpty()) {
            QCOMPARE(error, invalid());
            return;
        }
        storage_test::raw_connection raw(path);
        const QJsonObject row =
            QJsonDocument::fromJson(
                raw.scalar(QStringLiteral("SELECT grant_json FROM daemon_debug_restart")).toByteArray())
                .object();
        QCOMPARE(row[QStringLiteral("serviceUrl")].toString(), stored);
        // The caller's form is canonicalised the same way before comparing.
        const QJsonObject taken = debug_restart_store::take(path, url, project, point, &error);
        QCOMPARE(error, QString());
        QCOMPARE(taken[QStringLiteral("serviceUrl")].toString(), stored);
    }

    void uuidForms_data()
    {
        QTest::addColumn<QString>("projectText");
        QTest::addColumn<QString>("pointText");
        QTest::newRow("unbraced") << project.toString(QUuid::WithoutBraces)
                                  << point.toString(QUuid::WithoutBraces);
        QTest::newRow("braced") << project.toString() << point.toString();
        QTest::newRow("upper case") << project.toString().toUpper()
                                    << point.toString(QUuid::WithoutBraces).toUpper();
    }
    void uuidForms()
    {
        QFETCH(QString, projectText);
        QFETCH(QString, pointText);
        QVERIFY(debug_restart_store::save(path, changed(grant(), {{"projectUuid", projectText},
                                                                  {"pointUuid", pointText},
                                                                  {"extra", 1},
                                                                  {"token", token}})));
        storage_test::raw_connection raw(path);
        const QJsonObject row =
            QJsonDocument::fromJson(
                raw.scalar(QStringLiteral("SELECT grant_json FROM daemon_debug_restart")).toByteArray())
                .object();
        QCOMPARE(row.keys().size(), 9);
        QCOMPARE(row[QStringLiteral("projectUuid")].toString(), project.toString());
        QCOMPARE(row[QStringLiteral("pointUuid")].toString(), point.toString());
        const QJsonObject taken = takeOwn(path);
        QCOMPARE(taken, row);
    }

    // Every outcome consumes the row; a second take finds nothing.
    void takeIsOneShot_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QUuid>("pointUuid");
        QTest::addColumn<QString>("error");
        const qint64 t = now();
        const QJsonObject stale =
            changed(grant(), {{"createdAt", double(t - 20000)}, {"deadline", double(t - 10000)}});
        QJsonObject padded = grant();
        padded.insert(QStringLiteral("padding"), QString(20000, u'p'));
        QTest::newRow("success") << QByteArray() << service << point << QString();
        QTest::newRow("wrong point") << QByteArray() << service << QUuid::createUuid() << foreignOwner();
        QTest::newRow("null point") << QByteArray() << service << QUuid() << foreignOwner();
        QTest::newRow("other service")
            << QByteArray() << service + QStringLiteral("2") << point << foreignOwner();
        QTest::newRow("unacceptable service")
            << QByteArray() << service + QStringLiteral("?a") << point << foreignOwner();
        QTest::newRow("expired") << QJsonDocument(stale).toJson(QJsonDocument::Compact) << service << point
                                 << expired();
        QTest::newRow("not JSON") << QByteArray("{\"exitCode\":75") << service << point
                                  << QStringLiteral("The saved debug restart intent is malformed.");
        QTest::newRow("an array") << QByteArray("[75]") << service << point
                                  << QStringLiteral("The saved debug restart intent is malformed.");
        QTest::newRow("oversized") << QJsonDocument(padded).toJson(QJsonDocument::Compact) << service << point
                                   << QStringLiteral("The saved debug restart intent is malformed.");
        QTest::newRow("invalid grant")
            << QJsonDocument(changed(grant(), {{"resumeToken", "x"}})).toJson(QJsonDocument::Compact)
            << service << point << invalid();
    }
    void takeIsOneShot()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, url);
        QFETCH(QUuid, pointUuid);
        QFETCH(QString, error);
        if (row.isEmpty()) {
            QVERIFY(debug_restart_store::save(path, grant()));
        } else {
            QVERIFY(debug_restart_store::clear(path));
            storage_test::raw_connection raw(path);
            QVERIFY(
                raw.exec(QStringLiteral("INSERT INTO daemon_debug_restart(singleton,grant_json) VALUES(1,?)"),
                         {QString::fromUtf8(row)}));
        }
        QString message;
        const QJsonObject taken = debug_restart_store::take(path, url, project, pointUuid, &message);
        QCOMPARE(message, error);
        QCOMPARE(taken.isEmpty(), !error.isEmpty());
        if (error.isEmpty())
            QCOMPARE(taken[QStringLiteral("sessionId")].toString(), QStringLiteral("session-1"));
        storage_test::raw_connection raw(path);
        QCOMPARE(raw.scalar(QStringLiteral("SELECT count(*) FROM daemon_debug_restart")).toInt(), 0);
        message = QStringLiteral("stale");
        QVERIFY(takeOwn(path, &message).isEmpty());
        QCOMPARE(message, QString());
    }

    void saveReplacesAndClearEmpties()
    {
        QString error = QStringLiteral("stale");
        QVERIFY(debug_restart_store::clear(path, &error));
        QCOMPARE(error, QString());
        QVERIFY(debug_restart_store::save(path, grant("first")));
        QVERIFY(debug_restart_store::save(path, grant("second")));
        QCOMPARE(takeOwn(path)[QStringLiteral("sessionId")].toString(), QStringLiteral("second"));
        QVERIFY(debug_restart_store::save(path, grant("third")));
        QVERIFY(debug_restart_store::clear(path, &error));
        QVERIFY(takeOwn(path, &error).isEmpty());
        QCOMPARE(error, QString());
    }

    void refusesPaths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("relative") << QStringLiteral("relative.sqlite");
        QTest::newRow("missing") << QStringLiteral("/missing.sqlite");
        QTest::newRow("directory") << QStringLiteral("/folder");
        QTest::newRow("symbolic link") << QStringLiteral("/link.sqlite");
    }
    void refusesPaths()
    {
        QFETCH(QString, name);
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder")));
        QVERIFY(QFile::link(path, dir->filePath(QStringLiteral("link.sqlite"))));
        const QString target = name.startsWith(u'/') ? dir->path() + name : name;
        const QStringList before =
            QDir(dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        const QStringList connections = QSqlDatabase::connectionNames();
        QString error;
        QVERIFY(!debug_restart_store::save(target, grant(), &error));
        QCOMPARE(error, badPath());
        QVERIFY(debug_restart_store::take(target, service, project, point, &error).isEmpty());
        QCOMPARE(error, badPath());
        QVERIFY(!debug_restart_store::clear(target, &error));
        QCOMPARE(error, badPath());
        QCOMPARE(QDir(dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
        QVERIFY(!QFileInfo::exists(QStringLiteral("relative.sqlite")));
        QCOMPARE(QSqlDatabase::connectionNames(), connections);
        // The linked file itself was never touched.
        storage_test::raw_connection raw(path);
        QVERIFY(raw.column(QStringLiteral("SELECT name FROM sqlite_master WHERE name='daemon_debug_restart'"))
                    .isEmpty());
    }

    void concurrentSavesTakeTurns()
    {
        std::atomic<int> failures{0};
        auto saver = [&](const QString& session) {
            for (int i = 0; i < 20; ++i) {
                if (!debug_restart_store::save(path, grant(session)))
                    ++failures;
            }
        };
        std::thread first(saver, QStringLiteral("one"));
        std::thread second(saver, QStringLiteral("two"));
        first.join();
        second.join();
        QCOMPARE(failures.load(), 0);
        const QString session = takeOwn(path)[QStringLiteral("sessionId")].toString();
        QVERIFY2(session == QLatin1String("one") || session == QLatin1String("two"), qPrintable(session));
    }

    void killedWriterLeavesAWholeGrant_data()
    {
        QTest::addColumn<int>("delay");
        QTest::newRow("early") << 20;
        QTest::newRow("later") << 250;
    }
    void killedWriterLeavesAWholeGrant()
    {
        QFETCH(int, delay);
        QScopedPointer<QProcess> child(startChild(QStringLiteral("saves"), path, nullptr));
        QVERIFY(child->waitForReadyRead(30000));
        QCOMPARE(child->readLine().trimmed(), QByteArray("ready"));
        QThread::msleep(ulong(delay));
        child->kill();
        QVERIFY(child->waitForFinished(10000));
        QString error;
        const QJsonObject taken = takeOwn(path, &error);
        QCOMPARE(error, QString());
        const QString session = taken[QStringLiteral("sessionId")].toString();
        QVERIFY2(session == QLatin1String("session-a") || session == QLatin1String("session-b"),
                 qPrintable(session));
        QCOMPARE(taken.size(), 9);
    }

    void fullFileSystemKeepsTheRow()
    {
        QVERIFY(debug_restart_store::save(path, grant("session-old")));
        QScopedPointer<QProcess> child(startChild(QStringLiteral("fsize"), path, nullptr));
        QVERIFY(child->waitForFinished(30000));
        QCOMPARE(child->exitCode(), 0);
        const QString output = QString::fromLocal8Bit(child->readAllStandardOutput()).trimmed();
        QVERIFY2(
            QRegularExpression(
                QStringLiteral(
                    "^(Cannot save the debug restart intent: |Debug restart storage operation failed: ).+"))
                .match(output)
                .hasMatch(),
            qPrintable(output));
        QCOMPARE(takeOwn(path)[QStringLiteral("sessionId")].toString(), QStringLiteral("session-old"));
    }

    void tokenLeavesNoTrace()
    {
        storage_test::log_capture capture;
        QStringList errors;
        QString error;
        const QByteArray secret = token.toLatin1();
        auto fileHoldsToken = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(secret);
        };
        QVERIFY(debug_restart_store::save(path, grant()));
        QVERIFY(fileHoldsToken());
        QVERIFY(debug_restart_store::take(path, service, project, QUuid::createUuid(), &error).isEmpty());
        errors << error;
        QVERIFY(!fileHoldsToken());
        QVERIFY(debug_restart_store::save(path, grant()));
        QVERIFY(!takeOwn(path, &error).isEmpty());
        QVERIFY(!fileHoldsToken());
        QVERIFY(debug_restart_store::save(path, grant()));
        QVERIFY(debug_restart_store::clear(path, &error));
        QVERIFY(!fileHoldsToken());
        QVERIFY(!debug_restart_store::save(path, changed(grant(), {{"exitCode", 1}}), &error));
        errors << error;
        QVERIFY(!debug_restart_store::save(path + QStringLiteral(".missing"), grant(), &error));
        errors << error;
        for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
            errors << capture.all(type);
        for (const QString& text : std::as_const(errors))
            QVERIFY2(!text.contains(token), qPrintable(text));
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(child_variable))
        return runChild(qEnvironmentVariable(child_variable), qEnvironmentVariable(path_variable));
    tst_debug_restart_store test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_debug_restart_store.moc"
