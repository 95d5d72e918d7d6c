// The classifier result archive: the JSON-safe values and the atomic write,
// result identifiers, the results folders, the history's rules over crafted
// archive folders, the load of one result and the point of a result, which
// stays the tree's when handed to a script; and a writer killed mid-write
// leaving whole files only.

#include "classifier_test_support.h"

#include "vovezero/classifier/record_classification.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QPointer>

#include <csignal>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

using namespace classifier_run;
namespace cls = vovezero::classifier;

namespace {

// Lower-case text without braces: the form in which the tests write ids into archive files and
// name the object folders. The braced form of QUuid::toString would not match those names.
QString bare(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

// A result of the archive's formats for the fan object and its gear point.
struct Entry
{
    // A newly built entry gets its own id, so several can share a folder without overwriting one
    // another. A copied entry keeps the id, which the history test uses to place one result in two
    // folders.
    QString id = cls::newResultId();
    // A fixed time, so entries left at the default tie; the test of the order overwrites it.
    QString created = QStringLiteral("2026-01-01T10:00:00.000Z");
    QString node = bare(fanNode);
    QString point = bare(editor_test::gearPoint);

    // The content of `<id>.meta.json`, the part the history lists. One test compares a listed
    // entry with this whole object, so a field that is lost or altered on the way, a null one
    // included, fails there.
    QJsonObject meta() const
    {
        return {{"result_id", id},
                {"tag", "t"},
                {"created_utc", created},
                {"test_file", "x.csv"},
                {"node_uuid", node},
                {"node_name", "Вентилятор"},
                {"point_uuid", point},
                {"sample_count", 2},
                {"problem_point_count", 0},
                {"stream_session_id", QJsonValue::Null},
                {"cumulative_sample_count", QJsonValue::Null},
                {"cumulative_problem_point_count", QJsonValue::Null},
                {"schema_version", 1}};
    }
    // The content of `<id>.json`. The arrays agree with sample_count 2 and one parameter: two
    // distances, two general signals, and in the three parameter tables one row of two numbers.
    // Change the count and the arrays together.
    QJsonObject data() const
    {
        const QJsonObject result{{"result_id", id},
                                 {"node_uuid", node},
                                 {"point_uuid", point},
                                 {"sample_count", 2},
                                 {"parameters", QJsonArray{QJsonObject{{"parameterName", "a"}}}},
                                 {"distances", QJsonArray{0.5, 1.5}},
                                 {"class_limit", 1.0},
                                 {"use_general_threshold", true},
                                 {"parameter_values", QJsonArray{QJsonArray{1, 2}}},
                                 {"parameter_deviations", QJsonArray{QJsonArray{0, 1}}},
                                 {"parameter_references", QJsonArray{QJsonArray{1, 1}}},
                                 {"general_signals", QJsonArray{0, 1}}};
        return {{"schema_version", 1}, {"result", result}};
    }
};

// QVERIFY in a helper returns from the helper only: a failed write marks the test as failed, but
// the caller goes on to its next line.
void put(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(session_test::writeFile(QDir(folder).filePath(name), bytes));
}

// QJsonObject keeps its keys sorted, so equal objects give equal bytes. The tests rely on this
// when they compare file contents and when they take a size limit from the length.
QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A listed result needs both files: a meta file without its data file is counted as damaged, and a
// data file without its meta file is not listed at all.
void store(const QString& folder, const Entry& entry)
{
    put(folder, entry.id + ".json", json(entry.data()));
    put(folder, entry.id + ".meta.json", json(entry.meta()));
}

// Keeps the order of the history, so comparing the list checks the sorting as well as the
// selection. A reply without entries gives an empty list.
QStringList ids(const QVariantMap& history)
{
    QStringList list;
    for (const QVariant& entry : history.value("entries").toList())
        list << entry.toMap().value("result_id").toString();
    return list;
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and `_data`. The fixtures
// and temporary folders are locals of the slots, so a row starts from a new project and can run
// alone.
class TestClassifierArchive : public QObject
{
    Q_OBJECT

private slots:
    void archiveValue_data();
    void archiveValue();
    void writeKeepsTargetOnFailure();
    void oversizedResultIsNotArchived();
    void resultIds_data();
    void resultIds();
    void folders();
    void historyRejections_data();
    void historyRejections();
    void historyFiltersAndOrder();
    void load_data();
    void load();
    void resultPoint();
    void resultPointStaysInTheTree();
    void killedWriter();
};

// JSON has no number for infinity or NaN, and Qt would write null for them, losing which one it
// was. The rows expect the words instead, with finite numbers left as numbers.
void TestClassifierArchive::archiveValue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("json");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The expected text lists its keys alphabetically because QJsonObject sorts them; a new key
    // here must follow that order.
    QTest::newRow("map with an infinite double") << QVariant(QVariantMap{{"a", inf}, {"b", 1.5}, {"c", "x"}})
                                                 << QByteArray(R"({"a":"Infinity","b":1.5,"c":"x"})");
    QTest::newRow("list with NaN and minus infinity")
        << QVariant(QVariantList{nan, -inf, 2, QVariant()}) << QByteArray(R"(["NaN","-Infinity",2,null])");
    // A float is a variant type apart from double, so it needs its own row. 0.25 is exact in
    // binary and prints unchanged after widening, whereas 0.1f would print as a long decimal.
    QTest::newRow("floats") << QVariant(QVariantList{float(nan), float(inf), 0.25f})
                            << QByteArray(R"(["NaN","Infinity",0.25])");
    // The NaN lies in a list in a map in a list in a map, so a conversion that stops at the outer
    // level fails here.
    QTest::newRow("nested") << QVariant(
                                   QVariantMap{{"l", QVariantList{QVariantMap{{"m", QVariantList{nan}}}}}})
                            << QByteArray(R"({"l":[{"m":["NaN"]}]})");
    // QVariantHash is also a type of its own, and has to become an object just as a map does.
    QTest::newRow("hash") << QVariant(QVariantHash{{"h", -inf}}) << QByteArray(R"({"h":"-Infinity"})");
}

void TestClassifierArchive::archiveValue()
{
    QFETCH(QVariant, value);
    // This local hides the helper function json, which is why the slot serializes through
    // QJsonDocument itself.
    QFETCH(QByteArray, json);
    const QJsonValue converted = cls::classifierArchiveValue(value);
    // A JSON document holds an object or an array, so the converted value is wrapped by its kind.
    // A wrong conversion to a plain value would come out as `[]` and fail the comparison.
    const QByteArray text = converted.isObject()
                                ? QJsonDocument(converted.toObject()).toJson(QJsonDocument::Compact)
                                : QJsonDocument(converted.toArray()).toJson(QJsonDocument::Compact);
    QCOMPARE(text, json);
}

void TestClassifierArchive::writeKeepsTargetOnFailure()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    QString error;
    QVERIFY(cls::writeClassifierArchive(path, {{"x", 1}}, error));
    QCOMPARE(session_test::readFile(path), QByteArray(R"({"x":1})"));
    // The text stays empty on success, so the one found after the next call must come from that
    // call.
    QVERIFY(error.isEmpty());
    // Into a missing folder: no file, the error text set.
    QVERIFY(!cls::writeClassifierArchive(dir.filePath("missing/b.json"), {{"x", 2}}, error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath("missing/b.json")));
    // Where a folder stands, the folder stays.
    QVERIFY(QDir().mkpath(dir.filePath("c.json")));
    QVERIFY(!cls::writeClassifierArchive(dir.filePath("c.json"), {{"x", 3}}, error));
    QVERIFY(QFileInfo(dir.filePath("c.json")).isDir());
    // The folder c.json is no file and is left out here. A second name would mean that a failed
    // write had left something behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"a.json"}));
}

// A document over its reader's limit is never written, so no archived file
// can be one the loader refuses; a CSV test whose result is over the limit
// answers its save failure and leaves nothing behind.
void TestClassifierArchive::oversizedResultIsNotArchived()
{
    QTemporaryDir dir;
    const QJsonObject object{{"x", QString(64, u'a')}};
    // The limit counts the bytes of the compact form: 8 for `{"x":""}` and 64 letters make 72. A
    // limit of 71 refuses the document and 72 accepts it, so the limit itself is still allowed.
    const qint64 size = json(object).size();
    QString error;
    QVERIFY(!cls::writeClassifierArchive(dir.filePath("over.json"), object, error, size - 1));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath("over.json")));
    QVERIFY(cls::writeClassifierArchive(dir.filePath("exact.json"), object, error, size));
    QCOMPARE(session_test::readFile(dir.filePath("exact.json")), json(object));
    // Hidden files are listed too, so a temporary file left by the refused write would show.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"exact.json"});

    ModelFixture f;
    ProjectSession::ClassifierTestHooks hooks;
    // Checks that the hook starts at the real limit, so a session without hooks set is covered by
    // the same constant.
    QCOMPARE(hooks.archiveDataLimit, cls::archiveDataSizeLimit);
    // Low enough for the small CSV test to go over, which spares the test a result of the real
    // size.
    hooks.archiveDataLimit = 1024;
    f.session->setClassifierTestHooks(hooks);
    // Connected before the start, so a signal sent at any moment of the run is counted.
    QSignalSpy history(f.session.get(), &ProjectSession::classifierTestHistoryChanged);
    const QVariantMap accepted = f.start(f.testFile());
    // The start itself succeeds: the size is known only once the result exists, so the failure
    // arrives in the finishing reply.
    QVERIFY2(accepted.value("success").toBool(), qPrintable(accepted.value("error").toString()));
    const QVariantMap reply = finishOf(f.session.get(), accepted.value("requestId").toString());
    QCOMPARE(reply.value("success"), QVariant(false));
    QVERIFY2(reply.value("error").toString().startsWith(QStringLiteral("Не удалось сохранить расчёт: ")),
             qPrintable(reply.value("error").toString()));
    QVERIFY2(f.results().isEmpty(), qPrintable(f.results().join(", ")));
    // No entry was added, so no one may be told to reload the history.
    QCOMPARE(history.count(), 0);
    QCOMPARE(f.session->classifierTestHistory(f.gear()).value("entries").toList(), QVariantList{});
}

void TestClassifierArchive::resultIds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // The accepted form: lower-case hexadecimal digits with hyphens and nothing around them. The
    // rows below each depart from it in one way, apart from the null UUID and the empty text.
    const QString id = "0a1b2c3d-0000-4000-8000-00000000000f";
    QTest::newRow("canonical") << id << true;
    QTest::newRow("new") << cls::newResultId() << true;
    QTest::newRow("upper case") << id.toUpper() << false;
    QTest::newRow("braced") << "{" + id + "}" << false;
    // Well formed as text, but the null UUID identifies nothing and is refused.
    QTest::newRow("null") << "00000000-0000-0000-0000-000000000000" << false;
    // An id becomes part of a file name, so text that leads out of the results folder must not
    // pass.
    QTest::newRow("path") << "../" + id << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("trailing space") << id + " " << false;
}

void TestClassifierArchive::resultIds()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(cls::isResultId(text), valid);
}

void TestClassifierArchive::folders()
{
    Fixture f;
    const QString fan = bare(fanNode);
    // Without settings the results lie beside the project, in a folder named by the object. A
    // point shares the folder of its object, so fan and gear give the same path.
    QCOMPARE(f.session->classifierResultsDirectory(f.fan()),
             f.dir.filePath("plant.classifier-results/" + fan));
    QCOMPARE(f.session->classifierResultsDirectory(f.gear()),
             f.dir.filePath("plant.classifier-results/" + fan));
    // Where no object can be found, the answer is an empty string or list, not the common parent
    // folder.
    QCOMPARE(f.session->classifierResultsDirectory(nullptr), QString());
    QCOMPARE(f.session->classifierResultsDirectories(f.node(orphanPoint, 2)), QStringList());

    // The point's settings place its object's folders; previous folders as written, once each.
    QJsonObject entry{{"classifier_results_directory", "archive"},
                      {"classifier_previous_result_directories",
                       QJsonArray{"old", "", "/abs/older", "old", 7, "archive/" + fan}}};
    // Six previous entries leave two: "old" is taken from the project's folder and "/abs/older" as
    // it stands, while the empty text, the second "old" and the number 7 are dropped. "archive/"
    // with the fan's id is already the primary folder, which comes first. The object's id is
    // appended to the primary folder alone.
    QVERIFY(cls::setClassifierSettingsSource(f.project(), f.gear(), entry));
    QCOMPARE(f.session->classifierResultsDirectories(f.fan()),
             (QStringList{f.dir.filePath("archive/" + fan), f.dir.filePath("old"), "/abs/older"}));

    // An object of two points is placed by its own options.
    f.motor()->customOptionsString = R"({"classifier_results_directory": "/srv/results"})";
    // An absolute folder is not joined to the project's, but the object's id is still appended.
    QCOMPARE(f.session->classifierResultsDirectory(f.motor()),
             "/srv/results/" + bare(editor_test::motorNode));
    // Options that do not parse count as no options, so the default folder applies again.
    f.motor()->customOptionsString = "not json";
    QCOMPARE(f.session->classifierResultsDirectory(f.motor()),
             f.dir.filePath("plant.classifier-results/") + bare(editor_test::motorNode));

    // With the project closed, a null node still gets a reply with an error text.
    f.session->closeProject();
    QCOMPARE(f.session->classifierTestHistory(nullptr).value("error").toString(),
             QStringLiteral("Выберите объект проекта."));
}

void TestClassifierArchive::historyRejections_data()
{
    // A keyword that historyRejections turns into one kind of damage; empty adds no second entry.
    QTest::addColumn<QString>("damage");
    // The number the warning must name; 0 means no warning at all.
    QTest::addColumn<int>("counted");
    QTest::newRow("whole") << "" << 0;
    // The tag alone is 1048576 characters, exactly 1 MiB, so the other fields push the file over
    // the limit.
    QTest::newRow("meta over 1 MiB") << "large" << 1;
    QTest::newRow("not JSON") << "text" << 1;
    QTest::newRow("upper-case id") << "upper id" << 1;
    QTest::newRow("file named by another id") << "renamed" << 1;
    QTest::newRow("schema version 2") << "schema 2" << 1;
    QTest::newRow("no schema version") << "no schema" << 1;
    QTest::newRow("another object's node") << "node" << 1;
    QTest::newRow("no data file") << "no data" << 1;
    // Links and folders are not taken for history files, so they are passed over without being
    // counted as damage.
    QTest::newRow("symbolic link") << "symlink" << 0;
    QTest::newRow("folder named like a meta file") << "folder" << 0;
}

void TestClassifierArchive::historyRejections()
{
    QFETCH(QString, damage);
    QFETCH(int, counted);
    Fixture f;
    const QString folder = f.session->classifierResultsDirectory(f.fan());
    // A sound entry beside the damaged one: it must be listed in every row, since one bad file may
    // not hide the rest.
    const Entry whole;
    store(folder, whole);
    Entry bad;
    QJsonObject meta = bad.meta();
    QString name = bad.id + ".meta.json";
    bool writeData = true;
    if (damage == "large")
        meta.insert("tag", QString(1048576, u'x'));
    else if (damage == "upper id")
        meta.insert("result_id", bad.id.toUpper());
    else if (damage == "renamed")
        name = cls::newResultId() + ".meta.json";
    else if (damage == "schema 2")
        meta.insert("schema_version", 2);
    else if (damage == "no schema")
        meta.remove("schema_version");
    else if (damage == "node")
        meta.insert("node_uuid", bare(editor_test::motorNode));
    else if (damage == "no data")
        writeData = false;
    if (!damage.isEmpty()) {
        // A sound data file stands under bad.id, so a row that alters a meta field is not rejected
        // for want of data.
        if (writeData)
            put(folder, bad.id + ".json", json(bad.data()));
        // The link leads to the sound entry's readable meta file. Were it followed, the id inside
        // would differ from the file name and be counted, so a count of 0 shows that the link was
        // skipped unread.
        if (damage == "text")
            put(folder, name, "{\"result_id\":");
        else if (damage == "symlink")
            QVERIFY(QFile::link(QDir(folder).filePath(whole.id + ".meta.json"), QDir(folder).filePath(name)));
        else if (damage == "folder")
            QVERIFY(QDir().mkpath(QDir(folder).filePath(name)));
        else
            put(folder, name, json(meta));
    }
    // Asked through the point, while the folder was taken from its object; both must lead to the
    // same place.
    const QVariantMap history = f.session->classifierTestHistory(f.gear());
    QCOMPARE(history.value("success"), QVariant(true));
    QCOMPARE(ids(history), QStringList{whole.id});
    QCOMPARE(history.value("warning").toString(),
             counted ? QStringLiteral("Недоступных или повреждённых записей истории: %1").arg(counted)
                     : QString());
    QCOMPARE(history.value("entries").toList().at(0).toMap(), whole.meta().toVariantMap());
}

void TestClassifierArchive::historyFiltersAndOrder()
{
    Fixture f;
    // Motor: two points, each with results; one result also in a previous folder.
    const QString motor = bare(editor_test::motorNode);
    // Taken before the options are set below. Those options name previous folders only, so this
    // stays the primary folder afterwards.
    const QString folder = f.session->classifierResultsDirectory(f.motor());
    Entry first, second, third, shared;
    for (Entry* e : {&first, &second, &third, &shared})
        e->node = motor;
    first.point = bare(editor_test::bearingPoint);
    first.created = "2026-03-01T08:00:00.000Z";
    second.point = bare(editor_test::alphaPoint);
    second.created = "2026-03-02T08:00:00.000Z";
    // Such an entry cannot be assigned to any point, so it is kept in a point's history instead of
    // being dropped.
    third.point = "not a uuid";
    third.created = "2026-03-01T09:00:00.000Z";
    shared.point = bare(editor_test::bearingPoint);
    shared.created = "2026-02-01T08:00:00.000Z";
    for (const Entry* e : {&first, &second, &third, &shared})
        store(folder, *e);
    const QString previous = f.dir.filePath("old/" + motor);
    // Same id as shared, but the latest date of all. If the previous folder won, the entry would
    // come first with the 2027 date; last place with the February date proves that the primary
    // copy is used.
    Entry altered = shared;
    altered.created = "2027-01-01T00:00:00.000Z";
    store(previous, altered);
    f.motor()->customOptionsString =
        QString::fromUtf8(json({{"classifier_previous_result_directories", QJsonArray{"old/" + motor}}}));

    // The object: all, newest first, the shared result once, from the primary folder.
    QVariantMap history = f.session->classifierTestHistory(f.motor());
    // Newest first: 2 March, 1 March 09:00, 1 March 08:00, 1 February. The insertion order
    // differs, so the sorting is really tested.
    QCOMPARE(ids(history), (QStringList{second.id, third.id, first.id, shared.id}));
    QCOMPARE(history.value("entries").toList().last().toMap().value("created_utc").toString(),
             shared.created);
    QCOMPARE(history.value("warning").toString(), QString());
    // A point: the other point's entries are left out without a warning; text that is no UUID stays.
    history = f.session->classifierTestHistory(f.bearing());
    // Only second, which belongs to the alpha point, is gone; the others keep their order.
    QCOMPARE(ids(history), (QStringList{third.id, first.id, shared.id}));
    QCOMPARE(history.value("warning").toString(), QString());
}

void TestClassifierArchive::load_data()
{
    // A keyword for load(), which alters the stored file, its place or the id asked for.
    QTest::addColumn<QString>("how");
    // The full error text expected; empty means that the load succeeds.
    QTest::addColumn<QString>("error");
    const QString badId = "Некорректный идентификатор результата.";
    const QString damaged = "Сохранённый расчёт повреждён или имеет неподдерживаемый формат.";
    QTest::newRow("whole, plots computed") << ""
                                           << "";
    QTest::newRow("stored plots kept") << "plots"
                                       << "";
    QTest::newRow("from a previous folder") << "previous"
                                            << "";
    QTest::newRow("upper-case id") << "upper" << badId;
    QTest::newRow("braced id") << "braced" << badId;
    // A valid id with no node to search under gets the same text as a malformed id.
    QTest::newRow("no project") << "closed" << badId;
    // The tail is Qt's own message for opening a file with an empty name, so this row depends on
    // Qt's untranslated wording.
    QTest::newRow("absent") << "absent"
                            << "Не удалось открыть сохранённый расчёт: No file name specified";
    QTest::newRow("over 256 MiB") << "huge"
                                  << "Не удалось открыть сохранённый расчёт: файл больше 256 МиБ";
    QTest::newRow("sample count 0") << "zero" << damaged;
    QTest::newRow("schema version 2") << "schema" << damaged;
    QTest::newRow("another object") << "node" << damaged;
    QTest::newRow("another id inside") << "id" << damaged;
    QTest::newRow("parameters not a list") << "parameters" << damaged;
    QTest::newRow("not JSON") << "text" << damaged;
    // A sound file of the right object gets its own message, because choosing the other point
    // makes it viewable.
    QTest::newRow("another point")
        << "point"
        << "Сохранённый расчёт относится к другой точке. Выберите её для просмотра архива.";
}

void TestClassifierArchive::load()
{
    QFETCH(QString, how);
    QFETCH(QString, error);
    Fixture f;
    const QString folder = f.session->classifierResultsDirectory(f.gear());
    Entry entry;
    QJsonObject data = entry.data();
    // QJsonObject is a value, so this is a copy; the changes take effect only when it is put back
    // into data below.
    QJsonObject result = data.value("result").toObject();
    const QJsonArray storedPlots{QJsonObject{{"title", "kept"}}};
    if (how == "plots")
        result.insert("plots", storedPlots);
    else if (how == "zero")
        result.insert("sample_count", 0);
    else if (how == "node")
        result.insert("node_uuid", bare(editor_test::motorNode));
    else if (how == "id")
        result.insert("result_id", cls::newResultId());
    else if (how == "parameters")
        result.insert("parameters", QJsonObject{});
    else if (how == "point")
        result.insert("point_uuid", bare(editor_test::bearingPoint));
    else if (how == "schema")
        data.insert("schema_version", 2);
    data.insert("result", result);
    QString target = folder;
    if (how == "previous") {
        // Previous folders are used as written, so the file goes straight into "old" with no
        // folder for the object's id.
        target = f.dir.filePath("old");
        QVERIFY(cls::setClassifierSettingsSource(
            f.project(), f.gear(), {{"classifier_previous_result_directories", QJsonArray{"old"}}}));
    }
    put(target, entry.id + ".json", how == "text" ? QByteArray("{") : json(data));
    // The file is stored under the right id first; the rows below change the id asked for, close
    // the project or enlarge the stored file. The size 268435457 is 256 MiB plus one byte, the
    // smallest that must be refused.
    QString id = entry.id;
    if (how == "upper")
        id = id.toUpper();
    else if (how == "braced")
        id = "{" + id + "}";
    else if (how == "absent")
        id = cls::newResultId();
    else if (how == "closed")
        f.session->closeProject();
    else if (how == "huge")
        QVERIFY(QFile(QDir(folder).filePath(entry.id + ".json")).resize(268435457));

    // After closing, the fixture's node is not looked up again and null stands in for it.
    const QVariantMap reply = f.session->loadClassifierTestResult(how == "closed" ? nullptr : f.gear(), id);
    if (!error.isEmpty()) {
        // Comparing the whole map also shows that a failed load carries no partial result.
        QCOMPARE(reply, (QVariantMap{{"success", false}, {"error", error}}));
        return;
    }
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
    const QVariantMap loaded = reply.value("result").toMap();
    QCOMPARE(loaded.value("result_id").toString(), entry.id);
    // Plots stored in the file are returned as they are; a result without them gets plots computed
    // from its data.
    if (how == "plots")
        QCOMPARE(loaded.value("plots").toList(), storedPlots.toVariantList());
    else
        QCOMPARE(loaded.value("plots").toList(), cls::resultPlots(result.toVariantMap()));
    // Guards the comparison above, which would also pass if both sides were empty.
    QVERIFY(!loaded.value("plots").toList().isEmpty());
}

// An empty or unreadable point id falls back to the point itself, or to the object's only point.
// With two points, as on the motor, the choice would be a guess, so the answer is null. A point id
// may carry braces, unlike a result id.
void TestClassifierArchive::resultPoint()
{
    Fixture f;
    QCOMPARE(f.session->classifierResultPoint(f.fan(), ""), f.gear());
    QCOMPARE(f.session->classifierResultPoint(f.gear(), "garbage"), f.gear());
    QCOMPARE(f.session->classifierResultPoint(f.motor(), ""), nullptr);
    QCOMPARE(f.session->classifierResultPoint(f.motor(), bare(editor_test::alphaPoint)),
             static_cast<QObject*>(f.node(editor_test::alphaPoint, 2)));
    // A point node finds its sibling through the owner.
    QCOMPARE(f.session->classifierResultPoint(f.bearing(), editor_test::alphaPoint.toString()),
             static_cast<QObject*>(f.node(editor_test::alphaPoint, 2)));
    // The gear point exists in the project but belongs to another object, so it is not returned.
    QCOMPARE(f.session->classifierResultPoint(f.motor(), bare(editor_test::gearPoint)), nullptr);
    QCOMPARE(f.session->classifierResultPoint(nullptr, ""), nullptr);
}

// The point node handed to a script belongs to the tree: neither the
// script's garbage collection nor the end of its engine deletes it.
void TestClassifierArchive::resultPointStaysInTheTree()
{
    Fixture f;
    // A QPointer turns null when its object is destroyed, so it can be checked without touching a
    // deleted node.
    QPointer<QObject> gear = f.gear();
    {
        QJSEngine js;
        // The session and the object node handed in stay the program's.
        QJSEngine::setObjectOwnership(f.session.get(), QJSEngine::CppOwnership);
        // Set explicitly, which leaves the returned point as the one node whose ownership is being
        // tested.
        QJSEngine::setObjectOwnership(f.fan(), QJSEngine::CppOwnership);
        js.globalObject().setProperty("session", js.newQObject(f.session.get()));
        js.globalObject().setProperty("fan", js.newQObject(f.fan()));
        // A script engine takes over a parentless QObject returned by a method unless its
        // ownership is set, so this call is what could hand the node to the collector.
        QCOMPARE(js.evaluate("session.classifierResultPoint(fan, '').name").toString(),
                 QStringLiteral("Gear"));
        js.collectGarbage();
        // The collector may delete objects through deleteLater, and no event loop runs here, so
        // the pending deletions are carried out by hand before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(gear);
    }
    // The engine has ended with the block above; deletions it queued on the way out are carried
    // out too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(gear);
    QCOMPARE(f.gear(), gear.data());
    QCOMPARE(f.session->classifierResultPoint(f.fan(), ""), gear.data());
}

// A writer killed while writing leaves either no data file or a whole one,
// never a partial file under the result's name, and the history lists nothing.
void TestClassifierArchive::killedWriter()
{
    Fixture f;
    const QString folder = f.session->classifierResultsDirectory(f.gear());
    QVERIFY(QDir().mkpath(folder));
    // 400000 numbers make a write long enough for a kill to land in the middle of it.
    QVariantList big;
    for (int i = 0; i < 400000; ++i)
        big.append(i * 0.5);
    const QJsonObject object{{"schema_version", 1},
                             {"result", cls::classifierArchiveValue(QVariantMap{{"d", big}})}};
    for (int round = 0; round < 4; ++round) {
        const QString path = QDir(folder).filePath(cls::newResultId() + ".json");
        // The child is a copy of this process and must not return into the test, so it writes the
        // same path in an endless loop until it is killed.
        const pid_t pid = fork();
        if (pid == 0) {
            for (;;) {
                QString error;
                cls::writeClassifierArchive(path, object, error);
            }
        }
        // Must come before the kill: a failed fork gives -1, and kill with -1 signals every
        // process the user may signal.
        QVERIFY(pid > 0);
        // Waits of 20, 35, 50 and 65 ms, so the rounds stop the writer at different stages.
        usleep(useconds_t(20000 + round * 15000));
        // SIGKILL cannot be caught, so the writer gets no chance to tidy up.
        kill(pid, SIGKILL);
        int status = 0;
        // Waits until the child is gone, so nothing is still writing when the file is read, and no
        // zombie process remains.
        waitpid(pid, &status, 0);
        QVERIFY(WIFSIGNALED(status));
        // No file is a valid outcome, when the kill came before the first write was complete.
        if (QFileInfo::exists(path))
            QCOMPARE(QJsonDocument::fromJson(session_test::readFile(path)).object(), object);
    }
    // Checks the folder again after all the rounds, hidden files included.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        // A killed writer may leave a temporary file behind. That is allowed, as long as it does
        // not carry a result's ending.
        if (!name.endsWith(".json"))
            continue;
        QCOMPARE(QJsonDocument::fromJson(session_test::readFile(QDir(folder).filePath(name))).object(),
                 object);
    }
    // The rounds wrote data files without meta files. These are neither listed nor counted as
    // damaged, so an interrupted save does not raise a warning.
    const QVariantMap history = f.session->classifierTestHistory(f.gear());
    QCOMPARE(history.value("entries").toList(), QVariantList{});
    QCOMPARE(history.value("warning").toString(), QString());
}

QTEST_MAIN(TestClassifierArchive)
#include "tst_classifier_archive.moc"
