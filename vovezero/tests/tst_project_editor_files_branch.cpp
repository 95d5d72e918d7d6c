// ProjectEditor::exportBranch and importBranch: the file (one indented node
// record, sorted keys, no wrapper) and its name, the identities of an import
// into the same project and into an empty one, the refusals and the order of
// the recovery copy before any change. Recovery-copy commits are failed
// through this program's own commit calls (recovery_copy_failure.h), which
// forward to the C library's unless a test asks otherwise.
#include "project_editor_structure_support.h"
#include "recovery_copy_failure.h"

#include "vovezero/session/project_maintenance.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonParseError>
#include <QTemporaryDir>

using namespace structure_test;

namespace {

const QString importReason = QStringLiteral("Перед импортом ветки");

// Counts the maintenance history entries that are recovery copies. An entry whose "draft" value is
// true is skipped; one without that key reads as false and is counted. The refusal tests expect 0
// here, and the test with two imports expects 2.
int copyCount(const Fixture& f)
{
    int count = 0;
    for (const QVariant& entry : f.session->maintenance()->history()) {
        if (!entry.toMap().value(QStringLiteral("draft")).toBool())
            ++count;
    }
    return count;
}

// The UUIDs of every group and object node, and of every point node, below
// a snapshot key ("" for all).
QStringList uuidsBelow(const QVariantMap& snapshot, const QString& key, bool points)
{
    // The result keeps the order of the snapshot's "nodes" list and keeps duplicates, so two point
    // nodes that name the same point give the same UUID twice. Callers rely on both when they
    // compare lists or index into them.
    QStringList out;
    for (const QVariant& entry : snapshot.value(QStringLiteral("nodes")).toList()) {
        const QVariantMap node = entry.toMap();
        const QString nodeKey = node.value(QStringLiteral("key")).toString();
        // The slash is part of the prefix so that a sibling with a longer number does not match:
        // key "2" takes "2" and "2/0" but not "20" or "20/1". The node at the key itself is
        // included.
        if (!key.isEmpty() && nodeKey != key && !nodeKey.startsWith(key + u'/'))
            continue;
        // Node type 2 is a point node. The comparison of two booleans selects point nodes when
        // points is true and the other types when it is false. A record without "nodeType" reads
        // as 0 and so falls among the groups and objects.
        if ((node.value(QStringLiteral("nodeType")).toInt() == 2) == points)
            out << node.value(QStringLiteral("uuid")).toString();
    }
    return out;
}

// Writes the bytes as they are, so malformed JSON can be prepared too, and returns the full path
// of the new file. When the write fails the result is an empty string, not the path of a file that
// does not exist.
QString writeJson(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    return session_test::writeFile(path, bytes) ? path : QString();
}

} // namespace

// Each test builds its own project and temporary folder, so the tests do not depend on their
// order. The one state they share is the process-wide flag g_failCopyCommits, which the last test
// sets and must clear again.
class TestProjectEditorFilesBranch : public QObject
{
    Q_OBJECT

private slots:
    // The rule the rows pin: ".json" is recognised in either case and left as typed, while a
    // different suffix is kept as part of the name and ".json" is added after it.
    void exportFileName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("no suffix") << "branch"
                                   << "branch.json";
        QTest::newRow("upper-case suffix kept") << "branch.JSON"
                                                << "branch.JSON";
        QTest::newRow("other suffix") << "branch.txt"
                                      << "branch.txt.json";
    }

    void exportFileName()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        Fixture f;
        QTemporaryDir out;
        // The chosen name goes in as a local file URL, as a file dialog would give it. The reply
        // must name the file really written, which for "branch.txt" is "branch.txt.json".
        const QVariantMap reply = f.editor()->exportBranch("0/0", QUrl::fromLocalFile(out.filePath(chosen)));
        QCOMPARE(errorOf(reply), QString());
        QCOMPARE(reply.value("path").toString(), out.filePath(written));
        // Comparing the whole listing also shows that no second file was left under the name as
        // chosen.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{written});
    }

    // One indented record with sorted keys, the node's own: it parses back to
    // the node's record; the project is not changed.
    void exportWritesTheRecord()
    {
        Fixture f;
        QTemporaryDir out;
        // The watch has to exist before the export, otherwise a change signalled during the call
        // would go unseen.
        ChangeWatch watch(f.session.get());
        const QString path = out.filePath("factory.json");
        QCOMPARE(errorOf(f.editor()->exportBranch("0", QUrl::fromLocalFile(path))), QString());
        QVERIFY(watch.none());
        QVERIFY(!f.session->dirty());

        const QByteArray bytes = session_test::readFile(path);
        // The start is checked on the raw bytes because a parsed document no longer shows its
        // layout: a brace, a line break, four blanks and the quote of the first key.
        QVERIFY(bytes.startsWith("{\n    \""));
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(document.isObject());
        // Object equality ignores the order of keys as written, so this proves the content only.
        // The order is checked separately on the text below.
        QCOMPARE(document.object(), nodeAtKey(f, "0")->itemToJson());
        QCOMPARE(document.object().value("name").toString(), QStringLiteral("Завод"));
        QCOMPARE(document.object().value("items").toArray().size(), 3);
        // A "points" list beside the node would mean a wrapper around the record or an extra
        // section; point data is not part of the file.
        QVERIFY(!document.object().contains("points"));
        // Keys in sorted order as written.
        QStringList keys;
        // Only keys of the outermost object have exactly four blanks before their quote; nested
        // lines have more. In a line starting with the key "name" the opening quote is at index 4,
        // the text starts at 5 and the closing quote is found at 9, so mid(5, 4) gives name.
        for (const QByteArray& line : bytes.split('\n')) {
            if (line.startsWith("    \""))
                keys << QString::fromUtf8(line.mid(5, line.indexOf('"', 5) - 5));
        }
        QStringList sorted = keys;
        sorted.sort();
        QCOMPARE(keys, sorted);
        // Guards the comparison above: an empty key list would equal its sorted copy, so one known
        // key has to be found.
        QVERIFY(keys.contains("is3DSchemeActive"));
    }

    // The first three rows name something that is not a group or object: a point node, a key
    // without a node and the empty key, which stands for the root elsewhere but cannot be
    // exported. The last row has a valid node and fails only when the file is written.
    void exportRefusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("point node") << "0/0/0"
                                    << "b"
                                    << "Выберите группу или объект.";
        QTest::newRow("no node") << "5"
                                 << "b"
                                 << "Выберите группу или объект.";
        QTest::newRow("empty key") << ""
                                   << "b"
                                   << "Выберите группу или объект.";
        QTest::newRow("folder missing") << "0"
                                        << "missing/b"
                                        << "Не удалось сохранить ветку: ";
    }

    void exportRefusals()
    {
        QFETCH(QString, key);
        QFETCH(QString, file);
        QFETCH(QString, prefix);
        Fixture f;
        QTemporaryDir out;
        const QString error = errorOf(f.editor()->exportBranch(key, QUrl::fromLocalFile(out.filePath(file))));
        QVERIFY2(error.startsWith(prefix), qPrintable(error));
        // A prefix ending in a full stop is the complete answer. One ending in a colon must be
        // followed by a detail, whose wording depends on the system and is not compared.
        QVERIFY(error.size() > prefix.size() || prefix.endsWith(u'.'));
        // Hidden files are listed as well, so a temporary file left behind by a failed write would
        // be noticed.
        QVERIFY(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // An existing file is replaced only by a complete new one.
    void exportReplacesFile()
    {
        Fixture f;
        QTemporaryDir out;
        const QString path = out.filePath("b.json");
        // The old content is not JSON, so the name read back below can come only from the new
        // record.
        QVERIFY(session_test::writeFile(path, "old"));
        QCOMPARE(errorOf(f.editor()->exportBranch("1", QUrl::fromLocalFile(path))), QString());
        QCOMPARE(QJsonDocument::fromJson(session_test::readFile(path)).object().value("name").toString(),
                 QStringLiteral("Вентилятор"));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"b.json"});
    }

    // The same project twice: two new branches with their own group and
    // object UUIDs, no new points, point nodes naming the same points; the
    // name kept without a copy suffix; a recovery copy before each.
    void importIntoSameProjectTwice()
    {
        Fixture f;
        QTemporaryDir out;
        const QString path = out.filePath("factory.json");
        QCOMPARE(errorOf(f.editor()->exportBranch("0", QUrl::fromLocalFile(path))), QString());
        // Taken before both imports; the same count afterwards shows that the points of the branch
        // were found in the project and reused.
        const int points = f.project()->pointsModel->rowCount();
        // The UUIDs of the exported branch itself, root node included, are the set the imported
        // nodes must stay clear of.
        const QStringList original = uuidsBelow(f.editor()->snapshot(), "0", false);

        ChangeWatch watch(f.session.get());
        const QVariantMap first = f.editor()->importBranch("", QUrl::fromLocalFile(path));
        QCOMPARE(errorOf(first), QString());
        // Keys are paths of row numbers counted from 0. The project has three root nodes, "0" to
        // "2", so a branch added at the root becomes "3".
        QCOMPARE(first.value("key").toString(), QStringLiteral("3"));
        QVERIFY(watch.once());
        // The second import goes into the group at "2", which leads to "2/0" below. Together the
        // two calls cover the root and a group as parents.
        QCOMPARE(errorOf(f.editor()->importBranch("2", QUrl::fromLocalFile(path))), QString());
        QCOMPARE(copyCount(f), 2);
        QCOMPARE(f.session->maintenance()->history().first().toMap().value("reason").toString(),
                 importReason);

        const QVariantMap snapshot = f.editor()->snapshot();
        QCOMPARE(f.project()->pointsModel->rowCount(), points);
        QCOMPARE(nodeRecord(snapshot, "3").value("name").toString(), QStringLiteral("Завод"));
        QCOMPARE(nodeRecord(snapshot, "2/0").value("name").toString(), QStringLiteral("Завод"));
        const QStringList a = uuidsBelow(snapshot, "3", false);
        const QStringList b = uuidsBelow(snapshot, "2/0", false);
        QCOMPARE(a.size(), original.size());
        QCOMPARE(b.size(), original.size());
        // The set starts with the original UUIDs and grows with each one checked. That catches a
        // UUID taken from the source, one shared by the two imports and one repeated inside a
        // single import. The size checks before it rule out lost nodes.
        QSet<QString> all(original.cbegin(), original.cend());
        for (const QString& uuid : a + b) {
            QVERIFY2(!all.contains(uuid), qPrintable(uuid));
            all.insert(uuid);
        }
        // Unlike groups and objects, point nodes carry the UUID of the point they refer to, so
        // here the lists must be equal, in the same order.
        QCOMPARE(uuidsBelow(snapshot, "3", true), uuidsBelow(snapshot, "0", true));
        QCOMPARE(uuidsBelow(snapshot, "2/0", true), uuidsBelow(snapshot, "0", true));
        verifySavedReopen(f);
    }

    // Into an empty project: one new point per distinct point, labelled with
    // the node name, commented with the node's point comment; both nodes of
    // one point refer to the one new point.
    void importIntoEmptyProject()
    {
        // Three point nodes for two points: both nodes named "Вал" carry bearingPoint and the
        // third carries gearPoint. Only the first has a point comment, which is the text expected
        // on the new point.
        const QJsonObject branch = node("Мотор", 1, motorNode,
                                        {node("Вал", 2, bearingPoint, {}, {{"pointComment", "у муфты"}}),
                                         node("Вал", 2, bearingPoint), node("Gear", 2, gearPoint)});
        QTemporaryDir out;
        const QString path = writeJson(out, "motor.json", QJsonDocument(branch).toJson());
        Fixture f({}, {}, {});
        QCOMPARE(errorOf(f.editor()->importBranch("", QUrl::fromLocalFile(path))), QString());
        // Sorted because the order in which the new points are added is not what is checked. By
        // code unit "Gear" comes before "Вал".
        QStringList labels = pointLabels(f);
        labels.sort();
        QCOMPARE(labels, QStringList({"Gear", "Вал"}));
        const QVariantMap snapshot = f.editor()->snapshot();
        const QStringList pointNodes = uuidsBelow(snapshot, "0", true);
        QCOMPARE(pointNodes.size(), 3);
        QCOMPARE(pointNodes.at(0), pointNodes.at(1));
        // The new point gets a UUID of its own instead of the one in the file, and the point nodes
        // are rewritten to match.
        QVERIFY(pointNodes.at(0) != bare(bearingPoint));
        const auto* point = f.project()->pointsModel->getPointByUuid(QUuid::fromString(pointNodes.at(0)));
        QVERIFY(point);
        QCOMPARE(point->comment, QStringLiteral("у муфты"));
        // The file holds nothing about a device or a recording time, so the new point starts
        // without a device and with the default time of 10.
        QVERIFY(!point->getIsDeviceSelected());
        QCOMPARE(point->defaultRecordTime, 10);
        verifySavedReopen(f);
    }

    // Names that are missing or not text give the fixed label, made unique;
    // a taken name is made unique too; a malformed UUID still gets a point.
    void importedPointLabels()
    {
        const QJsonObject noName{{"nodeType", 2}, {"uuid", QUuid::createUuid().toString()}};
        QJsonObject numberName = noName;
        // A copy of noName needs its own UUID. With the same one both nodes would refer to one new
        // point, and the second fixed label would not appear.
        numberName.insert("uuid", QUuid::createUuid().toString());
        numberName.insert("name", 7);
        const QJsonObject taken = node("alpha", 2, QUuid::createUuid());
        const QJsonObject badUuid{{"nodeType", 2}, {"uuid", "not a uuid"}, {"name", "Кривая"}};
        const QJsonObject branch{
            {"nodeType", 1}, {"name", "X"}, {"items", QJsonArray{noName, numberName, taken, badUuid}}};
        QTemporaryDir out;
        const QString path = writeJson(out, "x.json", QJsonDocument(branch).toJson());
        Fixture f;
        QCOMPARE(errorOf(f.editor()->importBranch("", QUrl::fromLocalFile(path))), QString());
        QStringList labels = pointLabels(f);
        // Removes one label for each point the project had before. This also proves they were not
        // renamed, since removeOne fails on a missing label; what remains belongs to the import.
        for (const char* fixture : {"Подшипник 1", "alpha", "Gear"})
            QVERIFY(labels.removeOne(QString::fromUtf8(fixture)));
        labels.sort();
        // Numbering starts at 2: "alpha" is taken, so the imported one becomes "alpha (2)", and
        // the second point without a usable name gets the fixed label with the same suffix.
        QCOMPARE(labels,
                 QStringList({"alpha (2)", "Импортированная точка", "Импортированная точка (2)", "Кривая"}));
        QCOMPARE(uuidsBelow(f.editor()->snapshot(), "3", true).size(), 4);
    }

    // Every refusal: the answer, no recovery copy, no change.
    void importRefusals_data()
    {
        QTest::addColumn<QString>("parentKey");
        QTest::addColumn<QByteArray>("content"); // "" : no file at all
        QTest::addColumn<QString>("error");
        QTest::newRow("no file") << "" << QByteArray() << "Не удалось открыть файл ветки.";
        QTest::newRow("not JSON") << "" << QByteArray("{\"name\": ") << "Некорректный JSON ветки: ";
        // This text is valid JSON, but its root is not an object. The parser reports no error, so
        // the expected detail is the text Qt gives for a default QJsonParseError.
        QTest::newRow("array root") << "" << QByteArray("[{\"nodeType\": 0}]")
                                    << "Некорректный JSON ветки: " + QJsonParseError().errorString();
        QTest::newRow("point root") << "" << QByteArray("{\"nodeType\": 2, \"name\": \"p\"}")
                                    << "Импорт отдельной точки выполняется через вкладку точек.";
        // Two refusals apply here, a point as the root of the file and an object as the parent.
        // The expected text shows that the root's type is checked first.
        QTest::newRow("point root under an object")
            << "0/0" << QByteArray("{\"nodeType\": 2}")
            << "Импорт отдельной точки выполняется через вкладку точек.";
        QTest::newRow("object parent") << "0/0" << QByteArray("{\"nodeType\": 0, \"name\": \"g\"}")
                                       << "Ветку можно импортировать только в корень или группу.";
        QTest::newRow("point parent") << "0/0/0" << QByteArray("{\"nodeType\": 1}")
                                      << "Ветку можно импортировать только в корень или группу.";
    }

    void importRefusals()
    {
        QFETCH(QString, parentKey);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        Fixture f;
        QTemporaryDir out;
        const QString path =
            content.isEmpty() ? out.filePath("absent.json") : writeJson(out, "b.json", content);
        const QVariantMap before = f.editor()->snapshot();
        ChangeWatch watch(f.session.get());
        const QString answer = errorOf(f.editor()->importBranch(parentKey, QUrl::fromLocalFile(path)));
        // An expected text ending in a colon and a blank is only the start of the answer, and a
        // parser message must follow it. The other texts are compared whole.
        if (error.endsWith(QLatin1String(": ")))
            QVERIFY2(answer.startsWith(error) && answer.size() > error.size(), qPrintable(answer));
        else
            QCOMPARE(answer, error);
        QCOMPARE(copyCount(f), 0);
        QVERIFY(watch.none());
        QCOMPARE(f.editor()->snapshot(), before);
    }

    // A parent key that names no node places the branch at the root.
    void unknownParentGoesToRoot()
    {
        // Neither "42" nor a child of it exists. The branch is then appended after the three root
        // nodes, hence key "3" and the last place among the root names.
        Fixture f;
        QTemporaryDir out;
        const QString path = writeJson(out, "g.json", R"({"nodeType": 0, "name": "Новая"})");
        const QVariantMap reply = f.editor()->importBranch("42/1", QUrl::fromLocalFile(path));
        QCOMPARE(errorOf(reply), QString());
        QCOMPARE(reply.value("key").toString(), QStringLiteral("3"));
        QCOMPARE(childNames(f.editor()->snapshot(), "").last(), QStringLiteral("Новая"));
    }

    // Both refuse while the project may not be edited, the export too.
    void refusedWhileNotEditable()
    {
        Fixture f;
        QTemporaryDir out;
        const QString path = writeJson(out, "g.json", R"({"nodeType": 0, "name": "g"})");
        f.editor()->setTestExchangeBusy(true);
        // The expected answer is read from editable() instead of being written out, so the test
        // checks that both calls return that same reason. It must not be empty, or a successful
        // call would pass the comparisons.
        const QString busy = f.editor()->editable();
        QVERIFY(!busy.isEmpty());
        QCOMPARE(errorOf(f.editor()->exportBranch("0", QUrl::fromLocalFile(out.filePath("e.json")))), busy);
        QCOMPARE(errorOf(f.editor()->importBranch("", QUrl::fromLocalFile(path))), busy);
        f.editor()->setTestExchangeBusy(false);
        QVERIFY(!QFileInfo::exists(out.filePath("e.json")));
        QCOMPARE(copyCount(f), 0);

        // A session that never opened a project has a refusal of its own, apart from the busy one.
        ProjectSession none;
        QCOMPARE(errorOf(none.editor()->importBranch("", QUrl::fromLocalFile(path))),
                 QStringLiteral("Нет открытого проекта."));
    }

    // A recovery copy that cannot be committed stops the import unchanged.
    void failedCopyStopsImport()
    {
        Fixture f;
        QTemporaryDir out;
        // The branch contains a point unknown to the project. If points were added before the
        // recovery copy was made, the row count at the end would be 4 instead of 3.
        const QString path = writeJson(
            out, "g.json",
            QJsonDocument(node("Мотор", 1, motorNode, {node("new", 2, QUuid::createUuid())})).toJson());
        const QVariantMap before = f.editor()->snapshot();
        ChangeWatch watch(f.session.get());
        // The flag is cleared before the first check, because a failing QVERIFY or QCOMPARE
        // returns from the function at once and would leave it set.
        g_failCopyCommits = true;
        const QVariantMap reply = f.editor()->importBranch("", QUrl::fromLocalFile(path));
        g_failCopyCommits = false;
        QVERIFY(!errorOf(reply).isEmpty());
        // The answer is the maintenance object's own message, passed on unchanged.
        QCOMPARE(errorOf(reply), f.session->maintenance()->message());
        QVERIFY(watch.none());
        QCOMPARE(f.editor()->snapshot(), before);
        QCOMPARE(f.project()->pointsModel->rowCount(), 3);
    }
};

// Runs the private slots in the order of their declaration; a slot ending in _data supplies the
// rows of the slot with the same name. The .moc include is needed because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_MAIN(TestProjectEditorFilesBranch)
#include "tst_project_editor_files_branch.moc"
