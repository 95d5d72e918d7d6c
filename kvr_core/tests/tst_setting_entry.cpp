/*
 * Checks the JSON objects that the setting_entry builders return against literal JSON text. The
 * data slot fills a table with one row per builder call, holding the built object beside its
 * expected text. Qt Test then runs the test slot once per row, which parses the text and compares
 * the two objects. The builders run while the table is being filled, so a crash in one of them
 * ends the run before the first comparison.
 */
#include "kvr_core/setting_entry.h"

#include <QJsonDocument>
#include <QTest>

using kvr::setting_entry;

class tst_setting_entry : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with the test by name: the test's name plus "_data". Renaming one
    // without the other leaves the test without its rows.
    void writes_the_entry_of_its_kind_data();
    void writes_the_entry_of_its_kind();
};

// Each row: an entry as the producers wrote it by hand, in JSON text, and the
// builder's call for it.
void tst_setting_entry::writes_the_entry_of_its_kind_data()
{
    // Each row must stream its values in this column order and with exactly these types; QFETCH
    // looks the columns up by these names.
    QTest::addColumn<QJsonObject>("built");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("text") << setting_entry::text(QStringLiteral("ai0"), QStringLiteral("Name"))
                          << QByteArray(R"({"type": "text", "value": "ai0", "label": "Name"})");
    QTest::newRow("caption") << setting_entry::caption(QStringLiteral("1000.00"), QStringLiteral("Rate"))
                             << QByteArray(R"({"type": "label", "value": "1000.00", "label": "Rate"})");
    QTest::newRow("number") << setting_entry::number(2.5, 1e-06, 1000000, 6, QStringLiteral("Scale"))
                            << QByteArray(R"({"type": "double", "value": 2.5, "min": 1e-06, "max": 1000000,
                                              "prec": 6, "label": "Scale"})");
    // The overload without a precision leaves the "prec" key out instead of writing a default.
    QTest::newRow("number without prec")
        << setting_entry::number(9.81, 1e-06, 1000000, QStringLiteral("Clbr action"))
        << QByteArray(
               R"({"type": "double", "value": 9.81, "min": 1e-06, "max": 1000000, "label": "Clbr action"})");
    QTest::newRow("unbounded number") << setting_entry::unbounded_number(25600.0, 1, QStringLiteral("Rate"))
                                      << QByteArray(R"({"type": "double", "value": 25600, "prec": 1,
                                                        "label": "Rate"})");
    // The colour is written as a plain decimal number: 0xff8000 is 255 * 65536 + 128 * 256 =
    // 16744448.
    QTest::newRow("color") << setting_entry::color(0xff8000, QStringLiteral("Color"))
                           << QByteArray(R"({"type": "color", "value": 16744448, "label": "Color"})");
    QTest::newRow("check") << setting_entry::check(true, QStringLiteral("Inverse"))
                           << QByteArray(R"({"type": "checkbox", "value": true, "label": "Inverse"})");
    QTest::newRow("choice of texts")
        << setting_entry::choice(1, QJsonArray{QStringLiteral("Unit"), QStringLiteral("dB")},
                                 QStringLiteral("View"))
        << QByteArray(R"({"type": "combobox", "value": 1, "items": ["Unit", "dB"], "label": "View"})");
    // The value 3 matches the "data" of the second item and is no index, as the list has two
    // items.
    QTest::newRow("choice of items")
        << setting_entry::choice(3,
                                 QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("Lowpass")},
                                                        {QStringLiteral("data"), 0}},
                                            QJsonObject{{QStringLiteral("text"), QStringLiteral("Bandpass1")},
                                                        {QStringLiteral("data"), 3}}},
                                 QStringLiteral("Type"))
        << QByteArray(R"({"type": "combobox", "value": 3, "label": "Type",
                          "items": [{"text": "Lowpass", "data": 0}, {"text": "Bandpass1", "data": 3}]})");
    QTest::newRow("editable choice")
        << setting_entry::editable_choice(QStringLiteral("g"),
                                          QJsonArray{QStringLiteral("V"), QStringLiteral("g")},
                                          QStringLiteral("Unit"))
        << QByteArray(R"({"type": "combobox", "value": "g", "editable": true, "label": "Unit",
                          "items": ["V", "g"]})");
    QTest::newRow("group") << setting_entry::group(QStringLiteral("filter_bsf"))
                           << QByteArray(R"({"type": "group", "label": "filter_bsf"})");
    // An entry without a "type" key; adding one would fail the comparison.
    QTest::newRow("shown") << setting_entry::shown(0.5, QStringLiteral("Acq. time"))
                           << QByteArray(R"({"value": 0.5, "label": "Acq. time"})");
    QTest::newRow("applied number") << setting_entry::applied_number(1.25, QStringLiteral("Clbr constant"))
                                    << QByteArray(
                                           R"({"value": 1.25, "to_double": true, "label": "Clbr constant",
                                                      "apply_button": true})");
}

void tst_setting_entry::writes_the_entry_of_its_kind()
{
    QFETCH(QJsonObject, built);
    QFETCH(QByteArray, expected);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(expected, &error);
    // Text that does not parse would give an empty object and a misleading mismatch below, so the
    // row fails here with the parser's message.
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    // Objects compare by keys and values, so key order and spacing in the text do not matter, but
    // a missing or additional key fails.
    QCOMPARE(built, document.object());
}

QTEST_APPLESS_MAIN(tst_setting_entry)
#include "tst_setting_entry.moc"
