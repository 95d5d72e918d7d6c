// The repair of a project file without a valid identity, through the project
// database, and its resumption after the repaired file could not be written.
#include "project_test_support.h"
#include "shim_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using kvrd::data::project;
using namespace project_test;
using storage_test::raw_connection;

namespace {

// One row of project_identity_repair, held as text. A default-constructed value has null strings,
// which the tests read as "no repair recorded".
struct repair_state
{
    QString oldUuid;
    QString newUuid;
    QString state;
};

// Gives an empty result both when the query fails, as with a missing table, and when the table has
// no row. The folder must end in a slash, since the file name is simply appended.
repair_state storedRepair(const QString& folder)
{
    raw_connection raw(folder + "pump_local_storage.sqlite");
    QSqlQuery query(raw.database());
    if (!query.exec("SELECT old_uuid, new_uuid, state FROM project_identity_repair") || !query.next())
        return {};
    return {query.value(0).toString(), query.value(1).toString(), query.value(2).toString()};
}

// A project file of props() with the identity set as given (absent for an
// undefined value) and an extra key.
QByteArray projectFile(const QJsonValue& identity)
{
    QJsonObject file = props();
    // A key that a rewrite would lose if it built the file from known fields only; the tests look
    // for it after the repair.
    file.insert("custom", QJsonObject{{"kept", 7}});
    if (identity.isUndefined())
        file.remove("projectUUID");
    else
        file.insert("projectUUID", identity);
    return QJsonDocument(file).toJson();
}

} // namespace

// Qt Test pairs each slot with its _data slot by name and runs it once per row. Every test builds
// its own temporary folder, so none depends on what another left behind.
class tst_project_identity : public QObject
{
    Q_OBJECT

private slots:
    void repairsInvalidIdentity_data();
    void repairsInvalidIdentity();
    void validIdentityIsNotRewritten();
    void repairErrors_data();
    void repairErrors();
    void interruptedRepairResumes();
};

void tst_project_identity::repairsInvalidIdentity_data()
{
    QTest::addColumn<QJsonValue>("identity");
    QTest::addColumn<QString>("oldText");
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "";
    QTest::newRow("empty") << QJsonValue("") << "";
    QTest::newRow("no uuid") << QJsonValue("pump-1") << "pump-1";
    // Well-formed but null as a QUuid, so it needs repair like unparsable text, yet its text is
    // still recorded as the old identity.
    QTest::newRow("nil") << QJsonValue(QUuid().toString()) << QUuid().toString();
    // A number yields no string, so the recorded old identity is empty, just as for a missing key.
    QTest::newRow("not a string") << QJsonValue(12) << "";
}

void tst_project_identity::repairsInvalidIdentity()
{
    QFETCH(QJsonValue, identity);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const content c(2);
    QVERIFY(c.write(folder, "pump", projectFile(identity)));
    project p(folder, "pump");
    QVERIFY(p.loadProject());
    // Loading accepts the invalid identity and leaves it null; the repair happens only in the
    // explicit call below.
    QVERIFY(p.projectUUID.isNull());
    // Makes memory differ from the file. After the repair the file must still say "Pump station"
    // and memory must keep this text, so the repair may neither save the project nor reload it.
    p.projectTitle = "edited in memory";

    // Values a successful call must overwrite: the error becomes empty and the count 0.
    QString error = "stale";
    int count = -1;
    QVERIFY2(p.ensureLocalProjectIdentity(&error, &count), qPrintable(error));
    QCOMPARE(error, QString());
    QCOMPARE(count, 0);
    QVERIFY(!p.projectUUID.isNull());
    QCOMPARE(p.projectTitle, QString("edited in memory"));
    QCOMPARE(p.saved, true);

    const QJsonObject written = readObject(folder + "pump.kvrd");
    QCOMPARE(written["projectUUID"].toString(), p.projectUUID.toString());
    QCOMPARE(written["custom"].toObject(), (QJsonObject{{"kept", 7}}));
    QCOMPARE(written["projectTitle"].toString(), QString("Pump station"));
    const repair_state stored = storedRepair(folder);
    // QString comparison treats null and empty as equal, so a NULL old_uuid would also match the
    // rows that expect "".
    QTEST(stored.oldUuid, "oldText");
    QCOMPARE(stored.newUuid, p.projectUUID.toString());
    QCOMPARE(stored.state, QString("complete"));

    // Repaired: a second call keeps the identity and the file.
    const QByteArray bytes = readBytes(folder + "pump.kvrd");
    const QUuid repaired = p.projectUUID;
    // Both output pointers are optional.
    QVERIFY(p.ensureLocalProjectIdentity(nullptr, nullptr));
    QCOMPARE(p.projectUUID, repaired);
    QCOMPARE(readBytes(folder + "pump.kvrd"), bytes);

    // The checked save now carries the repaired identity.
    QVERIFY(p.saveProjectChecked(&error));
    QCOMPARE(readObject(folder + "pump.kvrd")["projectUUID"].toString(), repaired.toString());
}

void tst_project_identity::validIdentityIsNotRewritten()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const content c;
    const QUuid uuid = QUuid::createUuid();
    // Compact and with an upper-case identity: any rewrite would show.
    const QByteArray file =
        QJsonDocument(QJsonObject{{"projectUUID", uuid.toString().toUpper()}, {"version", 1}})
            .toJson(QJsonDocument::Compact);
    QVERIFY(c.write(folder, "pump", file));
    project p(folder, "pump");
    QVERIFY(p.loadProject());
    int count = -1;
    QString error;
    QVERIFY2(p.ensureLocalProjectIdentity(&error, &count), qPrintable(error));
    QCOMPARE(count, 0);
    // QUuid compares by value, so the upper-case text in the file still matches, while the byte
    // comparison below would catch a change of case.
    QCOMPARE(p.projectUUID, uuid);
    QCOMPARE(readBytes(folder + "pump.kvrd"), file);
    QCOMPARE(storedRepair(folder).state, QString());
}

void tst_project_identity::repairErrors_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    // Only the start of the message is fixed here; the test also requires some reason after it.
    // The null byte array means "delete the file", unlike an empty one.
    QTest::newRow("no project file") << QByteArray() << "Cannot read project identity: ";
    QTest::newRow("not JSON") << QByteArray("{\"projectUUID\": ")
                              << "The project file is not a valid JSON object.";
    QTest::newRow("array") << QByteArray("[]") << "The project file is not a valid JSON object.";
}

void tst_project_identity::repairErrors()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const content c;
    // Loading needs a good file, so the damage comes afterwards. The project then holds a valid
    // identity in memory, and the call must fail all the same because of what is on disk.
    QVERIFY(c.write(folder, "pump", QJsonDocument(props()).toJson()));
    project p(folder, "pump");
    QVERIFY(p.loadProject());
    const QUuid loaded = p.projectUUID;
    if (file.isNull())
        QVERIFY(QFile::remove(folder + "pump.kvrd"));
    else
        QVERIFY(writeBytes(folder + "pump.kvrd", file));

    QString text;
    // A failing call must also reset the count, here from 5 to 0.
    int count = 5;
    QVERIFY(!p.ensureLocalProjectIdentity(&text, &count));
    QVERIFY2(text.startsWith(error), qPrintable(text));
    if (file.isNull())
        QVERIFY(text.size() > error.size());
    QCOMPARE(count, 0);
    QCOMPARE(p.projectUUID, loaded);
    QCOMPARE(storedRepair(folder).state, QString());
    QVERIFY(!p.ensureLocalProjectIdentity(nullptr, nullptr));
}

// The child cannot commit the repaired project file: the repair stays
// prepared, and the next call resumes it with the same identity.
void tst_project_identity::interruptedRepairResumes()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const content c(3);
    QVERIFY(c.write(folder, "pump", projectFile(QJsonValue::Undefined)));
    const QByteArray before = readBytes(folder + "pump.kvrd");

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A preloaded library takes effect at process start, hence the child process; renames in the
    // test process itself stay normal.
    preloadShim(environment, KVRD_RENAME_SHIM);
    environment.insert("KVRD_FAIL_RENAME_SUFFIX", "/pump.kvrd");
    child.setProcessEnvironment(environment);
    // Standard error is passed through, so the captured standard output holds just the result line
    // compared below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(KVRD_PROJECT_CHILD, {"repair", dir.path(), "pump"});
    QVERIFY(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    QCOMPARE(child.exitCode(), 1);
    const QString expected = "failed Cannot persist repaired project identity in " + folder + "pump.kvrd: ";
    QVERIFY2(output.startsWith(expected) && output.size() > expected.size(), qPrintable(output));

    QCOMPARE(readBytes(folder + "pump.kvrd"), before);
    // The new identity is already in the database although the file was never replaced. That
    // stored row is what lets a later call finish with the same identity instead of creating
    // another.
    const repair_state prepared = storedRepair(folder);
    QCOMPARE(prepared.state, QString("prepared"));
    QCOMPARE(prepared.oldUuid, QString(""));
    QVERIFY(!QUuid::fromString(prepared.newUuid).isNull());
    // No temporary file of the failed commit stays behind.
    QStringList files = QDir(folder).entryList(QDir::Files);
    // Plain sorting compares code units, so "pump.kvrd" precedes the "pump_" names whatever order
    // the directory listing used.
    files.sort();
    QCOMPARE(files, (QStringList{"pump.kvrd", "pump_devices_model.json", "pump_local_storage.sqlite",
                                 "pump_model.json", "pump_points_model.json"}));

    // A fresh object knows nothing of the child's attempt; it can learn the prepared identity only
    // from the folder.
    project p(folder, "pump");
    QVERIFY(p.loadProject());
    QString error;
    int count = -1;
    QVERIFY2(p.ensureLocalProjectIdentity(&error, &count), qPrintable(error));
    QCOMPARE(p.projectUUID.toString(), prepared.newUuid);
    QCOMPARE(count, 0);
    QCOMPARE(readObject(folder + "pump.kvrd")["projectUUID"].toString(), prepared.newUuid);
    QCOMPARE(readObject(folder + "pump.kvrd")["custom"].toObject(), (QJsonObject{{"kept", 7}}));
    QCOMPARE(storedRepair(folder).state, QString("complete"));
}

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// after it.
QTEST_MAIN(tst_project_identity)
#include "tst_project_identity.moc"
