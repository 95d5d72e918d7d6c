// The session's megablock library: scopes, ids and shapes of a saved block,
// the written document, conflicts between and within scopes, the listing of
// bad and good files side by side, its locale-aware order, removal and
// atomic writes. The per-user library lives below XDG_DATA_HOME, which the
// test points at a folder of its own.
#include "file_size_limit.h"
#include "session_test_support.h"
#include "vovezero/session/project_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using session_test::makeProject;
using session_test::readFile;
using session_test::writeFile;

namespace {

// These texts are compared whole, so a changed wording in the session fails the tests here.
const QString unknownScopeText = QStringLiteral("Неизвестная область хранения мегаблока.");
const QString badIdText = QStringLiteral("Некорректный идентификатор мегаблока.");
const QString shapeText = QStringLiteral("В мегаблоке отсутствует схема или описание портов.");
const QString existsText = QStringLiteral("Мегаблок с таким идентификатором уже существует.");
// Just the start is compared. The reason that follows varies, so failedWrites() asks that
// something does follow it.
const QString savePrefix = QStringLiteral("Не удалось сохранить мегаблок: ");

// The smallest definition that the session accepts. It leaves out kind, schemaVersion and scope,
// which the save adds itself, and its empty outputs list counts as a present description of the
// ports. Tests break one key at a time from here.
QVariantMap block(const QString& id, const QString& name = QStringLiteral("Блок"))
{
    return {{"id", id},
            {"name", name},
            {"model", QVariantMap{{"blocks", QVariantList{QVariantMap{{"uid", "inner"}}}}}},
            {"inputs", QVariantList{QVariantMap{{"key", "in"}, {"type", "signal"}}}},
            {"outputs", QVariantList()}};
}

// The text of a stored block, for tests that put a file into a library folder without going
// through the save. toJson() indents by default and writes one space after a colon; the version
// replacement in listingKeepsGoodFiles() relies on that spelling.
QByteArray blockJson(const QString& id, const QString& name, const QString& scope = QStringLiteral("project"))
{
    QJsonObject object = QJsonObject::fromVariantMap(block(id, name));
    object.insert("kind", "kvrd-diagnostic-block");
    object.insert("schemaVersion", 1);
    object.insert("scope", scope);
    return QJsonDocument(object).toJson();
}

// Hidden entries are included so that a leftover temporary file with a leading dot shows up in the
// comparisons. A missing folder gives an empty list, the same as an empty one, so tests that need
// the difference ask QFileInfo::exists().
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Keeps the order of the listing, which the order checks depend on. A missing key gives an empty
// string rather than a shorter list.
QStringList fieldOf(const QVariant& blocks, const char* key)
{
    QStringList out;
    for (const QVariant& entry : blocks.toList())
        out << entry.toMap().value(QLatin1String(key)).toString();
    return out;
}

} // namespace

class TestDiagnosticBlockLibrary : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // The three paths are set once in initTestCase() and shared by all tests. The project file
    // stays for the whole run, while init() empties the two library folders.
    QString m_projectFile;
    QString m_projectBlocks;
    QString m_globalBlocks;

private slots:
    // Qt Test runs initTestCase() once, and init() before each test function and again before each
    // of its data rows, so one row finds nothing of the row before it.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void withoutProject();
    void unknownScopes_data();
    void unknownScopes();
    void ids_data();
    void ids();
    void spacedIdSavedTrimmedAndRemovable();
    void shapes_data();
    void shapes();
    void writtenDocument();
    void conflicts();
    void projectFileClaimingGlobal();
    void listingKeepsGoodFiles();
    void localeOrder_data();
    void localeOrder();
    void removal();
    void failedWrites_data();
    void failedWrites();
};

void TestDiagnosticBlockLibrary::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The names and the variable are set before the first session exists. The expected global path
    // is the data folder, then the organization name, then the application name, so changing
    // either name here means changing m_globalBlocks too.
    QCoreApplication::setOrganizationName(QStringLiteral("KAVREL"));
    QCoreApplication::setApplicationName(QStringLiteral("kvrd-vovezero"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("data"))));
    m_globalBlocks = m_root.filePath(QStringLiteral("data/KAVREL/kvrd-vovezero/diagnostic_blocks"));

    const QString folder = m_root.filePath(QStringLiteral("project"));
    QVERIFY(QDir().mkpath(folder));
    makeProject(folder, QStringLiteral("p"));
    m_projectFile = folder + QStringLiteral("/p.kvrd");
    m_projectBlocks = folder + QStringLiteral("/diagnostic_blocks");
}

// Both folders are removed, not just emptied, because several tests take a missing folder as proof
// that a refused call created nothing.
void TestDiagnosticBlockLibrary::init()
{
    QDir(m_globalBlocks).removeRecursively();
    QDir(m_projectBlocks).removeRecursively();
    // localeOrder() changes the default locale and does not put it back. Resetting it here keeps
    // the name order in the other tests independent of the machine's settings and of the order in
    // which tests run.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestDiagnosticBlockLibrary::cleanupTestCase()
{
    QLocale::setDefault(QLocale::c());
}

// The global scope works with no project open and its save creates the missing folder. The project
// scope is refused, while the listing still succeeds with an empty project part.
void TestDiagnosticBlockLibrary::withoutProject()
{
    ProjectSession session;
    QVariantMap reply = session.saveDiagnosticBlock(block("g1"), "global");
    QCOMPARE(reply.value("error").toString(), QString());
    QCOMPARE(reply.value("path").toString(), m_globalBlocks + QStringLiteral("/g1.json"));
    QVERIFY(QFileInfo(m_globalBlocks + QStringLiteral("/g1.json")).isFile());

    reply = session.diagnosticBlockLibrary();
    QCOMPARE(reply.value("success"), QVariant(true));
    QCOMPARE(reply.value("error").toString(), QString());
    QCOMPARE(reply.value("projectBlocks").toList(), QVariantList());
    QCOMPARE(fieldOf(reply.value("globalBlocks"), "id"), QStringList{"g1"});

    reply = session.saveDiagnosticBlock(block("p1"), "project");
    QCOMPARE(reply.value("success"), QVariant(false));
    // exists is true for an id conflict, which a caller can settle by overwriting. Other refusals
    // must leave it false.
    QCOMPARE(reply.value("exists"), QVariant(false));
    QCOMPARE(reply.value("error").toString(), QStringLiteral("Для проектного мегаблока откройте проект."));
    // Saving and removing give different messages for the same missing project.
    reply = session.removeDiagnosticBlock("p1", "project");
    QCOMPARE(reply.value("success"), QVariant(false));
    QCOMPARE(reply.value("error").toString(), QStringLiteral("Нет открытого проекта."));
}

void TestDiagnosticBlockLibrary::unknownScopes_data()
{
    QTest::addColumn<QString>("scope");
    QTest::newRow("capital") << "Project";
    QTest::newRow("upper case") << "GLOBAL";
    QTest::newRow("other") << "user";
    QTest::newRow("spaced") << " global";
    QTest::newRow("empty") << "";
}

// With and without a project; nothing is created.
void TestDiagnosticBlockLibrary::unknownScopes()
{
    QFETCH(QString, scope);
    for (const bool open : {false, true}) {
        ProjectSession session;
        // With open false the left side is already true, so openPath() is not called and the
        // session stays without a project.
        QVERIFY(!open || session.openPath(m_projectFile));
        // Overwriting is allowed here, which shows that it does not get round the scope check. The
        // scope is compared exactly: neither letter case nor a leading space is forgiven, unlike
        // the blanks around an id.
        QCOMPARE(session.saveDiagnosticBlock(block("b"), scope, true).value("error").toString(),
                 unknownScopeText);
        QCOMPARE(session.removeDiagnosticBlock("b", scope).value("error").toString(), unknownScopeText);
    }
    // Checked after both passes, so it also covers the session that had a project open.
    QVERIFY(!QFileInfo::exists(m_globalBlocks));
    QVERIFY(!QFileInfo::exists(m_projectBlocks));
}

void TestDiagnosticBlockLibrary::ids_data()
{
    QTest::addColumn<QVariant>("id");
    // The id is a QVariant so that one row can pass an invalid value, which stands for a caller
    // that gave no id.
    QTest::addColumn<QString>("error"); // empty: saved as <trimmed>.json

    QTest::newRow("letters digits underscore hyphen") << QVariant("Ab_9-z") << QString();
    QTest::newRow("dot") << QVariant("a.b") << badIdText;
    QTest::newRow("inner space") << QVariant("a b") << badIdText;
    QTest::newRow("cyrillic") << QVariant("блок") << badIdText;
    QTest::newRow("empty") << QVariant("") << badIdText;
    QTest::newRow("blank") << QVariant(" \t ") << badIdText;
    QTest::newRow("missing") << QVariant() << badIdText;
    QTest::newRow("slash") << QVariant("a/b") << badIdText;
    QTest::newRow("parent") << QVariant("..") << badIdText;
    // Trimming takes blanks from the ends alone, so a break in the middle has to be refused by the
    // character check.
    QTest::newRow("inner line break") << QVariant("a\nb") << badIdText;
}

void TestDiagnosticBlockLibrary::ids()
{
    QFETCH(QVariant, id);
    QFETCH(QString, error);

    ProjectSession session;
    // block() takes a string, so the id is put in afterwards to let the invalid QVariant through
    // unchanged.
    QVariantMap definition = block(QString());
    definition.insert("id", id);
    const QVariantMap reply = session.saveDiagnosticBlock(definition, "global");
    QCOMPARE(reply.value("error").toString(), error);
    QCOMPARE(reply.value("success").toBool(), error.isEmpty());
    if (!error.isEmpty()) {
        // The refusal comes before the folder is made. Removal must apply the same id rule with
        // the same message, or an id such as ".." could be refused by one call and reach the file
        // system through the other.
        QVERIFY(!QFileInfo::exists(m_globalBlocks));
        QCOMPARE(session.removeDiagnosticBlock(id.toString(), "global").value("error").toString(), error);
        return;
    }
    QCOMPARE(entries(m_globalBlocks), QStringList{id.toString() + ".json"});
}

// Blanks around an id are dropped for the file name but kept in the document. Removal trims as
// well, so both the listed id and the file's base name lead to the same file.
void TestDiagnosticBlockLibrary::spacedIdSavedTrimmedAndRemovable()
{
    ProjectSession session;
    QVERIFY(session.openPath(m_projectFile));
    const QString path = m_projectBlocks + QStringLiteral("/my-block.json");
    for (const QString& removeAs : {QStringLiteral("my-block"), QStringLiteral("  my-block ")}) {
        // No overwrite is asked for, so the second pass succeeds only because the first one really
        // removed the file.
        QVariantMap reply = session.saveDiagnosticBlock(block("  my-block  "), "project");
        QCOMPARE(reply.value("path").toString(), path);
        QCOMPARE(entries(m_projectBlocks), QStringList{"my-block.json"});
        const QJsonObject stored = QJsonDocument::fromJson(readFile(path)).object();
        QCOMPARE(stored.value("id").toString(), QStringLiteral("  my-block  "));

        reply = session.diagnosticBlockLibrary();
        QCOMPARE(fieldOf(reply.value("projectBlocks"), "id"), QStringList{"  my-block  "});

        reply = session.removeDiagnosticBlock(removeAs, "project");
        QCOMPARE(reply.value("success"), QVariant(true));
        QCOMPARE(reply.value("error").toString(), QString());
        QVERIFY(!QFileInfo::exists(path));
    }
}

void TestDiagnosticBlockLibrary::shapes_data()
{
    QTest::addColumn<QString>("key");
    // Each row changes one key of an otherwise valid block, so the expected error can come from
    // that key alone.
    QTest::addColumn<QVariant>("value"); // invalid: key removed
    QTest::addColumn<QString>("error");

    QTest::newRow("model a list") << "model" << QVariant(QVariantList{1, 2}) << shapeText;
    QTest::newRow("model text") << "model" << QVariant("{}") << shapeText;
    QTest::newRow("model missing") << "model" << QVariant() << shapeText;
    QTest::newRow("inputs missing") << "inputs" << QVariant() << shapeText;
    QTest::newRow("inputs a map") << "inputs" << QVariant(QVariantMap{{"a", 1}}) << shapeText;
    QTest::newRow("outputs missing") << "outputs" << QVariant() << shapeText;
    QTest::newRow("name missing") << "name" << QVariant() << QStringLiteral("Введите название мегаблока.");
    QTest::newRow("name blank") << "name" << QVariant("  ") << QStringLiteral("Введите название мегаблока.");
    // An empty map is still a map: the session checks the type of the model, not what is in it.
    QTest::newRow("empty model and ports") << "model" << QVariant(QVariantMap()) << QString();
    // A QStringList is a different QVariant type from QVariantList, yet it has to pass as a list
    // of ports.
    QTest::newRow("ports as a text list") << "outputs" << QVariant(QStringList{"out"}) << QString();
}

void TestDiagnosticBlockLibrary::shapes()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, error);

    QVariantMap definition = block("shape");
    if (value.isValid())
        definition.insert(key, value);
    else
        definition.remove(key);
    ProjectSession session;
    const QVariantMap reply = session.saveDiagnosticBlock(definition, "global");
    QCOMPARE(reply.value("error").toString(), error);
    // The file exists exactly when there is no error, so a refused shape may not leave a partial
    // document behind.
    QCOMPARE(QFileInfo::exists(m_globalBlocks + "/shape.json"), error.isEmpty());
}

// Kind, version and scope replace the caller's; every other key is kept, the
// file is indented and the listing hands the block back whole.
void TestDiagnosticBlockLibrary::writtenDocument()
{
    ProjectSession session;
    QVERIFY(session.openPath(m_projectFile));
    // The blanks in the name must survive. The name check refuses a blank name but does not trim
    // the stored one, as the comparison with the unchanged definition below shows.
    QVariantMap definition = block("pump", " Насос ");
    definition.insert("kind", "other");
    definition.insert("schemaVersion", 7);
    definition.insert("scope", "global");
    definition.insert("comment", "как есть");
    definition.insert("view", QVariantMap{{"zoom", 2}});

    const QVariantMap reply = session.saveDiagnosticBlock(definition, "project");
    QCOMPARE(reply.value("success"), QVariant(true));
    const QString path = m_projectBlocks + "/pump.json";
    QCOMPARE(reply.value("path").toString(), path);
    const QByteArray bytes = readFile(path);
    // A line break and four spaces before a top-level key is the indented form of QJsonDocument;
    // the compact form would have neither.
    QVERIFY(bytes.contains("\n    \"comment\": "));

    QVariantMap expected = definition;
    expected.insert("kind", "kvrd-diagnostic-block");
    expected.insert("schemaVersion", 1);
    expected.insert("scope", "project");
    // Compared as parsed documents, so key order and the difference between integer and double
    // variants do not matter.
    QCOMPARE(QJsonDocument::fromJson(bytes), QJsonDocument::fromVariant(expected));

    const QVariantList listed = session.diagnosticBlockLibrary().value("projectBlocks").toList();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(QJsonDocument::fromVariant(listed.first()), QJsonDocument::fromVariant(expected));

    // A document over the limit is refused and not written.
    definition = block("huge");
    // 4194304 is 4 * 1024 * 1024, so the payload alone fills the 4 MB and the remaining keys and
    // quotes push the document over.
    definition.insert("payload", QString(4194304, u'x'));
    const QVariantMap huge = session.saveDiagnosticBlock(definition, "project");
    QCOMPARE(huge.value("error").toString(), QStringLiteral("Размер мегаблока превышает допустимые 4 МБ."));
    QCOMPARE(entries(m_projectBlocks), QStringList{"pump.json"});
}

void TestDiagnosticBlockLibrary::conflicts()
{
    ProjectSession session;
    QVERIFY(session.openPath(m_projectFile));
    QCOMPARE(session.saveDiagnosticBlock(block("x", "Первый"), "project").value("success"), QVariant(true));
    const QByteArray first = readFile(m_projectBlocks + "/x.json");

    // Without the overwrite argument a taken id is refused, and the stored bytes must stay as they
    // were. With true, further below, the same definition replaces the file.
    QVariantMap reply = session.saveDiagnosticBlock(block("x", "Второй"), "project");
    QCOMPARE(reply.value("success"), QVariant(false));
    QCOMPARE(reply.value("exists"), QVariant(true));
    QCOMPARE(reply.value("error").toString(), existsText);
    QCOMPARE(readFile(m_projectBlocks + "/x.json"), first);

    // The other scope is no conflict, and the id is listed once per scope.
    reply = session.saveDiagnosticBlock(block("x", "Общий"), "global");
    QCOMPARE(reply.value("success"), QVariant(true));
    reply = session.diagnosticBlockLibrary();
    QCOMPARE(reply.value("success"), QVariant(true));
    QCOMPARE(fieldOf(reply.value("projectBlocks"), "name"), QStringList{"Первый"});
    QCOMPARE(fieldOf(reply.value("projectBlocks"), "scope"), QStringList{"project"});
    QCOMPARE(fieldOf(reply.value("globalBlocks"), "name"), QStringList{"Общий"});
    QCOMPARE(fieldOf(reply.value("globalBlocks"), "scope"), QStringList{"global"});

    reply = session.saveDiagnosticBlock(block("x", "Второй"), "project", true);
    QCOMPARE(reply.value("success"), QVariant(true));
    QCOMPARE(fieldOf(session.diagnosticBlockLibrary().value("projectBlocks"), "name"), QStringList{"Второй"});
}

// The folder decides the scope, not the key in the file. A file copied over from the global
// library is listed as a project block and does not appear among the global ones.
void TestDiagnosticBlockLibrary::projectFileClaimingGlobal()
{
    QVERIFY(QDir().mkpath(m_projectBlocks));
    QVERIFY(writeFile(m_projectBlocks + "/moved.json", blockJson("moved", "Перенесённый", "global")));
    ProjectSession session;
    QVERIFY(session.openPath(m_projectFile));
    const QVariantMap reply = session.diagnosticBlockLibrary();
    QCOMPARE(fieldOf(reply.value("projectBlocks"), "scope"), QStringList{"project"});
    QCOMPARE(reply.value("globalBlocks").toList(), QVariantList());
}

// Every bad file gives one message naming it, in file-name order ignoring
// case, project files first; the good ones are still listed.
void TestDiagnosticBlockLibrary::listingKeepsGoodFiles()
{
    // Makes the library folder too. The name ends in .json so that a listing which looked at the
    // suffix alone would trip over a folder.
    QVERIFY(QDir().mkpath(m_projectBlocks + "/sub.json"));
    QVERIFY(QDir().mkpath(m_globalBlocks));
    const QString p = m_projectBlocks + u'/';
    QVERIFY(writeFile(p + "good-b.json", blockJson("b", "B")));
    QVERIFY(writeFile(p + "good-a.json", blockJson("a", "a")));
    // Valid but for its size: the block and trailing blanks.
    QByteArray big = blockJson("big", "big");
    // Fills up to 4194305 bytes, one more than the 4194304 allowed. Trailing blanks are valid
    // JSON, so size is the one thing wrong with the file.
    big.append(QByteArray(4194305 - big.size(), ' '));
    QVERIFY(writeFile(p + "big.json", big));
    QCOMPARE(QFileInfo(p + "big.json").size(), 4194305);
    QVERIFY(writeFile(p + "Broken.json", "{\"kind\": "));
    // Well-formed JSON whose top level is an array. It is reported as broken JSON, the same as the
    // cut-off text above, and so is the bare null in the global folder.
    QVERIFY(writeFile(p + "array.json", "[" + blockJson("arr", "arr") + "]"));
    QByteArray kind = blockJson("k", "k");
    kind.replace("kvrd-diagnostic-block", "kvrd-diagnostic-scheme");
    QVERIFY(writeFile(p + "kind.json", kind));
    QByteArray version = blockJson("v", "v");
    // Works on the text, so it needs the exact spacing that toJson() writes. If nothing matched,
    // the file would stay valid and be listed with id "v".
    version.replace("\"schemaVersion\": 1", "\"schemaVersion\": 2");
    QVERIFY(writeFile(p + "version.json", version));
    QJsonObject noOutputs = QJsonDocument::fromJson(blockJson("o", "o")).object();
    noOutputs.remove("outputs");
    QVERIFY(writeFile(p + "ports.json", QJsonDocument(noOutputs).toJson()));
    // Not listed and no message: hidden, a sub-folder, another suffix.
    QVERIFY(writeFile(p + ".hidden.json", blockJson("h", "h")));
    QVERIFY(writeFile(p + "sub.json/inner.json", blockJson("i", "i")));
    QVERIFY(writeFile(p + "notes.txt", blockJson("t", "t")));
    // The suffix is matched with its case, so this file is skipped silently instead of being
    // listed.
    QVERIFY(writeFile(p + "UPPER.JSON", blockJson("u", "u")));
    // A link to a valid file outside the folder counts as that file.
    QVERIFY(writeFile(m_root.filePath("linked.json"), blockJson("c", "c")));
    QVERIFY(QFile::link(m_root.filePath("linked.json"), p + "link.json"));
    QVERIFY(writeFile(m_globalBlocks + "/bad.json", "null"));
    QVERIFY(writeFile(m_globalBlocks + "/g.json", blockJson("g", "g", "global")));

    ProjectSession session;
    QVERIFY(session.openPath(m_projectFile));
    const QVariantMap reply = session.diagnosticBlockLibrary();
    // One bad file makes success false although the good blocks are returned, so a caller has to
    // read the lists even on failure.
    QCOMPARE(reply.value("success"), QVariant(false));
    // Ignoring case puts "Broken" after "big", since "i" comes before "r"; by character codes the
    // capital B would come first. bad.json is last because global files follow the project's.
    QCOMPARE(reply.value("error").toString().split(u'\n'),
             (QStringList{"array.json: повреждён JSON.", "big.json: файл мегаблока превышает 4 МБ.",
                          "Broken.json: повреждён JSON.", "kind.json: неподдерживаемый формат мегаблока.",
                          "ports.json: неподдерживаемый формат мегаблока.",
                          "version.json: неподдерживаемый формат мегаблока.", "bad.json: повреждён JSON."}));
    // Blocks are ordered by name, not by file: "a" from good-a.json, "B" from good-b.json, then
    // "c" through the link. By character codes "B" would lead.
    QCOMPARE(fieldOf(reply.value("projectBlocks"), "id"), (QStringList{"a", "b", "c"}));
    QCOMPARE(fieldOf(reply.value("globalBlocks"), "id"), QStringList{"g"});
}

void TestDiagnosticBlockLibrary::localeOrder_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia);
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
}

// Not by character codes, which put "B" before "a".
void TestDiagnosticBlockLibrary::localeOrder()
{
    QFETCH(QLocale, locale);
    // Set before the session is created, so the order holds whether the locale is read then or at
    // the listing.
    QLocale::setDefault(locale);
    ProjectSession session;
    const QStringList saved{"B", "b", "a", "A2"};
    for (qsizetype i = 0; i < saved.size(); ++i) {
        // The ids are n0 to n3 in the order of saving, so sorting by id or file name would give B,
        // b, a, A2 and fail.
        const QVariantMap reply =
            session.saveDiagnosticBlock(block(QStringLiteral("n%1").arg(i), saved[i]), "global");
        QVERIFY(reply.value("success").toBool());
    }
    QStringList names = fieldOf(session.diagnosticBlockLibrary().value("globalBlocks"), "name");
    QCOMPARE(names.mid(0, 2), (QStringList{"a", "A2"}));
    names = names.mid(2);
    // Locales may differ on whether "B" or "b" goes first, so this pair is checked without its
    // order. The plain sort() goes by character codes and gives "B" (66), then "b" (98).
    names.sort();
    QCOMPARE(names, (QStringList{"B", "b"}));
}

void TestDiagnosticBlockLibrary::removal()
{
    ProjectSession session;
    QVERIFY(session.openPath(m_projectFile));
    // A missing file is success.
    QVariantMap reply = session.removeDiagnosticBlock("nothing", "project");
    QCOMPARE(reply.value("success"), QVariant(true));
    QCOMPARE(reply.value("error").toString(), QString());
    // Removing from a library that does not exist yet must not create its folder.
    QVERIFY(!QFileInfo::exists(m_projectBlocks));

    // Only the scope's own file goes.
    QVERIFY(session.saveDiagnosticBlock(block("both"), "project").value("success").toBool());
    QVERIFY(session.saveDiagnosticBlock(block("both"), "global").value("success").toBool());
    QVERIFY(session.removeDiagnosticBlock("both", "global").value("success").toBool());
    QCOMPARE(entries(m_projectBlocks), QStringList{"both.json"});
    QCOMPARE(entries(m_globalBlocks), QStringList());

    // A dangling link of that name is removed; a folder is not.
    QVERIFY(QFile::link(m_root.filePath("gone.json"), m_globalBlocks + "/dangling.json"));
    QVERIFY(session.removeDiagnosticBlock("dangling", "global").value("success").toBool());
    QCOMPARE(entries(m_globalBlocks), QStringList());
    // The inner folder makes it visible whether a failed removal has deleted anything below
    // dir.json.
    QVERIFY(QDir().mkpath(m_globalBlocks + "/dir.json/inner"));
    reply = session.removeDiagnosticBlock("dir", "global");
    QCOMPARE(reply.value("success"), QVariant(false));
    QCOMPARE(reply.value("error").toString(), QStringLiteral("Не удалось удалить файл мегаблока."));
    QVERIFY(QFileInfo(m_globalBlocks + "/dir.json/inner").isDir());
}

// A full disk while the temporary file fills, a folder where the file
// should go, a file where the library folder should go: the old state stays
// and no temporary file is left.
void TestDiagnosticBlockLibrary::failedWrites_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("full disk") << "disk";
    QTest::newRow("folder in the way") << "target";
    QTest::newRow("library folder is a file") << "library";
}

void TestDiagnosticBlockLibrary::failedWrites()
{
    QFETCH(QString, fault);
    const QString path = m_globalBlocks + "/keep.json";
    const QByteArray old = blockJson("keep", "Старый", "global");
    // The parent folder has to exist before a plain file can take the place of the library folder.
    if (fault == "library") {
        QVERIFY(QDir().mkpath(QFileInfo(m_globalBlocks).absolutePath()));
        QVERIFY(writeFile(m_globalBlocks, "file"));
    } else {
        QVERIFY(QDir().mkpath(m_globalBlocks));
        if (fault == "disk")
            QVERIFY(writeFile(path, old));
        else
            QVERIFY(QDir().mkpath(path + "/inner"));
    }

    ProjectSession session;
    QVariantMap definition = block("keep", "Новый");
    // The new document holds the same kind of fields as the old one plus 8192 characters, so it
    // cannot fit into the old size plus 1024 bytes allowed below. The old content alone would fit.
    definition.insert("payload", QString(8192, u'x'));
    QVariantMap reply;
    {
        // Stays empty for the other two faults. The braces destroy the limit right after the save,
        // before the checks and the clean-up touch any file.
        std::optional<FileSizeLimit> disk;
        if (fault == "disk") {
            disk.emplace(old.size() + 1024);
            QVERIFY(disk->ok());
        }
        // Overwriting is asked for so that the existing keep.json leads to the write itself and
        // not to an id conflict.
        reply = session.saveDiagnosticBlock(definition, "global", true);
    }
    QCOMPARE(reply.value("success"), QVariant(false));
    QCOMPARE(reply.value("exists"), QVariant(false));
    const QString error = reply.value("error").toString();
    if (fault == "library") {
        QCOMPARE(error, QStringLiteral("Не удалось создать папку библиотеки мегаблоков."));
        QCOMPARE(readFile(m_globalBlocks), QByteArray("file"));
        // init() removes a folder, not a plain file of that name, so the file has to go here or
        // later tests could not create the library.
        QFile::remove(m_globalBlocks);
        return;
    }
    QVERIFY2(error.startsWith(savePrefix) && error.size() > savePrefix.size(), qPrintable(error));
    // One entry means that no temporary file remains, hidden or not. For the full disk that entry
    // is the old file with its old bytes; for the folder in the way it is the folder with its
    // content.
    QCOMPARE(entries(m_globalBlocks), QStringList{"keep.json"});
    if (fault == "disk")
        QCOMPARE(readFile(path), old);
    else
        QCOMPARE(entries(path), QStringList{"inner"});
}

// Creates the application object first and then runs the slots, so initTestCase() can set the
// application's names. The class is declared in a source file, so its moc output has to be
// included after it.
QTEST_MAIN(TestDiagnosticBlockLibrary)
#include "tst_diagnostic_block_library.moc"
