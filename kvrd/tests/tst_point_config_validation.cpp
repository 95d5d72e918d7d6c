// Publication validation: head rules, safe paths, the document rules, the
// file map a publication yields and the check of a revision directory.
#include "../data/sync/point_config_checks.h"
#include "point_config_test_support.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

using kvrd::data::sync::point_config_checks;
using namespace point_config_test;

using publication_edit = std::function<void(publication&)>;
// Test rows keep their edit in a QVariant-based table. Without this declaration addColumn and
// QFETCH would not compile for the std::function type.
Q_DECLARE_METATYPE(publication_edit)
using head_edit = std::function<void(QJsonObject&)>;
Q_DECLARE_METATYPE(head_edit)

namespace {

// The letters in this identity matter. The "project upper case" row only changes the text because
// there are hexadecimal letters to change; pointId, made of digits, would come out the same.
const QUuid projectId = QUuid::fromString(QStringLiteral("{1111aaaa-1111-1111-1111-111111111111}"));
const QUuid pointId = QUuid::fromString(QStringLiteral("{22222222-2222-2222-2222-222222222222}"));

// The tests compare these messages as whole strings, so a reworded message in the client has to be
// changed here too. Which message appears also shows which rule refused the input, and some rows
// depend on that.
const QString identity = QStringLiteral("Publication identity, size or checksum is invalid.");
const QString format = QStringLiteral("Publication JSON or format is invalid.");
const QString inconsistent = QStringLiteral("Publication snapshot is internally inconsistent.");
const QString leaves = QStringLiteral("A daemon file reference leaves the configuration directory.");
const QString unsafe = QStringLiteral("Publication contains an unsafe or duplicate file path.");
const QString incomplete =
    QStringLiteral("The active publication is missing a required device, script or selected configuration.");

} // namespace

// One client, initialized once, serves the whole class. The head, path and symbolic link rules are
// called directly on point_config_checks, while the document rules go through the client's test
// access. Validation only fills the caller's map and message, so those rows do not depend on each
// other. checkFiles also writes revision directories into the shared work directory, and therefore
// needs a new revision number for each row.
class tst_point_config_validation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void validHead_data();
    void validHead();
    void safePath_data();
    void safePath();
    void validate_data();
    void validate();
    void headAndBytesMustAgree_data();
    void headAndBytesMustAgree();
    void generatedFilesByteForByte();
    void referenceNormalization_data();
    void referenceNormalization();
    void checkFiles_data();
    void checkFiles();
    void noSymlinkPathAtEveryLevel();

private:
    bool validate(const publication& p, QMap<QString, QByteArray>& files, QString& error);

    // Members are destroyed in reverse order, so the client goes before the log and the directory
    // it works in. Keep this order when adding members.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<storage_test::log_capture> log;
    std::unique_ptr<point_config_client> client;
    int revision = 0; // each revision directory is used once
};

void tst_point_config_validation::initTestCase()
{
    dir = std::make_unique<QTemporaryDir>();
    log = std::make_unique<storage_test::log_capture>();
    client = std::make_unique<point_config_client>();
    QString error;
    // The client works in a subfolder, which leaves the temporary directory itself free for files
    // and links that must lie outside the work directory. If this check fails, Qt Test does not
    // run the test functions, so they can use the client without testing the pointer.
    QVERIFY2(client->initialize(dir->path() + "/work", projectId, pointId, &error), qPrintable(error));
}

void tst_point_config_validation::cleanupTestCase()
{
    // The client goes first: whatever it still logs is captured, and its files are closed before
    // the directory is deleted.
    client.reset();
    log.reset();
    dir.reset();
}

// Builds the head from the very bytes it passes on, so identity, size and checksum agree and a
// refusal comes from the document's own content. Tests that need a head and bytes that disagree
// call the test access directly.
bool tst_point_config_validation::validate(const publication& p, QMap<QString, QByteArray>& files,
                                           QString& error)
{
    const QByteArray bytes = p.bytes();
    return point_config_client_test_access(*client).validate(p.head("7", bytes), bytes, files, error);
}

void tst_point_config_validation::validHead_data()
{
    QTest::addColumn<head_edit>("edit");
    QTest::addColumn<bool>("valid");
    // The returned edit runs later, in validHead(), after this function has ended. It therefore
    // captures by copy; the copied key pointer stays valid because the rows pass string literals.
    const auto set = [](const char* key, const QJsonValue& value) {
        return head_edit([key, value](QJsonObject& head) { head.insert(QLatin1String(key), value); });
    };
    QTest::newRow("as built") << head_edit([](QJsonObject&) {}) << true;
    // 9223372036854775807 is 2^63 - 1, the largest signed 64-bit value. The next row is one
    // higher: it would still fit an unsigned 64-bit integer, yet it must be refused.
    QTest::newRow("largest revision") << set("revision", "9223372036854775807") << true;
    QTest::newRow("revision past 64 bits") << set("revision", "9223372036854775808") << false;
    // The revision has to be JSON text. A number is refused even when its value would be
    // acceptable.
    QTest::newRow("revision number") << set("revision", 5) << false;
    // "05", "+5" and " 5" could all be read as 5 by a lenient parser, but one plain spelling is
    // accepted. The revision text becomes part of the revision directory's name, so two spellings
    // of one revision would name two directories.
    QTest::newRow("revision 05") << set("revision", "05") << false;
    QTest::newRow("revision +5") << set("revision", "+5") << false;
    QTest::newRow("revision space 5") << set("revision", " 5") << false;
    // Zero is refused as a published revision. The client reports "0" as its applied revision
    // while nothing has been applied, so the two cannot be confused.
    QTest::newRow("revision 0") << set("revision", "0") << false;
    QTest::newRow("revision -1") << set("revision", "-1") << false;
    // Upper case hexadecimal denotes the same digest but is refused. The digest is used as text,
    // also in the directory name.
    QTest::newRow("digest upper case") << head_edit([](QJsonObject& head) {
        head.insert("digest", head.value("digest").toString().toUpper());
    }) << false;
    // A SHA-256 digest has 64 hexadecimal digits; this one is a digit short.
    QTest::newRow("digest short") << set("digest", QString(63, 'a')) << false;
    QTest::newRow("format 2") << set("snapshot_format_version", 2) << false;
    QTest::newRow("format text") << set("snapshot_format_version", "1") << false;
    QTest::newRow("state lower case") << set("state", "active") << false;
    QTest::newRow("state INCOMPLETE") << set("state", "INCOMPLETE") << true;
    QTest::newRow("state DELETED") << set("state", "DELETED") << true;
    QTest::newRow("state unknown") << set("state", "PAUSED") << false;
    // The identity in a head is held to its braced, lower case text. Without braces it would still
    // parse to the same UUID, and is refused all the same. The point options are less strict; see
    // "unbraced point uuid in options".
    QTest::newRow("project unbraced")
        << set("project_uuid", projectId.toString(QUuid::WithoutBraces)) << false;
    QTest::newRow("project upper case") << set("project_uuid", projectId.toString().toUpper()) << false;
    QTest::newRow("another point") << set("point_uuid", QUuid::createUuid().toString()) << false;
    QTest::newRow("point missing") << head_edit([](QJsonObject& head) { head.remove("point_uuid"); })
                                   << false;
}

void tst_point_config_validation::validHead()
{
    // The check receives a head and the two expected identities but no publication bytes. It can
    // judge the form of the digest, not whether it matches any content; headAndBytesMustAgree
    // covers that.
    QFETCH(head_edit, edit);
    QFETCH(bool, valid);
    QJsonObject head = publication(projectId, pointId).head("12");
    edit(head);
    QCOMPARE(point_config_checks::validHead(head, projectId, pointId), valid);
}

void tst_point_config_validation::safePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "main.js" << true;
    QTest::newRow("nested") << "lib/filters/iir.js" << true;
    // A leading space is part of an ordinary name and passes, while a trailing one is refused
    // below.
    QTest::newRow("leading space") << " main.js" << true;
    // Windows reserves COM1 to COM9 but not COM0, so a rule that refused "com" with any digit
    // would be too wide.
    QTest::newRow("com0") << "com0" << true;
    QTest::newRow("cyrillic") << QString::fromUtf8("скрипт.js") << true;
    // The limit counts encoded bytes, not characters. 255 letters "a" make 255 bytes and pass, 256
    // do not, and 128 Cyrillic letters are refused although they are far fewer than 255
    // characters.
    QTest::newRow("255 bytes") << QString(255, 'a') << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    // safePath judges the path as it stands and repairs nothing. A reference such as
    // "./sub//main.js" passes only because it is normalized before it is judged.
    QTest::newRow("double slash") << "a//b" << false;
    QTest::newRow("trailing slash") << "a/" << false;
    QTest::newRow("blank part") << "a/ /b" << false;
    QTest::newRow("dot") << "./a" << false;
    QTest::newRow("dot dot") << "a/../b" << false;
    // Windows drops dots and spaces at the end of a name, so "b." and "b" would end up as the same
    // file there.
    QTest::newRow("trailing dot") << "a/b." << false;
    QTest::newRow("trailing space") << "a/b " << false;
    // The characters in this and the next rows are ordinary on Linux but not allowed in Windows
    // file names.
    QTest::newRow("colon") << "a:b" << false;
    QTest::newRow("star") << "a*" << false;
    QTest::newRow("question") << "a?" << false;
    QTest::newRow("pipe") << "a|b" << false;
    QTest::newRow("angle") << "a<b" << false;
    QTest::newRow("quote") << "a\"b" << false;
    QTest::newRow("line feed") << "a\nb" << false;
    // The string is put together from QChar(0) because a plain C string literal would end at the
    // nul and the row would test just "a".
    QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false;
    QTest::newRow("delete") << QString(QStringLiteral("a") + QChar(0x7f)) << false;
    // Reserved device names are matched without regard to case, in any folder, and with everything
    // after the first dot ignored: "x/Nul.tar.gz" is refused because its last part comes down to
    // "nul".
    QTest::newRow("con") << "con" << false;
    QTest::newRow("CON.txt") << "CON.txt" << false;
    QTest::newRow("lpt1.log") << "lpt1.log" << false;
    QTest::newRow("nul in folder") << "x/Nul.tar.gz" << false;
    QTest::newRow("256 bytes") << QString(256, 'a') << false;
    QTest::newRow("256 bytes of UTF-8") << QString(128, QChar(0x0439)) << false; // 2 bytes each
}

void tst_point_config_validation::safePath()
{
    QFETCH(QString, path);
    QFETCH(bool, safe);
    QCOMPARE(point_config_checks::safePath(path), safe);
}

// An empty error means the publication is valid and the file map must have exactly the listed
// keys. Refused rows give an empty list, since a refusal has to leave the map empty.
void tst_point_config_validation::validate_data()
{
    QTest::addColumn<publication_edit>("edit");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("keys"); // the file map's keys when valid

    // These four files are produced for a publication that is not deleted, even when it carries no
    // files of its own. Keep the list sorted: "incomplete without script" compares it directly,
    // without going through keys().
    const QStringList generated{"daemon-project.kvrd", "daemon-project_devices_model.json",
                                "daemon-project_model.json", "daemon-project_points_model.json"};
    // QMap::keys() returns its keys in ascending order, so the expected list must be sorted the
    // same way. For example "daemon-project.kvrd" comes before "daemonConfigs/run.json" because
    // "-" sorts before "C".
    const auto keys = [&generated](QStringList extra) {
        extra += generated;
        extra.sort();
        return extra;
    };
    const QStringList standard = keys({"daemonConfigs/run.json", "scripts/main.js"});
    // Converts a lambda to publication_edit. Each lambda has a type of its own, and the table
    // accepts only the type its column was declared with.
    const auto edit = [](publication_edit function) {
        return function;
    };

    QTest::newRow("active") << edit([](publication&) {}) << "" << standard;
    // A deletion is a valid publication that yields no files at all, not even the generated ones.
    QTest::newRow("deleted with null snapshot")
        << edit([](publication& p) { p.state = "DELETED"; }) << "" << QStringList();
    QTest::newRow("incomplete without script") << edit([](publication& p) {
        p.state = "INCOMPLETE";
        p.missing = QJsonArray{QJsonObject{{"kind", "SCRIPT"}, {"name", "main.js"}}};
        p.files = QJsonArray{};
    }) << "" << generated;
    // An incomplete publication may have no device. The devices file is still generated, so the
    // keys are the same as for an active one.
    QTest::newRow("no device selected, incomplete") << edit([](publication& p) {
        p.state = "INCOMPLETE";
        p.missing = QJsonArray{QJsonObject{{"kind", "DEVICE"}, {"name", ""}}};
        p.deviceOptions = QJsonValue::Null;
        p.pointOptions.insert("isDeviceSelected", false);
    }) << "" << standard;
    // "AAECAw==" is the Base64 form of the bytes 0, 1, 2, 3. The key keeps the published spelling
    // of the name, upper case extension included.
    QTest::newRow("library with padding") << edit([](publication& p) {
        p.files.append(publication::file("scripts", "lib/Filters.KVRLIB", "AAECAw=="));
    }) << "" << keys({"daemonConfigs/run.json", "scripts/lib/Filters.KVRLIB", "scripts/main.js"});

    // "format2" is not a message but a marker. validate() sees it, raises the document's format
    // version and expects the format error instead; an edit of the publication alone is not used
    // for this.
    QTest::newRow("document format 2") << edit([](publication&) {}) << "format2" << QStringList();
    // State and list must agree in both directions: an active publication lists nothing as absent,
    // and an incomplete one, in the next row, lists at least one item.
    QTest::newRow("active without missing list") << edit([](publication& p) {
        p.missing = QJsonArray{QJsonObject{{"kind", "SCRIPT"}, {"name", "x.js"}}};
    }) << inconsistent << QStringList();
    QTest::newRow("incomplete with empty list")
        << edit([](publication& p) { p.state = "INCOMPLETE"; }) << inconsistent << QStringList();
    // Inserting an undefined value into a QJsonObject leaves no key behind, whereas Null writes an
    // explicit null. A null device is allowed in an incomplete publication; an absent key is
    // refused as inconsistent.
    QTest::newRow("device key absent")
        << edit([](publication& p) { p.deviceOptions = QJsonValue::Undefined; }) << inconsistent
        << QStringList();
    QTest::newRow("device a string") << edit([](publication& p) { p.deviceOptions = "dev"; }) << inconsistent
                                     << QStringList();
    QTest::newRow("point options of another point")
        << edit([](publication& p) { p.pointOptions.insert("uuid", QUuid::createUuid().toString()); })
        << inconsistent << QStringList();
    // Here the UUID is compared as a value, not as text, so the form without braces still names
    // the right point.
    QTest::newRow("unbraced point uuid in options")
        << edit([](publication& p) { p.pointOptions.insert("uuid", pointId.toString(QUuid::WithoutBraces)); })
        << "" << standard;
    QTest::newRow("active without files")
        << edit([](publication& p) { p.files = QJsonArray{}; }) << incomplete << QStringList();
    QTest::newRow("unknown missing kind") << edit([](publication& p) {
        p.state = "INCOMPLETE";
        p.missing = QJsonArray{QJsonObject{{"kind", "PLUGIN"}, {"name", "x"}}};
    }) << "Publication missing-dependency list is invalid."
                                          << QStringList();
    // The name has to be a string, but it may be empty, as in "no device selected, incomplete".
    QTest::newRow("missing name not a string") << edit([](publication& p) {
        p.state = "INCOMPLETE";
        p.missing = QJsonArray{QJsonObject{{"kind", "SCRIPT"}, {"name", 3}}};
    }) << "Publication missing-dependency list is invalid."
                                               << QStringList();
    QTest::newRow("device of another identity")
        << edit([](publication& p) { p.pointOptions.insert("deviceUuid", QUuid::createUuid().toString()); })
        << "The selected device identity differs from the snapshot." << QStringList();
    // Both sides hold the same text, so a comparison of the two alone would succeed. "none" is not
    // a UUID and parses to the null one, which must not count as an identity.
    QTest::newRow("device with null identity") << edit([](publication& p) {
        QJsonObject device = p.deviceOptions.toObject();
        device.insert("uuid", "none");
        p.deviceOptions = device;
        p.pointOptions.insert("deviceUuid", "none");
    }) << "The selected device identity differs from the snapshot."
                                               << QStringList();
    // The publication already holds "main.js". On a file system that ignores case, both names
    // would be one file and the second would overwrite the first.
    QTest::newRow("case-only duplicate")
        << edit([](publication& p) { p.files.append(publication::file("scripts", "Main.js", "x")); })
        << unsafe << QStringList();
    QTest::newRow("unknown location")
        << edit([](publication& p) { p.files.append(publication::file("plugins", "x.so", "x")); }) << unsafe
        << QStringList();
    // Joined to its location the name gives "scripts/../../state/x". The first ".." returns to the
    // revision directory and the second leaves it.
    QTest::newRow("traversal name") << edit([](publication& p) {
        p.files.append(publication::file("scripts", "../../state/x", "x"));
    }) << unsafe << QStringList();
    QTest::newRow("content not a string") << edit([](publication& p) {
        QJsonObject entry = publication::file("scripts", "x.js", "");
        entry.insert("file_content", 5);
        p.files.append(entry);
    }) << unsafe << QStringList();
    // Qt's default Base64 decoder puts up with absent padding and skips characters such as line
    // feeds. This row and the next therefore need a stricter decoding.
    QTest::newRow("library without padding")
        << edit([](publication& p) { p.files.append(publication::file("scripts", "f.kvrlib", "AAECAw")); })
        << "Publication contains an invalid Base64 library: scripts/f.kvrlib" << QStringList();
    QTest::newRow("library with line feed") << edit([](publication& p) {
        p.files.append(publication::file("scripts", "f.kvrlib", "AAEC\nAw=="));
    }) << "Publication contains an invalid Base64 library: scripts/f.kvrlib"
                                            << QStringList();
    // "Ax==" decodes to the byte 3 just as "Aw==" does, but the four spare bits after that byte
    // are 0001 instead of 0000. Encoding the result again would give a different text, so the
    // content is refused.
    QTest::newRow("library not canonical")
        << edit([](publication& p) { p.files.append(publication::file("scripts", "f.kvrlib", "AAECAx==")); })
        << "Publication contains an invalid Base64 library: scripts/f.kvrlib" << QStringList();
    // The point options select run.json, not this file. A daemon configuration must hold a JSON
    // object even when it is not the selected one.
    QTest::newRow("daemon config an array") << edit([](publication& p) {
        p.files.append(publication::file("daemonConfigs", "other.json", "[1]"));
    }) << "The daemon configuration file is not a JSON object."
                                            << QStringList();
    // An active publication needs both the selection flag and the device object. This row takes
    // away the flag and the next one the object.
    QTest::newRow("active without device selected")
        << edit([](publication& p) { p.pointOptions.insert("isDeviceSelected", false); }) << incomplete
        << QStringList();
    QTest::newRow("active without device")
        << edit([](publication& p) { p.deviceOptions = QJsonValue::Null; }) << incomplete << QStringList();
    // The edit relies on the daemon configuration being the last entry of the default file list.
    QTest::newRow("active without its config file")
        << edit([](publication& p) { p.files.removeLast(); }) << incomplete << QStringList();
    QTest::newRow("active without a script name")
        << edit([](publication& p) { p.pointOptions.remove("daemonScriptName"); }) << incomplete
        << QStringList();
    // Unlike the script, the configuration is optional: without a name nothing has to be present.
    // Once a name is set its file must exist, which "active without its config file" shows.
    QTest::newRow("active without a config name")
        << edit([](publication& p) { p.pointOptions.remove("daemonConfigName"); }) << "" << standard;
}

void tst_point_config_validation::validate()
{
    QFETCH(publication_edit, edit);
    QFETCH(QString, error);
    QFETCH(QStringList, keys);
    publication p(projectId, pointId);
    edit(p);

    QByteArray bytes = p.bytes();
    QString expected = error;
    // The head is built below from these new bytes, so size and digest still match and only the
    // format version can cause the refusal.
    if (error == QLatin1String("format2")) {
        QJsonObject document = p.document();
        document.insert("snapshot_format_version", 2);
        bytes = QJsonDocument(document).toJson();
        expected = format;
    }
    // Both results start with leftovers. A refusal must empty the map and replace the message, and
    // a success must not keep the "stale" entry among the keys.
    QMap<QString, QByteArray> files{{"stale", "x"}};
    QString message = "stale";
    const bool valid =
        point_config_client_test_access(*client).validate(p.head("7", bytes), bytes, files, message);
    if (expected.isEmpty()) {
        QVERIFY2(valid, qPrintable(message));
        QCOMPARE(files.keys(), keys);
    } else {
        QVERIFY(!valid);
        QCOMPARE(message, expected);
        QVERIFY(files.isEmpty());
    }
}

void tst_point_config_validation::headAndBytesMustAgree_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QString>("error");
    // The rows also fix the order of the checks. Size and digest come before parsing, so oversized
    // bytes give the identity error although they are well-formed JSON.
    QTest::newRow("one byte changed") << 0 << identity;
    QTest::newRow("empty bytes") << 1 << identity;
    QTest::newRow("head state differs from document") << 2 << format;
    QTest::newRow("not JSON") << 3 << format;
    QTest::newRow("JSON array") << 4 << format;
    // The snapshot key must be present and null in a deletion. If it is absent, the refusal
    // carries the same message as for a snapshot that is there.
    QTest::newRow("deleted without snapshot") << 5 << "Deleted publication contains a snapshot.";
    QTest::newRow("deleted with a snapshot") << 6 << "Deleted publication contains a snapshot.";
    QTest::newRow("over 16 MiB") << 7 << identity;
}

void tst_point_config_validation::headAndBytesMustAgree()
{
    QFETCH(int, variant);
    QFETCH(QString, error);
    publication p(projectId, pointId);
    QByteArray bytes = p.bytes();
    QJsonObject head = p.head("3", bytes);
    switch (variant) {
    case 0:
        // Flipping one bit keeps the length, so the digest alone can reveal the change.
        bytes[10] = bytes[10] ^ 1;
        break;
    case 1:
        bytes.clear();
        // The head is rebuilt to match the empty content. The refusal is thus caused by the
        // emptiness itself, not by a wrong digest.
        head = p.head("3", bytes);
        break;
    case 2:
        // The bytes and their digest stay right; only the state in the head now contradicts the
        // ACTIVE written in the document.
        head.insert("state", "INCOMPLETE");
        break;
    case 3:
        bytes = "{\"state\":";
        head = p.head("3", bytes);
        break;
    case 4:
        bytes = "[1]";
        head = p.head("3", bytes);
        break;
    case 5:
    // The document is written by hand because the publication object itself stays ACTIVE. For the
    // same reason the head's state has to be replaced after the head is built.
    case 6: {
        QJsonObject document{{"state", "DELETED"}, {"snapshot_format_version", 1}};
        if (variant == 6)
            document.insert("snapshot_json", p.snapshot());
        bytes = QJsonDocument(document).toJson();
        head = p.head("3", bytes);
        head.insert("state", "DELETED");
        break;
    }
    case 7: {
        QJsonObject document = p.document();
        // The padding alone has the maximum size, so the document around it pushes the total over
        // the limit. The head is built from these bytes, which leaves size as the only thing
        // wrong.
        document.insert("padding", QString(point_config_client::maxPublicationBytes, 'x'));
        bytes = QJsonDocument(document).toJson();
        head = p.head("3", bytes);
        break;
    }
    }
    QMap<QString, QByteArray> files;
    QString message;
    QVERIFY(!point_config_client_test_access(*client).validate(head, bytes, files, message));
    QCOMPARE(message, error);
}

// Cached files are compared byte for byte with this map. A change in indentation, key order or a
// final line feed would make directories already on disk count as changed, so the exact text is
// part of the contract.
void tst_point_config_validation::generatedFilesByteForByte()
{
    publication p(projectId, pointId);
    // The incomplete state lets the publication pass with a null device and without the daemon
    // configuration file.
    p.state = "INCOMPLETE";
    p.missing = QJsonArray{QJsonObject{{"kind", "DAEMON_CONFIG"}, {"name", ""}}};
    // The project identity must come from the client's binding and the version is fixed. The
    // published "{forged}" and 7 are overwritten in the expected text below, while the title is
    // carried over.
    p.projectOptions = QJsonObject{{"projectTitle", "Pump"}, {"version", 7}, {"projectUUID", "{forged}"}};
    // The backslash becomes a slash, then the "." and the empty part are dropped: ".\sub//main.js"
    // ends up as "sub/main.js".
    p.pointOptions = QJsonObject{{"uuid", pointId.toString()}, {"daemonScriptName", ".\\sub//main.js"}};
    p.deviceOptions = QJsonValue::Null;
    p.files = QJsonArray{publication::file("scripts", "sub/main.js", QString::fromUtf8("// ё\n"))};

    QMap<QString, QByteArray> files;
    QString error;
    QVERIFY2(validate(p, files, error), qPrintable(error));
    QCOMPARE(files.value("daemon-project.kvrd"),
             QByteArray("{\n"
                        "    \"projectTitle\": \"Pump\",\n"
                        "    \"projectUUID\": \"{1111aaaa-1111-1111-1111-111111111111}\",\n"
                        "    \"version\": 1\n"
                        "}\n"));
    QCOMPARE(files.value("daemon-project_points_model.json"),
             QByteArray("[\n"
                        "    {\n"
                        "        \"daemonScriptName\": \"sub/main.js\",\n"
                        "        \"uuid\": \"{22222222-2222-2222-2222-222222222222}\"\n"
                        "    }\n"
                        "]\n"));
    // Without a device the file is an empty array in Qt's indented form, with line feeds. The
    // model file below is the bare two characters "[]".
    QCOMPARE(files.value("daemon-project_devices_model.json"), QByteArray("[\n]\n"));
    QCOMPARE(files.value("daemon-project_model.json"), QByteArray("[]"));
    QCOMPARE(files.value("scripts/sub/main.js"), QByteArray("// \xd1\x91\n"));

    // A device object is the single element of the devices file.
    p = publication(projectId, pointId);
    p.deviceOptions = QJsonObject{{"uuid", p.device.toString()}};
    QVERIFY2(validate(p, files, error), qPrintable(error));
    QCOMPARE(
        files.value("daemon-project_devices_model.json"),
        QByteArray("[\n    {\n        \"uuid\": \"" + p.device.toString().toLatin1() + "\"\n    }\n]\n"));
    // A library reaches the map as its decoded bytes.
    p.files.append(publication::file("scripts", "x.kvrlib",
                                     QString::fromLatin1(QByteArray("\0\xff\x01", 3).toBase64())));
    QVERIFY2(validate(p, files, error), qPrintable(error));
    // The length is given explicitly because the content begins with a nul byte, which would end a
    // C string. 0xff cannot occur in UTF-8, so the comparison would also fail if the library were
    // passed through a text conversion.
    QCOMPARE(files.value("scripts/x.kvrlib"), QByteArray("\0\xff\x01", 3));
}

void tst_point_config_validation::referenceNormalization_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("normalized"); // empty: refused with the error
    QTest::addColumn<QString>("error");
    QTest::newRow("dot and doubled slash") << "daemonScriptName"
                                           << "./sub//main.js"
                                           << "sub/main.js"
                                           << "";
    QTest::newRow("backslashes") << "daemonScriptName"
                                 << "sub\\main.js"
                                 << "sub/main.js"
                                 << "";
    // The "." part and the empty part after the last slash are both dropped, which leaves "a".
    QTest::newRow("config a/./") << "daemonConfigName"
                                 << "a/./"
                                 << "a"
                                 << "";
    // Backslashes count as separators before the parts are examined. Otherwise "..\main.js" would
    // look like one odd file name instead of a step to the parent.
    QTest::newRow("parent with backslash") << "daemonScriptName"
                                           << "..\\main.js"
                                           << "" << leaves;
    QTest::newRow("absolute") << "daemonScriptName"
                              << "/main.js"
                              << "" << leaves;
    QTest::newRow("absolute by backslash") << "daemonConfigName"
                                           << "\\etc\\run.json"
                                           << "" << leaves;
    // The first ".." cancels "a" and the second would climb above the configuration directory.
    QTest::newRow("inner parent") << "daemonConfigName"
                                  << "a/../../b"
                                  << "" << leaves;
    // The normalized result must also pass the path rules. "aux" is a reserved device name
    // whatever its extension.
    QTest::newRow("reserved name") << "daemonScriptName"
                                   << "sub/aux.js"
                                   << ""
                                   << "A daemon file reference is invalid.";
    // Nothing is left after normalization. That is an error and is not treated like a
    // configuration name that was never set.
    QTest::newRow("only dots") << "daemonConfigName"
                               << "./."
                               << ""
                               << "A daemon file reference is invalid.";
}

void tst_point_config_validation::referenceNormalization()
{
    QFETCH(QString, key);
    QFETCH(QString, reference);
    QFETCH(QString, normalized);
    QFETCH(QString, error);
    publication p(projectId, pointId);
    // In the incomplete state the referenced file need not be present, so the outcome depends on
    // the reference alone.
    p.state = "INCOMPLETE";
    p.missing = QJsonArray{QJsonObject{{"kind", "SCRIPT"}, {"name", "x"}}};
    p.pointOptions.insert(key, reference);

    QMap<QString, QByteArray> files;
    QString message;
    const bool valid = validate(p, files, message);
    if (!error.isEmpty()) {
        QVERIFY(!valid);
        QCOMPARE(message, error);
        return;
    }
    QVERIFY2(valid, qPrintable(message));
    // The normalized value is read back from the generated points file, whose array holds this one
    // point.
    const QJsonObject written =
        QJsonDocument::fromJson(files.value("daemon-project_points_model.json")).array().first().toObject();
    QCOMPARE(written.value(key).toString(), normalized);

    // The active check looks for the normalized name.
    if (key == QLatin1String("daemonScriptName")) {
        // The default files include "main.js" but not "sub/main.js", so the active state is
        // refused at first. Adding the file under the normalized name, not under the published
        // spelling, makes it pass.
        p.state = "ACTIVE";
        p.missing = QJsonArray{};
        QVERIFY(!validate(p, files, message));
        QCOMPARE(message, incomplete);
        p.files.append(publication::file("scripts", normalized, "x"));
        QVERIFY2(validate(p, files, message), qPrintable(message));
    }
}

void tst_point_config_validation::checkFiles_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("error"); // empty: intact
    const QString changed = QStringLiteral("A cached configuration file is missing or has changed: %1");
    const QString unexpected = QStringLiteral("The cached configuration contains an unexpected file.");
    QTest::newRow("as written") << "none"
                                << "";
    // Only files and links are held against the map, so additional empty folders do not make a
    // directory invalid.
    QTest::newRow("extra empty folder") << "empty folder"
                                        << "";
    QTest::newRow("extra file") << "extra file" << unexpected;
    QTest::newRow("extra hidden file deep") << "hidden file" << unexpected;
    // A link is unexpected even when it points to an intact file within the same directory.
    QTest::newRow("symbolic link inside") << "link" << unexpected;
    QTest::newRow("dangling link inside") << "dangling link" << unexpected;
    QTest::newRow("one byte changed") << "byte" << changed.arg("scripts/main.js");
    QTest::newRow("file grown") << "grown" << changed.arg("daemon-project_model.json");
    QTest::newRow("file removed") << "removed" << changed.arg("daemonConfigs/run.json");
    QTest::newRow("file replaced by a link") << "file link" << changed.arg("scripts/main.js");
    QTest::newRow("directory missing") << "no directory"
                                       << "The configuration directory is missing or unsafe.";
    QTest::newRow("directory a link") << "directory link"
                                      << "The configuration directory is missing or unsafe.";
}

// Writes a correct revision directory, applies one change to it and compares the verdict. Each
// change is built so that a single property differs, which ties the expected message to one rule.
void tst_point_config_validation::checkFiles()
{
    QFETCH(QString, change);
    QFETCH(QString, error);
    publication p(projectId, pointId);
    const QByteArray bytes = p.bytes();
    // Incremented before use, so the first row gets revision 1. The damaged or relocated
    // directories of earlier rows stay on disk, and a repeated number could run into them.
    const QString number = QString::number(++revision);
    const QJsonObject head = p.head(number, bytes);
    point_config_client_test_access access(*client);
    QMap<QString, QByteArray> files;
    QString message;
    QVERIFY(access.validate(head, bytes, files, message));
    QVERIFY2(access.materialize(head, files, message), qPrintable(message));
    const QString root = access.revisionDirectory(head);
    QCOMPARE(root, dir->path() + "/work/config/revisions/" + number + "-" + sha256(bytes));

    if (change == "empty folder") {
        QVERIFY(QDir().mkpath(root + "/scripts/empty/deeper"));
    } else if (change == "extra file") {
        QVERIFY(writeFile(root + "/scripts/extra.js", "x"));
    } else if (change == "hidden file") {
        // Both the folder and the file start with a dot. A listing that leaves out hidden entries
        // would not find them.
        QVERIFY(writeFile(root + "/daemonConfigs/.a/.b", ""));
    } else if (change == "link") {
        QVERIFY(QFile::link(root + "/scripts/main.js", root + "/scripts/alias.js"));
    } else if (change == "dangling link") {
        // The link's target does not exist. A check that follows links would see nothing there and
        // overlook the entry.
        QVERIFY(QFile::link(root + "/nowhere", root + "/daemonConfigs/gone"));
    } else if (change == "byte") {
        QByteArray content = files.value("scripts/main.js");
        // One bit is flipped and the size stays the same, so comparing sizes would not be enough.
        content[0] = content[0] ^ 0x20;
        QVERIFY(writeFile(root + "/scripts/main.js", content));
    } else if (change == "grown") {
        QVERIFY(writeFile(root + "/daemon-project_model.json", "[] "));
    } else if (change == "removed") {
        QVERIFY(QFile::remove(root + "/daemonConfigs/run.json"));
    } else if (change == "file link") {
        // The outside file has identical content. The refusal must therefore come from the entry
        // being a link, not from its bytes.
        QVERIFY(writeFile(dir->path() + "/outside.js", files.value("scripts/main.js")));
        QVERIFY(QFile::remove(root + "/scripts/main.js"));
        QVERIFY(QFile::link(dir->path() + "/outside.js", root + "/scripts/main.js"));
    } else if (change == "no directory") {
        QVERIFY(QDir(root).removeRecursively());
    } else if (change == "directory link") {
        QVERIFY(QDir().rename(root, dir->path() + "/moved"));
        QVERIFY(QFile::link(dir->path() + "/moved", root));
        QVERIFY(QFileInfo(root + "/scripts/main.js").isFile()); // intact behind the link
    }
    // The calls above may have written to the message, and the intact rows expect it to be empty.
    message.clear();
    const bool intact = access.checkFiles(head, files, message);
    QCOMPARE(message, error);
    QCOMPARE(intact, error.isEmpty());
    // A deleted head has no directory to check.
    QJsonObject deleted = head;
    // By now the directory may be damaged or gone, yet a deleted head must pass with the same file
    // map.
    deleted.insert("state", "DELETED");
    QVERIFY(access.checkFiles(deleted, files, message));
}

// The check has to look at each part of the path, not just the last one. The temporary directory
// itself must not lie behind a symbolic link, or the first positive check would fail.
void tst_point_config_validation::noSymlinkPathAtEveryLevel()
{
    const QString base = dir->path() + "/levels";
    QVERIFY(QDir().mkpath(base + "/a/b/c"));
    QVERIFY(QFile::link(base + "/a", base + "/link"));
    QVERIFY(point_config_checks::noSymlinkPath(base + "/a/b/c"));
    QVERIFY(point_config_checks::noSymlinkPath(base + "/a/b/not/yet/made")); // missing parts pass
    QVERIFY(point_config_checks::noSymlinkPath(base + "/a/b/../b/c"));       // cleaned first
    QVERIFY(!point_config_checks::noSymlinkPath(base + "/link"));
    QVERIFY(!point_config_checks::noSymlinkPath(base + "/link/b/c"));
    // A missing tail is acceptable only if the existing part before it has no link.
    QVERIFY(!point_config_checks::noSymlinkPath(base + "/link/b/missing"));
    QVERIFY(QFile::link(base + "/none", base + "/a/b/dangling"));
    // A dangling link is reported as not existing by a check that follows it, so it must be
    // recognized as a link before the rest is taken for a path not yet made.
    QVERIFY(!point_config_checks::noSymlinkPath(base + "/a/b/dangling/x"));
    QVERIFY(point_config_checks::noSymlinkPath("/"));
}

// A core application is enough here; no test needs a display.
QTEST_GUILESS_MAIN(tst_point_config_validation)
#include "tst_point_config_validation.moc"
