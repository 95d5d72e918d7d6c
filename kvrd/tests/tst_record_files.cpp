// The properties of a recording file and the recording item: real WAV files of
// the system's recorder with their sidecars (and hand-made sidecars), files
// that cannot be read, the recording JSON both ways, the sidecar write-back
// and the texts shown for a file.
#include "records_test_support.h"
#include "storage_test_support.h"

#include <kvrd/data/recordModels/files_item.h>
#include <kvrd/data/recordModels/files_props.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/signalModels/records_signals_item.h>
#include <kvrd/data/signalModels/records_signals_model.h>
#include <kvrd/data/signalModels/tacho_options.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <memory>

using kvrd::data::recordModels::files_item;
using kvrd::data::recordModels::files_props;
using kvrd::data::recordModels::records_item;
using namespace records_test;

namespace {

// Both markers are negative so that they share one int column with real byte counts: 0 or more
// means that many leading bytes of a recording, and a plain kept >= 0 test keeps the markers out
// of that branch.
constexpr int missingFile = -1;
constexpr int textFile = -2;

// A complete recording JSON as the records table holds it.
QJsonObject storedRecording()
{
    // The object has 16 top-level keys, the count other tests expect from getOptions(). The size
    // is 2^40, so a pass through a 32-bit int would show up in the round trip. The timestamp is
    // 07:08:09 UTC on 5 March 2024, the moment written in the file name.
    return parse(R"({
        "recordFileName": "record_2024-03-05_07_08_09_x.wav", "recordPath": "/data/p/records/{x}/",
        "recordType": 1, "recordFileSize": 1099511627776, "timestamp": 1709622489,
        "playerTime": 12, "playerChannelsCount": 2, "playerRate": 25600,
        "playerComment": "after repair", "playerDevice": "Vib-4",
        "channelsInfo": [{"name": "A1", "unit": "m/s2", "color": -65536}, {"name": "A2"}],
        "isUseForDiagn": true, "extended": {"freq": 24.5, "operator": "K"},
        "uuid": "{6f1c2a8e-4b7d-4e0f-9a3b-2c5d8e1f0a7b}",
        "tachoOptions": {"recalcTacho": true, "isTachoEnabled": true, "minTacho": 5, "maxTacho": 90,
                         "tachoChannel": 1, "tachoValue": 25, "tachoState": 2,
                         "tachoChannelName": "A2", "tachoFromInfo": 24.5},
        "signalsModel": [{"portNumber": 3, "units": "m/s2", "name": "A1", "scaleFactor": 0.5},
                         {"portNumber": 4, "units": "mm/s", "name": "A2", "scaleFactor": 2}]})");
}

// Names come in model order and unnamed channels give an empty string, so the list has one entry
// per channel and a comparison also checks positions.
QStringList signalNames(const records_item& item)
{
    QStringList names;
    for (const auto* channel : item.signalsModel->items())
        names << channel->name;
    return names;
}

} // namespace

class tst_record_files : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // files left by the row before it.
    void init();

    void recordedFile();
    void sidecarVariants_data();
    void sidecarVariants();
    void unreadableFile_data();
    void unreadableFile();
    void emptyRecording();

    void jsonRoundTrip_data();
    void jsonRoundTrip();
    void jsonWrongTypes_data();
    void jsonWrongTypes();
    void missingIdentityIsNewEachTime();

    void fileSizes_data();
    void fileSizes();
    void channelNamesAndCopies();
    void claimedChannelCounts_data();
    void claimedChannelCounts();
    void channelColour();
    void recordTypeNames_data();
    void recordTypeNames();
    void checkFile();

    void saveInfoWritesCommentAndChannels();
    void saveInfoOnAnUnwritableSidecar();

private:
    // Replacing the pointer in init() destroys the previous QTemporaryDir, which deletes its
    // folder with all files in it. Nothing may keep a path from one row to the next.
    std::unique_ptr<QTemporaryDir> dir;
};

void tst_record_files::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// Records a real file, adds a measured speed to its sidecar and then checks each property against
// what was recorded. The sidecar must be complete before the item is built, because the
// constructor is what reads it.
void tst_record_files::recordedFile()
{
    recording r;
    r.step = 7; // 3000 / 7 = 428.57 samples per second
    r.comment = QStringLiteral("bearing 2, after repair");
    const QString path = record(dir->path(), QStringLiteral("rec"), r);
    QVERIFY(!path.isEmpty());
    // The recorder's "extended" data, such as the speed it measured.
    kvr::hw::player_info_file sidecar(path);
    QJsonObject info = sidecar.data();
    info.insert("extended", QJsonObject{{"freq", 24.5}});
    sidecar.set_data(info, true);

    QObject owner;
    QFile file(path);
    const records_item item(&file, &owner);
    // An item built from a file does not become a child of the object passed with it, unlike one
    // built from the owner alone, as emptyRecording() shows. Here the item lives on the stack, so
    // nothing else may delete it.
    QCOMPARE(item.parent(), nullptr);
    QVERIFY(item.fileReadOk);
    QCOMPARE(item.recordFileName, QStringLiteral("rec.wav"));
    QCOMPARE(item.recordPath, dir->path() + u'/');
    QCOMPARE(item.recordFileSize, QFileInfo(path).size());
    // The timestamp is compared with the clock in both directions with a minute of slack, since
    // the exact second of the recording is not known here.
    QVERIFY(qAbs(item.timestamp.secsTo(QDateTime::currentDateTime())) < 60);
    QCOMPARE(item.playerChannelsCount, 2);
    // 7500 frames at 3000 Hz with every 7th kept: 1072 frames at 428.57 Hz, 2.5 s.
    QCOMPARE(item.playerRate, 428);
    // Rate and duration are both cut to whole numbers, not rounded: 428.57 becomes 428, and 1072 /
    // 428.57 = 2.5 s becomes 2.
    QCOMPARE(item.playerTime, 2);
    QCOMPARE(item.playerComment, r.comment);
    QCOMPARE(item.playerDevice, QStringLiteral("Vib-4"));
    QCOMPARE(item.channelsInfo.size(), 2);
    QCOMPARE(item.channelsInfo.at(1).value("name").toString(), QStringLiteral("A2"));
    QCOMPARE(item.extended, (QJsonObject{{"freq", 24.5}}));

    // A file opened from disk counts as a link and is used for diagnostics from the start; an
    // empty recording has type 0 and is not used.
    QCOMPARE(item.recordType, int(kvrd::customTypes::link));
    QVERIFY(item.isUseForDiagn);
    QVERIFY(!item.uuid.isNull());
    // The speed reaches the item twice, through the extended object and through the tacho options;
    // both must show the 24.5 put into the sidecar.
    QCOMPARE(item.getTachoFromExtended(), 24.5);
    QCOMPARE(item.tachoOptions->tachoFromInfo, 24.5);
    QCOMPARE(item.tachoOptions->maxTacho, 1000.0);
    const auto& channels = item.signalsModel->items();
    QCOMPARE(channels.size(), 2);
    // Port numbers are positions in the file counted from 0, not numbers taken from the channel
    // names "A1" and "A2".
    QCOMPARE(channels.at(0)->portNumber, 0);
    QCOMPARE(channels.at(1)->portNumber, 1);
    QCOMPARE(signalNames(item), (QStringList{"A1", "A2"}));
    QCOMPARE(channels.at(0)->units, QStringLiteral("m/s2"));
    QCOMPARE(channels.at(1)->units, QStringLiteral("mm/s"));
    QCOMPARE(channels.at(0)->scaleFactor, 0.5);
    QCOMPARE(channels.at(1)->scaleFactor, 2.0);
    QVERIFY(item.checkFile());
}

// The expected lists hold two entries in every row, because the WAV file fixes the number of
// channels and the sidecar only describes them. What the sidecar leaves out falls back to an empty
// name and unit, scale 1, speed 0 and the device UNKNOWN_DEVICE.
void tst_record_files::sidecarVariants_data()
{
    QTest::addColumn<QByteArray>("sidecar");
    QTest::addColumn<QString>("device");
    QTest::addColumn<double>("tacho");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("units");
    QTest::addColumn<QList<double>>("scales");

    QTest::newRow("no device name, no extended")
        << QByteArray(R"({"hw": {"channels": [{"name": "X", "unit": "g", "scale": 4}, {"name": "Y"}]}})")
        << "UNKNOWN_DEVICE" << 0.0 << QStringList{"X", "Y"} << QStringList{"g", ""} << QList<double>{4, 1};
    QTest::newRow("channels numbered by position, whatever their names")
        << QByteArray(R"({"hw": {"name": "D", "channels": [{"name": "7"}, {"name": "3"}]}})") << "D" << 0.0
        << QStringList{"7", "3"} << QStringList{"", ""} << QList<double>{1, 1};
    QTest::newRow("fewer sidecar channels than the file holds")
        << QByteArray(R"({"hw": {"name": "D", "channels": [{"name": "only", "scale": 0.25}]}})") << "D" << 0.0
        << QStringList{"only", ""} << QStringList{"", ""} << QList<double>{0.25, 1};
    // Wrong types are dropped, not converted: the scale "2" gives 1 and not 2, the unit 5 gives an
    // empty text and the freq "50" gives 0. The bare 7 in place of a channel object still takes up
    // the second position.
    QTest::newRow("mistyped scale, unit and freq")
        << QByteArray(R"({"hw": {"name": "D", "channels": [{"name": "a", "unit": 5, "scale": "2"}, 7]},
                          "extended": {"freq": "50"}})")
        << "D" << 0.0 << QStringList{"a", ""} << QStringList{"", ""} << QList<double>{1, 1};
    QTest::newRow("extended that is no object")
        << QByteArray(R"({"hw": {"name": "D"}, "extended": [{"freq": 50}]})") << "D" << 0.0
        << QStringList{"", ""} << QStringList{"", ""} << QList<double>{1, 1};
    QTest::newRow("tacho from extended")
        << QByteArray(R"({"hw": {"name": "D", "channels": [{}, {}]}, "extended": {"freq": 12.5}})") << "D"
        << 12.5 << QStringList{"", ""} << QStringList{"", ""} << QList<double>{1, 1};
    QTest::newRow("no sidecar at all") << QByteArray() << "UNKNOWN_DEVICE" << 0.0 << QStringList{"", ""}
                                       << QStringList{"", ""} << QList<double>{1, 1};
}

void tst_record_files::sidecarVariants()
{
    QFETCH(QByteArray, sidecar);
    QFETCH(QString, device);
    QFETCH(double, tacho);
    QFETCH(QStringList, names);
    QFETCH(QStringList, units);
    QFETCH(QList<double>, scales);

    const QString path = record(dir->path(), QStringLiteral("rec"));
    // The recorder writes a sidecar of its own. It has to go first, or the row without a sidecar
    // would read the recorder's data; the check also proves that the file was there.
    QVERIFY(QFile::remove(path + ".info"));
    // An empty byte array stands for a missing sidecar, not for a sidecar of zero length.
    if (!sidecar.isEmpty())
        QVERIFY(writeFile(path + ".info", sidecar));

    QFile file(path);
    const records_item item(&file);
    QVERIFY(item.fileReadOk);
    // The count and the size of channelsInfo follow the WAV file even when the sidecar names one
    // channel or none, so the two always agree for a file that was read.
    QCOMPARE(item.playerChannelsCount, 2);
    QCOMPARE(item.channelsInfo.size(), 2);
    QCOMPARE(item.playerDevice, device);
    QCOMPARE(item.getTachoFromExtended(), tacho);
    QCOMPARE(item.tachoOptions->tachoFromInfo, tacho);
    QCOMPARE(signalNames(item), names);
    QStringList gotUnits;
    QList<double> gotScales;
    for (const auto* channel : item.signalsModel->items()) {
        gotUnits << channel->units;
        gotScales << channel->scaleFactor;
    }
    QCOMPARE(gotUnits, units);
    QCOMPARE(gotScales, scales);
}

void tst_record_files::unreadableFile_data()
{
    // Bytes of a real recording kept, or a stand-in for the file.
    QTest::addColumn<int>("kept");
    QTest::newRow("missing file") << int(missingFile);
    QTest::newRow("text file") << int(textFile);
    // Twelve bytes are the RIFF tag, the size field and the WAVE tag, so the file starts like a
    // recording but has no chunk to describe its format.
    QTest::newRow("RIFF header only") << 12;
    QTest::newRow("header cut inside fmt") << 100;
}

void tst_record_files::unreadableFile()
{
    QFETCH(int, kept);
    const QString path = dir->filePath("broken.wav");
    QByteArray bytes;
    if (kept == textFile) {
        bytes = "not a recording\n";
    } else if (kept >= 0) {
        // The whole recording is made in a subfolder, which keeps its own sidecar and WAV file
        // away from broken.wav and its hand-made sidecar.
        QDir().mkpath(dir->filePath("whole"));
        QFile whole(record(dir->filePath("whole"), QStringLiteral("rec")));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        bytes = whole.read(kept);
    }
    if (kept != missingFile) {
        // The sidecar beside the broken file is valid and carries a comment, a device, a channel
        // and a speed. The empty values expected below therefore show that a sidecar is not used
        // when its WAV file cannot be read.
        QVERIFY(writeFile(path, bytes));
        QVERIFY(writeFile(path + ".info", R"({"comment": "c", "hw": {"name": "D", "channels": [{}]},
                                               "extended": {"freq": 3}})"));
    }

    // The capture has to exist before the item is built, because the constructor logs the read
    // error.
    storage_test::log_capture log;
    QFile file(path);
    const records_item item(&file);
    QVERIFY(!item.fileReadOk);
    // Name, folder and size describe the file on disk and are filled even when reading fails. For
    // the missing file bytes stays empty, so the expected size is 0.
    QCOMPARE(item.recordFileName, QStringLiteral("broken.wav"));
    QCOMPARE(item.recordPath, dir->path() + u'/');
    QCOMPARE(item.recordFileSize, qint64(bytes.size()));
    QCOMPARE(item.playerChannelsCount, 0);
    QCOMPARE(item.playerTime, 0);
    QCOMPARE(item.playerRate, 0);
    QCOMPARE(item.playerComment, QString());
    QCOMPARE(item.playerDevice, QString());
    QVERIFY(item.channelsInfo.isEmpty());
    QVERIFY(item.extended.isEmpty());
    QCOMPARE(item.signalsModel->count(), 0);
    QCOMPARE(item.tachoOptions->tachoFromInfo, 0.0);
    // Still a link used for diagnostics.
    QCOMPARE(item.recordType, 1);
    QVERIFY(item.isUseForDiagn);
    // The path is escaped because its dots would match any character, and both anchors rule out
    // extra text around the message. The time in front varies, so only its shape is given.
    const QString line = QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[files_props\\] ") +
                         QRegularExpression::escape("player_file_wav: error reading file: " + path) + u'$';
    // Exactly one line is expected: a failed read is reported, and reported once.
    QCOMPARE(log.matching(QtDebugMsg, line).size(), 1);
}

void tst_record_files::emptyRecording()
{
    QObject owner;
    // One second earlier than now, so that a timestamp held in whole seconds, which may lie just
    // before the exact time, still passes the lower bound.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Built from the owner alone, the item becomes its child and is deleted with it at the end of
    // the function. A delete here would have to come before that.
    const records_item* item = new records_item(&owner);
    QCOMPARE(item->parent(), &owner);
    QCOMPARE(item->recordType, 0);
    QVERIFY(!item->isUseForDiagn);
    QVERIFY(!item->fileReadOk);
    QVERIFY(!item->uuid.isNull());
    QVERIFY(item->timestamp >= before);
    QCOMPARE(item->signalsModel->count(), 0);
    QCOMPARE(item->tachoOptions->toJson(), kvrd::data::signalModels::tacho_options().toJson());
    // Even an empty recording writes the full set of 16 keys, so readers of the JSON meet the same
    // keys for each recording.
    QCOMPARE(item->getOptions().size(), 16);
}

// Each row has to come back unchanged, including values the program has no name for, such as
// record type 7 or tacho state 9. The timestamps cover one past the largest 32-bit int
// (2147483648) and one day before the epoch (-86400).
void tst_record_files::jsonRoundTrip_data()
{
    QTest::addColumn<QJsonObject>("json");
    const QJsonObject full = storedRecording();
    QTest::newRow("complete recording") << full;
    QTest::newRow("timestamp beyond 2^31 (2100-01-01)") << patched(full, {{"timestamp", 4102444800LL}});
    QTest::newRow("timestamp 2^31") << patched(full, {{"timestamp", 2147483648LL}});
    QTest::newRow("before the epoch") << patched(full, {{"timestamp", -86400}});
    QTest::newRow("unknown record type and tacho source")
        << patched(full, {{"recordType", 7},
                          {"tachoOptions", patched(full["tachoOptions"].toObject(), {{"tachoState", 9}})}});
    // The two channel lists and the channel count change together, so that the row describes a
    // consistent recording with no channels.
    QTest::newRow("no channels") << patched(
        full, {{"channelsInfo", QJsonArray()}, {"signalsModel", QJsonArray()}, {"playerChannelsCount", 0}});
}

void tst_record_files::jsonRoundTrip()
{
    QFETCH(QJsonObject, json);
    const records_item item(json);
    QCOMPARE(item.getOptions(), json);
    QCOMPARE(item.itemToJson(), json);
    QCOMPARE(item.timestamp.toSecsSinceEpoch(), json["timestamp"].toInteger());
    // The stored text is indented JSON of the same object.
    const QString text = item.optionsText();
    // A line break, four spaces and a quote are how Qt's indented JSON starts a top-level key;
    // compact JSON has no such sequence.
    QVERIFY(text.contains(QStringLiteral("\n    \"")));
    QCOMPARE(QJsonDocument::fromJson(text.toUtf8()).object(), json);
    // A second pass through an item gives the same text, so loading and storing a recording again
    // does not change it bit by bit.
    QCOMPARE(records_item(item.getOptions()).optionsText(), text);
}

// Each row breaks one key of the stored recording and gives the value written back for it. That
// value is the default of the key's type, not a conversion: the text "1709622489" gives 0, and the
// rate 1e10, beyond the largest int, gives 0 and is not clamped.
void tst_record_files::jsonWrongTypes_data()
{
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("written");

    QTest::newRow("timestamp as text")
        << QByteArray(R"({"timestamp": "1709622489"})") << "timestamp" << QJsonValue(0);
    QTest::newRow("fractional timestamp")
        << QByteArray(R"({"timestamp": 1.5})") << "timestamp" << QJsonValue(0);
    QTest::newRow("size as text") << QByteArray(R"({"recordFileSize": "5"})") << "recordFileSize"
                                  << QJsonValue(0);
    QTest::newRow("rate beyond int") << QByteArray(R"({"playerRate": 1e10})") << "playerRate"
                                     << QJsonValue(0);
    QTest::newRow("channel count fractional")
        << QByteArray(R"({"playerChannelsCount": 2.5})") << "playerChannelsCount" << QJsonValue(0);
    QTest::newRow("comment as number")
        << QByteArray(R"({"playerComment": 3})") << "playerComment" << QJsonValue("");
    QTest::newRow("channelsInfo object")
        << QByteArray(R"({"channelsInfo": {"name": "a"}})") << "channelsInfo" << QJsonValue(QJsonArray());
    // A channel that is no object becomes an empty one instead of being removed. Otherwise "a"
    // would move from position 1 to position 0 and describe the wrong channel.
    QTest::newRow("channelsInfo with a number")
        << QByteArray(R"({"channelsInfo": [1, {"name": "a"}]})") << "channelsInfo"
        << QJsonValue(QJsonArray{QJsonObject(), QJsonObject{{"name", "a"}}});
    QTest::newRow("extended array") << QByteArray(R"({"extended": [1]})") << "extended"
                                    << QJsonValue(QJsonObject());
    // A uuid that is present but unusable reads as the null uuid. Only a missing key gets a fresh
    // one, see missingIdentityIsNewEachTime().
    QTest::newRow("uuid no identity") << QByteArray(R"({"uuid": "pump-7"})") << "uuid"
                                      << QJsonValue("{00000000-0000-0000-0000-000000000000}");
    QTest::newRow("uuid number") << QByteArray(R"({"uuid": 5})") << "uuid"
                                 << QJsonValue("{00000000-0000-0000-0000-000000000000}");
    QTest::newRow("recordType text") << QByteArray(R"({"recordType": "1"})") << "recordType" << QJsonValue(0);
    // Only a JSON boolean counts here, so the number 1 reads as false.
    QTest::newRow("isUseForDiagn number")
        << QByteArray(R"({"isUseForDiagn": 1})") << "isUseForDiagn" << QJsonValue(false);
    QTest::newRow("tachoOptions array") << QByteArray(R"({"tachoOptions": [1]})") << "tachoOptions"
                                        << QJsonValue(kvrd::data::signalModels::tacho_options().toJson());
    QTest::newRow("signalsModel object")
        << QByteArray(R"({"signalsModel": {"name": "a"}})") << "signalsModel" << QJsonValue(QJsonArray());
}

void tst_record_files::jsonWrongTypes()
{
    QFETCH(QByteArray, patch);
    QFETCH(QString, key);
    QFETCH(QJsonValue, written);
    const QJsonObject json = patched(storedRecording(), parse(patch));
    const records_item item(json);
    const QJsonObject out = item.getOptions();
    QCOMPARE(out.value(key), written);
    // Every other key reads as it stood.
    for (auto it = json.begin(); it != json.end(); ++it) {
        // One bad key must not affect its neighbours. With the channel count read as 0, for
        // example, both channelsInfo entries and both signals still come back.
        if (it.key() != key)
            QCOMPARE(out.value(it.key()), it.value());
    }
    // The bad key is written with its default and not left out, so the count stays at 16.
    QCOMPARE(out.size(), 16);
}

void tst_record_files::missingIdentityIsNewEachTime()
{
    QJsonObject json = storedRecording();
    json.remove("uuid");
    const records_item a(json);
    const records_item b(json);
    QVERIFY(!a.uuid.isNull());
    QVERIFY(!b.uuid.isNull());
    // Two loads of the same JSON give two identities, so an item loaded without a uuid can be
    // found again by it only after its own JSON has been stored.
    QVERIFY(a.uuid != b.uuid);
    // 36 characters of the uuid plus the two braces.
    QCOMPARE(a.getOptions()["uuid"].toString().size(), 38);
}

// A unit is left only when the size is above 1024 of it: 1048576 bytes are exactly 1024 K and stay
// "1.02e+03 K", one byte more gives "1 M". Three significant digits explain the exponent form. K
// is the smallest unit and G the largest, so 5 TiB shows as 5120 G.
void tst_record_files::fileSizes_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("negative") << qint64(-1) << "-";
    QTest::newRow("0") << qint64(0) << "0 K";
    QTest::newRow("1 KiB") << qint64(1024) << "1 K";
    QTest::newRow("1.5 KiB") << qint64(1536) << "1.5 K";
    QTest::newRow("1 MiB stays in K") << qint64(1048576) << "1.02e+03 K";
    QTest::newRow("1 MiB + 1") << qint64(1048577) << "1 M";
    QTest::newRow("300 MiB") << qint64(314572800) << "300 M";
    QTest::newRow("1 GiB stays in M") << qint64(1073741824) << "1.02e+03 M";
    QTest::newRow("1 GiB + 1") << qint64(1073741825) << "1 G";
    QTest::newRow("5 TiB") << qint64(5497558138880) << "5.12e+03 G";
}

void tst_record_files::fileSizes()
{
    QFETCH(qint64, size);
    QFETCH(QString, text);
    files_props props;
    props.recordFileSize = size;
    QCOMPARE(props.getRecordFileSizeHR(), text);
}

void tst_record_files::channelNamesAndCopies()
{
    files_props props(parse(R"({"playerChannelsCount": 3, "channelsInfo": [{"name": "A1"}, {"unit": "g"}],
                                "extended": {"freq": 5}, "recordFileSize": 10})"));
    // A channel without a name gets "Channel" and its index from 0. Channel 1 has an object with
    // no name and channel 2 has no object at all; both take the same fallback.
    QCOMPARE(props.getPlayerChannelNames(), (QStringList{"A1", "Channel1", "Channel2"}));
    QCOMPARE(props.getChannelInfo(-1), QJsonObject());
    // Index 2 is below the channel count of 3 but past the two objects given, and reads as empty
    // just like a negative index.
    QCOMPARE(props.getChannelInfo(2), QJsonObject());

    // Set by hand so that the copy has a value to carry over that differs from false.
    props.fileReadOk = true;
    const files_item copy(&props);
    QVERIFY(copy.fileReadOk);
    QCOMPARE(copy.recordFileSize, qint64(10));
    QCOMPARE(copy.records.size(), 0);
    // The copy holds playerChannelsCount channels, the missing one empty.
    QCOMPARE(copy.channelsInfo.size(), 3);
    QCOMPARE(copy.getChannelInfo(1), (QJsonObject{{"unit", "g"}}));
    QCOMPARE(copy.getChannelInfo(2), QJsonObject());
    // and is deep: changing the original leaves it alone.
    props.extended.insert("freq", 6);
    props.channelsInfo[0].insert("name", "B1");
    QCOMPARE(copy.extended["freq"].toInt(), 5);
    QCOMPARE(copy.getPlayerChannelNames().first(), QStringLiteral("A1"));

    // A copy also drops channel objects beyond the channel count.
    props.playerChannelsCount = 1;
    // The channel list is cut to the count only in the copy; the original still holds its objects
    // after its count was lowered to 1.
    QCOMPARE(files_props(&props).channelsInfo.size(), 1);
}

// The limit of 65535 is the largest value of the 16-bit channel field in a WAV header. A negative
// count gives no names and an empty copy.
void tst_record_files::claimedChannelCounts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("walked");
    // A stored row may claim any count; the names and a copy walk at most the
    // channels a WAV file can hold (a claim of 2e9 ran the process out of memory).
    QTest::newRow("beyond a WAV file") << 2000000000 << 65535;
    QTest::newRow("most a WAV file holds") << 65535 << 65535;
    QTest::newRow("negative") << -5 << 0;
}

void tst_record_files::claimedChannelCounts()
{
    QFETCH(int, count);
    QFETCH(int, walked);
    files_props props(QJsonObject{{"playerChannelsCount", count},
                                  {"channelsInfo", QJsonArray{QJsonObject{{"name", "A1"}}}}});
    // The claimed count itself is kept as stored, here and in the copy below; only the loops over
    // the channels are bounded.
    QCOMPARE(props.playerChannelsCount, count);
    const QStringList names = props.getPlayerChannelNames();
    QCOMPARE(names.size(), walked);
    if (walked > 0) {
        QCOMPARE(names.first(), QStringLiteral("A1"));
        // Names are numbered from 0, so 65535 names end with "Channel65534". A negative count has
        // no first or last name, hence the guard.
        QCOMPARE(names.last(), QStringLiteral("Channel") + QString::number(walked - 1));
    }
    const files_props copy(&props);
    QCOMPARE(copy.playerChannelsCount, count);
    // The copy is filled up from the single stored object to the bounded count with empty ones, or
    // holds none for a negative count.
    QCOMPARE(copy.channelsInfo.size(), walked);
}

void tst_record_files::channelColour()
{
    files_props props(parse(R"({"channelsInfo": [{"name": "a"}]})"));
    props.setChannelColor(0, QColor(255, 0, 0));
    QCOMPARE(props.getChannelInfo(0)["color"].toInt(), -65536); // 0xffff0000 signed
    props.setChannelColor(0, QColor(0, 0x74, 0xff, 0x80));
    // Alpha takes the top byte, so 0x80 makes the stored int negative (-2147453697). The literal
    // is unsigned, and the comparison goes by the same 32 bits.
    QCOMPARE(props.getChannelInfo(0)["color"].toInt(), 0x800074ff);
    // An index outside the list is ignored on both sides. In particular, index 1, one past the
    // end, does not append a channel.
    props.setChannelColor(1, Qt::green);
    props.setChannelColor(-1, Qt::green);
    QCOMPARE(props.channelsInfo.size(), 1);
    // Opaque white has all 32 bits set, which is -1 as a signed int.
    QCOMPARE(files_props::_colorToInt(Qt::white), -1);
}

// A stored recording may hold any number as its type, and the round trip keeps it, so the name
// lookup has to answer for values outside the enumeration too.
void tst_record_files::recordTypeNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("local") << 0 << "Local file";
    QTest::newRow("link") << 1 << "Link";
    QTest::newRow("7") << 7 << "Unknown";
    QTest::newRow("-1") << -1 << "Unknown";
}

void tst_record_files::recordTypeNames()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QCOMPARE(records_item::getRecordTypeName(kvrd::customTypes::recordType(type)), name);
}

void tst_record_files::checkFile()
{
    const QString path = record(dir->path(), QStringLiteral("rec"));
    QFile file(path);
    records_item item(&file);
    QVERIFY(item.checkFile());
    // Without its final "/" the folder and the name join to another file.
    item.recordPath.chop(1);
    QVERIFY(!item.checkFile());
    // The slash is put back first, so that the next check fails because of the file name alone.
    item.recordPath += u'/';
    item.recordFileName = QStringLiteral("gone.wav");
    QVERIFY(!item.checkFile());
}

// Edits a recording, saves it and compares the sidecar on disk before and after. Saving has to
// merge into the existing sidecar, because the item does not hold all of its keys.
void tst_record_files::saveInfoWritesCommentAndChannels()
{
    const QString path = record(dir->path(), QStringLiteral("rec"));
    kvr::hw::player_info_file sidecar(path);
    QJsonObject info = sidecar.data();
    info.insert("extended", QJsonObject{{"freq", 24.5}});
    // The item has no property for this key, so it survives only if saving starts from the
    // sidecar's own content.
    info.insert("ranges", QJsonArray{QJsonObject{{"left", 0.5}, {"right", 1.5}}});
    sidecar.set_data(info, true);
    const QJsonObject before = readJson(path + ".info");

    QFile file(path);
    records_item item(&file);
    item.playerComment = QStringLiteral("edited");
    item.channelsInfo[1].insert("name", "A2 edited");
    // A third channel for a file with two: the sidecar receives channelsInfo as it stands, not
    // limited to the channel count.
    item.channelsInfo.append(QJsonObject{{"name", "extra"}});
    item.saveInfo();

    const QJsonObject after = readJson(path + ".info");
    QCOMPARE(after["comment"].toString(), QStringLiteral("edited"));
    const QJsonArray channels = after["hw"]["channels"].toArray();
    QCOMPARE(channels.size(), 3);
    QCOMPARE(channels[0].toObject(), before["hw"]["channels"][0].toObject());
    QCOMPARE(channels[1]["name"].toString(), QStringLiteral("A2 edited"));
    QCOMPARE(channels[2].toObject(), (QJsonObject{{"name", "extra"}}));
    // What this class does not hold stays as it was.
    QCOMPARE(after["hw"]["name"], before["hw"]["name"]);
    QCOMPARE(after["hw"]["rate"], before["hw"]["rate"]);
    QCOMPARE(after["extended"], before["extended"]);
    QCOMPARE(after["ranges"], before["ranges"]);
    // Just the recording and its sidecar remain, so saving leaves no temporary or backup file
    // behind.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), 2);
}

void tst_record_files::saveInfoOnAnUnwritableSidecar()
{
    const QString path = dir->filePath("rec.wav");
    // A folder where the sidecar belongs: it can be neither read nor replaced.
    QVERIFY(QDir().mkpath(path + ".info"));
    // Built from JSON because no recording is needed: only the folder, the name and the data to
    // write matter, and rec.wav itself does not exist.
    files_props props(parse(R"({"recordFileName": "rec.wav", "playerComment": "c",
                                "channelsInfo": [{"name": "a"}]})"));
    props.recordPath = dir->path() + u'/';
    props.saveInfo();
    QVERIFY(QFileInfo(path + ".info").isDir());
    // The failed save leaves the folder in place and no file beside it, not even a partly written
    // one.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 0);
}

QTEST_MAIN(tst_record_files)
#include "tst_record_files.moc"
