// The recorder controller's measurement preferences: the repairs of the load,
// the validated single-key changes, the write through the session's vovezero
// settings (read back from disk) with its failure and retry, and the defaults
// without a project.

#include "recorder_controller_test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace recorder_test;

namespace {

// The tests reach the settings file through this path on disk, next to the project in the
// fixture's folder. equalValueAndRetry() also turns the path into a directory to make a write
// fail.
QString settingsPath(const Fixture& f)
{
    return f.folder.filePath(QStringLiteral("p.vovezero.json"));
}

// Puts a "measurements" object on disk as the stored state of a load, so the callers run it before
// openProject(). A failed write marks the test as failed, but the macro returns from this helper
// and not from the caller.
void writeSettings(const Fixture& f, const QJsonObject& measurements)
{
    QVERIFY(session_test::writeFile(
        settingsPath(f),
        QJsonDocument(QJsonObject{{"version", 1}, {"measurements", measurements}}).toJson()));
}

// Reads the file afresh on each call, so the checks see what was written and not what the
// controller holds. An absent file or key gives an empty object, because each JSON step falls back
// to an empty value.
QJsonObject storedMeasurements(const Fixture& f)
{
    return QJsonDocument::fromJson(session_test::readFile(settingsPath(f)))
        .object()
        .value("measurements")
        .toObject();
}

// The expected preferences of a project with nothing stored, and of a controller without a
// project. The map also fixes the set of keys that every load has to produce.
QVariantMap defaults()
{
    return {{"compactMode", true},     {"analysisCompactMode", false}, {"durationSeconds", 10},
            {"durationMode", "point"}, {"comment", QString()},         {"route", QVariantMap()}};
}

} // namespace

// Each test builds its own Fixture, so no settings carry over between tests. Tests that need
// stored settings pass false, write the file and then call openProject() themselves.
class RecorderControllerPreferencesTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the stored object, the key to look at and the repaired value. The expected
    // QVariant also carries the type the controller has to return.
    void loadRepairs_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("missing length") << QJsonObject{} << "durationSeconds" << QVariant(10);
        // A stored number out of range moves to the nearest bound: 0 becomes 1 and not the default
        // 10.
        QTest::newRow("zero length") << QJsonObject{{"durationSeconds", 0}} << "durationSeconds"
                                     << QVariant(1);
        // The upper bound is 86400 s, which is 24 hours.
        QTest::newRow("long length") << QJsonObject{{"durationSeconds", 100000}} << "durationSeconds"
                                     << QVariant(86400);
        // Text that is no number ends at 1, the same as a stored 0. The default 10 applies when
        // the key is missing.
        QTest::newRow("text length") << QJsonObject{{"durationSeconds", "abc"}} << "durationSeconds"
                                     << QVariant(1);
        QTest::newRow("numeric text length")
            << QJsonObject{{"durationSeconds", "25"}} << "durationSeconds" << QVariant(25);
        // "script" is not accepted as a stored mode and falls back to "point", although
        // startRecord() knows a mode of that name.
        QTest::newRow("script mode") << QJsonObject{{"durationMode", "script"}} << "durationMode"
                                     << QVariant("point");
        QTest::newRow("mode case") << QJsonObject{{"durationMode", "Custom"}} << "durationMode"
                                   << QVariant("point");
        QTest::newRow("continuous") << QJsonObject{{"durationMode", "continuous"}} << "durationMode"
                                    << QVariant("continuous");
        // The number 0 is converted to false and so overrides the default true. The type check in
        // loadRepairs() makes sure it is no longer a number.
        QTest::newRow("compact as number")
            << QJsonObject{{"compactMode", 0}} << "compactMode" << QVariant(false);
        QTest::newRow("route not an object")
            << QJsonObject{{"route", "tree"}} << "route" << QVariant(QVariantMap());
        // The load keeps a comment of any length shown here, while setMeasurementPreference() cuts
        // a new one to 4096 units, see commentCut().
        QString longComment(5000, QLatin1Char('x'));
        QTest::newRow("long comment kept")
            << QJsonObject{{"comment", longComment}} << "comment" << QVariant(longComment);
    }

    void loadRepairs()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        // The project stays closed until the file is written, because the preferences are taken
        // from it when the project opens.
        Fixture f({}, false);
        writeSettings(f, stored);
        QVERIFY(f.openProject());
        RecorderController* recorder = f.recorder();
        const QVariantMap prefs = recorder->measurementPreferences();
        // Whatever was stored, the full set of keys is present. QVariantMap keeps its keys sorted,
        // so the two lists can be compared directly.
        QCOMPARE(prefs.keys(), defaults().keys());
        QCOMPARE(prefs.value(key), expected);
        // QVariant equality converts between numeric types, so 0 would pass for false above. The
        // type has to be compared separately.
        QCOMPARE(prefs.value(key).typeId(), expected.typeId());
    }

    // Ports: negatives and texts dropped, a set written back ascending; wrong
    // types of the maps give empty maps; other keys of "measurements" survive.
    void loadAndSaveKeepsStructure()
    {
        Fixture f({}, false);
        // For dev-a, -2 and "x" fall out of [3, 1, -2, "x"] and the rest is written back as [1,
        // 3]. dev-b and dev-c keep their keys with empty arrays, although 7 was no array at all.
        writeSettings(f, QJsonObject{{"previewPorts", QJsonObject{{"dev-a", QJsonArray{3, 1, -2, "x"}},
                                                                  {"dev-b", QJsonArray{"y"}},
                                                                  {"dev-c", 7}}},
                                     {"lastRecord", QJsonObject{{"uuid", "r1"}}},
                                     {"recordWarnings", QJsonArray{1, 2}},
                                     {"operatorNote", "keep me"}});
        QVERIFY(f.openProject());
        RecorderController* recorder = f.recorder();
        QCOMPARE(recorder->lastRecord(), (QVariantMap{{"uuid", "r1"}}));

        // Changing one key writes the other preferences too, so the repaired values can be read
        // back from the file below.
        recorder->setMeasurementPreference("durationSeconds", 30);
        QCOMPARE(recorder->preferencesError(), QString());
        const QJsonObject stored = storedMeasurements(f);
        QCOMPARE(stored.value("durationSeconds").toInt(), 30);
        QCOMPARE(stored.value("operatorNote").toString(), QStringLiteral("keep me"));
        QCOMPARE(
            stored.value("previewPorts").toObject(),
            (QJsonObject{{"dev-a", QJsonArray{1, 3}}, {"dev-b", QJsonArray{}}, {"dev-c", QJsonArray{}}}));
        QCOMPARE(stored.value("lastRecord").toObject(), (QJsonObject{{"uuid", "r1"}}));
        QCOMPARE(stored.value("recordWarnings").toObject(), QJsonObject());
        // These keys were absent from the stored object, so the defaults are written out together
        // with the changed key.
        QCOMPARE(stored.value("compactMode").toBool(), true);
        QCOMPARE(stored.value("durationMode").toString(), QStringLiteral("point"));
        QVERIFY(stored.value("route").isObject());
    }

    void setPreference_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected"); // invalid: refused
        QTest::newRow("length 1") << "durationSeconds" << QVariant(1) << QVariant(1);
        QTest::newRow("length 86400") << "durationSeconds" << QVariant(86400) << QVariant(86400);
        // A change is stricter than a load: 0 and 86401 are refused here, while the load moves
        // such values to the nearest bound.
        QTest::newRow("length 0") << "durationSeconds" << QVariant(0) << QVariant();
        QTest::newRow("length 86401") << "durationSeconds" << QVariant(86401) << QVariant();
        QTest::newRow("length text") << "durationSeconds" << QVariant("ten") << QVariant();
        // Numeric text is converted, and both the controller and the file then hold a value equal
        // to the number 20.
        QTest::newRow("length numeric text") << "durationSeconds" << QVariant("20") << QVariant(20);
        QTest::newRow("mode custom") << "durationMode" << QVariant("custom") << QVariant("custom");
        QTest::newRow("mode script") << "durationMode" << QVariant("script") << QVariant();
        QTest::newRow("mode case") << "durationMode" << QVariant("Point") << QVariant();
        QTest::newRow("compact off") << "compactMode" << QVariant(false) << QVariant(false);
        QTest::newRow("analysis compact") << "analysisCompactMode" << QVariant(1) << QVariant(true);
        QTest::newRow("comment") << "comment" << QVariant("смена 2") << QVariant("смена 2");
        // route and previewPorts belong to the stored object but cannot be changed through this
        // single-key call.
        QTest::newRow("route ignored") << "route" << QVariant(QVariantMap{{"mode", "empty"}}) << QVariant();
        QTest::newRow("previewPorts ignored") << "previewPorts" << QVariant(QVariantMap{}) << QVariant();
        QTest::newRow("unknown key") << "colour" << QVariant("red") << QVariant();
    }

    void setPreference()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        Fixture f;
        RecorderController* recorder = f.recorder();
        const QVariantMap before = recorder->measurementPreferences();
        QSignalSpy changed(recorder, &RecorderController::preferencesChanged);
        recorder->setMeasurementPreference(key, value);
        if (!expected.isValid()) {
            // A refusal is silent: no value changes, no signal is sent and no file appears. The
            // fresh fixture has no settings file, so a write would show as a new one.
            QCOMPARE(recorder->measurementPreferences(), before);
            QCOMPARE(changed.count(), 0);
            QVERIFY(!QFile::exists(settingsPath(f)));
            return;
        }
        QCOMPARE(recorder->measurementPreferences().value(key), expected);
        // Each accepted row has to differ from its default. An equal value writes nothing and
        // sends no signal, so a row such as durationSeconds 10 would fail here.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(storedMeasurements(f).value(key).toVariant(), expected);
    }

    // 5000 units with an emoji whose high half is unit 4096: the cut stops
    // before the pair instead of keeping a lone surrogate.
    void commentCut()
    {
        Fixture f;
        RecorderController* recorder = f.recorder();
        const QString plain(5000, QLatin1Char('a'));
        recorder->setMeasurementPreference("comment", plain);
        QCOMPARE(recorder->measurementPreferences().value("comment").toString(), plain.left(4096));

        // The 4095 letters fill indexes 0 to 4094, the high half of the emoji sits at 4095 and the
        // low half at 4096. With 903 more letters the text has 4095 + 2 + 903 = 5000 units, and
        // the cut keeps 4095.
        const QString emoji =
            QString(4095, QLatin1Char('b')) + QStringLiteral("\U0001F600") + QString(903, 'c');
        QCOMPARE(emoji.size(), 5000);
        recorder->setMeasurementPreference("comment", emoji);
        const QString stored = recorder->measurementPreferences().value("comment").toString();
        QCOMPARE(stored, QString(4095, QLatin1Char('b')));
        // The file gets the cut text, not the one passed in.
        QCOMPARE(storedMeasurements(f).value("comment").toString(), stored);

        // The pair wholly inside the limit stays.
        const QString inside =
            QString(4094, QLatin1Char('d')) + QStringLiteral("\U0001F600") + QString(10, 'e');
        // Here the pair takes indexes 4094 and 4095, so the first 4096 units end right after it
        // and the ten trailing letters are dropped.
        recorder->setMeasurementPreference("comment", inside);
        QCOMPARE(recorder->measurementPreferences().value("comment").toString(), inside.left(4096));
    }

    // An equal value writes nothing while the last write succeeded, and
    // retries the write while it failed.
    void equalValueAndRetry()
    {
        Fixture f;
        RecorderController* recorder = f.recorder();
        // A directory in place of the file makes the write fail while the project's folder stays
        // usable.
        QVERIFY(QDir().mkpath(settingsPath(f)));
        // A write at this point would hit the directory and leave an error, so the empty error
        // text shows that none was tried.
        recorder->setMeasurementPreference("compactMode", true); // already stored
        QCOMPARE(recorder->preferencesError(), QString());

        QSignalSpy changed(recorder, &RecorderController::preferencesChanged);
        recorder->setMeasurementPreference("compactMode", false);
        // The controller's prefix stands before the session's own message. What follows the last
        // colon is left open, since it depends on the cause of the failure.
        QVERIFY(recorder->preferencesError().startsWith(QStringLiteral(
            "Не удалось сохранить настройки измерений: Не удалось сохранить настройки анализатора: ")));
        // The new value holds in memory even though it did not reach the disk.
        QCOMPARE(recorder->measurementPreferences().value("compactMode"), QVariant(false));
        QCOMPARE(changed.count(), 1);

        // The value is equal to the current one, but the failed write is still pending, so the
        // call writes again and sends the signal again.
        recorder->setMeasurementPreference("compactMode", false); // retry, fails again
        QCOMPARE(changed.count(), 2);
        QVERIFY(!recorder->preferencesError().isEmpty());

        // With the directory gone the path is free, and the same equal value now completes the
        // write and clears the error.
        QVERIFY(QDir(settingsPath(f)).removeRecursively());
        recorder->setMeasurementPreference("compactMode", false); // retry succeeds
        QCOMPARE(recorder->preferencesError(), QString());
        QCOMPARE(storedMeasurements(f).value("compactMode").toBool(), false);
        QCOMPARE(changed.count(), 3);

        // After the successful write the equal value is ignored again, and the count stays at 3.
        recorder->setMeasurementPreference("compactMode", false);
        QCOMPARE(changed.count(), 3);
    }

    void noProject()
    {
        Fixture f({}, false);
        writeSettings(
            f, QJsonObject{{"durationSeconds", 50}, {"previewPorts", QJsonObject{{"d", QJsonArray{1}}}}});
        QVERIFY(f.openProject());
        RecorderController* recorder = f.recorder();
        QCOMPARE(recorder->measurementPreferences().value("durationSeconds"), QVariant(50));
        // The raw bytes are kept, so that even a rewrite with the same meaning but another layout
        // would be noticed at the end.
        const QByteArray before = session_test::readFile(settingsPath(f));

        f.session->closeProject();
        // Closing the project drops the loaded values: the length goes from 50 back to 10.
        QCOMPARE(recorder->measurementPreferences(), defaults());
        QCOMPARE(recorder->lastRecord(), QVariantMap());
        QCOMPARE(recorder->preferencesError(), QString());
        // Without a project a valid change is not held in memory either, and it does not reach the
        // file of the closed project.
        recorder->setMeasurementPreference("durationSeconds", 20);
        QCOMPARE(recorder->measurementPreferences(), defaults());
        QCOMPARE(session_test::readFile(settingsPath(f)), before);
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included here
// after the class.
QTEST_MAIN(RecorderControllerPreferencesTest)
#include "tst_recorder_controller_preferences.moc"
