// The object catalogue: the shipped resources, loading and its failures, the
// cache, shipped ids and the revision, the checks of the change file and the
// merge, the table, sorting and filters.
#include "object_catalog_test_support.h"

#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QSignalSpy>

#include <limits>

// Drives ObjectCatalogModel through Qt Test by its public calls alone. Apart from the first test,
// which reads the plugin's own resources, a test writes files through its own Fixture, builds a
// model on them, loads a kind and compares error text, ids, rows and replies. Functions ending in
// `_data` hold tables of inputs and expected results, and the test of the same name holds the
// steps. Expectations lean on the fixture's five rolling entries and their order, so a change to
// those entries shifts many tables here. The import below pulls the static QML plugin, and with it
// the module's resources, into the test program.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)

using namespace catalog_test;

namespace {

// Kind strings for loadCatalog. They are matched with letter case, as the "Rolling" and
// "BALLSCREW" rows of unknownKind_data show.
const QString rolling = QStringLiteral("rolling");
const QString ballscrew = QStringLiteral("ballscrew");

// Expected text for a change file that was read but refused. It carries the path, so the model
// must report the same path the fixture wrote to. A file that cannot be opened at all has another
// message, see changeFileUnopenable.
QString rejectedText(const QString& path)
{
    return QStringLiteral("Файл пользовательского каталога повреждён или имеет неподдерживаемый формат. "
                          "Изменения заблокированы; файл не перезаписан: %1")
        .arg(path);
}

// The index is the entry's place in rollingEntries(), which is also its row while nothing is
// sorted, filtered or removed: shipped(1) is "941/25". An index past the end yields an empty
// object and not a failure.
QJsonObject shipped(int index)
{
    return rollingEntries().at(index).toObject();
}

// Takes the object by value, so the caller's entry stays intact and one entry can serve many table
// rows.
QJsonObject without(QJsonObject entry, const QString& key)
{
    entry.remove(key);
    return entry;
}

// An existing key gets the new value and an absent one is added, so the same helper makes wrong
// values ("vendor" as 5) and extra keys ("note"). It is also applied to whole change sets, for
// instance to alter "version".
QJsonObject withValue(QJsonObject entry, const QString& key, const QJsonValue& value)
{
    entry.insert(key, value);
    return entry;
}

// The prefix "user:" is five characters long; tables use mid(5) to get the bare UUID and build
// damaged ids from it.
const QString userId = QStringLiteral("user:0f8fad5b-d9cb-469f-a165-70867728950e");
const QString otherUserId = QStringLiteral("user:7c9e6679-7425-40de-944b-e07fc1f90ae7");

// No shipped entry of the fixture equals this one. Its bundled id therefore stands for a shipped
// entry that has since vanished. The numbers are outer diameter, inner diameter, roller diameter,
// count and angle, in that order.
QJsonObject userEntry()
{
    return bearing("NSK", "6205", 52, 25, 7.938, 9, 0);
}

} // namespace

// Qt Test finds the private slots through the meta-object, calls `x_data` before `x` and then runs
// `x` once for each row. No state is kept in members: a test builds its own files and model, so
// tests can be run singly or in another order.
class tst_object_catalog_model : public QObject
{
    Q_OBJECT

private slots:
    void shippedResources();
    void loadFailures_data();
    void loadFailures();
    void unknownKind_data();
    void unknownKind();
    void ballScrews();
    void cacheReusedAfterLoad();
    void compactIds_data();
    void compactIds();
    void identicalEntriesCounted();
    void revision();
    void withoutChangeFile();
    void changeFileRejected_data();
    void changeFileRejected();
    void changeFileAccepted_data();
    void changeFileAccepted();
    void changeFileUnopenable();
    void itemModel();
    void toggleSort();
    void sortIgnored();
    void sortTies_data();
    void sortTies();
    void filters_data();
    void filters();
    void failedFilterKeepsRows();
    void filterOnBallScrews();
    void resetFiltersOnBrokenCatalogue();
};

// The seed files in the module's resources load with the default folder.
void tst_object_catalog_model::shippedResources()
{
    // The second argument names a folder that is not expected to exist, so the rows below come
    // from the resources without any user changes. Its absence must not count as an error, and
    // rolling bearings stay editable.
    ObjectCatalogModel model(nullptr,
                             QDir(QDir::tempPath()).filePath(QStringLiteral("no-such-catalog-folder")));
    // The tester has to exist before the first load, because it checks the signals and the state
    // of the model as resets happen. Being declared after the model, it is also destroyed before
    // it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.loadCatalog(rolling);
    QCOMPARE(model.errorString(), QString());
    QCOMPARE(names(model), (QStringList{"207948", "941/25", "48215-51215"}));
    // An id depends on an entry's content and not on its source, so the resource entry and the
    // equal fixture entry share one.
    QCOMPARE(model.entry(0).value("catalogId").toString(), bundledId(shipped(0)));
    QCOMPARE(model.entry(1).value("rollerD").toDouble(), 2.458);
    QVERIFY(model.editable());

    model.loadCatalog(ballscrew);
    QCOMPARE(model.errorString(), QString());
    QCOMPARE(model.totalCount(), 1);
    // Column numbers are the same for both kinds: 1 is the name and 2 the outer diameter, even
    // though ball screws have no vendor for column 0.
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString::fromUtf8("ШВП 2Е450АФ30"));
    QCOMPARE(model.data(model.index(0, 2)).toDouble(), 51.2);
}

// An empty expected text means that loadFailures works out the message itself, because the wording
// comes from Qt's parser.
void tst_object_catalog_model::loadFailures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    QTest::newRow("not JSON") << QByteArray("[{\"name\": ") << QString();
    QTest::newRow("object") << QByteArray("{}") << QStringLiteral("Каталог должен содержать массив записей.");
    // A bare number may be a parse error or a valid document that is no array, depending on how
    // QJsonDocument treats it. The empty text lets the test follow whichever it is.
    QTest::newRow("number") << QByteArray("5") << QString();
    // Puts the element at index 2 among good entries. One bad element must refuse the whole
    // catalogue, and the message counts from one, hence row 3.
    const auto bad = [](const QJsonValue& element) {
        QJsonArray array = rollingEntries();
        array.insert(2, element);
        return QJsonDocument(array).toJson();
    };
    const QString third = QStringLiteral("Некорректный формат записи каталога в строке 3.");
    QTest::newRow("element a number") << bad(7) << third;
    QTest::newRow("vendor a number") << bad(withValue(shipped(0), "vendor", 5)) << third;
    QTest::newRow("vendor null") << bad(withValue(shipped(0), "vendor", QJsonValue::Null)) << third;
    QTest::newRow("name absent") << bad(without(shipped(0), "name")) << third;
    QTest::newRow("outerD a text") << bad(withValue(shipped(0), "outerD", "320")) << third;
    // JSON true must not pass as the number 1.
    QTest::newRow("rollcount true") << bad(withValue(shipped(0), "rollcount", true)) << third;
    QTest::newRow("angle absent") << bad(without(shipped(0), "angle")) << third;
    // A bad element at index 0 pins the start of the count: the message must say row 1, not row 0.
    QJsonArray first = rollingEntries();
    first.prepend(QJsonArray());
    QTest::newRow("first element an array")
        << QJsonDocument(first).toJson() << QStringLiteral("Некорректный формат записи каталога в строке 1.");
}

// Each failure shows nothing, caches nothing and leaves the catalogue
// unusable until a later load succeeds.
void tst_object_catalog_model::loadFailures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    Fixture fixture;
    QVERIFY(fixture.writeShippedBytes(rolling, bytes));
    // Parses the bytes as the model would and picks the matching message. The text goes into the
    // fetched local, so the later comparisons, including the filter reply, use it too.
    if (error.isEmpty()) {
        QJsonParseError parse;
        QJsonDocument::fromJson(bytes, &parse);
        if (parse.error != QJsonParseError::NoError)
            error = QStringLiteral("Ошибка JSON каталога: %1").arg(parse.errorString());
        else
            error = QStringLiteral("Каталог должен содержать массив записей.");
    }
    auto model = fixture.model();
    // Created after the model and before the load, so the count of one shows that a failed load
    // still announces itself, exactly once.
    QSignalSpy changed(model.get(), &ObjectCatalogModel::catalogChanged);
    model->loadCatalog(rolling);
    QCOMPARE(model->errorString(), error);
    QCOMPARE(changed.count(), 1);
    // The requested kind is stored even when its catalogue cannot be used.
    QCOMPARE(model->kind(), rolling);
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->totalCount(), 0);
    QVERIFY(!model->editable());
    QVERIFY(!model->canRestoreRemoved());
    // Filtering an unusable catalogue answers with the load error, even though the empty filter
    // itself is valid.
    QCOMPARE(model->applyFilters({}).value("error").toString(), error);

    // The same model must now read the repaired file. If the failure had been cached, the second
    // load would repeat the error; compare cacheReusedAfterLoad, where a good load is kept.
    QVERIFY(fixture.writeShipped(rolling, rollingEntries()));
    model->loadCatalog(rolling);
    QCOMPARE(model->errorString(), QString());
    QCOMPARE(model->totalCount(), rollingEntries().size());
}

// Near misses of the real kinds. Matching is exact, with no case folding, no default for an empty
// kind and no reading of the kind as a path.
void tst_object_catalog_model::unknownKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("miscased") << QStringLiteral("Rolling");
    QTest::newRow("upper case") << QStringLiteral("BALLSCREW");
    QTest::newRow("empty") << QString();
    QTest::newRow("other") << QStringLiteral("sliding");
    QTest::newRow("path") << QStringLiteral("../shipped/rolling");
}

void tst_object_catalog_model::unknownKind()
{
    QFETCH(QString, kind);
    Fixture fixture;
    // Writes a good catalogue under the unknown name, so the error must come from the kind itself
    // and not from a missing file. An empty kind cannot name a file, so "x" stands in for it.
    QVERIFY(fixture.writeShipped(kind.isEmpty() ? QStringLiteral("x") : kind, rollingEntries()));
    // Starts from a good load; the zero counts below then show that the earlier rows were dropped
    // and not merely absent.
    auto model = fixture.loaded();
    QCOMPARE(model->totalCount(), rollingEntries().size());
    model->loadCatalog(kind);
    QCOMPARE(model->kind(), kind);
    QCOMPARE(model->errorString(), QStringLiteral("Неизвестный каталог."));
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->totalCount(), 0);
    QVERIFY(!model->editable());
    QCOMPARE(model->entry(0), QVariantMap());
}

// Ball screws: no vendor column, never editable, no change file read (a broken
// one does not matter).
void tst_object_catalog_model::ballScrews()
{
    Fixture fixture;
    QVERIFY(fixture.writeChanges(QByteArray("not json")));
    auto model = fixture.loaded(ballscrew);
    QCOMPARE(model->errorString(), QString());
    QCOMPARE(model->totalCount(), 2);
    QCOMPARE(column(*model, 0), (QStringList{QString(), QString()}));
    // toString() of an invalid QVariant is also empty, so the check above cannot tell a missing
    // value from an empty text. The type check does: the cell must hold a real QString.
    const QVariant vendor = model->data(model->index(0, 0));
    QCOMPARE(vendor.typeId(), QMetaType::QString);
    QVERIFY(!model->editable());
    QVERIFY(!model->canRestoreRemoved());
    QCOMPARE(model->lastRemovedName(), QString());
    const QString revision = model->entry(0).value("catalogRevision").toString();
    // Different bytes in the change file must leave the ball screw revision as it was, which shows
    // that the file is not hashed for this kind.
    QVERIFY(fixture.writeChanges(QByteArray("other bytes")));
    model->loadCatalog(ballscrew);
    QCOMPARE(model->entry(0).value("catalogRevision").toString(), revision);
    QCOMPARE(model->entry(0).value("catalogKind").toString(), ballscrew);
    // The table shows an empty vendor cell, but the entry map leaves the key out altogether.
    QVERIFY(!model->entry(0).contains("vendor"));
}

// A kind is read once; only a new catalogue folder forgets it.
void tst_object_catalog_model::cacheReusedAfterLoad()
{
    Fixture fixture;
    auto model = fixture.loaded();
    // "[]" is a valid, empty catalogue. Had the model read the file again, it would show no rows
    // and no error, so the unchanged row count proves the cache was used. Loading the other kind
    // in between shows that switching does not evict it.
    QVERIFY(fixture.writeShippedBytes(rolling, "[]"));
    model->loadCatalog(ballscrew);
    model->loadCatalog(rolling);
    QCOMPARE(model->errorString(), QString());
    QCOMPARE(model->totalCount(), rollingEntries().size());

    // Setting the folder drops what was read, so the next load finds the "[]" written above.
    model->setCatalogFolder(fixture.shippedFolder());
    model->loadCatalog(rolling);
    QCOMPARE(model->totalCount(), 0);
    QCOMPARE(model->errorString(), QString());
}

// `element` is the spelling in the file and `compact` the text whose hash must form the id: keys
// sorted, no blanks outside texts, numbers in shortest form. `compact` is written by hand so that
// it does not come from the code under test. Adjacent raw strings join into one.
void tst_object_catalog_model::compactIds_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QByteArray>("compact");

    QTest::newRow("first typical row")
        << QByteArray(R"({"angle": 16, "internalD": 240, "name": "207948", "outerD": 320, "rollcount": 40, )"
                      R"("rollerD": 18.1, "vendor": "SKF"})")
        << QByteArray(R"({"angle":16,"internalD":240,"name":"207948","outerD":320,"rollcount":40,)"
                      R"("rollerD":18.1,"vendor":"SKF"})");
    // Values, not spellings, are hashed: 2.4580 becomes 2.458, 35.0 becomes 35, 3.2e1 becomes 32
    // and 0.0 becomes 0.
    QTest::newRow("keys out of order, fractions of whole numbers")
        << QByteArray(R"({"vendor": "SKF", "rollerD": 2.4580, "rollcount": 35.0, "outerD": 3.2e1, )"
                      R"("name": "941/25", "internalD": 25, "angle": 0.0})")
        << QByteArray(R"({"angle":0,"internalD":25,"name":"941/25","outerD":32,"rollcount":35,)"
                      R"("rollerD":2.458,"vendor":"SKF"})");
    QTest::newRow("Cyrillic as UTF-8, no vendor")
        << QByteArray(R"({"angle": 45, "internalD": 51.2, "name": "\u0428\u0412\u041f 2Е450АФ30", )"
                      R"("outerD": 51.2, "rollcount": 25, "rollerD": 6})")
        << QByteArray(R"({"angle":45,"internalD":51.2,"name":"ШВП 2Е450АФ30","outerD":51.2,)"
                      R"("rollcount":25,"rollerD":6})");
    // Brackets, commas and quotes inside texts must not be taken for the end of the element. The
    // extra member is legal in a shipped entry and takes part in the hash, sorted between "angle"
    // and "internalD".
    QTest::newRow("nested extra member with brackets and escapes in texts")
        << QByteArray(R"({"angle": 1, "internalD": 2, "name": "a,b}", "extra": [{"k": "],\\\"{"}, [1, 2]], )"
                      R"("outerD": 9, "rollcount": 6, "rollerD": 3, "vendor": "\"q\""})")
        << QByteArray(R"({"angle":1,"extra":[{"k":"],\\\"{"},[1,2]],"internalD":2,"name":"a,b}","outerD":9,)"
                      R"("rollcount":6,"rollerD":3,"vendor":"\"q\""})");
    // Pins the number format at its edges: 1e21 is written 1e+21, 0.00001 is written 1e-05, and
    // 0.30000000000000004 keeps its digits and does not shrink to 0.3.
    QTest::newRow("extra key and shortest doubles")
        << QByteArray(R"({"angle": 0.1, "internalD": 0.30000000000000004, "name": "x", "note": "a\"b", )"
                      R"("outerD": 1e21, "rollcount": 6, "rollerD": 0.00001, "vendor": "v"})")
        << QByteArray(R"({"angle":0.1,"internalD":0.30000000000000004,"name":"x","note":"a\"b",)"
                      R"("outerD":1e+21,"rollcount":6,"rollerD":1e-05,"vendor":"v"})");
}

// A shipped id is the SHA-256 of the entry's compact JSON, however the file
// writes it.
void tst_object_catalog_model::compactIds()
{
    QFETCH(QByteArray, element);
    QFETCH(QByteArray, compact);
    Fixture fixture;
    // Builds the array as text, since passing the element through QJsonDocument would normalise
    // the very spelling under test. chopped(2) takes the closing bracket and newline off the first
    // array, mid(1) the opening bracket off the second.
    const QByteArray before = QJsonDocument(QJsonArray{shipped(3)}).toJson().chopped(2);
    const QByteArray after = QJsonDocument(QJsonArray{shipped(4)}).toJson().mid(1);
    QVERIFY(fixture.writeShippedBytes(rolling, before + ",\n" + element + ",\n" + after));
    auto model = fixture.loaded();
    QCOMPARE(model->errorString(), QString());
    const QString expected = QStringLiteral("bundled:%1:0").arg(QString::fromLatin1(sha256Hex(compact)));
    // The neighbours' ids are compared as well: an element cut at the wrong place would spoil them
    // or shift the rows.
    QCOMPARE(ids(*model), (QStringList{bundledId(shipped(3)), expected, bundledId(shipped(4))}));
    // The other rows compute the expected id with the test's own hash helper. This literal fixes
    // one id outright, because removal records in change files refer to shipped entries by id and
    // would stop matching if the scheme changed.
    if (QTest::currentDataTag() == QByteArray("first typical row"))
        QCOMPARE(expected, QStringLiteral(
                               "bundled:4f0ef4c609cf0549bb665cbaf4b63be2b2e2360876c7ddefeb9a3d405686a14a:0"));
}

// Identical shipped entries get consecutive counters; removing one leaves
// the others.
void tst_object_catalog_model::identicalEntriesCounted()
{
    Fixture fixture;
    const QJsonObject a = shipped(0);
    const QJsonObject b = shipped(1);
    QVERIFY(fixture.writeShipped(rolling, QJsonArray{a, b, a, a}));
    auto model = fixture.loaded();
    // Cuts the ":0" counter off, leaving the prefix shared by identical entries.
    const QString idA = bundledId(a).chopped(2);
    // The counter runs separately for each content, in file order: for a, b, a, a the ids end in
    // 0, 0, 1, 2.
    QCOMPARE(ids(*model), (QStringList{idA + ":0", bundledId(b), idA + ":1", idA + ":2"}));

    // Removes the middle copy. The last one must stay ":2"; if the counters were given out after
    // the removal, it would become ":1" and stored records would point at the wrong copy. The
    // second load also shows that the change file is read afresh while the shipped entries come
    // from the cache.
    QVERIFY(fixture.writeChanges(changeSet({}, {record(idA + ":1", a)})));
    model->loadCatalog(rolling);
    QCOMPARE(model->errorString(), QString());
    QCOMPARE(ids(*model), (QStringList{idA + ":0", bundledId(b), idA + ":2"}));
}

// The revision hashes the shipped array's compact JSON and the change file's
// bytes: equal for equal data, different for one byte more.
void tst_object_catalog_model::revision()
{
    Fixture fixture;
    // The exact bytes are kept because the revision hashes the change file as it lies on disk, not
    // its parsed content.
    const QByteArray bytes = indented(changeSet({record(userId, userEntry())}, {}));
    QVERIFY(fixture.writeChanges(bytes));
    // Two models over the same files must agree, so nothing particular to an instance may enter
    // the revision. Comparing row 0 of one with row 2 of the other also shows that rows share one
    // revision.
    auto first = fixture.loaded();
    auto second = fixture.loaded();
    const QString revision = first->entry(0).value("catalogRevision").toString();
    QCOMPARE(second->entry(2).value("catalogRevision").toString(), revision);
    // The shipped part is hashed in compact form, so its indentation does not count; the change
    // file's bytes follow directly, with no separator.
    const QByteArray shippedText = QJsonDocument(rollingEntries()).toJson(QJsonDocument::Compact);
    QCOMPARE(revision, QString::fromLatin1(sha256Hex(shippedText + bytes)));

    // A trailing newline means nothing to JSON, so the load succeeds with the same content, yet
    // the revision has to differ.
    QVERIFY(fixture.writeChanges(bytes + '\n'));
    second->loadCatalog(rolling);
    QCOMPARE(second->errorString(), QString());
    QVERIFY(second->entry(0).value("catalogRevision").toString() != revision);
    QCOMPARE(second->entry(0).value("catalogRevision").toString(),
             QString::fromLatin1(sha256Hex(shippedText + bytes + '\n')));
}

// A missing change file is the normal starting state: no error, editing allowed and nothing to
// restore.
void tst_object_catalog_model::withoutChangeFile()
{
    Fixture fixture;
    auto model = fixture.loaded();
    QCOMPARE(model->errorString(), QString());
    QCOMPARE(model->totalCount(), rollingEntries().size());
    QCOMPARE(model->filteredCount(), rollingEntries().size());
    QVERIFY(model->editable());
    QVERIFY(!model->canRestoreRemoved());
    QCOMPARE(model->lastRemovedName(), QString());
    // Loading only reads; it must not create the storage folder.
    QVERIFY(!QFileInfo::exists(fixture.storageFolder()));
}

// Each row breaks a rule of the change file, from the top level down to single fields, and one
// breach refuses the whole file. The lambdas wrap a lone record in an otherwise valid set, so that
// nothing else can be the cause.
void tst_object_catalog_model::changeFileRejected_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const auto file = [](const QJsonArray& added, const QJsonArray& removed) {
        return indented(changeSet(added, removed));
    };
    const auto added = [&](const QString& id, const QJsonObject& entry) {
        return file({record(id, entry)}, {});
    };
    const auto removed = [&](const QString& id, const QJsonObject& entry) {
        return file({}, {record(id, entry)});
    };
    const QJsonObject user = userEntry();
    const QString shippedId = bundledId(shipped(1));

    QTest::newRow("not JSON") << QByteArray("{\"version\": 1,");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("array") << QByteArray("[]");
    // The version must be the number 1: another number, a text "1" or no version at all is
    // refused.
    QTest::newRow("version 2") << indented(withValue(changeSet({}, {}), "version", 2));
    QTest::newRow("version absent") << QByteArray(R"({"added": [], "removed": []})");
    QTest::newRow("version a text") << indented(withValue(changeSet({}, {}), "version", "1"));
    QTest::newRow("added an object") << indented(withValue(changeSet({}, {}), "added", QJsonObject()));
    QTest::newRow("removed absent") << QByteArray(R"({"version": 1, "added": []})");
    QTest::newRow("added record not an object") << file({QJsonValue(userId)}, {});

    // Added ids need the exact prefix "user:" and a complete UUID after it. The rows below vary
    // the prefix, its case, the length and the braces.
    QTest::newRow("added id without prefix") << added(userId.mid(5), user);
    QTest::newRow("added id miscased prefix") << added("User:" + userId.mid(5), user);
    QTest::newRow("added id bundled") << added(shippedId, user);
    QTest::newRow("added id not a UUID") << added("user:1234", user);
    // This UUID is well formed, so a check of the syntax alone would let it through; the null
    // value has to be refused separately.
    QTest::newRow("added id null UUID") << added("user:00000000-0000-0000-0000-000000000000", user);
    QTest::newRow("added id UUID and more") << added(userId + "0", user);
    QTest::newRow("added id open brace") << added("user:{" + userId.mid(5), user);
    // The two records hold different entries, so it is the repeated id that counts.
    QTest::newRow("added id twice") << file(
        {record(userId, user), record(userId, bearing("A", "B", 9, 1, 2, 3, 4))}, {});
    // An added entry has exactly the seven known keys. Shipped entries are looser here: compactIds
    // loads them with extra members.
    QTest::newRow("added entry extra key") << added(userId, withValue(user, "note", "x"));
    QTest::newRow("added entry key missing") << added(userId, without(user, "angle"));
    // Untrimmed text is refused and not quietly trimmed. Blanks inside a name are accepted, see
    // changeFileAccepted_data.
    QTest::newRow("added entry untrimmed vendor") << added(userId, withValue(user, "vendor", " NSK"));
    QTest::newRow("added entry untrimmed name") << added(userId, withValue(user, "name", "6205\t"));
    QTest::newRow("added entry number as text") << added(userId, withValue(user, "rollcount", "9"));
    // Field values are checked too: at least one rolling element, and an inner diameter below the
    // outer one. 52 equals the outer diameter of userEntry().
    QTest::newRow("added entry rollcount 0") << added(userId, withValue(user, "rollcount", 0));
    QTest::newRow("added entry inner = outer") << added(userId, withValue(user, "internalD", 52));
    QTest::newRow("added entry not an object") << file({QJsonObject{{"id", userId}, {"entry", 7}}}, {});

    QTest::newRow("removed id empty") << removed(QString(), shipped(1));
    QTest::newRow("removed id a number") << file({}, {QJsonObject{{"id", 5}, {"entry", shipped(1)}}});
    // Both records are identical and correct, so repeating a removed id is an error by itself.
    QTest::newRow("removed id twice")
        << file({}, {record(shippedId, shipped(1)), record(shippedId, shipped(1))});
    // A removal record carries a copy of the entry it removes. Where the id is known, among
    // shipped or added entries, the copy must match that entry.
    QTest::newRow("removed entry empty") << removed(shippedId, QJsonObject());
    QTest::newRow("removed entry differs from the shipped one")
        << removed(shippedId, withValue(shipped(1), "outerD", 33));
    QTest::newRow("removed entry differs from the added one")
        << file({record(userId, user)}, {record(userId, withValue(user, "name", "6206"))});
    // A user id that is not among the added entries is an error, unlike an unknown bundled id,
    // which may belong to a shipped entry that is gone.
    QTest::newRow("removed unknown user id") << removed(otherUserId, user);
    // mid(8) strips "bundled:", leaving a real hash and counter behind an unknown prefix.
    QTest::newRow("removed unknown id of another kind") << removed("gone:" + shippedId.mid(8), shipped(1));
    // With the shipped entry gone there is nothing to compare the copy with, so its own form is
    // checked: the vendor must be there and numbers must be numbers.
    QTest::newRow("removed vanished entry without vendor")
        << removed(bundledId(user), without(user, "vendor"));
    QTest::newRow("removed vanished entry with a text number")
        << removed(bundledId(user), withValue(user, "outerD", "52"));
}

// A rejected change file: every shipped row, nothing of the file, no editing,
// and the file stays as it was.
void tst_object_catalog_model::changeFileRejected()
{
    QFETCH(QByteArray, bytes);
    Fixture fixture;
    QVERIFY(fixture.writeChanges(bytes));
    auto model = fixture.loaded();
    QCOMPARE(model->errorString(), rejectedText(fixture.changePath()));
    QCOMPARE(ids(*model), (QStringList{bundledId(shipped(0)), bundledId(shipped(1)), bundledId(shipped(2)),
                                       bundledId(shipped(3)), bundledId(shipped(4))}));
    QVERIFY(!model->editable());
    QVERIFY(!model->canRestoreRemoved());

    const QString notEditable =
        QStringLiteral("Добавление доступно только в исправном каталоге подшипников.");
    // The entry itself is valid, so the refusal must come from the state of the catalogue. The
    // removal below likewise names a row that is really shown, with its right name.
    QCOMPARE(model->addEntry(values(bearing("A", "B", 9, 1, 2, 3, 4))).value("error").toString(),
             notEditable);
    QCOMPARE(model->removeEntry(model->entry(1), "941/25").value("error").toString(),
             QStringLiteral("Удаление доступно только в исправном каталоге подшипников."));
    QCOMPARE(model->restoreLastRemoved().value("error").toString(),
             QStringLiteral("Нет удалённых записей для восстановления."));
    // Compared after all three refused edits, so neither the load nor an edit may have rewritten
    // the file. A lock file must not be left beside it either.
    QCOMPARE(fixture.changeBytes(), bytes);
    QCOMPARE(QFileInfo(fixture.changePath() + ".lock").exists(), false);
}

// Inputs close to the refused ones that must still load. `ids` gives the full expected order:
// shipped entries in file order, then added ones.
void tst_object_catalog_model::changeFileAccepted_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("ids");

    const QJsonObject user = userEntry();
    const QStringList all{bundledId(shipped(0)), bundledId(shipped(1)), bundledId(shipped(2)),
                          bundledId(shipped(3)), bundledId(shipped(4))};

    // Braces and capitals are allowed in the UUID, and the id is kept as written, not brought to
    // one form.
    QTest::newRow("braced upper-case UUID")
        << indented(changeSet({record("user:{" + userId.mid(5).toUpper() + "}", user)}, {}))
        << (QStringList(all) << "user:{" + userId.mid(5).toUpper() + "}");
    // Numbers are judged by value, so 1.0 is version 1 and 9.0 is a whole count.
    QTest::newRow("version 1.0 and whole numbers with fractions")
        << QByteArray(R"({"version": 1.0, "removed": [], "added": [{"id": ")" + userId.toLatin1() +
                      R"(", "entry": {"vendor": "NSK", "name": "6205", "outerD": 52.0, "internalD": 25, )"
                      R"("rollerD": 7.938, "rollcount": 9.0, "angle": 0}}]})")
        << (QStringList(all) << userId);
    QTest::newRow("inner blank runs of a name kept")
        << indented(changeSet({record(userId, withValue(user, "name", "62  05"))}, {}))
        << (QStringList(all) << userId);
    // The id belongs to no shipped entry and its copy is well formed, so the record has no effect
    // and is no error.
    QTest::newRow("vanished shipped entry removed")
        << indented(changeSet({}, {record(bundledId(user), user)})) << all;
    // The copy is compared loosely: " 7206  b" matches "7206 B", ignoring letter case, outer
    // blanks and the length of blank runs.
    QTest::newRow("shipped entry removed with other case and blanks")
        << indented(changeSet({}, {record(all[3], withValue(shipped(3), "name", " 7206  b"))}))
        << QStringList{all[0], all[1], all[2], all[4]};
    // Removal applies to added entries as well as shipped ones: userId is in both lists and does
    // not appear, while otherUserId remains after the shipped rows.
    QTest::newRow("added entry removed again")
        << indented(changeSet({record(userId, user), record(otherUserId, bearing("A", "B", 9, 1, 2, 3, 4))},
                              {record(userId, user), record(all[0], shipped(0))}))
        << QStringList{all[1], all[2], all[3], all[4], otherUserId};
    // Unknown members are tolerated beside "id" and "entry" and at the top level, but not inside
    // an entry, where "added entry extra key" is refused.
    QTest::newRow("unknown members")
        << indented(withValue(changeSet({QJsonObject{{"id", userId}, {"entry", user}, {"when", 5}}}, {}),
                              "note", QJsonArray{1, 2}))
        << (QStringList(all) << userId);
}

void tst_object_catalog_model::changeFileAccepted()
{
    QFETCH(QByteArray, bytes);
    // This local hides the helper function ids(), hence the qualified call at the end.
    QFETCH(QStringList, ids);
    Fixture fixture;
    QVERIFY(fixture.writeChanges(bytes));
    auto model = fixture.loaded();
    QCOMPARE(model->errorString(), QString());
    QVERIFY(model->editable());
    QCOMPARE(catalog_test::ids(*model), ids);
}

// A change file that cannot be opened (here a folder) blocks editing with the
// device's error text.
void tst_object_catalog_model::changeFileUnopenable()
{
    Fixture fixture;
    // A folder at the file's path makes opening fail although the path exists, so the case cannot
    // be mistaken for a missing change file.
    QVERIFY(QDir().mkpath(fixture.changePath()));
    auto model = fixture.loaded();
    QFile folder(fixture.changePath());
    // The open has to be tried here as well: errorString() gets the device's text from the failed
    // attempt.
    QVERIFY(!folder.open(QIODevice::ReadOnly));
    QCOMPARE(model->errorString(),
             QStringLiteral("Не удалось прочитать изменения каталога: %1").arg(folder.errorString()));
    QCOMPARE(model->totalCount(), rollingEntries().size());
    QVERIFY(!model->editable());
}

void tst_object_catalog_model::itemModel()
{
    Fixture fixture;
    auto model = fixture.loaded();
    const QModelIndex cell = model->index(0, 0);
    // A table has no children below its cells, so a valid parent must give zero rows and columns.
    QCOMPARE(model->rowCount(cell), 0);
    QCOMPARE(model->columnCount(cell), 0);
    QCOMPARE(model->columnCount(), 7);
    // A single role named "display" is what QML delegates can bind to.
    QCOMPARE(model->roleNames(), (QHash<int, QByteArray>{{Qt::DisplayRole, "display"}}));

    const QStringList headers{"Производитель",
                              "Модель",
                              "Наружный диаметр, мм",
                              "Внутренний диаметр, мм",
                              "Диаметр тела качения, мм",
                              "Количество тел качения, шт.",
                              "Угол контакта, °"};
    for (int section = 0; section < 7; ++section)
        QCOMPARE(model->headerData(section, Qt::Horizontal).toString(), headers[section]);
    QVERIFY(!model->headerData(7, Qt::Horizontal).isValid());
    QVERIFY(!model->headerData(-1, Qt::Horizontal).isValid());
    QVERIFY(!model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    // Row headers count from one, so section 3 reads 4.
    QCOMPARE(model->headerData(3, Qt::Vertical).toInt(), 4);

    const QJsonObject first = shipped(1);
    // JSON keys in column order; the expected headers above follow the same order.
    const QStringList keys{"vendor", "name", "outerD", "internalD", "rollerD", "rollcount", "angle"};
    for (int c = 0; c < 7; ++c)
        QCOMPARE(model->data(model->index(1, c)), first.value(keys[c]).toVariant());
    QVERIFY(!model->data(model->index(1, 1), Qt::EditRole).isValid());
    QVERIFY(!model->data(model->index(1, 7)).isValid());
    QCOMPARE(model->flags(model->index(1, 1)),
             Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);

    // Rows just outside either end give an empty map, so callers can pass -1 for no selection.
    QCOMPARE(model->entry(-1), QVariantMap());
    QCOMPARE(model->entry(model->filteredCount()), QVariantMap());
    // The map for a row is the JSON entry plus three catalogue keys: id, kind and revision.
    QVariantMap expected = first.toVariantMap();
    expected.insert("catalogId", bundledId(first));
    expected.insert("catalogKind", rolling);
    expected.insert("catalogRevision", model->entry(0).value("catalogRevision"));
    QCOMPARE(model->entry(1), expected);
    // A SHA-256 in hexadecimal has 64 digits.
    QCOMPARE(model->entry(1).value("catalogRevision").toString().size(), 64);
}

void tst_object_catalog_model::toggleSort()
{
    Fixture fixture;
    auto model = fixture.loaded();
    QCOMPARE(model->sortColumn(), -1);
    QSignalSpy sorted(model.get(), &ObjectCatalogModel::sortChanged);
    // The first toggle of a column sorts ascending and each further one flips the direction, so
    // three toggles end where the first did.
    const QList<Qt::SortOrder> orders{Qt::AscendingOrder, Qt::DescendingOrder, Qt::AscendingOrder};
    const QList<QStringList> rows{{"Z-0", "941/25", "7206 B", "48215-51215", "207948"},
                                  {"207948", "48215-51215", "7206 B", "941/25", "Z-0"},
                                  {"Z-0", "941/25", "7206 B", "48215-51215", "207948"}};
    for (int i = 0; i < 3; ++i) {
        model->toggleSort(2);
        QCOMPARE(model->sortColumn(), 2);
        QCOMPARE(model->sortOrder(), orders[i]);
        QCOMPARE(names(*model), rows[i]);
    }
    QCOMPARE(sorted.count(), 3);

    model->toggleSort(1);
    QCOMPARE(model->sortOrder(), Qt::AscendingOrder);
    // Names sort as text and not as numbers: "48215-51215" comes before "7206 B" because 4
    // precedes 7.
    QCOMPARE(names(*model), (QStringList{"207948", "48215-51215", "7206 B", "941/25", "Z-0"}));
    // A load keeps the chosen sort and applies it to the new rows.
    model->loadCatalog(rolling);
    QCOMPARE(model->sortColumn(), 1);
    QCOMPARE(names(*model), (QStringList{"207948", "48215-51215", "7206 B", "941/25", "Z-0"}));
}

// Out-of-range columns, unknown orders and the current sort change nothing.
void tst_object_catalog_model::sortIgnored()
{
    Fixture fixture;
    auto model = fixture.loaded();
    // Sets a known sort before the spies exist, so their counts cover just the calls that must be
    // ignored.
    model->sort(4, Qt::DescendingOrder);
    QSignalSpy sorted(model.get(), &ObjectCatalogModel::sortChanged);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    model->sort(4, Qt::DescendingOrder);
    // Columns run from 0 to 6, so 7 is the first beyond the end.
    model->sort(7);
    model->sort(-1);
    model->toggleSort(-1);
    // Column 0 is valid and differs from the current one, so only the unknown order can be the
    // reason to ignore the call.
    model->sort(0, Qt::SortOrder(2));
    QCOMPARE(sorted.count(), 0);
    // A needless reset would make attached views drop their selection and scroll position.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(model->sortColumn(), 4);
    QCOMPARE(model->sortOrder(), Qt::DescendingOrder);
}

void tst_object_catalog_model::sortTies_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("rows");

    // names a..f in entry order; vendors and counts with ties
    QTest::newRow("count ascending") << 5 << Qt::AscendingOrder << QStringList{"b", "d", "a", "c", "f", "e"};
    // Counts are a 17, b 9, c 17, d 9, e 40, f 17. Descending gives e, then a, c, f, then b, d.
    // Simply reversing the ascending rows would give e, f, c, a, d, b and break the order of ties.
    QTest::newRow("count descending")
        << 5 << Qt::DescendingOrder << QStringList{"e", "a", "c", "f", "b", "d"};
    // Ignoring case, b and f are FAG, c is NTN, and a, d, e are SKF; inside each group the entry
    // order remains.
    QTest::newRow("vendor ascending") << 0 << Qt::AscendingOrder << QStringList{"b", "f", "c", "a", "d", "e"};
    QTest::newRow("vendor descending")
        << 0 << Qt::DescendingOrder << QStringList{"a", "d", "e", "c", "b", "f"};
    // With all angles equal a descending sort must leave the rows untouched.
    QTest::newRow("angle descending, all equal")
        << 6 << Qt::DescendingOrder << QStringList{"a", "b", "c", "d", "e", "f"};
}

// Equal fields keep entry order in both directions; texts compare without
// letter case.
void tst_object_catalog_model::sortTies()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, rows);
    Fixture fixture;
    QVERIFY(fixture.writeShipped(
        rolling, QJsonArray{bearing("SKF", "a", 50, 10, 5, 17, 0), bearing("FAG", "b", 50, 10, 5, 9, 0),
                            bearing("NTN", "c", 50, 10, 5, 17, 0), bearing("skf", "d", 50, 10, 5, 9, 0),
                            bearing("Skf", "e", 50, 10, 5, 40, 0), bearing("fag", "f", 50, 10, 5, 17, 0)}));
    auto model = fixture.loaded();
    model->sort(column, order);
    QCOMPARE(names(*model), rows);
}

void tst_object_catalog_model::filters_data()
{
    QTest::addColumn<QVariantMap>("filters");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("error");

    // Leaves a bound out when its QVariant is invalid, so a missing key can be tested apart from
    // one that is present but blank or null.
    const auto range = [](const QVariant& from, const QVariant& to) {
        QVariantMap map;
        if (from.isValid())
            map.insert("from", from);
        if (to.isValid())
            map.insert("to", to);
        return map;
    };
    const QStringList all{"207948", "941/25", "48215-51215", "7206 B", "Z-0"};
    const auto invalid = [](const char* header) {
        return QStringLiteral("Недопустимая граница фильтра «%1».").arg(QString::fromUtf8(header));
    };

    QTest::newRow("nothing") << QVariantMap() << all << QString();
    // "10,5" is read as 10.5, and the empty upper bound counts as no bound.
    QTest::newRow("decimal comma, empty upper bound")
        << QVariantMap{{"outerD", range("10,5", "")}}
        << QStringList{"207948", "941/25", "48215-51215", "7206 B"} << QString();
    QTest::newRow("blank and null bounds")
        << QVariantMap{{"angle", range("  ", QVariant::fromValue(nullptr))}} << all << QString();
    QTest::newRow("bounds inclusive")
        << QVariantMap{{"outerD", range(110, 110.0)}} << QStringList{"48215-51215"} << QString();
    QTest::newRow("bounds as texts") << QVariantMap{{"rollerD", range(" 2.458 ", "12,7")}}
                                     << QStringList{"941/25", "48215-51215", "7206 B"} << QString();
    // Zero is a real bound and must not be treated as an empty one; with an upper bound of 40 it
    // selects two rows.
    QTest::newRow("zero lower bound keeps zero values")
        << QVariantMap{{"outerD", range(0, 40)}} << QStringList{"941/25", "Z-0"} << QString();
    QTest::newRow("upper bound only") << QVariantMap{{"rollcount", range(QVariant(), 17)}}
                                      << QStringList{"48215-51215", "7206 B", "Z-0"} << QString();
    // Conditions on several columns must all hold for a row to stay.
    QTest::newRow("several columns") << QVariantMap{{"rollcount", range(17, 17)}, {"angle", range(40, 90)}}
                                     << QStringList{"48215-51215", "7206 B"} << QString();
    QTest::newRow("vendor in lower case")
        << QVariantMap{{"vendor", "skf"}} << QStringList{"207948", "941/25", "48215-51215"} << QString();
    // The text is trimmed to "06 b" and then found inside "7206 B" without regard to case.
    QTest::newRow("name trimmed substring")
        << QVariantMap{{"name", " 06 b "}} << QStringList{"7206 B"} << QString();
    QTest::newRow("vendor and name") << QVariantMap{{"vendor", "S"}, {"name", "5"}}
                                     << QStringList{"941/25", "48215-51215"} << QString();
    QTest::newRow("no match") << QVariantMap{{"vendor", "INA"}} << QStringList() << QString();

    // Angles are limited to 90 degrees, and the next row shows that 90 itself is accepted.
    QTest::newRow("angle above 90") << QVariantMap{{"angle", range(QVariant(), 91)}} << QStringList()
                                    << invalid("Угол контакта, °");
    QTest::newRow("angle 90 allowed")
        << QVariantMap{{"angle", range(90, 90)}} << QStringList{"48215-51215"} << QString();
    QTest::newRow("reversed count")
        << QVariantMap{{"rollcount", range(10, 5)}} << QStringList()
        << QStringLiteral("В фильтре «Количество тел качения, шт.» значение «от» больше значения «до».");
    // 12.5 parses well but is no whole number, and a count filter takes whole bounds only.
    QTest::newRow("fractional count") << QVariantMap{{"rollcount", range("12,5", QVariant())}}
                                      << QStringList() << invalid("Количество тел качения, шт.");
    QTest::newRow("negative") << QVariantMap{{"internalD", range(-1, QVariant())}} << QStringList()
                              << invalid("Внутренний диаметр, мм");
    QTest::newRow("not a number") << QVariantMap{{"rollerD", range(QVariant(), "abc")}} << QStringList()
                                  << invalid("Диаметр тела качения, мм");
    QTest::newRow("infinite") << QVariantMap{{"outerD", range("inf", QVariant())}} << QStringList()
                              << invalid("Наружный диаметр, мм");
    // Both filters are wrong. The map holds "angle" before "outerD", yet the error must name the
    // outer diameter, so columns are checked in table order and not in key order.
    QTest::newRow("first column decides")
        << QVariantMap{{"angle", range(91, QVariant())}, {"outerD", range(5, 1)}} << QStringList()
        << QStringLiteral("В фильтре «Наружный диаметр, мм» значение «от» больше значения «до».");
}

void tst_object_catalog_model::filters()
{
    QFETCH(QVariantMap, filters);
    QFETCH(QStringList, rows);
    QFETCH(QString, error);
    Fixture fixture;
    auto model = fixture.loaded();
    QSignalSpy changed(model.get(), &ObjectCatalogModel::catalogChanged);
    const QVariantMap reply = model->applyFilters(filters);
    if (!error.isEmpty()) {
        // Whole maps are compared, so a refusal has exactly these two keys and a success carries
        // no "error" at all.
        QCOMPARE(reply, (QVariantMap{{"success", false}, {"error", error}}));
        // A refused filter sends no signal and leaves the rows shown before, here all of them.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(model->filteredCount(), rollingEntries().size());
        return;
    }
    QCOMPARE(reply, (QVariantMap{{"success", true}}));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(names(*model), rows);
    QCOMPARE(model->filteredCount(), rows.size());
    QCOMPARE(model->totalCount(), rollingEntries().size());
}

// A refused filter keeps the rows of the last one; sorting keeps the filter;
// a load shows everything again.
void tst_object_catalog_model::failedFilterKeepsRows()
{
    Fixture fixture;
    auto model = fixture.loaded();
    QVERIFY(model->applyFilters({{"vendor", "skf"}}).value("success").toBool());
    QVERIFY(!model->applyFilters({{"angle", QVariantMap{{"to", 91}}}}).value("success").toBool());
    QCOMPARE(names(*model), (QStringList{"207948", "941/25", "48215-51215"}));
    model->toggleSort(3);
    // The sort works within the filtered rows: three rows stay three, now by inner diameter.
    QCOMPARE(names(*model), (QStringList{"941/25", "48215-51215", "207948"}));
    model->loadCatalog(rolling);
    QCOMPARE(model->filteredCount(), rollingEntries().size());
    // The load clears the filter but not the sort, so all five rows appear by inner diameter.
    QCOMPARE(names(*model), (QStringList{"Z-0", "941/25", "7206 B", "48215-51215", "207948"}));
}

void tst_object_catalog_model::filterOnBallScrews()
{
    Fixture fixture;
    auto model = fixture.loaded(ballscrew);
    // Ball screws have no vendor, so a vendor filter with any text matches none of them.
    QVERIFY(model->applyFilters({{"vendor", "a"}}).value("success").toBool());
    QCOMPARE(model->filteredCount(), 0);
    // A blank vendor is no condition. The bounds "17" as text and 17 as a number mean the same and
    // leave the one ball screw with that angle.
    QVERIFY(model->applyFilters({{"vendor", " "}, {"angle", QVariantMap{{"from", "17"}, {"to", 17}}}})
                .value("success")
                .toBool());
    QCOMPARE(model->filteredCount(), 1);
}

// With a rejected change file the filters refuse, but resetting them shows
// every shipped row.
void tst_object_catalog_model::resetFiltersOnBrokenCatalogue()
{
    Fixture fixture;
    QVERIFY(fixture.writeChanges(QByteArray("{")));
    auto model = fixture.loaded();
    // Even an empty filter map is refused here, with the load error as its message.
    QCOMPARE(model->applyFilters({}), (QVariantMap{{"success", false}, {"error", model->errorString()}}));
    // Sorting remains possible with a broken change file, and resetFilters() must show the rows in
    // that order.
    model->sort(1, Qt::DescendingOrder);
    QSignalSpy changed(model.get(), &ObjectCatalogModel::catalogChanged);
    model->resetFilters();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(names(*model), (QStringList{"Z-0", "941/25", "7206 B", "48215-51215", "207948"}));

    // An unknown kind has no shipped rows to fall back on, so here the reset leaves the table
    // empty.
    model->loadCatalog(QStringLiteral("nothing"));
    model->resetFilters();
    QCOMPARE(model->rowCount(), 0);
}

int main(int argc, char** argv)
{
    // The application object must exist before any model or test runs and outlive them, so it is
    // created first. qExec returns zero when all tests pass, which makes its result fit as the
    // exit code.
    QGuiApplication app(argc, argv);
    tst_object_catalog_model test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_object_catalog_model.moc"
