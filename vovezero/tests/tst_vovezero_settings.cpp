// The vovezero settings sidecar through the session: traffic-light rules in
// their current and older forms, point thresholds, mnemonic metric
// visibility, the carried keys, a refused file that stays byte for byte, a
// failed write, and the values as QML passes them.
#include "session_test_support.h"
#include "store_test_support.h"

#include "vovezero/session/project_session.h"
#include "vovezero/session/sidecar_path.h"

#include <QDir>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cmath>
#include <limits>

namespace {

// Replies are compared with this text as a whole, so any change of wording in the session has to
// be made here too.
const QString unreadableText =
    QStringLiteral("Не удалось прочитать настройки анализатора. Исходный файл не изменён.");
// One text covers a malformed point id, a point the project does not have, an unknown metric and a
// session with no project open.
const QString pointOrMetricText = QStringLiteral("Выберите точку и показатель.");

// The reply of an accepted call. Tests compare the whole map, so "error" has to be present and
// empty on success, and an extra key in the reply would fail them.
QVariantMap ok()
{
    return {{QStringLiteral("success"), true}, {QStringLiteral("error"), QString()}};
}

QVariantMap refused(const QString& text)
{
    return {{QStringLiteral("success"), false}, {QStringLiteral("error"), text}};
}

// Builds the input a caller would pass. The bounds are QVariant so that a row can hand over text,
// NaN or infinity in place of a number. The name is built from the key exactly as given, spaces
// included, which firstRuleCreatesTheFile relies on.
QVariantMap rule(const QString& key, const QVariantList& address, const QVariant& ab = 1,
                 const QVariant& bc = 2, const QVariant& cd = 3, const QVariantMap& colors = {})
{
    QVariantMap out{{"metricKey", key}, {"metricName", "Name " + key},
                    {"unit", "mm/s"},   {"address", address},
                    {"ab", ab},         {"bc", bc},
                    {"cd", cd}};
    // Without colours the key is left out, so the input has no "colors" at all instead of an empty
    // map.
    if (!colors.isEmpty())
        out.insert("colors", colors);
    return out;
}

// The counterpart of rule(): the same fields as they come back after saving, with the bounds as
// doubles. There is no colour argument, because ruleInputChecks covers the colours separately.
QVariantMap stored(const QString& key, const QVariantList& address, double ab = 1, double bc = 2,
                   double cd = 3)
{
    return {{"metricKey", key}, {"metricName", "Name " + key},
            {"unit", "mm/s"},   {"address", address},
            {"ab", ab},         {"bc", bc},
            {"cd", cd}};
}

// A missing file, broken JSON or a root that is not an object all give an empty object here. A
// check that some key is absent therefore proves little unless another check finds a key that must
// be there.
const QJsonObject fileObject(const QString& path)
{
    return QJsonDocument::fromJson(session_test::readFile(path)).object();
}

} // namespace

// Each test opens its own ProjectSession on a fresh project folder, changes settings through the
// session, and then compares three views: the reply or error message, the values held in memory
// and the JSON file on disk. Signal spies are set up next to the calls they count, so their
// position decides whether the signal sent by opening is included. The tests share only the
// temporary root, the folder counter and one point id, and do not depend on the order in which
// they run.
class TestVovezeroSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Raised before use, so the folders are named "1", "2" and so on, and no test meets a settings
    // file left by another.
    int m_count = 0;
    // Created once per run and written into every project, so it is the one point id the session
    // accepts as known.
    QUuid m_point = QUuid::createUuid();

    // A new project with one point; `settings` (when not null) as its ".vovezero.json".
    QString makeProject(const QByteArray& settings = QByteArray())
    {
        const QString dir = m_root.filePath(QString::number(++m_count));
        QDir().mkpath(dir);
        session_test::makeProject(dir, QStringLiteral("plant"));
        // The id is written with braces, the default of QUuid::toString(), while the settings file
        // uses the form without braces as its key.
        const QJsonArray points{QJsonObject{{"label", "P"}, {"uuid", m_point.toString()}}};
        session_test::writeFile(dir + "/plant_points_model.json", QJsonDocument(points).toJson());
        // Null and empty differ here: a default QByteArray() leaves the project without a settings
        // file, while an empty but not null one would create a file of zero bytes.
        if (!settings.isNull())
            session_test::writeFile(dir + "/plant.vovezero.json", settings);
        // canonicalFilePath() returns an empty string for a file that does not exist, so the
        // project has to be written before this line.
        return QFileInfo(dir + "/plant.kvrd").canonicalFilePath();
    }

private slots:
    void initTestCase()
    {
        // Must come before the first session, so that standard locations point to the test
        // directories and not to the user's own.
        QStandardPaths::setTestModeEnabled(true);
        // QSettings needs an organisation to read or write anything.
        QCoreApplication::setOrganizationName(QStringLiteral("KVRd"));
        // A name of its own keeps the QSettings values of this test apart from those of other
        // programs of the same organisation.
        QCoreApplication::setApplicationName(QStringLiteral("tst_vovezero_settings"));
        QVERIFY(m_root.isValid());
    }

    // Follows the settings file from absent to its first content: opening a project only reads,
    // and the first saved rule creates the file.
    void firstRuleCreatesTheFile()
    {
        ProjectSession session;
        QVERIFY(session.openPath(makeProject()));
        QVERIFY(session.trafficLightRules().isEmpty());
        // With no file to read, the fallback counts as switched on.
        QVERIFY(session.trafficLightKvrdFallbackEnabled());
        QVERIFY(!QFile::exists(session.vovezeroSettingsPath()));
        QSignalSpy changed(&session, &ProjectSession::trafficLightRulesChanged);
        // The tag and the metric key are trimmed before they are stored, so "  T1 " becomes "T1"
        // and " rms " becomes "rms".
        QCOMPARE(session.saveTrafficLightRule("  T1 ", rule(" rms ", {"a", 0})), ok());
        QCOMPARE(changed.size(), 1);
        const QJsonObject file = fileObject(session.vovezeroSettingsPath());
        QCOMPARE(file.value("version").toInt(), 1);
        // The switch is written out even though nobody changed it from its default.
        QCOMPARE(file.value("trafficLightKvrdFallbackEnabled"), QJsonValue(true));
        QVariantMap metric = stored("rms", {"a", 0});
        // The display name is stored as given. rule() joined "Name " and " rms ", which leaves two
        // spaces inside and one at the end.
        metric.insert("metricName", "Name  rms ");
        const QVariantMap expected{{"T1", QVariantMap{{"metrics", QVariantList{metric}}}}};
        QCOMPARE(file.value("trafficLightRules").toObject().toVariantMap(), expected);
        QCOMPARE(session.trafficLightRules(), expected);
        // Compact JSON from Qt has no line breaks, so a newline shows that the file is written in
        // the indented form.
        QVERIFY(session_test::readFile(session.vovezeroSettingsPath()).contains('\n'));
    }

    // An empty "error" marks a row that must be accepted, and only then is "colors" looked at: it
    // holds the colours expected after normalising, not those passed in.
    void ruleInputChecks_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QVariantMap>("input");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QVariantMap>("colors");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("empty tag") << "  " << rule("rms", {}) << "Выберите тег диагностики." << QVariantMap();
        QTest::newRow("empty key") << "T" << rule(" ", {}) << "Выберите мастер-значение." << QVariantMap();
        // NaN converts to double without complaint, so a check that only asks whether the value
        // converts would let it through.
        QTest::newRow("NaN") << "T" << rule("rms", {}, nan) << "Введите числовые уровни A/B, B/C и C/D."
                             << QVariantMap();
        QTest::newRow("infinite") << "T" << rule("rms", {}, 1, 2, inf)
                                  << "Введите числовые уровни A/B, B/C и C/D." << QVariantMap();
        QTest::newRow("text") << "T" << rule("rms", {}, "one") << "Введите числовые уровни A/B, B/C и C/D."
                              << QVariantMap();
        // The "cd" bound is absent. It has to be reported like a value that is not a number
        // instead of being read as 0.
        QTest::newRow("missing") << "T" << QVariantMap{{"metricKey", "rms"}, {"ab", 1}, {"bc", 2}}
                                 << "Введите числовые уровни A/B, B/C и C/D." << QVariantMap();
        // Equal neighbours are refused too: 1, 1, 2 fails at A/B < B/C, as the order is strict.
        QTest::newRow("1, 1, 2") << "T" << rule("rms", {}, 1, 1, 2)
                                 << "Уровни должны возрастать: A/B < B/C < C/D." << QVariantMap();
        // Text that reads as a number is accepted, the exponent form included: "3e1" is 30, so 1.5
        // < 2 < 30 holds.
        QTest::newRow("numeric strings")
            << "T" << rule("rms", {}, "1.5", "2", "3e1") << QString() << QVariantMap();
        // Colours are stored as lower-case #rrggbb: "#0F0" doubles each digit to "#00ff00", and
        // the name "red" becomes "#ff0000". The unknown key "x" is dropped without an error, even
        // though its value is no colour.
        QTest::newRow("short hex and SVG name")
            << "T" << rule("rms", {}, 1, 2, 3, {{"a", "#0F0"}, {"d", "red"}, {"x", "junk"}}) << QString()
            << QVariantMap{{"a", "#00ff00"}, {"d", "#ff0000"}};
        // Eight digits are read as #AARRGGBB, so 80 is the alpha value, 128 of 255. "a" is valid
        // here, which shows that the message names the level that failed and not simply the first
        // one.
        QTest::newRow("half transparent b")
            << "T" << rule("rms", {}, 1, 2, 3, {{"a", "#000"}, {"b", "#80ff0000"}})
            << "Выберите непрозрачный цвет для уровня B." << QVariantMap();
        // An empty colour is an error. To leave a level without its own colour, the caller omits
        // the key.
        QTest::newRow("empty colour") << "T" << rule("rms", {}, 1, 2, 3, {{"c", ""}})
                                      << "Выберите непрозрачный цвет для уровня C." << QVariantMap();
        // Twelve digits give four to each channel, ffff 0000 0000, and are reduced to two each,
        // "#ff0000".
        QTest::newRow("twelve digits") << "T" << rule("rms", {}, 1, 2, 3, {{"b", "#ffff00000000"}})
                                       << QString() << QVariantMap{{"b", "#ff0000"}};
    }

    void ruleInputChecks()
    {
        QFETCH(QString, tag);
        QFETCH(QVariantMap, input);
        QFETCH(QString, error);
        QFETCH(QVariantMap, colors);
        ProjectSession session;
        QVERIFY(session.openPath(makeProject()));
        QSignalSpy errors(&session, &ProjectSession::errorChanged);
        const QVariantMap reply = session.saveTrafficLightRule(tag, input);
        // Rule errors travel only in the returned map. Unlike setPointThresholds(), this call
        // leaves the session's error message alone, both on refusal and on success.
        QVERIFY(errors.isEmpty());
        if (!error.isEmpty()) {
            QCOMPARE(reply, refused(error));
            // The input is checked before anything is written, so a refusal on a new project must
            // not leave a file behind.
            QVERIFY(!QFile::exists(session.vovezeroSettingsPath()));
            return;
        }
        QCOMPARE(reply, ok());
        const QVariantMap metric =
            session.trafficLightRules().value("T").toMap().value("metrics").toList().value(0).toMap();
        QCOMPARE(metric.value("colors").toMap(), colors);
        // A rule without colours has no "colors" key at all; an empty map in its place would fail
        // here.
        QCOMPARE(metric.contains("colors"), !colors.isEmpty());
        QVERIFY(metric.value("ab").toDouble() < metric.value("bc").toDouble());
    }

    // Takes one file through a chain of edits, so each step depends on the state left by the one
    // before. The file starts with a rule in the older form, a switched-off tag and two entries
    // that have nothing to do with rules.
    void editingRules()
    {
        // In the older form the fields of a single rule sit directly under the tag, without a
        // "metrics" list. This one has no "metricName", which lets the later comparison notice any
        // field added on conversion.
        const QJsonObject older{
            {"metricKey", "peak"}, {"address", QJsonArray{"x"}}, {"ab", 1}, {"bc", 2}, {"cd", 3},
            {"unit", "g"}};
        // "measurements" and "custom" are not touched by rule edits. They are here to show that
        // saving rewrites the file without losing them.
        const QJsonObject settings{
            {"trafficLightRules", QJsonObject{{"Old", older}, {"Off", QJsonObject{{"disabled", true}}}}},
            {"measurements", QJsonObject{{"window", 2}}},
            {"custom", "kept"}};
        ProjectSession session;
        QVERIFY(session.openPath(makeProject(QJsonDocument(settings).toJson())));

        // A switched-off tag gets its own rules again.
        QCOMPARE(session.saveTrafficLightRule("Off", rule("rms", {"a"})), ok());
        // The whole entry is compared, so "disabled" has to be gone and not merely joined by a
        // "metrics" list.
        QCOMPARE(session.trafficLightRules().value("Off").toMap(),
                 (QVariantMap{{"metrics", QVariantList{stored("rms", {"a"})}}}));
        // Same key, another address: a second element; same key and address: replaced in place.
        QCOMPARE(session.saveTrafficLightRule("Off", rule("rms", {"b"})), ok());
        QCOMPARE(session.saveTrafficLightRule("Off", rule("rms", {"a"}, 5, 6, 7)), ok());
        // The order matters: the edited "a" rule keeps its first place with 5, 6, 7, while "b"
        // stays second with its own bounds.
        QCOMPARE(session.trafficLightRules().value("Off").toMap().value("metrics").toList(),
                 (QVariantList{stored("rms", {"a"}, 5, 6, 7), stored("rms", {"b"})}));
        // The older single-rule form becomes the first element.
        QCOMPARE(session.saveTrafficLightRule("Old", rule("rms", {})), ok());
        const QVariantList oldMetrics =
            session.trafficLightRules().value("Old").toMap().value("metrics").toList();
        QCOMPARE(oldMetrics.size(), 2);
        // Conversion moves the old rule as it was: its unit "g" stays and no name is made up for
        // it.
        QCOMPARE(oldMetrics.first().toMap(), older.toVariantMap());

        // Deleting.
        QCOMPARE(session.deleteTrafficLightMetric(" ", "rms", {}),
                 refused("Выберите тег и настроенное мастер-значение."));
        // The address is part of a rule's identity, so the right key with an unknown address finds
        // nothing.
        QCOMPARE(session.deleteTrafficLightMetric("Off", "rms", {"zzz"}),
                 refused("Правило выбранного мастер-значения не найдено."));
        QCOMPARE(session.deleteTrafficLightMetric("Off", "rms", {"a"}), ok());
        // The key is trimmed for deletion just as it is for saving. This removes the last rule of
        // the tag.
        QCOMPARE(session.deleteTrafficLightMetric("Off", " rms ", {"b"}), ok());
        // Deleting the last rule does not drop the tag: it stays as switched off.
        // removeTrafficLightRule() is the call that drops it.
        QCOMPARE(session.trafficLightRules().value("Off").toMap(), (QVariantMap{{"disabled", true}}));
        // A tag that is already switched off gets its own message, distinct from the one for a
        // rule not found in a list.
        QCOMPARE(session.deleteTrafficLightMetric("Off", "rms", {"b"}), refused("Правило уже удалено."));

        // Removing with the fallback on drops the tag; switching off replaces everything.
        QCOMPARE(session.removeTrafficLightRule("Old"), ok());
        QVERIFY(!session.trafficLightRules().contains("Old"));
        // The tag had no entry before. Switching off creates one, under the trimmed name "New".
        QCOMPARE(session.clearTrafficLightRule(" New "), ok());
        QCOMPARE(session.trafficLightRules().value("New").toMap(), (QVariantMap{{"disabled", true}}));
        QCOMPARE(session.removeTrafficLightRule(""), refused("Выберите тег диагностики."));
        QCOMPARE(session.clearTrafficLightRule(""), refused("Выберите тег диагностики."));

        const QJsonObject file = fileObject(session.vovezeroSettingsPath());
        QCOMPARE(file.value("custom").toString(), QStringLiteral("kept"));
        QCOMPARE(file.value("measurements").toObject(), (QJsonObject{{"window", 2}}));
        // After the whole chain the file and the memory have to agree, which shows that each edit
        // reached both.
        QCOMPARE(file.value("trafficLightRules").toObject().toVariantMap(), session.trafficLightRules());
        QCOMPARE(session.vovezeroSettings().value("measurements").toMap(), (QVariantMap{{"window", 2}}));
    }

    // With the fallback off, removing a tag cannot simply delete its entry. The tag gets an
    // explicit "useKvrd" mark in its place, and the project-wide switch stays off.
    void removeWithTheFallbackOff()
    {
        const QByteArray settings =
            R"({"trafficLightKvrdFallbackEnabled": false, "trafficLightRules": {"T": {"disabled": true}}})";
        ProjectSession session;
        // Created before opening, so that the signal sent by loading the project is counted as
        // well.
        QSignalSpy changed(&session, &ProjectSession::trafficLightRulesChanged);
        QVERIFY(session.openPath(makeProject(settings)));
        QCOMPARE(changed.size(), 1);
        QVERIFY(!session.trafficLightKvrdFallbackEnabled());
        QCOMPARE(session.removeTrafficLightRule("T"), ok());
        QCOMPARE(session.trafficLightRules(), (QVariantMap{{"T", QVariantMap{{"useKvrd", true}}}}));
        QVERIFY(!session.trafficLightKvrdFallbackEnabled());

        // Closing empties the rules and switches the fallback back on.
        session.closeProject();
        // One signal each from opening, removing and closing makes three.
        QCOMPARE(changed.size(), 3);
        QVERIFY(session.trafficLightRules().isEmpty());
        QVERIFY(session.trafficLightKvrdFallbackEnabled());
        // After closing, a valid rule is refused because there is no project to store it in.
        QCOMPARE(session.saveTrafficLightRule("T", rule("rms", {})), refused("Нет открытого проекта."));
    }

    // Limits are kept per point and, below that, per metric. Both spellings of the point id lead
    // to the same entry, whose key is the id without braces.
    void pointThresholds()
    {
        ProjectSession session;
        QVERIFY(session.openPath(makeProject()));
        const QString braced = m_point.toString(QUuid::WithBraces);
        const QString plain = m_point.toString(QUuid::WithoutBraces);
        // The mixed input shows the normalising: the text "2" has to come back as 2.0 and
        // "#ABCDEF" in lower case.
        const QVariantMap limits{
            {"ab", 1}, {"bc", "2"}, {"cd", 3}, {"colors", QVariantMap{{"c", "#ABCDEF"}}}};
        QSignalSpy changed(&session, &ProjectSession::pointThresholdsChanged);
        QVERIFY(session.setPointThresholds(braced, "rms", limits));
        // Zero is a valid lowest bound and must not be mistaken for a missing one.
        QVERIFY(session.setPointThresholds(plain, "peak", {{"ab", 0}, {"bc", 1}, {"cd", 2}}));
        QCOMPARE(changed.size(), 2);
        const QVariantMap rms{
            {"ab", 1.0}, {"bc", 2.0}, {"cd", 3.0}, {"colors", QVariantMap{{"c", "#abcdef"}}}};
        QCOMPARE(session.pointThresholds().value(plain).toMap().value("rms").toMap(), rms);
        QCOMPARE(
            fileObject(session.vovezeroSettingsPath()).value("pointThresholds").toObject().toVariantMap(),
            session.pointThresholds());

        // An empty map means removal, not a refusal for missing bounds. Only the named metric goes
        // and "peak" stays.
        QVERIFY(session.setPointThresholds(plain, "rms", {}));
        QCOMPARE(session.pointThresholds().value(plain).toMap().keys(), QStringList{"peak"});
        QVERIFY(session.setPointThresholds(plain, "peak", {}));
        // When its last metric is removed, the point's own entry goes too, so no empty object is
        // left under its id.
        QVERIFY(session.pointThresholds().isEmpty());
    }

    // An empty "point" stands for the known point of the project; the test puts its id in, so
    // these rows fail on the metric or the limits alone.
    void pointThresholdRefusals_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("metric");
        QTest::addColumn<QVariantMap>("limits");
        QTest::addColumn<QString>("error");
        const QVariantMap good{{"ab", 1}, {"bc", 2}, {"cd", 3}};
        QTest::newRow("not a UUID") << "point"
                                    << "rms" << good << pointOrMetricText;
        // The null id is well-formed text but names no point, so parsing alone is not enough to
        // accept it.
        QTest::newRow("null UUID") << QUuid().toString() << "rms" << good << pointOrMetricText;
        QTest::newRow("unknown point")
            << QUuid::createUuid().toString() << "rms" << good << pointOrMetricText;
        // Metric names are case-sensitive: "RMS" is not "rms".
        QTest::newRow("unknown metric") << QString() << "RMS" << good << pointOrMetricText;
        QTest::newRow("missing bound")
            << QString() << "rms" << QVariantMap{{"ab", 1}, {"bc", 2}} << "Введите все три числовые границы.";
        QTest::newRow("descending") << QString() << "rms" << QVariantMap{{"ab", 3}, {"bc", 2}, {"cd", 1}}
                                    << "Границы должны возрастать от A/B к C/D.";
        // "transparent" is a colour name Qt knows, with alpha 0. It is refused for its opacity and
        // not as unknown text.
        QTest::newRow("transparent") << QString() << "rms"
                                     << QVariantMap{{"ab", 1},
                                                    {"bc", 2},
                                                    {"cd", 3},
                                                    {"colors", QVariantMap{{"a", "transparent"}}}}
                                     << "Выберите непрозрачный цвет для уровня A.";
    }

    void pointThresholdRefusals()
    {
        QFETCH(QString, point);
        QFETCH(QString, metric);
        QFETCH(QVariantMap, limits);
        QFETCH(QString, error);
        ProjectSession session;
        // Without an open project the call must fail even for valid limits, since there are no
        // points to look the id up in.
        QVERIFY(!session.setPointThresholds(m_point.toString(), "rms", {{"ab", 1}, {"bc", 2}, {"cd", 3}}));
        QCOMPARE(session.errorMessage(), pointOrMetricText);
        QVERIFY(session.openPath(makeProject()));
        // Created after the first refusal and the opening, so the single signal expected below
        // comes from the row's own call.
        QSignalSpy errors(&session, &ProjectSession::errorChanged);
        QVERIFY(!session.setPointThresholds(point.isEmpty() ? m_point.toString() : point, metric, limits));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(session.errorMessage(), error);
        QVERIFY(!QFile::exists(session.vovezeroSettingsPath()));
    }

    // Starts from the older list of hidden metrics and ends with the list of visible ones. Reading
    // the old form converts it in memory only; the file changes with the first edit that really
    // alters something.
    void visibleMetrics()
    {
        const QString plain = m_point.toString(QUuid::WithoutBraces);
        const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QJsonObject settings{{"hiddenMnemonicMetrics", QJsonObject{{plain, QJsonArray{"peak"}}}}};
        ProjectSession session;
        QVERIFY(session.openPath(makeProject(QJsonDocument(settings).toJson())));
        // Hiding "peak" leaves "rms" as the only metric shown for this point.
        QCOMPARE(session.visibleMnemonicMetrics(), (QVariantMap{{plain, QVariantList{"rms"}}}));

        // Hiding a point's metric that no list shows changes nothing; no check that the point exists.
        const QByteArray original = session_test::readFile(session.vovezeroSettingsPath());
        QVERIFY(session.setMnemonicMetricVisible(other, "rms", false));
        // The call succeeds but writes nothing, so the older key is still in the file at this
        // stage.
        QCOMPARE(session_test::readFile(session.vovezeroSettingsPath()), original);
        QVERIFY(!session.setMnemonicMetricVisible("nope", "rms", true));
        QCOMPARE(session.errorMessage(), QStringLiteral("Не удалось определить точку или показатель."));
        QVERIFY(!session.setMnemonicMetricVisible(other, "loudness", true));

        QSignalSpy changed(&session, &ProjectSession::visibleMnemonicMetricsChanged);
        QVERIFY(session.setMnemonicMetricVisible("{" + other + "}", "kurtosis", true));
        QCOMPARE(changed.size(), 1);
        const QJsonObject file = fileObject(session.vovezeroSettingsPath());
        // The first real edit concerns the other point, yet it also moves the list of the first
        // one to the new key. Both keys side by side would leave two sources for the same choice.
        QVERIFY(!file.contains("hiddenMnemonicMetrics"));
        // A point without a list starts from nothing: its new list holds just the metric switched
        // on.
        QCOMPARE(file.value("visibleMnemonicMetrics").toObject().toVariantMap(),
                 (QVariantMap{{plain, QVariantList{"rms"}}, {other, QVariantList{"kurtosis"}}}));
        QVERIFY(session.setMnemonicMetricVisible(plain, "rms", false));
        QCOMPARE(session.visibleMnemonicMetrics().value(plain).toList(), QVariantList());
    }

    // A refused file stays byte for byte through every operation of the session.
    void refusedFileStaysUnchanged_data()
    {
        // The first row is valid JSON whose root is an array, the second an object cut off after a
        // key. Both have to be refused, so a check for parse errors alone would miss the first.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("array") << QByteArray("[{\"trafficLightRules\": {}}]\n");
        QTest::newRow("broken") << QByteArray("{\"trafficLightRules\": ");
    }

    void refusedFileStaysUnchanged()
    {
        QFETCH(QByteArray, bytes);
        const QString project = makeProject(bytes);
        ProjectSession session;
        // Has to be set before opening, because loading prints the warning. QTest also fails the
        // test if the announced message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unable to read vovezero settings: "));
        // Unreadable settings do not keep the project from opening; only changes to the settings
        // are refused.
        QVERIFY(session.openPath(project));
        const QString path = session.vovezeroSettingsPath();
        QCOMPARE(session.saveTrafficLightRule("T", rule("rms", {})), refused(unreadableText));
        QCOMPARE(session.clearTrafficLightRule("T"), refused(unreadableText));
        QCOMPARE(session.removeTrafficLightRule("T"), refused(unreadableText));
        QVERIFY(!session.setPointThresholds(m_point.toString(), "rms", {{"ab", 1}, {"bc", 2}, {"cd", 3}}));
        QCOMPARE(session.errorMessage(), unreadableText);
        QVERIFY(!session.setMnemonicMetricVisible(m_point.toString(), "rms", true));
        // This writer reports through an output argument, while the rule calls return a map and
        // the point calls set errorMessage(). The same text has to arrive by each of the three
        // ways.
        QString error;
        QVERIFY(!session.writeVovezeroSettings({{"measurements", QVariantMap{}}}, &error));
        QCOMPARE(error, unreadableText);
        // Saving the project itself still succeeds, and must not rewrite the settings file along
        // the way.
        QVERIFY(session.saveProject());
        QCOMPARE(session_test::readFile(path), bytes);
        session.closeProject();
        QCOMPARE(session_test::readFile(path), bytes);

        // A readable file lifts the refusal at the next load.
        QVERIFY(session_test::writeFile(path, "{}"));
        // The same session object is used again, so the refusal must be decided anew on loading
        // and not stick to the session.
        QVERIFY(session.openPath(project));
        QCOMPARE(session.clearTrafficLightRule("T"), ok());
    }

    void unopenableFileNamesTheReason()
    {
        const QString project = makeProject();
        // A directory at the path of the settings file exists but cannot be opened as a file. This
        // works without changing any permissions.
        QVERIFY(QDir().mkpath(vovezero::sidecarPath(project, ".vovezero.json")));
        ProjectSession session;
        QVERIFY(session.openPath(project));
        const QString error = session.clearTrafficLightRule("T").value("error").toString();
        QVERIFY2(error.startsWith(QStringLiteral("Не удалось открыть настройки анализатора: ")),
                 qPrintable(error));
        // The prefix alone is not enough: some reason has to follow it.
        QVERIFY(error.size() > QStringLiteral("Не удалось открыть настройки анализатора: ").size());
    }

    // A change counts only once it is on disk. If writing fails, there is no signal, and both the
    // memory and the old file stay as they were.
    void failedWriteKeepsMemoryAndFile()
    {
        ProjectSession session;
        QVERIFY(session.openPath(makeProject()));
        // This write runs without a limit and gives the later failures an existing file to
        // preserve.
        QCOMPARE(session.saveTrafficLightRule("T", rule("rms", {})), ok());
        const QByteArray before = session_test::readFile(session.vovezeroSettingsPath());
        const QVariantMap rulesBefore = session.trafficLightRules();
        const QVariantMap documentBefore = session.vovezeroSettings();
        QSignalSpy changed(&session, &ProjectSession::trafficLightRulesChanged);
        QVariantMap reply;
        {
            store_test::FileSizeLimit limit(256);
            // The key of 1024 characters alone makes the new document longer than the 256 bytes
            // set above. The inner block ends the life of the limit object before the results are
            // checked.
            reply = session.saveTrafficLightRule("T", rule(QString(1024, u'k'), {}));
        }
        QCOMPARE(reply.value("success"), QVariant(false));
        QVERIFY2(reply.value("error").toString().startsWith(
                     QStringLiteral("Не удалось сохранить настройки анализатора: ")),
                 qPrintable(reply.value("error").toString()));
        QVERIFY(changed.isEmpty());
        QCOMPARE(session.trafficLightRules(), rulesBefore);
        QCOMPARE(session.vovezeroSettings(), documentBefore);
        QCOMPARE(session_test::readFile(session.vovezeroSettingsPath()), before);
        {
            // The document already holds the first rule and so exceeds 64 bytes, which makes even
            // this small addition fail.
            store_test::FileSizeLimit limit(64);
            QVERIFY(
                !session.setPointThresholds(m_point.toString(), "rms", {{"ab", 1}, {"bc", 2}, {"cd", 3}}));
        }
        QVERIFY(session.errorMessage().startsWith(
            QStringLiteral("Не удалось сохранить настройки анализатора: ")));
        QVERIFY(session.pointThresholds().isEmpty());
        QCOMPARE(session.vovezeroSettings(), documentBefore);
        QCOMPARE(session_test::readFile(session.vovezeroSettingsPath()), before);
    }

    // The UI passes JavaScript objects, arrays and numbers; they arrive as maps, lists and doubles.
    void valuesFromJavaScript()
    {
        ProjectSession session;
        QVERIFY(session.openPath(makeProject()));
        QJSEngine engine;
        engine.globalObject().setProperty("session", engine.newQObject(&session));
        engine.globalObject().setProperty("point", m_point.toString());
        // newQObject() can hand an object without a parent to the engine's garbage collector. The
        // session lives on the stack, so the engine must be told not to delete it.
        QJSEngine::setObjectOwnership(&session, QJSEngine::CppOwnership);
        // The last expression joins the four results into one string, so a single comparison
        // checks them all.
        const QJSValue result = engine.evaluate(QStringLiteral(
            "var r = session.saveTrafficLightRule('T', {metricKey: 'rms', metricName: 'СКЗ', unit: 'мм/с',"
            "    address: ['channels', 2, 'rms'], ab: 1.5, bc: 2.5, cd: 4,"
            "    colors: {a: '#0f0', b: 'yellow', d: '#FF0000'}});"
            "var t = session.setPointThresholds(point, 'peak', {ab: 1, bc: 2, cd: 3, colors: {a: 'blue'}});"
            "var v = session.setMnemonicMetricVisible(point, 'crest', true);"
            "[r.success, r.error, t, v].join('|');"));
        QVERIFY2(!result.isError(), qPrintable(result.toString()));
        // The gap between the first two bars is the empty error text of the accepted rule.
        QCOMPARE(result.toString(), QStringLiteral("true||true|true"));

        const QJsonObject file = fileObject(session.vovezeroSettingsPath());
        const QJsonObject metric = file["trafficLightRules"]["T"]["metrics"].toArray().first().toObject();
        // The address may mix text and numbers, and the 2 has to be stored as a number, not as
        // "2".
        QCOMPARE(metric["address"].toArray(), (QJsonArray{"channels", 2, "rms"}));
        QCOMPARE(metric["colors"].toObject(),
                 (QJsonObject{{"a", "#00ff00"}, {"b", "#ffff00"}, {"d", "#ff0000"}}));
        QCOMPARE(metric["ab"].toDouble(), 1.5);
        const QString plain = m_point.toString(QUuid::WithoutBraces);
        QCOMPARE(file["pointThresholds"][plain]["peak"]["colors"].toObject(),
                 (QJsonObject{{"a", "#0000ff"}}));
        QCOMPARE(file["visibleMnemonicMetrics"][plain].toArray(), (QJsonArray{"crest"}));

        // Deleting with the address array that QML passes.
        const QJSValue deleted = engine.evaluate(
            QStringLiteral("session.deleteTrafficLightMetric('T', 'rms', ['channels', 2, 'rms']).success"));
        // Finding the rule needs the 2 passed from JavaScript to equal the 2 in the stored
        // address.
        QCOMPARE(deleted.toBool(), true);
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included after it, as
// done below.
QTEST_MAIN(TestVovezeroSettings)
#include "tst_vovezero_settings.moc"
