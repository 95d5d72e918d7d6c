// Script analysis: the references each construct yields with their exact
// literal locations, validity and the script/module fallback, diagnostic
// positions, JSON offsets and the depth guard.

#include <kvrd/editing/script_analysis.h>

#include <QTest>

using kvrd::editing::path_reference;
using kvrd::editing::script_analysis;

namespace {

// An expected reference: its kind, the literal as it stands in the text
// (quotes included; the n-th occurrence after the previous one) and its value.
struct expected_ref
{
    // Compared as an int with the kind that the analysis reports: a file import or a loader call.
    path_reference::kind type;
    // Escapes stay as written. The literal's size is the expected length and its first character
    // the expected quote, so no row needs to give an offset or a length.
    QString literal;
    QString value;
};
using expected_refs = QList<expected_ref>;

// Short names for the rows below.
constexpr auto file = path_reference::file_import;
constexpr auto loader = path_reference::loader_import;

} // namespace

// Lets Qt Test store the list in a data column. The macro specializes a Qt template, so it has to
// stand outside the unnamed namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(expected_refs)

class tst_script_analysis : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: the _data slot fills the table, then its partner runs once
    // per row.
    void references_data();
    void references();
    void validity_data();
    void validity();
    void diagnosticPositions_data();
    void diagnosticPositions();
    void json_data();
    void json();
    void deepNesting_data();
    void deepNesting();
};

// The suffix of the file name selects the grammar. The expected references are listed in source
// order, which the search in references() relies on.
void tst_script_analysis::references_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<expected_refs>("expected");

    QTest::newRow("qml folder import with qualifier")
        << "Main.qml"
        << "import QtQuick\nimport \"../libs\" as Libs\nItem {}\n"
        << expected_refs{{file, "\"../libs\"", "../libs"}};
    // A module URI has no quoted path, so neither line counts as a reference.
    QTest::newRow("qml module uri with version") << "Main.qml"
                                                 << "import QtQuick 2.15\nimport QtQuick.Controls\nItem {}\n"
                                                 << expected_refs{};
    QTest::newRow("qml module uri with qualifier") << "Main.qml"
                                                   << "import QtQuick.Layouts 1.2 as L\nItem {}\n"
                                                   << expected_refs{};
    // Offsets count UTF-16 units. The comment line takes 12 of them, the emoji two, so 'util.js'
    // is expected at 12 + 7 = 19; counted in UTF-8 bytes it would be 26.
    QTest::newRow("qml script import, single quotes, after multibyte text")
        << "Main.qml"
        << "// Насос 😀\nimport 'util.js' as Util\nItem { property var m: kvr.import(\"a.js\") }\n"
        << expected_refs{{file, "'util.js'", "util.js"}, {loader, "\"a.js\"", "a.js"}};
    QTest::newRow("es imports, re-export, bare import in source order")
        << "m.js"
        << "import a from \"./a.js\";\nexport * from './b.mjs';\nimport \"./c.js\";\n"
        << expected_refs{{file, "\"./a.js\"", "./a.js"},
                         {file, "'./b.mjs'", "./b.mjs"},
                         {file, "\"./c.js\"", "./c.js"}};
    QTest::newRow("named, namespace and named re-export")
        << "m.mjs"
        << "import { a, b as c } from \"./x.js\";\nimport * as ns from \"./y.js\";\nexport { a } from "
           "\"./z.js\";\n"
        << expected_refs{{file, "\"./x.js\"", "./x.js"},
                         {file, "\"./y.js\"", "./y.js"},
                         {file, "\"./z.js\"", "./z.js"}};
    QTest::newRow("import directive on the first line") << "s.js"
                                                        << ".import \"lib.js\" as Lib\nvar x = Lib.f();\n"
                                                        << expected_refs{{file, "\"lib.js\"", "lib.js"}};
    QTest::newRow("directives before tree references")
        << "s.js"
        << ".pragma library\n.import 'a/b.js' as B\nvar m = kvr.import(\"m.js\");\n"
        << expected_refs{{file, "'a/b.js'", "a/b.js"}, {loader, "\"m.js\"", "m.js"}};
    // The quoted path starts at 7 + 25 + 11 = 43: the comment line, the module directive's line,
    // then three spaces and ".import ".
    QTest::newRow("indented directive on a later line, module directive ignored")
        << "s.js"
        << "// lib\n.import QtQuick 2.0 as Q\n   .import 'x/y.js' as Y\nvar v = Y.f();\n"
        << expected_refs{{file, "'x/y.js'", "x/y.js"}};
    // Length and value differ here: the literal takes 12 characters with its quotes and the six of
    // the escape, the value five. The second argument gives no reference.
    QTest::newRow("loader call with escapes and extra arguments")
        << "s.js"
        << "var m = kvr.import(\"a\\u0041.js\", \"other.js\");\n"
        << expected_refs{{loader, "\"a\\u0041.js\"", "aA.js"}};
    // The outer call's argument is a call and not a string literal, so just the inner call is
    // reported.
    QTest::newRow("loader call inside a loader call") << "s.js"
                                                      << "kvr.import(kvr.import('x.js'));\n"
                                                      << expected_refs{{loader, "'x.js'", "x.js"}};
    // Near misses that must give nothing: an argument that is not a plain string literal, even a
    // template without substitutions, a different object or method, access by brackets, no
    // argument, and kvr as a member of another object.
    QTest::newRow("loader variable, spread, template, other objects")
        << "s.js"
        << "kvr.import(name);\nkvr.import(...names);\nkvr.import(`a.js`);\nother.import(\"a.js\");\n"
           "kvr.load(\"a.js\");\nkvr[\"import\"](\"a.js\");\nkvr.import();\na.kvr.import(\"a.js\");\n"
        << expected_refs{};
    // The export makes this valid as a module only, so the row shows that loader calls are
    // collected from a module's tree too.
    QTest::newRow("module loader call") << "m.js"
                                        << "export const m = kvr.import(\"m.js\");\n"
                                        << expected_refs{{loader, "\"m.js\"", "m.js"}};
    QTest::newRow("json never yields references") << "c.json"
                                                  << "{\"import\": \"a.js\"}" << expected_refs{};
}

void tst_script_analysis::references()
{
    QFETCH(QString, fileName);
    QFETCH(QString, text);
    QFETCH(expected_refs, expected);

    const script_analysis result = script_analysis::analyze(text, fileName);
    // The message is built even when the check passes, so the empty list has to be handled before
    // the first diagnostic is read.
    QVERIFY2(result.valid, result.diagnostics.isEmpty() ? "" : qPrintable(result.diagnostics[0].message));
    QVERIFY(result.diagnostics.isEmpty());
    // A failed comparison leaves the function, which keeps the indexing below within both lists.
    QCOMPARE(result.references.size(), expected.size());
    qsizetype from = 0;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const path_reference& r = result.references[i];
        const qsizetype at = text.indexOf(expected[i].literal, from);
        QVERIFY(at >= 0);
        // Starting one past the last match lets a repeated literal find its next occurrence. It
        // also ties the test to source order: swapped references would fail on their offsets.
        from = at + 1;
        QCOMPARE(int(r.type), int(expected[i].type));
        QCOMPARE(r.offset, int(at));
        QCOMPARE(r.length, int(expected[i].literal.size()));
        QCOMPARE(r.value, expected[i].value);
        QCOMPARE(r.quote, expected[i].literal.front());
    }
}

void tst_script_analysis::validity_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Just the number of references; their contents are the concern of references().
    QTest::addColumn<int>("references");
    // Offset of the first diagnostic, or -1 for none.
    QTest::addColumn<int>("diagnosticAt");

    QTest::newRow("export: a module, not a script")
        << "m.js"
        << "import x from \"./x.js\";\nexport function f() { return x; }\n"
        << true << 1 << -1;
    // The script parse fails at "import" (offset 0), the module parse later.
    QTest::newRow("invalid both ways: the script's diagnostics") << "m.js"
                                                                 << "import x from \"./x.js\";\nvar = 1;\n"
                                                                 << false << 0 << 0;
    // The import by itself is well formed, yet no reference may remain. The input ends inside the
    // braces, so the error is placed at the text's length, 19 + 7 = 26.
    QTest::newRow("invalid qml drops its references") << "A.qml"
                                                      << "import \"libs\" as L\nItem {\n"
                                                      << false << 0 << 26;
    // The directive takes 20 characters and the error is at the semicolon, nine further on: 29.
    QTest::newRow("invalid script drops directive references") << "s.js"
                                                               << ".import \"a.js\" as A\nvar b = (;\n"
                                                               << false << 0 << 29;
    // This text is not valid JavaScript, as the next row shows, so a valid result means that the
    // upper-case suffix selected the QML grammar.
    QTest::newRow("suffix is case-insensitive") << "A.QML"
                                                << "Item { x: 1 }\n"
                                                << true << 0 << -1;
    // An unknown suffix is read as JavaScript. "Item" passes as an expression and the brace at
    // offset 5 is the error.
    QTest::newRow("qml text as javascript is invalid") << "a.txt"
                                                       << "Item { x: 1 }\n"
                                                       << false << 0 << 5;
    QTest::newRow("empty script is valid") << "e.js"
                                           << "" << true << 0 << -1;
}

void tst_script_analysis::validity()
{
    QFETCH(QString, fileName);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, references);
    QFETCH(int, diagnosticAt);

    const script_analysis result = script_analysis::analyze(text, fileName);
    QCOMPARE(result.valid, valid);
    QCOMPARE(result.references.size(), references);
    if (diagnosticAt < 0) {
        QVERIFY(result.diagnostics.isEmpty());
    } else {
        QVERIFY(!result.diagnostics.isEmpty());
        // Only the first diagnostic's place is fixed; the parser may report further ones.
        QCOMPARE(result.diagnostics[0].offset, diagnosticAt);
        QVERIFY(!result.diagnostics[0].message.isEmpty());
    }
}

void tst_script_analysis::diagnosticPositions_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");

    // The parser reports the end of input with no length: its line and
    // column give the offset, just past the last character, length 1.
    QTest::newRow("zero-length at line 3 column 5") << "s.js"
                                                    << "a;\nb;\nc =(" << 10 << 1 << 3 << 5;
    QTest::newRow("end of text after a newline") << "s.js"
                                                 << "var a = {\n"
                                                 << 10 << 1 << 2 << 1;
    QTest::newRow("carriage return is a plain character") << "s.js"
                                                          << "a;\r\nb = (;" << 9 << 1 << 2 << 6;
    // The unterminated string is itself the reported token: it starts at 11 + 8 = 19 and covers
    // the quote and abc, four characters.
    QTest::newRow("token with a length") << "s.js"
                                         << "var a = 1;\nvar b = \"abc" << 19 << 4 << 2 << 9;
    QTest::newRow("after surrogate pairs") << "s.js"
                                           << "// 😀😀\nvar = 1;" << 12 << 1 << 2 << 5;
}

void tst_script_analysis::diagnosticPositions()
{
    QFETCH(QString, fileName);
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, length);
    QFETCH(int, line);
    QFETCH(int, column);

    const script_analysis result = script_analysis::analyze(text, fileName);
    QVERIFY(!result.valid);
    QVERIFY(!result.diagnostics.isEmpty());
    const auto& d = result.diagnostics[0];
    QCOMPARE(d.offset, offset);
    QCOMPARE(d.length, length);
    QCOMPARE(d.line, line);
    QCOMPARE(d.column, column);
}

// Valid rows leave offset and message unused. In an invalid row an empty message accepts whatever
// nonempty text is reported.
void tst_script_analysis::json_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("message");

    const QString single = "Expected a single JSON value.";
    // The byte order mark: one UTF-16 unit but three bytes in UTF-8. It is accepted before the
    // value, yet still counts in offsets, so the rows with a mark expect one more than their
    // twins.
    const QChar mark(0xFEFF);
    QTest::newRow("object") << "{\"a\": [1, 2]}" << true << 0 << QString();
    QTest::newRow("scalar top level") << " \"text\" " << true << 0 << QString();
    QTest::newRow("null") << "null" << true << 0 << QString();
    QTest::newRow("with mark") << QString(mark) + "{\"a\": 1}" << true << 0 << QString();
    // No value and several values share one message, placed at the start of the content rather
    // than at the comma.
    QTest::newRow("empty") << "" << false << 0 << single;
    QTest::newRow("two values") << "1, 2" << false << 0 << single;
    QTest::newRow("two values after mark") << QString(mark) + "1, 2" << false << 1 << single;
    // Qt's parser places these errors just past the offending character.
    QTest::newRow("missing value") << "{\"a\": }" << false << 7 << QString();
    QTest::newRow("missing value after mark") << QString(mark) + "{\"a\": }" << false << 8 << QString();
    // Each Cyrillic letter is two UTF-8 bytes and one UTF-16 unit, the emoji
    // four bytes and two units: 25 bytes and 15 units stand before the "}".
    QTest::newRow("multibyte before the error") << "{\"Вибрация😀\": }" << false << 16 << QString();
    QTest::newRow("multibyte before the error after mark")
        << QString(mark) + "{\"Вибрация😀\": }" << false << 17 << QString();
    // The error lies inside a two-byte sequence: back to its first byte.
    QTest::newRow("error inside a multibyte character") << "{\"a\": Ж}" << false << 6 << QString();
    // The "x" stands at 3 and the error just past it, at 4, which here is also the text's length.
    QTest::newRow("garbage after a value") << "{} x" << false << 4 << QString();
}

void tst_script_analysis::json()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, offset);
    QFETCH(QString, message);

    // The upper-case suffix checks in passing that JSON is recognized whatever the case.
    const script_analysis result = script_analysis::analyze(text, "config.JSON");
    QCOMPARE(result.valid, valid);
    QVERIFY(result.references.isEmpty());
    if (valid) {
        QVERIFY(result.diagnostics.isEmpty());
        // A valid result has no diagnostics, so the indexing below must not be reached.
        return;
    }
    QCOMPARE(result.diagnostics.size(), 1);
    QCOMPARE(result.diagnostics[0].offset, offset);
    QCOMPARE(result.diagnostics[0].length, 1);
    if (!message.isEmpty())
        QCOMPARE(result.diagnostics[0].message, message);
    else
        QVERIFY(!result.diagnostics[0].message.isEmpty());
}

// Each text but the last holds an import or a loader call outside the nested part, so the check
// for no references shows that a rejected tree gives up those it could have yielded.
void tst_script_analysis::deepNesting_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");
    // The expected message; empty for any diagnostic of the parser's own.
    QTest::addColumn<QString>("message");

    const QString tooDeep = "The syntax tree is too deeply nested to analyze.";
    const int depth = 100000;
    // Hides the file's constant of the same name within this function.
    const QString loader = "\nkvr.import(\"a.js\");\n";
    QTest::newRow("brackets") << "s.js" << QString(depth, '[') + QString(depth, ']') + loader << tooDeep;
    QTest::newRow("parentheses") << "s.js"
                                 << "var a = " + QString(depth, '(') + "1" + QString(depth, ')') + ";" +
                                        loader
                                 << tooDeep;
    // Invalid as a module too (too deep): the script parse's diagnostics.
    QTest::newRow("module") << "m.js"
                            << "import \"./x.js\";\nvar a = " + QString(depth, '[') + QString(depth, ']') +
                                   ";" + loader
                            << QString();
    // At 5000 levels the QML parser still builds a tree and the analysis refuses it with its own
    // message; at 100000, in the last row, the parser fails first with a message of its own.
    QTest::newRow("qml binding past the guard")
        << "A.qml"
        << "import \"libs\"\nItem { x: " + QString(5000, '[') + QString(5000, ']') + " }\n"
        << tooDeep;
    // The QML grammar gives up on its own before the tree is built.
    QTest::newRow("qml binding") << "A.qml"
                                 << "Item { x: " + QString(depth, '[') + QString(depth, ']') + " }\n"
                                 << QString();
}

void tst_script_analysis::deepNesting()
{
    QFETCH(QString, fileName);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // The library skips its depth guard when this is set.
    QVERIFY(qEnvironmentVariableIsEmpty("QV4_CRASH_ON_STACKOVERFLOW"));

    const script_analysis result = script_analysis::analyze(text, fileName);
    QVERIFY(!result.valid);
    QVERIFY(result.references.isEmpty());
    // Exactly one diagnostic is expected, whether it comes from the depth guard or from the
    // parser.
    QCOMPARE(result.diagnostics.size(), 1);
    if (message.isEmpty())
        return;
    QCOMPARE(result.diagnostics[0].message, message);
    // The depth message belongs to the whole text and not to a token, so it is expected on the
    // first character.
    QCOMPARE(result.diagnostics[0].offset, 0);
    QCOMPARE(result.diagnostics[0].length, 1);
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_script_analysis)
#include "tst_script_analysis.moc"
