// A point's effective classifier options: selection of its settings, path
// resolution, effective weights and limit types, and the fingerprint.
#include "vovezero/classifier/point_options.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace vovezero::classifier;

namespace {

// Lower case without braces, the form in which classifier_point_uuid is returned and in which
// classifier_points is keyed.
const QString point = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");

// Stops the whole run on malformed text, since an empty object in its place could let a row pass
// without testing what it describes.
QJsonObject object(const char* text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (!doc.isObject())
        qFatal("bad JSON in a test row: %s (%s)", text, qPrintable(error.errorString()));
    return doc.object();
}

// Text that is not a JSON list gives an empty array here, so the literals passed in have to be
// well-formed.
QJsonArray array(const char* text)
{
    return QJsonDocument::fromJson(text).array();
}

} // namespace

// The test methods share their names with the functions they check and hide them inside the class,
// which is why those calls are written with the full namespace.
class TestClassifierOptions : public QObject
{
    Q_OBJECT

private slots:
    void pointOptions_data()
    {
        QTest::addColumn<QJsonObject>("options");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QJsonObject>("expected");
        QTest::addColumn<QString>("error");

        // The point's entry replaces the object-level settings, so weights is [0.5] and not [1].
        // Known names such as step stay, and so does an unfamiliar classifier_ key; the nested
        // classifier_points, unrelated and the capitalised Classifier_x are dropped. The UUID is
        // accepted in capitals and braces but returned in its plain form.
        QTest::newRow("own settings; only selected keys")
            << object(R"({"weights": [1], "classifier_points": {"3f2504e0-4f89-11d3-9a0c-0305e82c3301":
                           {"weights": [0.5], "classifier_enabled": true, "classifier_future": 1, "step": 2,
                            "classifier_points": {}, "unrelated": 1, "Classifier_x": 1}}})")
            << "{" + point.toUpper() + "}"
            << object(R"({"weights": [0.5], "classifier_enabled": true, "classifier_future": 1, "step": 2,
                          "classifier_point_uuid": "3f2504e0-4f89-11d3-9a0c-0305e82c3301"})")
            << "";
        // Without an entry of its own the point gets the object-level settings, but these name
        // another point. They are still returned, with classifier_enabled forced to false and the
        // UUID replaced by the requested one.
        QTest::newRow("object-level settings of another point are disabled")
            << object(R"({"weights": [1], "classifier_enabled": true, "name_file_testData": "t.csv",
                          "classifier_point_uuid": "7c9e6679-7425-40de-944b-e07fc1f90ae7", "title": "x"})")
            << point << object(R"({"weights": [1], "classifier_enabled": false, "name_file_testData": "t.csv",
                          "classifier_point_uuid": "3f2504e0-4f89-11d3-9a0c-0305e82c3301"})")
            << "";
        // UUIDs are compared by value, not as text, so classifier_enabled keeps its true here.
        QTest::newRow("object-level settings of this point, written in braces and capitals")
            << object(R"({"classifier_enabled": true,
                          "classifier_point_uuid": "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"})")
            << point << object(R"({"classifier_enabled": true,
                          "classifier_point_uuid": "3f2504e0-4f89-11d3-9a0c-0305e82c3301"})")
            << "";
        // An empty classifier_points counts as having no entry. Settings that name no point are
        // not taken to belong to the requested one, so they come back disabled.
        QTest::newRow("object-level settings without a point")
            << object(R"({"classifier_enabled": true, "classifier_points": {}})") << point
            << object(R"({"classifier_enabled": false,
                          "classifier_point_uuid": "3f2504e0-4f89-11d3-9a0c-0305e82c3301"})")
            << "";
        // The step is 1 from the object level, not 9 from the other point. classifier_enabled is
        // added as false even though the input does not have it.
        QTest::newRow("another point's member is not used")
            << object(
                   R"({"classifier_points": {"7c9e6679-7425-40de-944b-e07fc1f90ae7": {"step": 9}}, "step": 1})")
            << point << object(R"({"step": 1, "classifier_enabled": false,
                          "classifier_point_uuid": "3f2504e0-4f89-11d3-9a0c-0305e82c3301"})")
            << "";
        QTest::newRow("invalid point")
            << object("{}") << "not-a-uuid" << QJsonObject() << "Не определена точка классификатора.";
        // The null UUID is well-formed, so it has to be refused apart from the parsing check.
        QTest::newRow("null point") << object("{}") << "00000000-0000-0000-0000-000000000000" << QJsonObject()
                                    << "Не определена точка классификатора.";
        // A classifier_points of the wrong type is an error and does not lead back to the
        // object-level settings; the same holds for the point's own member in the next row.
        QTest::newRow("points as a list") << object(R"({"classifier_points": []})") << point << QJsonObject()
                                          << "Настройки классификаторов точек повреждены.";
        QTest::newRow("point's member as text")
            << object(R"({"classifier_points": {"3f2504e0-4f89-11d3-9a0c-0305e82c3301": "x"}})") << point
            << QJsonObject() << "Настройки классификатора точки повреждены.";
    }

    void pointOptions()
    {
        QFETCH(QJsonObject, options);
        QFETCH(QString, uuid);
        QFETCH(QJsonObject, expected);
        QFETCH(QString, error);
        // The preset text shows whether the function touches the message: on success it must leave
        // it alone, on failure it must replace it.
        QString message = QStringLiteral("unset");
        QCOMPARE(vovezero::classifier::pointOptions(options, uuid, &message), expected);
        QCOMPARE(message, error.isEmpty() ? QStringLiteral("unset") : error);
        // Without an out-parameter the answer is the same.
        QCOMPARE(vovezero::classifier::pointOptions(options, uuid), expected);
    }

    void resolvePath_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // An empty path means that no file is set, so it must not turn into the base folder.
        QTest::newRow("empty") << "/p"
                               << ""
                               << "";
        QTest::newRow("relative") << "/data/project"
                                  << "train.csv"
                                  << "/data/project/train.csv";
        // The text is joined to the base and then cleaned: sub/.. cancels out and the double slash
        // becomes one, leaving x/train.csv.
        QTest::newRow("relative with parent segment") << "/data/project"
                                                      << "sub/../x//train.csv"
                                                      << "/data/project/x/train.csv";
        // The base plays no part once the text is absolute.
        QTest::newRow("absolute is only cleaned") << "/data/project"
                                                  << "/tmp/./a/../b.csv"
                                                  << "/tmp/b.csv";
        // The URL becomes a local path, with its percent escapes decoded as UTF-8.
        QTest::newRow("file URL") << "/data/project"
                                  << "file:///srv/csv/%D0%B0.csv"
                                  << "/srv/csv/а.csv";
        // Only the file scheme is treated as a URL, so a relative name that happens to contain a
        // colon still resolves against the base.
        QTest::newRow("other URL scheme stays a relative text") << "/p"
                                                                << "http:x.csv"
                                                                << "/p/http:x.csv";
    }

    void resolvePath()
    {
        QFETCH(QString, base);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(vovezero::classifier::resolvePath(base, text), expected);
    }

    void resolvedOptions()
    {
        // Only the keys that hold file names are resolved: l.csv moves under /base, the empty name
        // stays empty, and window_size stays as it is although its text looks like a file name.
        const QJsonObject options = object(
            R"({"name_file_learnData": "a/../l.csv", "name_file_testData": "", "window_size": "x.csv"})");
        const QJsonObject resolved = vovezero::classifier::resolvedOptions(options, "/base");
        QCOMPARE(resolved.value("name_file_learnData").toString(), QStringLiteral("/base/l.csv"));
        QCOMPARE(resolved.value("name_file_testData").toString(), QString());
        QCOMPARE(resolved.value("window_size").toString(), QStringLiteral("x.csv"));
        // A value that is not text passes through unchanged instead of being turned into a path or
        // dropped.
        QCOMPARE(vovezero::classifier::resolvedOptions(object(R"({"name_file_testData": 5})"), "/b"),
                 object(R"({"name_file_testData": 5})"));
    }

    void effectiveWeights_data()
    {
        QTest::addColumn<QJsonObject>("options");
        QTest::addColumn<QJsonArray>("expected");
        QTest::newRow("missing") << QJsonObject() << QJsonArray();
        QTest::newRow("not a list") << object(R"({"weights": 1})") << QJsonArray();
        QTest::newRow("weights") << object(R"({"weights": [0, 0.5]})") << array("[0, 0.5]");
        // Each entry becomes 1 whatever it held, even the text "x", so the list keeps its length
        // and still matches the parameters one to one.
        QTest::newRow("weighting off")
            << object(R"({"weights": [0, 0.5, "x"], "classifier_use_weights": false})") << array("[1, 1, 1]");
        // Only the boolean false turns weighting off; the text "false" leaves the weights in
        // force.
        QTest::newRow("off as text does not count")
            << object(R"({"weights": [0, 0.5], "classifier_use_weights": "false"})") << array("[0, 0.5]");
    }

    void effectiveWeights()
    {
        QFETCH(QJsonObject, options);
        QFETCH(QJsonArray, expected);
        QCOMPARE(vovezero::classifier::effectiveWeights(options), expected);
    }

    void effectiveThresholdTypes_data()
    {
        QTest::addColumn<QJsonObject>("options");
        QTest::addColumn<QJsonArray>("expected");
        // Texts are trimmed and put in lower case, while the number 3 passes through for others to
        // judge. The given list also wins over quantity_params: it is not padded to nine entries.
        QTest::newRow("given")
            << object(R"({"deviation_limit_types": [" Absolute ", "PERCENT", 3], "quantity_params": 9})")
            << array(R"(["absolute", "percent", 3])");
        // The key is present, so the default is not applied, even though a count of 2 is
        // available.
        QTest::newRow("given, not a list")
            << object(R"({"deviation_limit_types": "percent", "quantity_params": 2})") << QJsonArray();
        // Without given types each of the three parameters gets percent.
        QTest::newRow("absent, by count")
            << object(R"({"quantity_params": 3})") << array(R"(["percent", "percent", "percent"])");
        // Only a whole number serves as the count: 2.5 is not rounded to 2 or 3.
        QTest::newRow("absent, count fractional") << object(R"({"quantity_params": 2.5})") << QJsonArray();
        // A count beyond the accepted range gives an empty list, not a shortened one.
        QTest::newRow("absent, count 129") << object(R"({"quantity_params": 129})") << QJsonArray();
        // Text is not converted to a number, even when it reads like one.
        QTest::newRow("absent, count as text") << object(R"({"quantity_params": "2"})") << QJsonArray();
        QTest::newRow("absent, no count") << QJsonObject() << QJsonArray();
    }

    void effectiveThresholdTypes()
    {
        QFETCH(QJsonObject, options);
        QFETCH(QJsonArray, expected);
        QCOMPARE(vovezero::classifier::effectiveThresholdTypes(options), expected);
    }

    void fingerprint()
    {
        // Mixes keys that enter the fingerprint, such as weights and classifier_model, with others
        // that do not, such as classifier_enabled and window_size, so both kinds can be varied
        // from one starting point.
        const QJsonObject base = object(R"({"weights": [1, 0.5], "name_params_arr": ["a", "b"],
            "classifier_model": {"version": 2, "training_data": [[1, 2], [3, 4]], "created_utc": "x"},
            "classifier_point_uuid": "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "classifier_enabled": true,
            "name_file_testData": "/t.csv", "window_size": 50})");
        const QString hash = configurationFingerprint(base);
        // SHA-256 gives 32 bytes, written as 64 hex digits.
        QCOMPARE(hash.size(), 64);
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(hash).hasMatch());

        // Independent of the order of keys at every level.
        const QJsonObject reordered = object(R"({"window_size": 50,
            "classifier_model": {"created_utc": "x", "training_data": [[1, 2], [3, 4]], "version": 2},
            "classifier_point_uuid": "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "name_params_arr": ["a", "b"],
            "weights": [1, 0.5]})");
        // The reordered object also lacks classifier_enabled and name_file_testData, so leaving
        // out a key that does not count must not alter the hash either.
        QCOMPARE(configurationFingerprint(reordered), hash);

        // Keys outside the fingerprint do not change it.
        for (const char* key : {"classifier_enabled", "name_file_testData", "window_size", "step",
                                "classifier_training_ranges", "name_file_learnData"}) {
            // Each key starts from a fresh copy, so that a difference can be traced to that key
            // alone. Keys absent from base, such as step, are added; the others are overwritten.
            QJsonObject changed = base;
            changed.insert(QLatin1String(key), QStringLiteral("changed"));
            QCOMPARE(configurationFingerprint(changed), hash);
        }
        // One weight, a model value or a flag do.
        QJsonObject weight = base;
        weight.insert("weights", array("[1, 0.25]"));
        QVERIFY(configurationFingerprint(weight) != hash);
        QJsonObject model = base;
        model.insert("classifier_model", object(R"({"version": 2, "training_data": [[1, 2], [3, 5]]})"));
        QVERIFY(configurationFingerprint(model) != hash);
        QJsonObject flag = base;
        // The flag is absent from base, so an explicit false must hash differently from a missing
        // flag.
        flag.insert("classifier_use_general_threshold", false);
        QVERIFY(configurationFingerprint(flag) != hash);

        // The hash of the compact selected keys, and of "{}" when none is present.
        const QByteArray text =
            R"({"classifier_point_uuid":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","weights":[1,0.5]})";
        // The step is left out of the hashed text, and the keys stand in sorted order with no
        // spaces, although the input lists weights first. Changing this serialisation would change
        // every fingerprint made from it.
        QCOMPARE(configurationFingerprint(object(R"({"weights": [1, 0.5], "step": 3,
                                                  "classifier_point_uuid": "3f2504e0-4f89-11d3-9a0c-0305e82c3301"})")),
                 QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
        // Neither key is selected, so options made up only of such keys share the fingerprint of
        // empty options.
        QCOMPARE(configurationFingerprint(object(R"({"classifier_enabled": true, "most_corr": 1})")),
                 QStringLiteral("44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a"));
    }
};

QTEST_GUILESS_MAIN(TestClassifierOptions)
#include "tst_classifier_options.moc"
