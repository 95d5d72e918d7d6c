// The document body of the DOCX writer: element XML, escaping, placeholders,
// tables and images, read back from word/document.xml as parsed XML.

#include "docx_test_support.h"

#include <QRandomGenerator>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace docx_test;

namespace {

// Runs and parses the document part; fails the calling test on a failed run.
QDomDocument document_of(const QJsonObject& description, const QString& output, run_result* keep,
                         const QString& image_base)
{
    run_result result = run(description, output, image_base);
    // A failed run or malformed XML leaves a warning in the log and a null document, so the
    // caller's checks on its elements find nothing.
    if (!result.ok)
        qWarning("run failed");
    const QByteArray bytes = result.document();
    const QString error = xml_error(bytes);
    if (!error.isEmpty())
        qWarning("document.xml: %s", qPrintable(error));
    QDomDocument document = result.ok && error.isEmpty() ? parse(bytes) : QDomDocument();
    // Moving out comes last, because the result's bytes and its ok flag are read above. Callers
    // pass a pointer when they need the creator's counters or other parts of the package.
    if (keep)
        *keep = std::move(result);
    return document;
}

QJsonObject content(const QJsonArray& elements)
{
    return QJsonObject{{"content", elements}};
}

} // namespace

// Most tests describe a document as JSON, run the writer into a new output file and compare the
// parsed parts. m_temp holds the files of the whole program and m_runs keeps the runs apart.
// Checks on the raw text are added where parsing would hide a difference, such as escapes or line
// ends.
class tst_docx_body : public QObject
{
    Q_OBJECT

    std::unique_ptr<private_temp> m_temp;
    // Raised by next_output. Some tests also build input names from the current value before they
    // run the writer, so their next row gets new names.
    int m_runs = 0;

    QString next_output();
    // Adds the output path and forwards to the free function of the same name, which it hides
    // inside the class.
    QDomDocument document_of(const QJsonObject& description, run_result* keep = nullptr,
                             const QString& image_base = {});

private slots:
    // QtTest calls this once before the first test and cleanupTestCase once after the last, so the
    // tests share one temporary folder.
    void initTestCase() { m_temp = std::make_unique<private_temp>(); }
    void cleanupTestCase() { m_temp.reset(); }

    void empty_description_packs_an_empty_body()
    {
        run_result result = run(QJsonObject{}, next_output());
        QVERIFY(result.ok);
        QVERIFY(QFileInfo(result.output).size() > 0);
        const QDomDocument document = parse(result.document());
        QCOMPARE(document.documentElement().tagName(), QStringLiteral("w:document"));
        QVERIFY(body_elements(document).isEmpty());
        // Compared as raw bytes: lines end in CR LF, and nothing follows the closing tag of the
        // document.
        QVERIFY(result.document().endsWith("  </w:body>\r\n</w:document>"));
        // Only the declaration, the start tag and the end tag.
        QCOMPARE(result.relationships(),
                 QByteArray(
                     "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "\r\n</Relationships>"));
    }

    void headings_data()
    {
        // An undefined value marks the row that leaves the key out.
        QTest::addColumn<QJsonValue>("level");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("outline");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "Heading1"
                                << "32"
                                << "0";
        // Levels 1 and 2 have their own style and the others shown get Heading3. The outline is
        // the level minus one without clamping, so 0 gives -1 and 5 gives 4. Sizes are in
        // half-points: 26 is 13 pt.
        QTest::newRow("0") << QJsonValue(0) << "Heading3"
                           << "26"
                           << "-1";
        QTest::newRow("1") << QJsonValue(1) << "Heading1"
                           << "32"
                           << "0";
        QTest::newRow("2") << QJsonValue(2) << "Heading2"
                           << "28"
                           << "1";
        QTest::newRow("5") << QJsonValue(5) << "Heading3"
                           << "26"
                           << "4";
        // A level in quotes is not converted to 2; it counts as absent and gives the default 1.
        QTest::newRow("string counts as 1") << QJsonValue("2") << "Heading1"
                                            << "32"
                                            << "0";
    }
    void headings()
    {
        QFETCH(QJsonValue, level);
        QFETCH(QString, style);
        QFETCH(QString, size);
        QFETCH(QString, outline);
        QJsonObject heading{{"type", "heading"}, {"text", "Заголовок"}};
        if (!level.isUndefined())
            heading.insert("level", level);
        run_result result;
        const QDomDocument document = document_of(content({heading}), &result);
        const QList<QDomElement> body = body_elements(document);
        QCOMPARE(body.size(), 1);
        const QDomElement p = body.first();
        QCOMPARE(elements(p, "w:pStyle").first().attribute("w:val"), style);
        QCOMPARE(elements(p, "w:outlineLvl").first().attribute("w:val"), outline);
        QCOMPARE(elements(p, "w:sz").first().attribute("w:val"), size);
        // Complex-script text takes its size from a separate element, which must agree with w:sz.
        QCOMPARE(elements(p, "w:szCs").first().attribute("w:val"), size);
        QCOMPARE(elements(p, "w:b").size(), 1);
        QCOMPARE(text_of(p), QStringLiteral("Заголовок"));
        // A heading raises the same counter as a paragraph.
        QCOMPARE(result.creator->m_paragraph_counter, 1);
    }

    // Each element kind in one document: order, forms and the paragraph counter.
    void every_element_kind()
    {
        m_temp->folder("img");
        // The image has to exist on disk, as one that cannot be loaded would be left out and
        // shorten the list of elements below.
        QVERIFY(write_bytes(m_temp->root() + "/img/a.png", png_bytes()));
        run_result result;
        const QDomDocument document = document_of(
            json("{\"content\": [\n"
                 "                {\"type\": \"heading\", \"text\": \"H\", \"level\": 2},\n"
                 "                {\"type\": \"paragraph\", \"text\": \"P\", \"style\": \"Heading1\"},\n"
                 "                {\"type\": \"table\", \"id\": \"t\", \"title\": \"T\", \"headers\": "
                 "[\"a\"], \"rows\": [[\"1\"]]},\n"
                 "                {\"type\": \"image\", \"id\": \"i\", \"src\": \"a.png\", \"caption\": "
                 "\"C\"},\n"
                 "                {\"type\": \"Paragraph\", \"text\": \"wrong case\"},\n"
                 "                \"not an object\",\n"
                 "                {\"type\": \"unknown\"}\n"
                 "            ]}"),
            &result, m_temp->root() + "/img");
        const QList<QDomElement> body = body_elements(document);
        // Each entry joins tag name and text, so one comparison covers order, kind and content.
        QStringList shape;
        for (const QDomElement& e : body)
            shape << e.tagName() + u':' + text_of(e);
        // The table contributes three entries: its title, the table with "a" and "1" run together,
        // and an empty paragraph. The image contributes its caption and then a paragraph without
        // text for the picture. The last three array items add nothing, as type names are
        // case-sensitive and unusable items are passed over.
        QCOMPARE(shape, (QStringList{"w:p:H", "w:p:P", "w:p:T", "w:tbl:a1", "w:p:", "w:p:C", "w:p:"}));
        // The paragraph has no style key: always "Normal", with its font run.
        QCOMPARE(elements(body[1], "w:pStyle").first().attribute("w:val"), QStringLiteral("Normal"));
        QCOMPARE(elements(body[1], "w:rFonts").first().attribute("w:cs"), QStringLiteral("Times New Roman"));
        QCOMPARE(elements(body[1], "w:sz").first().attribute("w:val"), QStringLiteral("24"));
        // Table title and image caption: centred, italic.
        for (int i : {2, 5}) {
            QCOMPARE(elements(body[i], "w:jc").first().attribute("w:val"), QStringLiteral("center"));
            QCOMPARE(elements(body[i], "w:i").size(), 1);
        }
        // Only headings and paragraphs count.
        QCOMPARE(result.creator->m_paragraph_counter, 2);
        // Every body element stands on its own lines, indented by four blanks.
        const QString text = QString::fromUtf8(result.document());
        // Parsing would hide indentation and line ends, so they are checked in the text itself.
        QVERIFY(text.contains("\r\n  <w:body>\r\n    <w:p>\r\n      <w:pPr>\r\n"));
        QVERIFY(text.contains("    </w:tbl>\r\n    <w:p>\r\n"));
        // Finds a line feed that has no carriage return before it.
        QVERIFY(!text.contains(QRegularExpression("[^\r]\n")));
    }

    void escaping_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("paragraph"); // as read back from a paragraph
        QTest::addColumn<QString>("cell");      // and from a table cell
        // The raw columns hold the text as it stands in the file, before a parser undoes the
        // escapes.
        QTest::addColumn<QString>("paragraph_raw");
        QTest::addColumn<QString>("cell_raw");
        QTest::newRow("markup") << "a<b>&c"
                                << "a<b>&c"
                                << "a<b>&c"
                                << "a&lt;b&gt;&amp;c"
                                << "a&lt;b&gt;&amp;c";
        // The one row where the two raw forms differ: paragraphs escape quotes and apostrophes,
        // cells leave them as they are. Both are valid in element text and read back the same.
        QTest::newRow("quotes") << "\"x'"
                                << "\"x'"
                                << "\"x'"
                                << "&quot;x&apos;"
                                << "\"x'";
        // Input is plain text, not markup, so its ampersand is escaped again. Leaving "&amp;"
        // alone would show the reader a bare "&".
        QTest::newRow("entity stays text") << "&amp;"
                                           << "&amp;"
                                           << "&amp;"
                                           << "&amp;amp;"
                                           << "&amp;amp;";
        // XML forbids this sequence in element text; escaping the ">" breaks it up.
        QTest::newRow("cdata end") << "]]>"
                                   << "]]>"
                                   << "]]>"
                                   << "]]&gt;"
                                   << "]]&gt;";
        QTest::newRow("cyrillic") << "Виброметр №1"
                                  << "Виброметр №1"
                                  << "Виброметр №1"
                                  << "Виброметр №1"
                                  << "Виброметр №1";
        // The carriage return is in the file, but an XML parser turns a lone one into a line feed.
        // That is why the text read back differs from the raw text after "c".
        QTest::newRow("tab lf cr kept") << "a\tb\nc\rd"
                                        << "a\tb\nc\nd"
                                        << "a\tb\nc\nd"
                                        << "a\tb\nc\rd"
                                        << "a\tb\nc\rd";
        // XML 1.0 cannot hold these characters, not even as numeric references, so they have to be
        // dropped. The one at the start and the one at the end cover both edges of the string.
        const QString controls = QString(QChar(0)) + "a" + QChar(1) + QChar(0x1F) + "b" + QChar(0x0B);
        QTest::newRow("C0 controls dropped") << controls << "ab"
                                             << "ab"
                                             << "ab"
                                             << "ab";
        // Three ways to be unpaired: a high half before an ordinary letter, a low half with no
        // high half before it, and a high half at the very end, where there is no next character
        // to look at.
        const QString lone = QString("x") + QChar(0xD800) + "y" + QChar(0xDC00) + "z" + QChar(0xDBFF);
        QTest::newRow("lone surrogates dropped") << lone << "xyz"
                                                 << "xyz"
                                                 << "xyz"
                                                 << "xyz";
        QTest::newRow("FFFE FFFF dropped") << QString("1") + QChar(0xFFFE) + "2" + QChar(0xFFFF) << "12"
                                           << "12"
                                           << "12"
                                           << "12";
        // U+1F527, held in a QString as the two units D83D DD27. A filter that judged the units
        // singly would drop it along with the lone ones.
        const QString pair = QString::fromUtf8("\xF0\x9F\x94\xA7");
        QTest::newRow("surrogate pair kept") << pair << pair << pair << pair << pair;
    }
    void escaping()
    {
        QFETCH(QString, input);
        QFETCH(QString, paragraph);
        QFETCH(QString, cell);
        QFETCH(QString, paragraph_raw);
        QFETCH(QString, cell_raw);
        run_result result;
        // The same input goes through both writers in one document, once as a paragraph and once
        // as the single cell of a table.
        const QDomDocument document =
            document_of(content({QJsonObject{{"type", "paragraph"}, {"text", input}},
                                 QJsonObject{{"type", "table"}, {"data", QJsonArray{QJsonArray{input}}}}}),
                        &result);
        const QList<QDomElement> body = body_elements(document);
        QCOMPARE(body.size(), 3); // paragraph, table, empty paragraph
        QCOMPARE(text_of(body[0]), paragraph);
        QCOMPARE(text_of(body[1]), cell);
        const QString text = QString::fromUtf8(result.document());
        // Without xml:space="preserve", blanks at the ends of a text may be lost when the document
        // is opened. On failure the whole part is printed.
        QVERIFY2(text.contains("<w:t xml:space=\"preserve\">" + paragraph_raw + "</w:t>"), qPrintable(text));
        QVERIFY(text.contains("<w:t xml:space=\"preserve\">" + cell_raw + "</w:t>"));
    }

    // Random texts with every awkward character in every text slot, the
    // document information included: all parts stay well-formed.
    void random_texts_stay_well_formed()
    {
        // The fixed seed gives the same texts in every run, so a failure can be repeated.
        QRandomGenerator random(20261219);
        // Forbidden controls, the three permitted ones, markup characters, placeholder braces,
        // surrogate halves and noncharacters. A high and a low half picked in succession form a
        // valid pair, so that case can arise too.
        const QList<char16_t> awkward{0x00,   0x01,   0x08,   0x0B,   0x0C,   0x1F,   0x09,   0x0A,  0x0D,
                                      u'&',   u'<',   u'>',   u'"',   u'\'',  u']',   u'{',   u'}',  0xD800,
                                      0xDBFF, 0xDC00, 0xDFFF, 0xFFFE, 0xFFFF, 0x0416, 0x00E9, 0xFFFD};
        // Joins 1 to 23 pieces, since the upper bound is exclusive. A piece is one character or
        // one of two short sequences that are awkward as a whole.
        const auto text = [&] {
            QString s;
            const int length = random.bounded(1, 24);
            for (int i = 0; i < length; ++i) {
                const int pick = random.bounded(4);
                // The first branch draws printable ASCII, 0x20 to 0x7E. Each of the four branches
                // is equally likely.
                s += pick == 0   ? QString(QChar(random.bounded(0x20, 0x7F)))
                     : pick == 1 ? QStringLiteral("]]>")
                     : pick == 2 ? QStringLiteral("&amp;")
                                 : QString(QChar(awkward[random.bounded(awkward.size())]));
            }
            return s;
        };
        for (int round = 0; round < 20; ++round) {
            QJsonArray elements;
            for (int i = 0; i < 6; ++i) {
                // i % 4 runs through 0 to 3, which reaches the three heading styles and the level
                // that gives a negative outline.
                elements.append(QJsonObject{{"type", "heading"}, {"text", text()}, {"level", i % 4}});
                elements.append(QJsonObject{{"type", "paragraph"}, {"text", text()}});
                elements.append(QJsonObject{{"type", "table"},
                                            {"title", text()},
                                            {"headers", QJsonArray{text(), text()}},
                                            {"rows", QJsonArray{QJsonArray{text(), text()}}}});
            }
            const QJsonObject description{
                {"documentInfo", QJsonObject{{"title", text()}, {"author", text()}, {"version", text()}}},
                {"baseData", QJsonObject{{"k", text()}}},
                {"content", elements}};
            run_result result = run(description, next_output());
            QVERIFY(result.ok);
            // Only well-formedness is asked for. The texts cannot be compared with the input,
            // since forbidden characters are missing from them.
            for (const char* part : {"word/document.xml", "docProps/core.xml", "docProps/app.xml"})
                QVERIFY2(xml_error(result.part(part)).isEmpty(), part);
        }
    }

    void placeholders_data()
    {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<QString>("expected");
        // The four fields of the document information act as placeholders under their own names.
        QTest::newRow("document info")
            << QByteArray("{\"documentInfo\": {\"title\": \"T\", \"author\": \"A\", \"date\": \"D\",\n"
                          "            \"version\": \"V\"}, \"content\": [{\"type\": \"paragraph\", "
                          "\"text\": \"{title}/{author}/{date}/{version}\"}]}")
            << "T/A/D/V";
        // When both sources define a key, baseData wins over documentInfo.
        QTest::newRow("base data replaces title")
            << QByteArray("{\"documentInfo\": {\"title\": \"T\"}, \"baseData\": {\"title\": \"B\"},\n"
                          "            \"content\": [{\"type\": \"paragraph\", \"text\": \"{title}\"}]}")
            << "B";
        // Keys are replaced one after another in the whole text: "{a}" becomes "<{b}>", and the
        // later step for b then finds its placeholder and makes it "<x>".
        QTest::newRow("value names a later key")
            << QByteArray("{\"baseData\": {\"a\": \"<{b}>\", \"b\": \"x\"}, \"content\": [{\"type\": "
                          "\"paragraph\", \"text\": \"{a}\"}]}")
            << "<x>";
        // The reverse case: the step for a has already passed when "{b}" brings in "{a}", so that
        // stays as text. The replacement is not repeated until nothing changes.
        QTest::newRow("value names an earlier key")
            << QByteArray("{\"baseData\": {\"a\": \"x\", \"b\": \"<{a}>\"}, \"content\": [{\"type\": "
                          "\"paragraph\", \"text\": \"{b}\"}]}")
            << "<{a}>";
        // "{K}" differs from the key in case, "{}" names nothing and the last brace is not closed,
        // so just "{k}" is replaced.
        QTest::newRow("case-sensitive, unknown braces stay")
            << QByteArray("{\"baseData\": {\"k\": \"v\"}, \"content\": [{\"type\": \"paragraph\", \"text\": "
                          "\"{K}{k}{}{k\"}]}")
            << "{K}v{}{k";
        // The value is taken as a string, and a JSON number has none. The placeholder still
        // disappears instead of staying or showing 5.
        QTest::newRow("number value is empty")
            << QByteArray("{\"baseData\": {\"n\": 5}, \"content\": [{\"type\": \"paragraph\", \"text\": "
                          "\"[{n}]\"}]}")
            << "[]";
        QTest::newRow("heading") << QByteArray("{\"baseData\": {\"k\": \"v\"}, \"content\": [{\"type\": "
                                               "\"heading\", \"text\": \"{k}\"}]}")
                                 << "v";
    }
    void placeholders()
    {
        QFETCH(QByteArray, description);
        QFETCH(QString, expected);
        const QList<QDomElement> body = body_elements(document_of(json(description.constData())));
        QCOMPARE(body.size(), 1);
        QCOMPARE(text_of(body.first()), expected);
    }

    // Placeholders reach titles, headers, cells and captions, never ids or paths.
    void placeholders_in_tables_and_captions()
    {
        m_temp->folder("ph");
        // The braces are part of the file name on disk. If the path were substituted, the writer
        // would look for "v.png", which does not exist, and the image count would be 0.
        QVERIFY(write_bytes(m_temp->root() + "/ph/{k}.png", png_bytes()));
        run_result result;
        const QDomDocument document =
            document_of(json("{\"baseData\": {\"k\": \"v\"}, \"content\": [\n"
                             "                {\"type\": \"table\", \"id\": \"{k}\", \"title\": \"t{k}\", "
                             "\"headers\": [\"h{k}\"], \"rows\": [[\"c{k}\"]]},\n"
                             "                {\"type\": \"image\", \"id\": \"{k}\", \"src\": \"{k}.png\", "
                             "\"caption\": \"i{k}\"}]}"),
                        &result, m_temp->root() + "/ph");
        QCOMPARE(result.creator->image_counter, 1); // found under its literal name
        const QList<QDomElement> body = body_elements(document);
        // Caption and picture are separate paragraphs, the caption first.
        QCOMPARE(body.size(), 5); // title, table, empty paragraph, caption, picture
        QCOMPARE(text_of(body[0]), QStringLiteral("tv"));
        // Header text and cell text run together: "hv" and "cv".
        QCOMPARE(text_of(body[1]), QStringLiteral("hvcv"));
        QCOMPARE(text_of(body[3]), QStringLiteral("iv"));
    }

    void tables_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<int>("columns");      // w:gridCol count
        QTest::addColumn<QStringList>("rows"); // cell texts joined by "|", one entry per w:tr
        QTest::addColumn<bool>("header");      // first row shaded, bold and centred
        QTest::addColumn<bool>("title");
        // The rules behind the rows: headers appear together with "rows" and also fix the grid.
        // With "data" there is no header row, and the first data row fixes the grid.
        QTest::newRow("headers and rows")
            << QByteArray("{\"type\": \"table\", \"title\": \"T\", \"headers\": [\"a\", \"b\"], \"rows\": "
                          "[[\"1\", \"2\"], [\"3\", \"4\"]]}")
            << 2 << QStringList{"a|b", "1|2", "3|4"} << true << true;
        // Both headers vanish, and the grid has the 3 columns of the data row, not the 2 of the
        // headers.
        QTest::newRow("headers and data: no header row")
            << QByteArray(
                   "{\"type\": \"table\", \"headers\": [\"a\", \"b\"], \"data\": [[\"1\", \"2\", \"3\"]]}")
            << 3 << QStringList{"1|2|3"} << false << false;
        QTest::newRow("headers, rows and data: data ignored")
            << QByteArray(
                   "{\"type\": \"table\", \"headers\": [\"a\"], \"rows\": [[\"r\"]], \"data\": [[\"d\"]]}")
            << 1 << QStringList{"a", "r"} << true << false;
        // The grid stays at the two header columns while the rows have 1, 3 and 0 cells: short
        // rows are not filled up, long ones are not cut. The empty array still makes a row, seen
        // as an empty string.
        QTest::newRow("unequal rows keep their cells")
            << QByteArray("{\"type\": \"table\", \"headers\": [\"a\", \"b\"], \"rows\": [[\"1\"], [\"1\", "
                          "\"2\", \"3\"], []]}")
            << 2 << QStringList{"a|b", "1", "1|2|3", ""} << true << false;
        // One grid column although the second row has two cells, as later rows are not consulted.
        QTest::newRow("grid from the first data row")
            << QByteArray("{\"type\": \"table\", \"data\": [[\"1\"], [\"1\", \"2\"]]}") << 1
            << QStringList{"1", "1|2"} << false << false;
        QTest::newRow("headers and empty rows")
            << QByteArray("{\"type\": \"table\", \"headers\": [\"a\", \"b\"], \"rows\": []}") << 2
            << QStringList{"a|b"} << true << false;
        // Even without content a table element is written, with an empty grid and no rows.
        QTest::newRow("nothing") << QByteArray("{\"type\": \"table\"}") << 0 << QStringList{} << false
                                 << false;
        QTest::newRow("quotes stay in cells") << QByteArray("{\"type\": \"table\", \"data\": [[\"\\\"q'\"]]}")
                                              << 1 << QStringList{"\"q'"} << false << false;
    }
    void tables()
    {
        QFETCH(QByteArray, table);
        QFETCH(int, columns);
        QFETCH(QStringList, rows);
        QFETCH(bool, header);
        QFETCH(bool, title);
        run_result result;
        const QDomDocument document =
            document_of(content({QJsonDocument::fromJson(table).object()}), &result);
        const QList<QDomElement> body = body_elements(document);
        // Optional title, the table and always the empty paragraph after it.
        QCOMPARE(body.size(), title ? 3 : 2);
        // A title is a paragraph in front of the table and shifts its position by one.
        const QDomElement tbl = body[title ? 1 : 0];
        QCOMPARE(tbl.tagName(), QStringLiteral("w:tbl"));
        QCOMPARE(body.last().tagName(), QStringLiteral("w:p"));
        QCOMPARE(text_of(body.last()), QString());
        QCOMPARE(elements(tbl, "w:gridCol").size(), columns);
        // Rebuilds the table as text in the form of the "rows" column, so that missing, extra and
        // misplaced cells all show in one comparison.
        QStringList seen;
        for (const QDomElement& tr : elements(tbl, "w:tr")) {
            QStringList cells;
            for (const QDomElement& tc : elements(tr, "w:tc"))
                cells << text_of(tc);
            seen << cells.join(u'|');
            // Given in twentieths of a point: 300 is 15 pt. Header and data rows use the same
            // height.
            QCOMPARE(elements(tr, "w:trHeight").first().attribute("w:val"), QStringLiteral("300"));
        }
        QCOMPARE(seen, rows);
        const QList<QDomElement> trs = elements(tbl, "w:tr");
        for (int i = 0; i < trs.size(); ++i) {
            // Header formatting belongs to the first row alone, and only where the case expects a
            // header.
            const bool is_header = header && i == 0;
            for (const QDomElement& tc : elements(trs[i], "w:tc")) {
                // Checked for zero as well as for one, so shading or bold type that leaks into
                // data rows is caught.
                QCOMPARE(elements(tc, "w:shd").size(), is_header ? 1 : 0);
                QCOMPARE(elements(tc, "w:b").size(), is_header ? 1 : 0);
                QCOMPARE(elements(tc, "w:jc").first().attribute("w:val"),
                         is_header ? QStringLiteral("center") : QStringLiteral("left"));
                // One border for each of the four sides of a cell; the table as a whole has six,
                // checked below.
                QCOMPARE(elements(tc, "w:tcBorders").first().childNodes().size(), 4);
            }
        }
        if (header)
            QCOMPARE(elements(trs[0], "w:shd").first().attribute("w:fill"), QStringLiteral("D9D9D9"));
        QCOMPARE(elements(tbl, "w:tblBorders").first().childNodes().size(), 6);
        // The title and the empty paragraph after the table are w:p elements too, but they do not
        // raise the counter.
        QCOMPARE(result.creator->m_paragraph_counter, 0);
    }

    void images_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file
        QTest::addColumn<QString>("where");    // "cwd", "base", "images", "absolute"
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("media"); // stored name, empty when skipped
        // Sizes are in EMU, at 9525 for one pixel: a width of 100 gives 952500 and a height of 50
        // gives 476250.
        QTest::addColumn<QString>("cx");
        QTest::addColumn<QString>("cy");
        // A relative path is found at the third place when it lies under the base folder, and at
        // the fourth when it lies under images/. An absolute path is tried once.
        QTest::addColumn<int>("tried"); // "Trying path:" lines
        // The source is named pic.bin, so the stored extension can only come from the content.
        QTest::newRow("jpeg") << jpeg_bytes() << "base" << 100 << 50 << "image1.jpg"
                              << "952500"
                              << "476250" << 3;
        QTest::newRow("png") << png_bytes() << "base" << 400 << 300 << "image1.png"
                             << "3810000"
                             << "2857500" << 3;
        // These bytes start like a JPEG, but four of them are too few to be taken for one, so the
        // file gets the png name.
        QTest::newRow("4 bytes stored as png")
            << QByteArray("\xFF\xD8\xFF\xE0", 4) << "base" << 1 << 1 << "image1.png"
            << "9525"
            << "9525" << 3;
        // Two rules in one row: content that is not recognised is stored as png unchanged, and a
        // width of 0 or a height of -5 is replaced by the default of 400 by 300.
        QTest::newRow("other kind stored as png")
            << QByteArray("GIF89a..") << "base" << 0 << -5 << "image1.png"
            << "3810000"
            << "2857500" << 3;
        QTest::newRow("only under images/") << png_bytes() << "images" << 400 << 300 << "image1.png"
                                            << "3810000"
                                            << "2857500" << 4;
        QTest::newRow("absolute") << png_bytes() << "absolute" << 400 << 300 << "image1.png"
                                  << "3810000"
                                  << "2857500" << 1;
        QTest::newRow("missing relative") << QByteArray() << "base" << 400 << 300 << ""
                                          << ""
                                          << "" << 4;
        // An absolute path that fails ends the search; it is not looked for under the base folder
        // or images/.
        QTest::newRow("missing absolute") << QByteArray() << "absolute" << 400 << 300 << ""
                                          << ""
                                          << "" << 1;
        // The file exists but has no bytes. Three tries and not four show that finding it ends the
        // search, although the image is then skipped.
        QTest::newRow("empty file") << QByteArray("") << "empty" << 400 << 300 << ""
                                    << ""
                                    << "" << 3;
    }
    void images()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, where);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, media);
        QFETCH(QString, cx);
        QFETCH(QString, cy);
        QFETCH(int, tried);
        // A new folder for each row keeps an image of an earlier row from being found by a later
        // one.
        const QString base = m_temp->folder(QStringLiteral("images_%1").arg(m_runs));
        // Created in each row, so a miss under images/ means a missing file and not a missing
        // folder.
        QDir().mkpath(base + "/images");
        QString src = QStringLiteral("sub/pic.bin");
        // An empty byte array leaves the file out, which makes the "missing relative" row.
        if (where == "base" && !bytes.isEmpty()) {
            QDir().mkpath(base + "/sub");
            QVERIFY(write_bytes(base + "/sub/pic.bin", bytes));
        } else if (where == "images") {
            // Written without the "sub" folder of the source path: under images/ the file is
            // looked up by its bare name.
            QVERIFY(write_bytes(base + "/images/pic.bin", bytes));
        } else if (where == "absolute") {
            src = base + "/abs.bin";
            if (!bytes.isEmpty())
                QVERIFY(write_bytes(src, bytes));
        } else if (where == "empty") {
            QDir().mkpath(base + "/sub");
            QVERIFY(write_bytes(base + "/sub/pic.bin", QByteArray()));
        }
        QJsonObject image{
            {"type", "image"}, {"id", "img"}, {"src", src}, {"width", width}, {"height", height}};
        // A second, good image after it shows which numbers the first one used.
        QVERIFY(write_bytes(base + "/next.png", png_bytes()));
        const QJsonObject next{{"type", "image"}, {"src", base + "/next.png"}};
        // Has to exist before the run, as the search steps can be seen only in the debug log.
        log_capture log;
        run_result result;
        const QDomDocument document = document_of(content({image, next}), &result, base);
        const QString trying_first = "Trying path: \"" + src;
        int tries = 0;
        bool counting = false;
        // Counts the tries for the first image only. Its "Attempting" line switches counting on,
        // and the one for the second image switches it off again.
        for (const QString& line : log.all(QtDebugMsg)) {
            if (line.contains("Attempting to load image from:"))
                counting = !counting && line.endsWith('"' + src + '"');
            else if (counting && line.contains("Trying path:"))
                ++tries;
        }
        QCOMPARE(tries, tried);
        // The path as given in the description is itself among those tried.
        QVERIFY(!log.matching(QtDebugMsg, QRegularExpression::escape(trying_first)).isEmpty());
        const QList<QDomElement> extents = elements(document.documentElement(), "wp:extent");
        const QList<QDomElement> blips = elements(document.documentElement(), "a:blip");
        const QList<QDomElement> doc_pr = elements(document.documentElement(), "wp:docPr");
        const QStringList stored =
            QDir(result.creator->m_working_folder + "/word/media").entryList(QDir::Files);
        // A skipped image must leave no trace: no file in the media folder, and no image number or
        // relation id used up.
        if (media.isEmpty()) {
            // Skipped: the next image takes number 1 and "rId2".
            QCOMPARE(stored, QStringList{"image1.png"});
            QCOMPARE(extents.size(), 1);
            QCOMPARE(blips.first().attribute("r:embed"), QStringLiteral("rId2"));
            QCOMPARE(doc_pr.first().attribute("id"), QStringLiteral("1"));
            QCOMPARE(result.creator->image_counter, 1);
            QCOMPARE(result.creator->relation_counter, 2);
            return;
        }
        QCOMPARE(stored, (QStringList{media, "image2.png"}));
        // The bytes are copied as they are, without decoding or re-encoding, also for content that
        // is no known image.
        QCOMPARE(read_bytes(result.creator->m_working_folder + "/word/media/" + media), bytes);
        QCOMPARE(extents.size(), 2);
        QCOMPARE(blips.size(), 2);
        QCOMPARE(extents.first().attribute("cx"), cx);
        QCOMPARE(extents.first().attribute("cy"), cy);
        // The size is stated twice, for the frame and for the picture inside it. If the two
        // disagreed, the image could be drawn distorted.
        const QDomElement ext = elements(document.documentElement(), "a:ext").first();
        QCOMPARE(ext.attribute("cx"), cx);
        QCOMPARE(ext.attribute("cy"), cy);
        // The picture's name always ends in ".png".
        QCOMPARE(doc_pr.first().attribute("name"), QStringLiteral("image1.png"));
        QCOMPARE(elements(document.documentElement(), "pic:cNvPr").first().attribute("name"),
                 QStringLiteral("image1.png"));
        // The ids follow the order of the images, and r:embed has to name an entry of the
        // relationships part for the picture to be found.
        QCOMPARE(blips.first().attribute("r:embed"), QStringLiteral("rId2"));
        QCOMPARE(blips.last().attribute("r:embed"), QStringLiteral("rId3"));
        const QDomDocument rels = parse(result.relationships());
        const QList<QDomElement> relations = elements(rels.documentElement(), "Relationship");
        QCOMPARE(relations.size(), 2);
        // The target is relative to the word folder and carries the real stored name, such as
        // image1.jpg, unlike the display name checked above.
        QCOMPARE(relations.first().attribute("Target"), "media/" + media);
        QCOMPARE(relations.first().attribute("Type"),
                 QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/image"));
    }

    // Only a regular file up to the cap is read; anything else is passed
    // over at once, like a file that does not open.
    void image_sources_that_are_not_plain_files_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("fifo") << "fifo"
                              << "not a regular file";
        // The limit is taken from the writer's own constant, so the expected message changes along
        // with it.
        QTest::newRow("one byte over the cap")
            << "sparse" << QStringLiteral("larger than %1 bytes").arg(probe::max_image_bytes);
    }
    void image_sources_that_are_not_plain_files()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString base = m_temp->folder(QStringLiteral("special_%1").arg(m_runs));
        const QString src = base + "/source.png";
        // The POSIX calls below need the path as bytes in the file system's encoding.
        const QByteArray name = QFile::encodeName(src);
        QVERIFY(write_bytes(base + "/next.png", png_bytes()));
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        } else {
            QFile file(src);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Sets the length without writing data, so the file exceeds the cap by one byte while
            // needing little or no disk space where sparse files are supported.
            QVERIFY(file.resize(probe::max_image_bytes + 1));
        }
        const QJsonObject image{{"type", "image"}, {"id", "special"}, {"src", src}};
        const QJsonObject next{{"type", "image"}, {"src", base + "/next.png"}};
        log_capture log;
        run_result result;
        QDomDocument document;
        {
            // A writer that feeds an image to whoever opens the FIFO for
            // reading; a reader that went away must not end the test program.
            const auto pipeSignal = std::signal(SIGPIPE, SIG_IGN);
            std::thread writer;
            if (kind == "fifo") {
                // The name is captured by value, so the thread works on its own copy.
                writer = std::thread([name] {
                    // Opening a FIFO for writing blocks until somebody opens it for reading. That
                    // is why this happens in a thread, while the writer under test runs in the
                    // main one.
                    const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
                    if (fd < 0)
                        return;
                    const QByteArray bytes = png_bytes();
                    [[maybe_unused]] const ssize_t written =
                        ::write(fd, bytes.constData(), size_t(bytes.size()));
                    ::close(fd);
                });
            }
            document = document_of(content({image, next}), &result, base);
            if (writer.joinable()) {
                // Lets the writer's open return when the run never opened the FIFO.
                const int reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                // Joined between opening and closing the reader, so that the other end stays open
                // until the thread is done. Joining first could wait forever, as the thread's open
                // would have no partner.
                writer.join();
                if (reader >= 0)
                    ::close(reader);
            }
            std::signal(SIGPIPE, pipeSignal);
        }
        // The anchored pattern requires the path and the exact reason, and the count of one shows
        // that the source is not tried again at other places.
        QCOMPARE(log.matching(QtDebugMsg, "Failed to open: " + QRegularExpression::escape('"' + src + '"') +
                                              " - " + QRegularExpression::escape('"' + reason + '"') + "$")
                     .size(),
                 1);
        QCOMPARE(log.matching(QtDebugMsg, "SUCCESS! Loaded").size(), 1); // the next image only
        // Skipped: the next image takes number 1 and "rId2".
        QCOMPARE(QDir(result.creator->m_working_folder + "/word/media").entryList(QDir::Files),
                 QStringList{"image1.png"});
        QCOMPARE(elements(document.documentElement(), "a:blip").first().attribute("r:embed"),
                 QStringLiteral("rId2"));
        QCOMPARE(result.creator->image_counter, 1);
    }

    void json_files_data()
    {
        QTest::addColumn<QByteArray>("text"); // empty: no such file
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QByteArray() << false << "Cannot open JSON file:";
        QTest::newRow("invalid") << QByteArray("{\"content\": [") << false << "Invalid JSON format";
        // Valid JSON that is no object is not an error; it gives a document without content, as an
        // empty description does.
        QTest::newRow("array runs as empty")
            << QByteArray("[1, 2]") << true << "Document created successfully:";
        QTest::newRow("object") << QByteArray("{\"content\": [{\"type\": \"paragraph\", \"text\": \"x\"}]}")
                                << true << "Document created successfully:";
    }
    void json_files()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        const QString path = m_temp->folder("json") + QStringLiteral("/d%1.json").arg(m_runs);
        // An empty text stands for the missing file, so nothing is written and the path leads
        // nowhere.
        if (!text.isEmpty())
            QVERIFY(write_bytes(path, text));
        log_capture log;
        // Built directly and not through run, because here the writer itself has to open and parse
        // the JSON file.
        probe creator(next_output(), {});
        QCOMPARE(creator.create_from_json_file(path), ok);
        // The log line has to start with a time such as 12:34:56 and the tag, and to appear
        // exactly once.
        QCOMPARE(log.matching(QtDebugMsg, "^\\d\\d:\\d\\d:\\d\\d \\[docx_creator\\] " +
                                              QRegularExpression::escape(message))
                     .size(),
                 1);
    }
};

QString tst_docx_body::next_output()
{
    // Raised before use, so the first output is r1.docx. A new name for each run keeps a leftover
    // package from being mistaken for the current one.
    return m_temp->folder(QStringLiteral("out")) + QStringLiteral("/r%1.docx").arg(++m_runs);
}

QDomDocument tst_docx_body::document_of(const QJsonObject& description, run_result* keep,
                                        const QString& image_base)
{
    // The leading :: is needed: inside the class the plain name would find this member and not the
    // free function.
    return ::document_of(description, next_output(), keep, image_base);
}

// Starts a QCoreApplication without a GUI, so these tests run where there is no display.
QTEST_GUILESS_MAIN(tst_docx_body)
#include "tst_docx_body.moc"
