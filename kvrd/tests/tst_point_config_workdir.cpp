// The work directory of the point configuration client: its binding to one
// point, revision directories, commit, the applied project and pruning.
#include "point_config_test_support.h"

#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/storage/local_storage.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace point_config_test;
using storage_test::log_capture;

namespace {

const QString notFinalized =
    QStringLiteral("A record has not been finalized; configuration was not applied.");

// Returns the inode number, or 0 if the path cannot be read. It tells an untouched file from one
// replaced by a new file with the same content, which a comparison of bytes cannot. Two failed
// calls would both give 0 and compare equal, so a caller should rule out 0 first.
ino_t inodeOf(const QString& path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

// Each test starts with an empty temporary directory and new identities, so no revision or binding
// carries over. Most tests go through client(), which opens the work directory, and apply(), which
// prepares and commits a publication. A restart is imitated by destroying the client and opening
// another on the same directory.
class tst_point_config_workdir : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void initializeLaysOutTheDirectory();
    void initializeRefusals_data();
    void initializeRefusals();
    void failedInitializeLeavesTheClientInert();
    void missingAppliedDirectoryIsLoggedForRecovery();
    void staleDirectoryIsQuarantinedAndRewritten();
    void intactDirectoryIsOnlyFlushed();
    void plantedLinksAreRefused_data();
    void plantedLinksAreRefused();
    void commitAndLoad();
    void commitRefusedWhileRecording();
    void deletedPublicationLoadsAsNull();
    void readyFlag_data();
    void readyFlag();
    void tamperedAppliedDirectoryIsNotLoaded();
    void revisionInUseIsKeptUntilItsProjectGoes();
    void pruneKeepsWhatItDoesNotOwn();

private:
    // The work directory is a subfolder, which leaves room beside it for link targets and other
    // folders that the client must not touch.
    QString work() const { return dir->path() + "/work"; }
    // A client initialized on the work directory.
    std::unique_ptr<point_config_client> client(QString* error = nullptr);
    // Prepares and commits a publication on the client.
    bool apply(point_config_client& c, const publication& p, const QString& revision);

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<log_capture> log;
    QUuid projectId;
    QUuid pointId;
};

void tst_point_config_workdir::init()
{
    dir = std::make_unique<QTemporaryDir>();
    log = std::make_unique<log_capture>();
    projectId = QUuid::createUuid();
    pointId = QUuid::createUuid();
}

// The clients are local to the test functions and already gone at this point, so their files are
// closed before the directory is deleted.
void tst_point_config_workdir::cleanup()
{
    log.reset();
    dir.reset();
}

// Returns the client even when initialization fails, so callers that care must look at the error.
// The caller's text is overwritten in either case and is empty when initialize reported nothing.
std::unique_ptr<point_config_client> tst_point_config_workdir::client(QString* error)
{
    auto c = std::make_unique<point_config_client>();
    QString message;
    if (!c->initialize(work(), projectId, pointId, &message))
        qWarning("initialize failed: %s", qPrintable(message));
    if (error)
        *error = message;
    return c;
}

// The commit is tried only if the preparation succeeded, so the logged error belongs to the step
// that failed. The head and the bytes come from separate calls on the same unchanged publication
// and must therefore describe the same content.
bool tst_point_config_workdir::apply(point_config_client& c, const publication& p, const QString& revision)
{
    QString error;
    if (!point_config_client_test_access(c).prepare(p.head(revision), p.bytes(), error) ||
        !c.commitPrepared(&error)) {
        qWarning("apply failed: %s", qPrintable(error));
        return false;
    }
    return true;
}

void tst_point_config_workdir::initializeLaysOutTheDirectory()
{
    QString error = "stale";
    auto c = client(&error);
    QCOMPARE(error, QString());
    // The complete tree is compared, so an additional file or folder fails the test as well. The
    // records folder is named after the point with its braces.
    QCOMPARE(treeOf(work()),
             QStringList({"config", "config/revisions", "records", "records/" + pointId.toString(), "state",
                          "state/daemon-project_local_storage.sqlite"}));
    // "0" stands for no applied revision; the head rules do not accept it as a published one.
    QCOMPARE(c->appliedRevision(), QString("0"));
    QCOMPARE(c->appliedState(), QString());
    QCOMPARE(c->preparedRevision(), QString());
    // With nothing applied there is nothing to damage, so the applied configuration counts as
    // intact.
    QVERIFY(point_config_client_test_access(*c).appliedIntact());

    // The directory stays bound: the same identities open it again.
    c.reset();
    QVERIFY(client(&error));
    QCOMPARE(error, QString());
}

void tst_point_config_workdir::initializeRefusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("error");
    const QString invalid = QStringLiteral("Invalid work directory or project/point identity.");
    QTest::newRow("relative path") << "relative" << invalid;
    QTest::newRow("empty path") << "empty" << invalid;
    QTest::newRow("null project") << "null project" << invalid;
    QTest::newRow("null point") << "null point" << invalid;
    // A client can be initialized once. A second call is refused even with the same valid
    // arguments, and also after a first call that failed on the identity.
    QTest::newRow("second call") << "second" << invalid;
    QTest::newRow("second call after an identity failure") << "second after failure" << invalid;
    // The three messages tell where the link is: on the way to the work directory, at a folder
    // inside it, or at the database file.
    QTest::newRow("parent a symbolic link") << "parent link"
                                            << "Cannot create a work directory without symbolic links.";
    QTest::newRow("work directory a symbolic link")
        << "work link"
        << "Cannot create a work directory without symbolic links.";
    QTest::newRow("state a symbolic link") << "state link"
                                           << "Cannot prepare the daemon work directory.";
    QTest::newRow("revisions a symbolic link") << "revisions link"
                                               << "Cannot prepare the daemon work directory.";
    QTest::newRow("records a symbolic link") << "records link"
                                             << "Cannot prepare the daemon work directory.";
    QTest::newRow("database a symbolic link") << "database link"
                                              << "The local database path must not be a symbolic link.";
    QTest::newRow("another point's directory")
        << "other point"
        << "The work directory belongs to a different project or point.";
    QTest::newRow("another project's directory")
        << "other project"
        << "The work directory belongs to a different project or point.";
}

void tst_point_config_workdir::initializeRefusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, error);
    // The links lead to this folder. It starts empty and must still be empty after the refusal,
    // which shows that nothing was created through them.
    const QString outside = dir->path() + "/outside";
    QVERIFY(QDir().mkpath(outside));
    QString path = work();
    QUuid project = projectId;
    QUuid point = pointId;
    point_config_client c;
    QString message;
    if (setup == "relative") {
        path = "work";
    } else if (setup == "empty") {
        path.clear();
    } else if (setup == "null project") {
        project = QUuid();
    } else if (setup == "null point") {
        point = QUuid();
    } else if (setup == "second") {
        // This call has to succeed; the refusal under test is that of the second call further
        // down.
        QVERIFY(c.initialize(path, project, point, &message));
    } else if (setup == "second after failure") {
        // Opens and closes a client at once, just to bind the directory to the original project
        // and point. The next call with another identity must then fail.
        client().reset();
        QVERIFY(!c.initialize(path, project, QUuid::createUuid(), &message));
    } else if (setup == "parent link") {
        QVERIFY(QFile::link(outside, dir->path() + "/parent"));
        path = dir->path() + "/parent/work";
    } else if (setup == "work link") {
        QVERIFY(QFile::link(outside, path));
    } else if (setup == "state link" || setup == "revisions link" || setup == "records link") {
        const QString sub = setup == "state link"       ? QString("state")
                            : setup == "revisions link" ? QString("config/revisions")
                                                        : "records/" + pointId.toString();
        // Only the parent folders are created, so the link can take the place where the client
        // would make its own directory.
        QVERIFY(QDir().mkpath(QFileInfo(path + "/" + sub).absolutePath()));
        QVERIFY(QFile::link(outside, path + "/" + sub));
    } else if (setup == "database link") {
        QVERIFY(QDir().mkpath(path + "/state"));
        // The target does not exist. Opening the database through the link would create it, and
        // the final look at the outside folder would reveal that.
        QVERIFY(QFile::link(outside + "/db.sqlite", path + "/state/daemon-project_local_storage.sqlite"));
    } else if (setup == "other point") {
        client().reset();
        point = QUuid::createUuid();
    } else if (setup == "other project") {
        client().reset();
        project = QUuid::createUuid();
    }
    message = "stale";
    QVERIFY(!c.initialize(path, project, point, &message));
    QCOMPARE(message, error);
    // Nothing is ever made through a planted link.
    QCOMPARE(treeOf(outside), QStringList());
}

// After a failed initialization the client must do no work, and its methods must report the
// original reason rather than a follow-up error.
void tst_point_config_workdir::failedInitializeLeavesTheClientInert()
{
    client().reset();
    point_config_client c;
    QString error;
    QVERIFY(!c.initialize(work(), projectId, QUuid::createUuid(), &error));
    const QString bound = QStringLiteral("The work directory belongs to a different project or point.");
    QCOMPARE(error, bound);

    c.start("http://127.0.0.1:9/api");
    // The start call has to be without effect: the state remains stopped and no request is under
    // way.
    QCOMPARE(c.panelStatus().value("state").toString(), QString("stopped"));
    QCOMPARE(c.panelStatus().value("inFlight").toBool(), false);
    QVERIFY(!c.commitPrepared(&error));
    QCOMPARE(error, bound);
    // Cleared so that the next comparison shows the load itself reporting the error, not the text
    // left by the commit.
    error.clear();
    QCOMPARE(c.loadAppliedProject(&error), nullptr);
    QCOMPARE(error, bound);
    QCOMPARE(c.appliedPointOptions(&error), QJsonObject());
    QCOMPARE(error, bound);
}

void tst_point_config_workdir::missingAppliedDirectoryIsLoggedForRecovery()
{
    const publication p(projectId, pointId);
    {
        // The inner scope closes this client before its revision directory is deleted, as if the
        // loss happened while the daemon was not running.
        auto c = client();
        QVERIFY(apply(*c, p, "1"));
    }
    QVERIFY(QDir(work() + "/config/revisions/1-" + sha256(p.bytes())).removeRecursively());
    // Drops the messages of the first client, so the count below covers the second one alone.
    log->clear();
    QString error = "stale";
    auto c = client(&error);
    QCOMPARE(error, QString()); // initialize still succeeds
    QCOMPARE(log->matching(QtInfoMsg,
                           "^\\d\\d:\\d\\d:\\d\\d \\[SYNC\\]\\[CONFIG\\] The applied configuration needs "
                           "recovery: The configuration directory is missing or unsafe\\.$")
                 .size(),
             1);
    // The recorded revision survives the loss of its files. The client still reports revision 1 as
    // applied but marks it as not intact, and loading fails with the reason that was logged.
    QVERIFY(!point_config_client_test_access(*c).appliedIntact());
    QCOMPARE(c->appliedRevision(), QString("1"));
    // The applied project is not served until the revision is written again.
    QCOMPARE(c->loadAppliedProject(&error), nullptr);
    QCOMPARE(error, QString("The configuration directory is missing or unsafe."));
}

// A directory with the right name but wrong content must not be repaired file by file. It is moved
// aside as a whole and a new one is written under the proper name.
void tst_point_config_workdir::staleDirectoryIsQuarantinedAndRewritten()
{
    auto c = client();
    point_config_client_test_access access(*c);
    const publication p(projectId, pointId);
    const QByteArray bytes = p.bytes();
    const QJsonObject head = p.head("2", bytes);
    QMap<QString, QByteArray> files;
    QString error;
    QVERIFY(access.validate(head, bytes, files, error));
    const QString root = access.revisionDirectory(head);
    // These files exist before the client writes the revision, so it meets a directory with one
    // wrong, one additional and several absent files.
    QVERIFY(writeFile(root + "/scripts/main.js", "stale"));
    QVERIFY(writeFile(root + "/scripts/extra.js", "left over"));

    QVERIFY2(access.materialize(head, files, error), qPrintable(error));
    QVERIFY(access.checkFiles(head, files, error));
    const QStringList quarantined =
        QDir(work() + "/config/revisions").entryList({"2-*.invalid-*"}, QDir::Dirs | QDir::Hidden);
    QCOMPARE(quarantined.size(), 1);
    // The quarantined name is the original name plus ".invalid-" and a UUID without braces. The
    // UUID keeps repeated quarantines of the same revision from colliding.
    QVERIFY(QRegularExpression(
                "^2-[0-9a-f]{64}\\.invalid-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                .match(quarantined.first())
                .hasMatch());
    // Just the two planted files are inside, which shows that the new files were not written into
    // the old directory.
    QCOMPARE(treeOf(work() + "/config/revisions/" + quarantined.first()),
             QStringList({"scripts", "scripts/extra.js", "scripts/main.js"}));
    // No temporary directory is left behind.
    QCOMPARE(QDir(work() + "/config/revisions").entryList({".prepare-*"}, QDir::Dirs | QDir::Hidden),
             QStringList());

    // The next prune removes the quarantined directory.
    access.pruneObsolete();
    QCOMPARE(QDir(work() + "/config/revisions").entryList({"*.invalid-*"}, QDir::Dirs | QDir::Hidden),
             QStringList());
}

void tst_point_config_workdir::intactDirectoryIsOnlyFlushed()
{
    auto c = client();
    point_config_client_test_access access(*c);
    const publication p(projectId, pointId);
    const QByteArray bytes = p.bytes();
    const QJsonObject head = p.head("3", bytes);
    QMap<QString, QByteArray> files;
    QString error;
    QVERIFY(access.validate(head, bytes, files, error));
    QVERIFY2(access.materialize(head, files, error), qPrintable(error));
    const QString root = access.revisionDirectory(head);
    QCOMPARE(treeOf(root),
             QStringList({"daemon-project.kvrd", "daemon-project_devices_model.json",
                          "daemon-project_model.json", "daemon-project_points_model.json", "daemonConfigs",
                          "daemonConfigs/run.json", "scripts", "scripts/main.js"}));
    const ino_t script = inodeOf(root + "/scripts/main.js");
    const ino_t folder = inodeOf(root);
    // inodeOf() gives 0 for a file it cannot read, and two such results would make the comparison
    // below pass for nothing.
    QVERIFY(script != 0);

    QVERIFY2(access.materialize(head, files, error), qPrintable(error));
    QCOMPARE(inodeOf(root + "/scripts/main.js"), script); // a rewrite would save a new file
    QCOMPARE(inodeOf(root), folder);
    // A single entry means that the second call neither quarantined the directory nor left a
    // temporary one.
    QCOMPARE(
        QDir(work() + "/config/revisions").entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).size(),
        1);

    // A deleted head needs no directory at all.
    QJsonObject deleted = head;
    deleted.insert("state", "DELETED");
    // The file map is empty here, and the call still has to succeed.
    QVERIFY(access.materialize(deleted, {}, error));
}

void tst_point_config_workdir::plantedLinksAreRefused_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("error");
    QTest::newRow("revision directory a link") << "revision"
                                               << "Cannot quarantine the incomplete configuration directory.";
    // Behind this link the folder is empty, so there is no old revision to move and the refusal
    // comes when a new directory is prepared.
    QTest::newRow("revisions folder a link") << "revisions"
                                             << "Cannot prepare a configuration directory.";
    QTest::newRow("revisions folder a link to an intact copy")
        << "revisions copy"
        << "Cannot quarantine the incomplete configuration directory.";
}

void tst_point_config_workdir::plantedLinksAreRefused()
{
    QFETCH(QString, where);
    QFETCH(QString, error);
    auto c = client();
    point_config_client_test_access access(*c);
    const publication p(projectId, pointId);
    const QByteArray bytes = p.bytes();
    const QJsonObject head = p.head("5", bytes);
    QMap<QString, QByteArray> files;
    QString message;
    QVERIFY(access.validate(head, bytes, files, message));
    const QString outside = dir->path() + "/outside";
    const QString revisions = work() + "/config/revisions";
    const QString root = access.revisionDirectory(head);
    if (where == "revision") {
        QVERIFY(QDir().mkpath(outside));
        // The link takes the place of the revision directory itself and leads to an empty folder.
        QVERIFY(QFile::link(outside, root));
    } else {
        // The real folder is moved away and a link with the old name leads to it, so the path
        // still resolves as before.
        QVERIFY(QDir().rename(revisions, outside));
        QVERIFY(QFile::link(outside, revisions));
        if (where == "revisions copy") {
            // An intact revision behind the link is no reason to trust it.
            QVERIFY(QDir().mkpath(outside + "/real"));
            // The link stores a path, not a folder. After the old folder is renamed and a new one
            // made at that path, the link leads to the new, empty folder.
            QVERIFY(QDir().rename(outside, outside + "-old"));
            QVERIFY(QDir().mkpath(outside));
            auto other = std::make_unique<point_config_client>();
            // A second client on its own work directory writes a correct copy of the same
            // revision. The head is the same, so the directory name fits and the copy can be moved
            // behind the link unchanged.
            QVERIFY(other->initialize(dir->path() + "/clean", projectId, pointId, &message));
            point_config_client_test_access otherAccess(*other);
            QVERIFY(otherAccess.materialize(head, files, message));
            QVERIFY(QDir().rename(otherAccess.revisionDirectory(head),
                                  outside + "/" + QFileInfo(root).fileName()));
        }
    }
    // The tree behind the link is recorded before the attempt, so that the last check can show the
    // refusal changed nothing there.
    const QStringList before = treeOf(outside);
    QVERIFY(!access.materialize(head, files, message));
    QCOMPARE(message, error);
    QCOMPARE(treeOf(outside), before);
}

void tst_point_config_workdir::commitAndLoad()
{
    auto c = client();
    QString error;
    QVERIFY(!c->commitPrepared(&error));
    QCOMPARE(error, QString("No configuration is prepared."));

    publication p(projectId, pointId);
    // The spelling "./main.js" would be normalized in the generated points file. It is chosen to
    // show further down that the point options are returned as published.
    p.pointOptions.insert("daemonScriptName", "./main.js");
    QVERIFY(point_config_client_test_access(*c).prepare(p.head("4"), p.bytes(), error));
    // Preparing does not apply anything: the new revision is only waiting, and the applied one
    // stays "0" until the commit.
    QCOMPARE(c->preparedRevision(), QString("4"));
    QCOMPARE(c->appliedRevision(), QString("0"));
    log->clear();
    QVERIFY2(c->commitPrepared(&error), qPrintable(error));
    QCOMPARE(error, QString());
    QCOMPARE(c->preparedRevision(), QString());
    QCOMPARE(c->appliedRevision(), QString("4"));
    QCOMPARE(c->appliedState(), QString("ACTIVE"));
    QCOMPARE(c->appliedDigest(), sha256(p.bytes()));
    // The message must appear exactly once for one commit.
    QCOMPARE(log->matching(QtInfoMsg,
                           "\\[SYNC\\]\\[CONFIG\\] Applied point configuration revision 4, state ACTIVE\\.$")
                 .size(),
             1);

    bool ready = false;
    // The caller owns the returned project, hence the smart pointer.
    std::unique_ptr<kvrd::data::project> loaded(c->loadAppliedProject(&error, &ready));
    QVERIFY2(loaded, qPrintable(error));
    QVERIFY(ready);
    QCOMPARE(loaded->projectUUID, projectId);
    // The project's directory is the work directory with a final slash, not the folder of the
    // revision it was loaded from.
    QCOMPARE(loaded->projectDir, work() + "/");
    QCOMPARE(loaded->projectName, QString("daemon-project"));
    QVERIFY(loaded->pointsModel->getPointByUuid(pointId));
    QCOMPARE(point_config_client_test_access(*c).sourceProjectFileName(), QString("pump.kvrd"));
    // The options come back as published, not normalized.
    QCOMPARE(c->appliedPointOptions(&error), p.pointOptions);

    // The commit survives a restart.
    loaded.reset();
    // Needed before the assignment below. Without it client() would open the work directory while
    // the old client still held it, since the old one is destroyed only after the new one has been
    // made.
    c.reset();
    c = client();
    QCOMPARE(c->appliedRevision(), QString("4"));
    QVERIFY(point_config_client_test_access(*c).appliedIntact());
}

// A record still in the "recording" state blocks the commit. The refusal keeps the prepared
// revision, so the same commit succeeds later without a second preparation, once the record is
// "pending".
void tst_point_config_workdir::commitRefusedWhileRecording()
{
    auto c = client();
    point_config_client_test_access access(*c);
    const publication p(projectId, pointId);
    const QString record = QUuid::createUuid().toString();
    QVERIFY(access.storage()->insertMigration(pointId.toString(), record, {{"state", "recording"}}));
    QString error;
    QVERIFY(access.prepare(p.head("6"), p.bytes(), error));
    QVERIFY(!c->commitPrepared(&error));
    QCOMPARE(error, notFinalized);
    QCOMPARE(c->preparedRevision(), QString("6"));
    QCOMPARE(c->appliedRevision(), QString("0"));

    QVERIFY(access.storage()->updateMigration(pointId.toString(), record, {{"state", "pending"}}));
    QVERIFY2(c->commitPrepared(&error), qPrintable(error));
    QCOMPARE(c->appliedRevision(), QString("6"));
}

// A null project with an empty error means that there is deliberately nothing to load. A failed
// load also returns null but sets the error, so callers have to look at both.
void tst_point_config_workdir::deletedPublicationLoadsAsNull()
{
    auto c = client();
    QVERIFY(apply(*c, publication(projectId, pointId), "1"));
    publication deleted(projectId, pointId);
    deleted.state = "DELETED";
    QVERIFY(apply(*c, deleted, "2"));
    QCOMPARE(c->appliedState(), QString("DELETED"));
    QString error = "stale";
    // Starts as true so that the check fails if the call leaves the flag untouched.
    bool ready = true;
    QCOMPARE(c->loadAppliedProject(&error, &ready), nullptr);
    QCOMPARE(error, QString());
    QVERIFY(!ready);
    QCOMPARE(c->appliedPointOptions(&error), QJsonObject());
    QCOMPARE(error, QString());
    // Nothing of revision 1 remains once the deletion is applied.
    QCOMPARE(QDir(work() + "/config/revisions").entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void tst_point_config_workdir::readyFlag_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QJsonArray>("missing");
    QTest::addColumn<QString>("configName");
    QTest::addColumn<bool>("ready");
    const auto item = [](const char* kind, const char* name) {
        return QJsonObject{{"kind", kind}, {"name", name}};
    };
    QTest::newRow("active") << "ACTIVE" << QJsonArray{} << "run.json" << true;
    // An incomplete configuration is ready in one case among these: the single item on the list is
    // a daemon configuration without a name, and the point options name none either. The following
    // rows break one of these conditions at a time.
    QTest::newRow("only an unnamed config missing")
        << "INCOMPLETE" << QJsonArray{item("DAEMON_CONFIG", "")} << "" << true;
    QTest::newRow("unnamed config missing, name set")
        << "INCOMPLETE" << QJsonArray{item("DAEMON_CONFIG", "")} << "run.json" << false;
    QTest::newRow("named config missing")
        << "INCOMPLETE" << QJsonArray{item("DAEMON_CONFIG", "run.json")} << "" << false;
    QTest::newRow("script missing") << "INCOMPLETE" << QJsonArray{item("SCRIPT", "")} << "" << false;
    QTest::newRow("two missing") << "INCOMPLETE" << QJsonArray{item("DAEMON_CONFIG", ""), item("DEVICE", "")}
                                 << "" << false;
}

void tst_point_config_workdir::readyFlag()
{
    QFETCH(QString, state);
    QFETCH(QJsonArray, missing);
    QFETCH(QString, configName);
    QFETCH(bool, ready);
    auto c = client();
    publication p(projectId, pointId);
    p.state = state;
    p.missing = missing;
    p.pointOptions.insert("daemonConfigName", configName);
    QVERIFY(apply(*c, p, "9"));
    // Starts with the opposite of the expected value, so a call that does not set the flag cannot
    // pass.
    bool flag = !ready;
    QString error;
    std::unique_ptr<kvrd::data::project> loaded(c->loadAppliedProject(&error, &flag));
    // The project loads in every row. Not being ready is no error; it is reported through the flag
    // alone.
    QVERIFY2(loaded, qPrintable(error));
    QCOMPARE(flag, ready);
}

void tst_point_config_workdir::tamperedAppliedDirectoryIsNotLoaded()
{
    auto c = client();
    const publication p(projectId, pointId);
    QVERIFY(apply(*c, p, "3"));
    // The change is made while the client is open, after the commit has succeeded. The files must
    // therefore be checked again on loading and not just at startup.
    QVERIFY(writeFile(work() + "/config/revisions/3-" + sha256(p.bytes()) + "/scripts/main.js", "tampered"));
    QString error;
    QCOMPARE(c->loadAppliedProject(&error), nullptr);
    QCOMPARE(error, QString("A cached configuration file is missing or has changed: scripts/main.js"));
    QVERIFY(!point_config_client_test_access(*c).appliedIntact());
    QCOMPARE(c->appliedPointOptions(&error), QJsonObject());
    QCOMPARE(error, QString("A cached configuration file is missing or has changed: scripts/main.js"));
}

// Loaded projects hold on to the revision they came from. The directory may go only when a newer
// revision is applied and the last project using the old one is destroyed.
void tst_point_config_workdir::revisionInUseIsKeptUntilItsProjectGoes()
{
    auto c = client();
    point_config_client_test_access access(*c);
    const publication a(projectId, pointId);
    publication b(projectId, pointId);
    b.script = "print('b');";
    // The file list is rebuilt with the new script, so the second publication has different bytes
    // and a digest of its own.
    b.files = QJsonArray{publication::file("scripts", "main.js", b.script),
                         publication::file("daemonConfigs", "run.json", "{}")};
    QVERIFY(apply(*c, a, "1"));
    QString error;
    std::unique_ptr<kvrd::data::project> first(c->loadAppliedProject(&error));
    QVERIFY2(first, qPrintable(error));
    std::unique_ptr<kvrd::data::project> second(c->loadAppliedProject(&error));
    QVERIFY2(second, qPrintable(error));

    QVERIFY(apply(*c, b, "2"));
    const QString dirA = work() + "/config/revisions/1-" + sha256(a.bytes());
    const QString dirB = work() + "/config/revisions/2-" + sha256(b.bytes());
    QVERIFY(QFileInfo(dirA).isDir());
    QVERIFY(QFileInfo(dirB).isDir());
    // The bytes of revision 1 are no longer kept once revision 2 is applied.
    QByteArray bytes;
    // The stored bytes and the directory have different lifetimes: the bytes of revision 1 are
    // dropped on the commit although two projects still use its directory.
    QVERIFY(!access.storage()->readDaemonArtifact("1", sha256(a.bytes()), bytes, error));
    QVERIFY(access.storage()->readDaemonArtifact("2", sha256(b.bytes()), bytes, error));

    first.reset();
    QVERIFY(QFileInfo(dirA).isDir()); // still used by the second project
    second.reset();
    // No prune is called here. Destroying the last project is enough to remove the directory.
    QVERIFY(!QFileInfo(dirA).exists());
    QVERIFY(QFileInfo(dirB).isDir());
}

// The client may delete only entries whose whole name has the form it writes itself, and only real
// directories without links inside. Anything else in the folder is left alone.
void tst_point_config_workdir::pruneKeepsWhatItDoesNotOwn()
{
    auto c = client();
    const publication p(projectId, pointId);
    QVERIFY(apply(*c, p, "1"));
    const QString revisions = work() + "/config/revisions/";
    const QString digest = QString(64, 'a');
    // Three names are to be removed: "8-" with a full digest, "9-" with the quarantine suffix, and
    // ".prepare-" with six characters. The others miss the pattern by a detail, such as a short
    // digest, a leading zero, an unknown suffix or three characters instead of six. "10-" has a
    // proper name and is kept for the link added to it below.
    for (const QString& name :
         {QString("my-backup"), QString("1-abc"), QString("01-" + digest), QString("7-" + digest + ".old"),
          QString(".prepare-abc"), QString("8-" + digest),
          QString("9-" + digest + ".invalid-" + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          QString(".prepare-Ab3xY9"), QString("10-" + digest)})
        QVERIFY(writeFile(revisions + name + "/file", "x"));
    // The link inside leads to the client's own state folder. A removal that followed it would
    // delete the database, so the whole directory is kept.
    QVERIFY(QFile::link(work() + "/state", revisions + "10-" + digest + "/link"));
    // The name fits the pattern, but the entry is a link to the temporary directory that holds
    // everything in this test.
    QVERIFY(QFile::link(dir->path(), revisions + "11-" + digest));
    QVERIFY(writeFile(revisions + "12-" + digest, "a plain file"));

    point_config_client_test_access(*c).pruneObsolete();
    // Hidden entries are needed for the names that begin with a dot; the system flag makes the
    // listing include special entries such as broken links too.
    QStringList left =
        QDir(revisions).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Both lists are sorted in the same way because the order of a directory listing need not
    // match that of QStringList::sort().
    left.sort();
    QStringList expected{
        "1-" + sha256(p.bytes()), "my-backup",    "1-abc",        "01-" + digest, "7-" + digest + ".old",
        ".prepare-abc",           "10-" + digest, "11-" + digest, "12-" + digest};
    expected.sort();
    QCOMPARE(left, expected);
    QVERIFY(QFileInfo(dir->path()).isDir()); // the link's target is untouched
    QCOMPARE(treeOf(work() + "/state"), QStringList({"daemon-project_local_storage.sqlite"}));
}

QTEST_MAIN(tst_point_config_workdir)
#include "tst_point_config_workdir.moc"
