// The classifier model build: the checks and row rules of the computation on
// small CSV fixtures, the stored model against the algorithm's numpy
// fixture, and the background build's signals, cancellation, concurrent
// settings edits and end with the session.

#include "classifier_settings_support.h"

#include "vovezero/classifier/model_build.h"
#include "vovezero/classifier/row_ranges.h"
#include "vovezero/common/background_tasks.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace classifier_test;

namespace {

const QString cancelledText = QStringLiteral("Создание модели отменено.");

// Settings of two parameters over columns 1 and 2 of "train.csv".
QJsonObject settingsFor(int rows, int start, int end, const QJsonArray& columns = {1, 2})
{
    // There must be one weight and one deviation limit per column, as settingsChecks() shows, so
    // both lists grow with the columns. Rows count from 0 and the range end is included: three
    // rows are 0 to 2. The range is stored twice, as a start and end pair and as a list of one
    // range.
    QJsonArray weights, limits;
    for (int i = 0; i < columns.size(); ++i) {
        weights.append(1.0);
        limits.append(1.0);
    }
    return {{"quantity_params", columns.size()},
            {"weights", weights},
            {"deviation_limits", limits},
            {"class_limit_coef", 1.5},
            {"classifier_training_column_indexes", columns},
            {"name_file_learnData", "train.csv"},
            {"classifier_training_rows", rows},
            {"classifier_training_range_start", start},
            {"classifier_training_range_end", end},
            {"classifier_training_ranges", QJsonArray{QJsonObject{{"start", start}, {"end", end}}}}};
}

QString text(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Runs the computation directly in the calling thread, without a session, so the reply is the bare
// result and nothing is stored. The promise is there because the function takes one; here nobody
// cancels it.
QVariantMap calculate(const QString& folder, const QJsonObject& settings)
{
    QPromise<QVariantMap> promise;
    return vovezero::classifier::calculateClassifierModel(text(settings), folder, promise);
}

// A CSV of `rows` rows of 16 varying columns.
QByteArray wideCsv(int rows)
{
    QByteArray csv = "time";
    for (int c = 1; c <= 16; ++c)
        csv += ";p" + QByteArray::number(c);
    csv += '\n';
    for (int r = 0; r < rows; ++r) {
        csv += QByteArray::number(r);
        // 7 and 101 have no common factor, so each column changes from one row to the next and
        // passes the check for constant parameters. Column 1 starts with 13 + 1 = 14 and goes on
        // with 20 + 1 = 21.
        for (int c = 1; c <= 16; ++c)
            csv += ';' + QByteArray::number((r * 7 + c * 13) % 101 + c);
        csv += '\n';
    }
    return csv;
}

// Stores the settings as the gear point's entry.
void setGear(Fixture& f, const QJsonObject& settings)
{
    // Writes the options text directly and replaces whatever it held, without the session taking
    // part. The entry belongs to the gear point but lives in the options of the fan.
    f.fan()->customOptionsString =
        text(QJsonObject{{"classifier_points", QJsonObject{{f.gearKey(), settings}}}});
}

} // namespace

// The first tests call the computation alone on a folder with a CSV. From
// modelAgainstAlgorithmFixture() on, the builds go through a ProjectSession, which also stores the
// model, saves the project and sends signals.
class TestClassifierModelBuild : public QObject
{
    Q_OBJECT

private slots:
    void rowRules_data();
    void rowRules();
    void settingsChecks_data();
    void settingsChecks();
    void limits();
    void modelAgainstAlgorithmFixture();
    void synchronousBuild();
    void backgroundBuild();
    void settingsChangedDuringBuild();
    void cancellation_data();
    void cancellation();
    void destroyedMidBuild();
};

void TestClassifierModelBuild::rowRules_data()
{
    QTest::addColumn<QByteArray>("csv");
    // rows is the row count stored in the settings and end the last selected row, counted from 0
    // and included. An empty error means that the build must succeed with firstColumn as the data
    // of parameter 1.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QVariantList>("firstColumn");
    QTest::newRow("header") << QByteArray("t;a;b\n0;1;5\n1;2;6\n") << 2 << 1 << "" << QVariantList{1.0, 2.0};
    // The comma is no separator here because the field is quoted; it is read as a decimal point,
    // giving 3.5.
    QTest::newRow("decimal commas") << QByteArray("t;a;b\n0;\"3,5\";5\n1;2;6\n") << 2 << 1 << ""
                                    << QVariantList{3.5, 2.0};
    // Empty lines and lines of blanks are skipped and take no row number, so the two data lines
    // are still rows 0 and 1. The byte order mark must not stick to the first header name.
    QTest::newRow("blank lines and BOM")
        << QByteArray("\xEF\xBB\xBFt;a;b\n\n  \n0;1;5\n\n1;2;6\n") << 2 << 1 << "" << QVariantList{1.0, 2.0};
    // A first line of numbers is data and not a header, so its values have to appear in the model.
    QTest::newRow("header-less, first line is row 0")
        << QByteArray("0;1;5\n1;2;6\n") << 2 << 1 << "" << QVariantList{1.0, 2.0};
    // Without a header the message names the column by its position, where the next case names it
    // by its header text.
    QTest::newRow("header-less non-number in row 0")
        << QByteArray("0;1;5\n1;x;6\n2;3;7\n") << 3 << 2
        << "В строке 2, колонке «Параметр 1» находится нечисловое значение." << QVariantList{};
    QTest::newRow("header non-number in row 0")
        << QByteArray("t;a;b\n0;x;5\n1;2;6\n") << 2 << 1
        << "В строке 2, колонке «a» находится нечисловое значение." << QVariantList{};
    QTest::newRow("header-less malformed row 1") << QByteArray("0;1;5\n1;2\n2;3;7\n") << 3 << 2
                                                 << "Повреждена строка 3 обучающего CSV." << QVariantList{};
    // The quote opened before 1 is never closed, so the line counts as damaged and not as one with
    // a value that is no number.
    QTest::newRow("open quote") << QByteArray("t;a;b\n0;\"1;5\n1;2;6\n") << 2 << 1
                                << "Повреждена строка 2 обучающего CSV." << QVariantList{};
    // The range fits the row count in the settings, which claim three rows, so the shortage shows
    // only against the file, which has two.
    QTest::newRow("range past the file")
        << QByteArray("t;a;b\n0;1;5\n1;2;6\n") << 3 << 2
        << "Сохранённый диапазон выходит за пределы CSV-файла." << QVariantList{};
    // The range 0 to 0 is a single row, one below the minimum of two.
    QTest::newRow("one row") << QByteArray("t;a;b\n0;1;5\n1;2;6\n") << 2 << 0
                             << "Для модели выберите не менее двух строк данных." << QVariantList{};
    // Min-max scaling divides by the difference of maximum and minimum, which is 0 for this
    // column.
    QTest::newRow("constant zeros")
        << QByteArray("t;a;b\n0;0;5\n1;0;6\n") << 2 << 1
        << "Параметр «a» не изменяется в выбранном диапазоне. Нормализация min-max "
           "невозможна."
        << QVariantList{};
    // Both numbers are exact as doubles and do differ, but by only 1e-15 of their size. The check
    // for a constant parameter therefore has to weigh the spread against the magnitude; a plain
    // comparison for equality would accept them.
    QTest::newRow("1e15 and 1e15 + 1")
        << QByteArray("t;a;b\n0;1;1e15\n1;2;1000000000000001\n") << 2 << 1
        << "Параметр «b» не изменяется в выбранном диапазоне. Нормализация min-max "
           "невозможна."
        << QVariantList{};
    // Qt's number parsing reads "inf" as an infinite double, so a successful conversion is not
    // enough and the value must also be finite.
    QTest::newRow("infinite value") << QByteArray("t;a;b\n0;1;5\n1;inf;6\n") << 2 << 1
                                    << "В строке 3, колонке «a» находится нечисловое значение."
                                    << QVariantList{};
    // The settings ask for columns 1 and 2, while the file has only 0 and 1.
    QTest::newRow("column past the fields")
        << QByteArray("t;a\n0;1\n1;2\n") << 2 << 1 << "Сохранённая колонка отсутствует в CSV-файле."
        << QVariantList{};
    // A usable first line needs the time column and at least one parameter, so a single field is
    // refused whether it is text or a number.
    QTest::newRow("one field") << QByteArray("abc\n1\n") << 1 << 0 << "Некорректная первая строка CSV."
                               << QVariantList{};
    QTest::newRow("empty file") << QByteArray("\n\n") << 1 << 0 << "Некорректная первая строка CSV."
                                << QVariantList{};
}

void TestClassifierModelBuild::rowRules()
{
    QFETCH(QByteArray, csv);
    QFETCH(int, rows);
    QFETCH(int, end);
    QFETCH(QString, error);
    QFETCH(QVariantList, firstColumn);
    QTemporaryDir dir;
    QVERIFY(session_test::writeFile(dir.filePath("train.csv"), csv));
    const QVariantMap reply = calculate(dir.path(), settingsFor(rows, 0, end));
    QCOMPARE(reply.value("error").toString(), error);
    QCOMPARE(reply.value("success").toBool(), error.isEmpty());
    if (error.isEmpty()) {
        const QVariantMap model = reply.value("model").toMap();
        // The training data is stored by parameter and not by row: entry 0 holds the values of the
        // first parameter over the selected rows.
        QCOMPARE(model.value("training_data").toList().value(0).toList(), firstColumn);
        QCOMPARE(model.value("sample_count").toInt(), firstColumn.size());
    }
}

void TestClassifierModelBuild::settingsChecks_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("error");
    const QJsonObject ok = settingsFor(3, 0, 2);
    // Copies valid settings and changes one key, so each row has one cause of refusal. An
    // undefined value stands for removing the key.
    auto with = [&](const QString& key, const QJsonValue& value) {
        QJsonObject copy = ok;
        if (value.isUndefined())
            copy.remove(key);
        else
            copy.insert(key, value);
        return text(copy);
    };
    // The empty expected error is a mark for settingsChecks(): the message is then compared only
    // by its beginning.
    QTest::newRow("not JSON") << "{"
                              << "";
    QTest::newRow("no file") << with("name_file_learnData", "absent.csv")
                             << "Сохранённый обучающий CSV-файл недоступен.";
    QTest::newRow("no columns") << with("classifier_training_column_indexes", QJsonArray{})
                                << "Сначала сохраните общие настройки и сопоставление колонок.";
    QTest::newRow("weights of another count")
        << with("weights", QJsonArray{1}) << "Сначала сохраните общие настройки и сопоставление колонок.";
    // Column 0 holds the time and cannot be a parameter.
    QTest::newRow("time column as parameter") << with("classifier_training_column_indexes", QJsonArray{0, 1})
                                              << "Сохранённые колонки или веса модели некорректны.";
    QTest::newRow("weight above 1") << with("weights", QJsonArray{1, 2})
                                    << "Сохранённые колонки или веса модели некорректны.";
    QString rangeError;
    // The expected text is taken from normalizeRanges() itself, so the case checks that the
    // computation passes that function's message on unchanged. Row 5 does not exist among three
    // rows.
    vovezero::classifier::normalizeRanges({QVariantMap{{"start", 0}, {"end", 5}}}, 3, rangeError);
    QTest::newRow("range past the rows")
        << with("classifier_training_ranges", QJsonArray{QJsonObject{{"start", 0}, {"end", 5}}})
        << rangeError;
    // A missing coefficient is refused with the same text as one that is not above zero, so no
    // default takes its place.
    QTest::newRow("no coefficient") << with("class_limit_coef", QJsonValue::Undefined)
                                    << "Коэффициент границы класса должен быть больше нуля.";
}

void TestClassifierModelBuild::settingsChecks()
{
    QFETCH(QString, settings);
    QFETCH(QString, error);
    QTemporaryDir dir;
    // The file is valid and has the three rows the settings speak of, so the refusals come from
    // the settings and not from the data.
    QVERIFY(session_test::writeFile(dir.filePath("train.csv"), "t;a;b\n0;1;5\n1;2;6\n2;3;8\n"));
    QPromise<QVariantMap> promise;
    const QVariantMap reply = vovezero::classifier::calculateClassifierModel(settings, dir.path(), promise);
    QCOMPARE(reply.value("success"), QVariant(false));
    if (error.isEmpty())
        QVERIFY(reply.value("error").toString().startsWith("Дополнительные настройки объекта содержат"));
    else
        QCOMPARE(reply.value("error").toString(), error);
}

void TestClassifierModelBuild::limits()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("train.csv");
    // More selected rows than allowed is refused before a row is read.
    QVERIFY(session_test::writeFile(path, "t;a;b\n0;1;5\n1;2;6\n"));
    // The rows 0 to 100000 are 100001, one too many. The file holds only two, yet the reply names
    // the limit and not a range past the file, which shows that the limit is checked first.
    QCOMPARE(calculate(dir.path(), settingsFor(100001, 0, 100000)).value("error").toString(),
             QStringLiteral("Выберите не более 100000 обучающих строк."));
    // A file one byte above 64 MiB.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // 64 * 1024 * 1024 is 67108864, and one byte is added. ReadWrite keeps the present content and
    // resize() extends the file behind it.
    QVERIFY(file.resize(67108865));
    file.close();
    QCOMPARE(calculate(dir.path(), settingsFor(2, 0, 1)).value("error").toString(),
             QStringLiteral("CSV превышает допустимый размер 64 МиБ."));
    // A hand-edited range end of INT_MAX: the progress arithmetic stays in range.
    QVERIFY(session_test::writeFile(path, "t;a;b\n0;1;5\n1;2;6\n"));
    QJsonObject settings = settingsFor(2, 0, 1);
    // Only the end of the pair is edited; the list of ranges still says 0 to 1. The refusal
    // therefore shows that this end is held against the file on its own.
    settings.insert("classifier_training_range_end", std::numeric_limits<int>::max());
    QCOMPARE(calculate(dir.path(), settings).value("error").toString(),
             QStringLiteral("Сохранённый диапазон выходит за пределы CSV-файла."));
}

void TestClassifierModelBuild::modelAgainstAlgorithmFixture()
{
    // Without the environment variable the path begins at the file system root, and the open below
    // fails.
    QFile fixtureFile(qEnvironmentVariable("KVR_TEST_SOURCE_DIR") +
                      QStringLiteral("/../classifier/tests/fixtures/batch.json"));
    QVERIFY(fixtureFile.open(QIODevice::ReadOnly));
    const QJsonObject fixture = QJsonDocument::fromJson(fixtureFile.readAll()).object();
    const QJsonArray learn = fixture.value("learn").toArray();
    // The fixture holds one array per parameter, while the CSV needs one line per row, so the
    // loops transpose it.
    QByteArray csv = "time;p1;p2;p3;p4\n";
    const int rows = int(learn.at(0).toArray().size());
    for (int r = 0; r < rows; ++r) {
        csv += QByteArray::number(r);
        for (const QJsonValue& column : learn)
            csv += ';' + QByteArray::number(column.toArray().at(r).toDouble(), 'g', 17);
        csv += '\n';
    }
    Fixture f;
    QVERIFY(session_test::writeFile(f.dir.filePath("train.csv"), csv));
    QJsonObject settings = settingsFor(rows, 0, rows - 1, {1, 2, 3, 4});
    const QJsonObject options = fixture.value("options").toObject();
    // The fixture's options replace the defaults under the same keys, so the build runs with the
    // parameters the expected numbers belong to.
    for (auto it = options.begin(); it != options.end(); ++it)
        settings.insert(it.key(), it.value());
    // A stored test result belongs to the model it was made with, so building a new one has to
    // remove it; the check follows the build.
    settings.insert("classifier_test_result", QJsonObject{{"old", true}});
    setGear(f, settings);

    const QDateTime before = QDateTime::currentDateTimeUtc();
    // The fan itself is passed and not its gear point, and the model still has to land in the
    // entry of that point.
    const QVariantMap reply = f.session->buildClassifierModel(f.fan());
    const QDateTime after = QDateTime::currentDateTimeUtc();
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
    const QJsonObject stored = f.gearEntry();
    QVERIFY(!stored.contains("classifier_test_result"));
    const QJsonObject model = stored.value("classifier_model").toObject();
    // The caller gets the same model that is stored, compared as JSON so that both sides have the
    // same types.
    QCOMPARE(QJsonObject::fromVariantMap(reply.value("model").toMap()), model);

    // The tolerance is relative for expected values above 1 and absolute below: 1e-12 for 0.5, and
    // 1e-9 for 1000. It leaves room for rounding that differs between the two implementations.
    auto near = [](double a, double b) {
        return std::abs(a - b) <= 1e-12 * std::max(1.0, std::abs(b));
    };
    const QJsonObject expected = fixture.value("model").toObject();
    QVERIFY(near(model.value("distance_average").toDouble(), expected.value("dist_avg").toDouble()));
    QVERIFY(near(model.value("class_limit").toDouble(),
                 fixture.value("result").toObject().value("class_limit").toDouble()));
    const QJsonArray minMax = model.value("min_max").toArray();
    const QJsonArray expectedMinMax = expected.value("min_max").toArray();
    QCOMPARE(minMax.size(), expectedMinMax.size());
    QCOMPARE(model.value("training_data").toArray(), learn);
    QCOMPARE(model.value("version").toInt(), 2);
    QCOMPARE(model.value("sample_count").toInt(), rows);
    QCOMPARE(model.value("ranges").toArray(), (QJsonArray{QJsonObject{{"start", 0}, {"end", rows - 1}}}));
    QCOMPARE(model.value("range_start").toInt(), 0);
    QCOMPARE(model.value("range_end").toInt(), rows - 1);
    QCOMPARE(model.value("source_file").toString(), QStringLiteral("train.csv"));
    const QDateTime modified = QFileInfo(f.dir.filePath("train.csv")).lastModified().toUTC();
    QCOMPARE(model.value("source_modified_utc").toString(), modified.toString(Qt::ISODateWithMs));
    QVERIFY(model.value("source_modified_utc").toString().endsWith('Z'));
    // The creation time is read back from its text and must lie between the two system times taken
    // around the build.
    const QDateTime created = QDateTime::fromString(model.value("created_utc").toString(), Qt::ISODateWithMs);
    QVERIFY2(before <= created && created <= after, qPrintable(created.toString(Qt::ISODateWithMs)));
    // Saved with the project.
    QVERIFY(!f.session->dirty());
    QVERIFY(session_test::readFile(f.dir.filePath("plant_model.json")).contains("training_data"));
}

void TestClassifierModelBuild::synchronousBuild()
{
    Fixture f;
    QVERIFY(session_test::writeFile(f.dir.filePath("train.csv"), "t;a;b\n0;1;5\n1;2;6\n2;4;9\n"));
    setGear(f, settingsFor(3, 0, 2));
    // The motor has more than one point, so the object alone does not tell which one is meant.
    // Such a call is refused with the same text as a build during a running one.
    QCOMPARE(f.session->buildClassifierModel(f.motor()).value("error").toString(),
             QStringLiteral("Выберите точку и дождитесь завершения создания модели."));
    // The first argument makes the session behave as if a build were running. It is taken back
    // afterwards, or the next build would be refused before it reached the save.
    f.session->setTestClassifierJobs(true, {}, false);
    QCOMPARE(f.session->buildClassifierModel(f.gear()).value("error").toString(),
             QStringLiteral("Выберите точку и дождитесь завершения создания модели."));
    f.session->setTestClassifierJobs(false, {}, false);

    // A failed project save leaves the options as they were.
    const QString before = f.fan()->customOptionsString;
    f.breakSaving();
    const QVariantMap reply = f.session->buildClassifierModel(f.gear());
    QCOMPARE(reply.value("success"), QVariant(false));
    // Here the computation succeeds and the save fails, so the reply has to carry the session's
    // own error, and the new model must not stay behind in the options.
    QCOMPARE(reply.value("error").toString(), f.session->errorMessage());
    QCOMPARE(f.fan()->customOptionsString, before);
}

void TestClassifierModelBuild::backgroundBuild()
{
    Fixture f;
    QVERIFY(session_test::writeFile(f.dir.filePath("train.csv"), wideCsv(3000)));
    QJsonArray columns;
    for (int c = 1; c <= 16; ++c)
        columns.append(c);
    setGear(f, settingsFor(3000, 0, 2999, columns));

    // The handlers write to one common list because the order between different signals matters,
    // which separate spies would not show.
    QStringList order;
    QList<int> progress;
    connect(f.session.get(), &ProjectSession::classifierBuildRunningChanged, this,
            [&] { order << QStringLiteral("running %1").arg(f.session->classifierBuildRunning()); });
    connect(f.session.get(), &ProjectSession::projectInteractionLockedChanged, this,
            [&] { order << QStringLiteral("lock %1").arg(f.session->projectInteractionLocked()); });
    connect(f.session.get(), &ProjectSession::classifierBuildFinished, this, [&] { order << "finished"; });
    connect(f.session.get(), &ProjectSession::classifierBuildProgress, this, [&](int p) { progress << p; });
    QSignalSpy finished(f.session.get(), &ProjectSession::classifierBuildFinished);

    // The reply tells only that the build has begun; the model or the error comes later with
    // classifierBuildFinished.
    QCOMPARE(f.session->startClassifierModelBuild(f.fan()), (QVariantMap{{"success", true}}));
    QVERIFY(f.session->classifierBuildRunning());
    // A second start is refused and leaves the first running.
    QCOMPARE(f.session->startClassifierModelBuild(f.gear()).value("error").toString(),
             QStringLiteral("Выберите точку и дождитесь завершения текущего расчёта."));
    // Waiting runs the event loop, through which the end of the background job reaches the
    // session. The spy was attached before the start, so it cannot miss the signal.
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.count(), 1);
    const QVariantMap reply = finished.at(0).at(0).toMap();
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
    // The session relays the lock from each running change (its own
    // connection comes first), and the reply follows the end.
    QCOMPARE(order, (QStringList{"lock 1", "running 1", "lock 0", "running 0", "finished"}));
    QVERIFY(!progress.isEmpty());
    // Each reported percentage must be higher than the one before: repeats are not sent. The last
    // stays at 95 or below, so completion is told by the finished signal and not by 100.
    for (int i = 1; i < progress.size(); ++i)
        QVERIFY(progress.at(i) > progress.at(i - 1));
    QVERIFY(progress.last() <= 95);
    QCOMPARE(f.gearEntry().value("classifier_model").toObject().value("sample_count").toInt(), 3000);
    QVERIFY(!f.session->dirty());
    // Gives a second finished signal, sent by mistake, time to arrive before the count is checked
    // again.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);

    // Refused for an object of two points and under the interaction lock.
    QVERIFY(!f.session->startClassifierModelBuild(f.motor()).value("success").toBool());
    f.session->setTestClassifierJobs(false, "r", true);
    QVERIFY(!f.session->startClassifierModelBuild(f.gear()).value("success").toBool());
}

void TestClassifierModelBuild::settingsChangedDuringBuild()
{
    Fixture f;
    QVERIFY(session_test::writeFile(f.dir.filePath("train.csv"), "t;a;b\n0;1;5\n1;2;6\n2;4;9\n"));
    setGear(f, settingsFor(3, 0, 2));
    QSignalSpy finished(f.session.get(), &ProjectSession::classifierBuildFinished);
    // The edit comes before the event loop runs again. Even if the computation is already done by
    // then, its result has not been taken over, so the outcome does not depend on speed.
    QVERIFY(f.session->startClassifierModelBuild(f.gear()).value("success").toBool());
    QJsonObject edited = settingsFor(3, 0, 2);
    // Only the coefficient changes, from 1.5 to 2.0, which is enough to make the model outdated.
    edited.insert("class_limit_coef", 2.0);
    setGear(f, edited);
    const QString after = f.fan()->customOptionsString;
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.at(0).at(0).toMap(),
             (QVariantMap{{"success", false}, {"error", "Настройки изменились. Создайте модель заново."}}));
    // The edited text has to stay as it is, with neither the finished model nor the earlier
    // settings written over it.
    QCOMPARE(f.fan()->customOptionsString, after);
}

void TestClassifierModelBuild::cancellation_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("cancel twice") << "twice";
    QTest::newRow("project about to change") << "change";
    QTest::newRow("task list") << "tasks";
}

void TestClassifierModelBuild::cancellation()
{
    QFETCH(QString, how);
    Fixture f;
    // Enough rows that the build is still reading when it is cancelled.
    QVERIFY(session_test::writeFile(f.dir.filePath("train.csv"), wideCsv(100000)));
    QJsonArray columns;
    for (int c = 1; c <= 16; ++c)
        columns.append(c);
    setGear(f, settingsFor(100000, 0, 99999, columns));
    const QString before = f.fan()->customOptionsString;
    f.session->cancelClassifierModelBuild(); // nothing runs: no effect
    // The automatic cache check after opening is a task too; let it end first.
    QCoreApplication::processEvents();
    // The task list has to be empty before the build starts, since the last case expects exactly
    // one task in it and cancels that one.
    QTRY_VERIFY_WITH_TIMEOUT(!f.session->backgroundTasks()->busy(), 10000);
    QSignalSpy finished(f.session.get(), &ProjectSession::classifierBuildFinished);
    QSignalSpy progress(f.session.get(), &ProjectSession::classifierBuildProgress);
    QVERIFY(f.session->startClassifierModelBuild(f.gear()).value("success").toBool());
    // A progress of 5 shows that the computation is under way, so the cancellation meets a running
    // job and not one still waiting for its thread.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(0).toInt() >= 5, 10000);
    if (how == QLatin1String("cancel")) {
        f.session->cancelClassifierModelBuild();
    } else if (how == QLatin1String("twice")) {
        // The second request arrives while the first is still being carried out and must not lead
        // to a second finished signal.
        f.session->cancelClassifierModelBuild();
        f.session->cancelClassifierModelBuild();
    } else if (how == QLatin1String("change")) {
        // The session itself has to react to its own signal, because the build belongs to the
        // project that is about to go.
        emit f.session->projectAboutToChange();
    } else {
        const QVariantList tasks = f.session->backgroundTasks()->tasks();
        QCOMPARE(tasks.size(), 1);
        // The title makes sure that the task found is the model build before it is cancelled by
        // its id.
        QCOMPARE(tasks.at(0).toMap().value("title").toString(),
                 QStringLiteral("Создание модели классификатора"));
        f.session->backgroundTasks()->cancel(tasks.at(0).toMap().value("id").toString());
    }
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.count(), 1);
    // The four ways must end in the same reply. The cancelled key sets it apart from a failure,
    // which has only success and error.
    QCOMPARE(finished.at(0).at(0).toMap(),
             (QVariantMap{{"success", false}, {"cancelled", true}, {"error", cancelledText}}));
    QVERIFY(!f.session->classifierBuildRunning());
    QCOMPARE(f.fan()->customOptionsString, before);
    // A request after the end has nothing to act on and must not repeat the finished signal.
    f.session->cancelClassifierModelBuild();
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
}

void TestClassifierModelBuild::destroyedMidBuild()
{
    Fixture f;
    QVERIFY(session_test::writeFile(f.dir.filePath("train.csv"), wideCsv(100000)));
    QJsonArray columns;
    for (int c = 1; c <= 16; ++c)
        columns.append(c);
    setGear(f, settingsFor(100000, 0, 99999, columns));
    QVERIFY(f.session->startClassifierModelBuild(f.gear()).value("success").toBool());
    // The event loop runs for a moment so that the job can get going; with 100000 rows of 16
    // parameters there is much left to read.
    QTest::qWait(20);
    // Destroys the session while the fixture and its folder stay. There is no value to compare
    // afterwards: the test passes if the job and its remaining events touch nothing that is gone.
    f.session.reset();
    // Events the finished job left behind find no session.
    QTest::qWait(50);
}

// The background builds report back through events, so the tests need the application object this
// macro creates.
QTEST_MAIN(TestClassifierModelBuild)
#include "tst_classifier_model_build.moc"
