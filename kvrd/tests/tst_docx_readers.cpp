// Documents of the DOCX writer opened by two independent readers: LibreOffice
// (one headless conversion of every document to text, private profile) and
// python-docx (kvrd/tests/docx_read.py under Debian's /usr/bin/python3).
// Both come from tools/install-deps.sh; a missing reader fails the test.

#include "docx_test_support.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

using namespace docx_test;

namespace {

// The literal is a whole object with one "content" key, so it reads like a real description. If
// that key is absent, toArray() gives an empty array instead of an error, and the slip shows up
// later as text the readers did not find.
QJsonArray content_of(const char* text)
{
    return json(text).value("content").toArray();
}

// Builds "r" followed by 1 to 19 pieces, since the upper bound 20 is exclusive. The leading letter
// keeps the text from being empty even when the pieces after it are characters that a document
// must drop.
QString random_text(QRandomGenerator& random)
{
    // Control characters XML 1.0 forbids, white space that a parser may normalise, markup
    // characters, both halves of the surrogate range, two noncharacters and two Cyrillic letters.
    // 0xD800 followed directly by 0xDFFF is a valid pair (U+103FF), so whether a surrogate is
    // legal depends on its neighbour.
    static const QList<char16_t> awkward{0x00, 0x01, 0x0B,  0x1F,   0x09,   0x0A,   0x0D,   u'&',   u'<',
                                         u'>', u'"', u'\'', 0xD800, 0xDFFF, 0xFFFE, 0xFFFF, 0x0416, 0x044F};
    QString s = QStringLiteral("r");
    const int length = random.bounded(1, 20);
    for (int i = 0; i < length; ++i) {
        const int pick = random.bounded(4);
        // Four equally likely kinds of piece. The range 0x21 to 0x7E is printable ASCII without
        // the space. "]]>" may not stand unescaped in XML text, and "&amp;" must come back as
        // these five characters, which fails if the writer takes it for already escaped.
        s += pick == 0   ? QString(QChar(random.bounded(0x21, 0x7F)))
             : pick == 1 ? QStringLiteral("]]>")
             : pick == 2 ? QStringLiteral("&amp;")
                         : QString(QChar(awkward[random.bounded(awkward.size())]));
    }
    return s;
}

} // namespace

// initTestCase does the expensive work: it writes the documents and runs both readers once. The
// test functions only look into m_text and m_python, so they do not depend on one another, but a
// new document has to be made in initTestCase before the readers start.
class tst_docx_readers : public QObject
{
    Q_OBJECT

    std::unique_ptr<private_temp> m_temp;
    QString m_docs;
    QMap<QString, QString> m_text; // document name to LibreOffice's text
    QJsonObject m_python;          // document path to what python-docx saw
    // Filled by make() in call order. The list of files for both readers is built from it, and so
    // are the names of the text files expected from LibreOffice.
    QStringList m_names;
    // The paragraph texts as handed to the writer, before characters are dropped; the last test
    // works out from them what a reader should see.
    QStringList m_random_paragraphs;

    void make(const QString& name, const QJsonObject& description, const QString& image_base = {});
    QJsonObject seen(const QString& name) const
    {
        // The key has to match, character for character, the path given to the Python script. An
        // unknown name gives an empty object, whose arrays have size 0 and whose numbers are the
        // default passed to toInt().
        return m_python.value(m_docs + u'/' + name + ".docx").toObject();
    }
    // Texts that must appear in LibreOffice's text, in this order.
    void expect_in_order(const QString& name, const QStringList& texts);

private slots:
    void initTestCase();
    void cleanupTestCase() { m_temp.reset(); }

    void empty_document();
    void every_element_kind();
    void heading_levels();
    void tables();
    void placeholders();
    void images();
    void cyrillic_and_random_texts();
};

// The name is recorded only after the document was written, so a failed one is not passed on to
// the readers. QVERIFY2 leaves just this helper; the failure is noted and initTestCase carries on
// with its next statement.
void tst_docx_readers::make(const QString& name, const QJsonObject& description, const QString& image_base)
{
    kvrd::exports::docx_creator creator(m_docs + u'/' + name + ".docx", image_base);
    QVERIFY2(creator.create_from_json(description), qPrintable(name));
    m_names << name;
}

void tst_docx_readers::initTestCase()
{
    m_temp = std::make_unique<private_temp>();
    m_docs = m_temp->folder("docs");
    const QString soffice = QStandardPaths::findExecutable("soffice");
    QVERIFY2(!soffice.isEmpty(), "soffice not found: run tools/install-deps.sh (libreoffice-writer-nogui)");
    // With the variable unset the path becomes "/docx_read.py", and the check below then fails
    // with that path as its message.
    const QString reader = qEnvironmentVariable("KVR_TEST_SOURCE_DIR") + "/docx_read.py";
    QVERIFY2(QFile::exists(reader), qPrintable(reader));

    // Messages of the writer are not what these tests look at.
    log_capture quiet;
    make("empty", QJsonObject{});

    const QString images = m_temp->folder("images");
    // A folder "images" inside the image base, for the picture that exists only there: its "src"
    // gives the bare file name, and the images test expects it to be embedded all the same.
    QDir().mkpath(images + "/images");
    QVERIFY(write_bytes(images + "/a.jpg", jpeg_bytes()));
    QVERIFY(write_bytes(images + "/b.png", png_bytes()));
    // Only the first four bytes of a PNG signature: a file that exists but cannot be decoded. The
    // length is given because the bytes are data, not text.
    QVERIFY(write_bytes(images + "/four.png", QByteArray("\x89PNG", 4)));
    QVERIFY(write_bytes(images + "/images/only_here.png", png_bytes()));
    make("kinds",
         QJsonObject{{"content",
                      content_of("{\"content\": ["
                                 "{\"type\": \"heading\", \"text\": \"Kinds heading\", \"level\": 1},"
                                 "{\"type\": \"paragraph\", \"text\": \"Kinds paragraph\"},"
                                 "{\"type\": \"table\", \"title\": \"Kinds table\", \"headers\": "
                                 "[\"Kh1\", \"Kh2\"], \"rows\": [[\"Kc1\", \"Kc2\"]]},"
                                 "{\"type\": \"image\", \"src\": \"b.png\", \"caption\": \"Kinds caption\"}"
                                 "]}")}},
         images);
    make("headings",
         QJsonObject{{"content", content_of("{\"content\": ["
                                            "{\"type\": \"heading\", \"text\": \"Level0\", \"level\": 0},"
                                            "{\"type\": \"heading\", \"text\": \"Level1\", \"level\": 1},"
                                            "{\"type\": \"heading\", \"text\": \"Level2\", \"level\": 2},"
                                            "{\"type\": \"heading\", \"text\": \"Level5\", \"level\": 5},"
                                            "{\"type\": \"heading\", \"text\": \"LevelS\", \"level\": \"2\"}"
                                            "]}")}});
    // Four shapes: "rows" matching the headers, "data" in place of "rows", rows shorter and longer
    // than the headers, and a table with nothing but its type. The closing paragraph shows that
    // the document goes on after the empty one.
    make("tables",
         QJsonObject{{"content", content_of("{\"content\": ["
                                            "{\"type\": \"table\", \"headers\": [\"Th1\", \"Th2\"], "
                                            "\"rows\": [[\"Tr1\", \"Tr2\"]]},"
                                            "{\"type\": \"table\", \"headers\": [\"Tx\"], "
                                            "\"data\": [[\"Td1\", \"Td2\", \"Td3\"]]},"
                                            "{\"type\": \"table\", \"headers\": [\"Tu1\", \"Tu2\"], "
                                            "\"rows\": [[\"Tv1\"], [\"Tw1\", \"Tw2\", \"Tw3\"]]},"
                                            "{\"type\": \"table\"},"
                                            "{\"type\": \"paragraph\", \"text\": \"Tables end\"}"
                                            "]}")}});
    // A whole description rather than a content array, because the values to be filled in come
    // from "documentInfo" and "baseData" beside it.
    make("placeholders", json("{\"documentInfo\": {\"title\": \"Doc title\"}, \"baseData\": {\"a\": "
                              "\"<{b}>\", \"b\": \"later\", "
                              "\"c\": \"earlier\", \"d\": \"[{c}]\"}, \"content\": ["
                              "{\"type\": \"paragraph\", \"text\": \"P1 {a}\"},"
                              "{\"type\": \"paragraph\", \"text\": \"P2 {d}\"},"
                              "{\"type\": \"paragraph\", \"text\": \"P3 {title}\"}]}"));
    make("images",
         QJsonObject{
             {"content", content_of("{\"content\": ["
                                    "{\"type\": \"image\", \"src\": \"a.jpg\", \"caption\": \"Cjpeg\"},"
                                    "{\"type\": \"image\", \"src\": \"b.png\", \"caption\": \"Cpng\"},"
                                    "{\"type\": \"image\", \"src\": \"four.png\", \"caption\": "
                                    "\"Cfour\"},"
                                    "{\"type\": \"image\", \"src\": \"none.png\", \"caption\": "
                                    "\"Cmissing\"},"
                                    "{\"type\": \"image\", \"src\": \"only_here.png\", \"caption\": "
                                    "\"Conly\", \"width\": 0, \"height\": -1},"
                                    "{\"type\": \"paragraph\", \"text\": \"Images end\"}"
                                    "]}")}},
         images);
    // A fixed seed, so that a failure can be repeated. The calls share one generator, hence adding
    // or moving a random_text() call changes the texts that follow it.
    QRandomGenerator random(7);
    QJsonArray awkward{QJsonObject{{"type", "heading"}, {"text", "Вибродиагностика подшипника"}},
                       QJsonObject{{"type", "paragraph"}, {"text", "Среднеквадратичное значение: 4,5 мм/с"}}};
    // Ten rounds of one paragraph and one table give the ten tables counted later. Only the
    // paragraph texts are kept for comparison; the table texts are there to make the file harder
    // to read.
    for (int i = 0; i < 10; ++i) {
        m_random_paragraphs << random_text(random);
        awkward.append(QJsonObject{{"type", "paragraph"}, {"text", m_random_paragraphs.last()}});
        awkward.append(
            QJsonObject{{"type", "table"},
                        {"title", random_text(random)},
                        {"headers", QJsonArray{random_text(random), random_text(random)}},
                        {"rows", QJsonArray{QJsonArray{random_text(random), random_text(random)}}}});
    }
    make("awkward",
         QJsonObject{{"documentInfo", QJsonObject{{"title", random_text(random)}}}, {"content", awkward}});

    // One conversion of every document, with a profile of its own.
    QStringList files;
    for (const QString& name : m_names)
        files << m_docs + u'/' + name + ".docx";
    // LibreOffice names each result after the base name of its source, so document names must
    // differ from one another or one text would overwrite another.
    const QString out = m_temp->folder("text");
    QProcess office;
    // Both output channels in one, so that the failure message below also carries what was written
    // to standard error.
    office.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks a user's LC_ALL and LC_CTYPE: in a C locale the text export writes "?" for Cyrillic.
    environment.insert("LC_ALL", "C.UTF-8");
    office.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    // The profile is given as a URL: the folder's spaces and non-ASCII letters are percent-encoded.
    office.start(soffice,
                 QStringList{"-env:UserInstallation=" +
                                 QUrl::fromLocalFile(m_temp->folder("profile")).toString(QUrl::FullyEncoded),
                             "--headless", "--norestore", "--convert-to", "txt:Text", "--outdir", out} +
                     files);
    // False on a timeout and also when the program could not be started. After kill() the second
    // wait lets the process end before its QProcess is destroyed; `finished` stays false, so the
    // check below still fails.
    const bool finished = office.waitForFinished(90000);
    if (!finished) {
        office.kill();
        office.waitForFinished(5000);
    }
    QVERIFY2(finished && office.exitCode() == 0, office.readAll().constData());
    qInfo("LibreOffice converted %d documents in %lld ms", int(files.size()), clock.elapsed());
    // An exit code of 0 does not show that every document was converted, so the text files are
    // looked for one by one.
    for (const QString& name : m_names) {
        const QString path = out + u'/' + name + ".txt";
        QVERIFY2(QFile::exists(path), qPrintable(path + "\n" + office.readAll()));
        m_text.insert(name, QString::fromUtf8(read_bytes(path)));
    }

    bool ok = false;
    // The channels stay separate here: standard output must be pure JSON, while standard error
    // serves as the failure message.
    QProcess python_docx;
    python_docx.start(python(), QStringList{reader} + files);
    ok = python_docx.waitForFinished(60000) && python_docx.exitCode() == 0;
    QVERIFY2(ok, python_docx.readAllStandardError().constData());
    m_python = QJsonDocument::fromJson(python_docx.readAllStandardOutput()).object();
    // Output that is not a JSON object parses to an empty one, which this count catches, as it
    // does a document the script left out.
    QCOMPARE(m_python.size(), files.size());
}

// The search for a text starts behind the end of the previous match, so a text listed twice must
// occur twice. Matches are substrings: other text between them is accepted. A failure ends this
// helper only, and the calling test goes on.
void tst_docx_readers::expect_in_order(const QString& name, const QStringList& texts)
{
    const QString text = m_text.value(name);
    qsizetype at = 0;
    for (const QString& expected : texts) {
        const qsizetype found = text.indexOf(expected, at);
        // The document's text is inserted last, so that a percent sign followed by a digit in it
        // is not taken for a place marker.
        QVERIFY2(found >= 0,
                 qPrintable(
                     QString("%1: \"%2\" not found after %3 in:\n%4").arg(name, expected).arg(at).arg(text)));
        // With "Kh1" found at 40, the search for "Kh2" starts at 43.
        at = found + expected.size();
    }
}

void tst_docx_readers::empty_document()
{
    // Trimmed, because the text export may write line ends even for a document without text.
    QCOMPARE(m_text.value("empty").trimmed(), QString());
    const QJsonObject doc = seen("empty");
    QCOMPARE(doc.value("paragraphs").toArray().size(), 0);
    QCOMPARE(doc.value("tables").toArray().size(), 0);
    // The default -1 tells a missing entry from a true zero. The two array sizes above cannot do
    // that, since a missing array also has size 0.
    QCOMPARE(doc.value("pictures").toInt(-1), 0);
}

void tst_docx_readers::every_element_kind()
{
    expect_in_order("kinds", {"Kinds heading", "Kinds paragraph", "Kinds table", "Kh1", "Kh2", "Kc1", "Kc2",
                              "Kinds caption"});
    const QJsonObject doc = seen("kinds");
    const QJsonArray paragraphs = doc.value("paragraphs").toArray();
    // No relationship reaches the styles part, so readers resolve no style
    // names: they see the style ids the paragraphs carry.
    QCOMPARE(paragraphs.at(0).toArray().at(1).toString(), QStringLiteral("Heading1"));
    QCOMPARE(paragraphs.at(0).toArray().at(2).toString(), QStringLiteral("Kinds heading"));
    QCOMPARE(paragraphs.at(1).toArray().at(1).toString(), QStringLiteral("Normal"));
    QCOMPARE(paragraphs.at(1).toArray().at(2).toString(), QStringLiteral("Kinds paragraph"));
    QCOMPARE(paragraphs.at(2).toArray().at(2).toString(), QStringLiteral("Kinds table"));
    // Nested as table, row, cell text; the headers come back as the first row of the table.
    QCOMPARE(doc.value("tables").toArray(),
             (QJsonArray{QJsonArray{QJsonArray{"Kh1", "Kh2"}, QJsonArray{"Kc1", "Kc2"}}}));
    QCOMPARE(doc.value("pictures").toInt(), 1);
    QCOMPARE(doc.value("images").toInt(), 1);
}

void tst_docx_readers::heading_levels()
{
    expect_in_order("headings", {"Level0", "Level1", "Level2", "Level5", "LevelS"});
    QStringList raw;
    QStringList texts;
    // toArray() returns a value, which the loop keeps alive; the object it was taken from is gone
    // before the first pass. A loop over a reference into that object would not be valid.
    for (const QJsonValue& p : seen("headings").value("paragraphs").toArray()) {
        raw << p.toArray().at(1).toString();
        texts << p.toArray().at(2).toString();
    }
    QCOMPARE(texts, (QStringList{"Level0", "Level1", "Level2", "Level5", "LevelS"}));
    // Levels 1 and 2 keep their number. Both 0 and 5 end up as Heading3, and the string "2" does
    // not count as a number and gives Heading1.
    QCOMPARE(raw, (QStringList{"Heading3", "Heading1", "Heading2", "Heading3", "Heading1"}));
}

void tst_docx_readers::tables()
{
    expect_in_order("tables", {"Th1", "Th2", "Tr1", "Tr2", "Td1", "Td2", "Td3", "Tu1", "Tu2", "Tv1", "Tw1",
                               "Tw2", "Tw3", "Tables end"});
    QVERIFY(!m_text.value("tables").contains("Tx")); // headers without rows are not shown
    // Rows keep their own length: under two headers one row has a single cell and the next has
    // three. The "data" table shows its three cells without the header "Tx", and the table with
    // only a type is still there, with no rows.
    QCOMPARE(
        seen("tables").value("tables").toArray(),
        (QJsonArray{QJsonArray{QJsonArray{"Th1", "Th2"}, QJsonArray{"Tr1", "Tr2"}},
                    QJsonArray{QJsonArray{"Td1", "Td2", "Td3"}},
                    QJsonArray{QJsonArray{"Tu1", "Tu2"}, QJsonArray{"Tv1"}, QJsonArray{"Tw1", "Tw2", "Tw3"}},
                    QJsonArray{}}));
}

void tst_docx_readers::placeholders()
{
    // Keys are filled in one after another in sorted order, once each. "{a}" becomes "<{b}>", and
    // b, coming later, turns it into "<later>". "{d}" becomes "[{c}]", but c has had its turn, so
    // the marker stays in the text.
    expect_in_order("placeholders", {"P1 <later>", "P2 [{c}]", "P3 Doc title"});
    QCOMPARE(seen("placeholders").value("title").toString(), QStringLiteral("Doc title"));
}

void tst_docx_readers::images()
{
    expect_in_order("images", {"Cjpeg", "Cpng", "Cfour", "Conly", "Images end"});
    // An image whose file does not exist leaves out its caption as well.
    QVERIFY(!m_text.value("images").contains("Cmissing"));
    const QJsonObject doc = seen("images");
    // Five images are described and one file is missing, which leaves four. The undecodable file
    // counts, and so does the one with width 0 and height -1.
    QCOMPARE(doc.value("pictures").toInt(), 4);
    QCOMPARE(doc.value("images").toInt(), 4);
}

void tst_docx_readers::cyrillic_and_random_texts()
{
    expect_in_order("awkward", {"Вибродиагностика подшипника", "Среднеквадратичное значение: 4,5 мм/с"});
    const QJsonObject doc = seen("awkward");
    QCOMPARE(doc.value("paragraphs").toArray().at(0).toArray().at(2).toString(),
             QStringLiteral("Вибродиагностика подшипника"));
    QCOMPARE(doc.value("tables").toArray().size(), 10);
    // The random paragraphs read back as written, less the characters that
    // XML cannot hold and with XML's line-end normalisation.
    QSet<QString> read_back;
    for (const QJsonValue& p : doc.value("paragraphs").toArray())
        read_back.insert(p.toArray().at(2).toString());
    for (QString expected : m_random_paragraphs) {
        QString kept;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const QChar c = expected[i];
            // A high surrogate directly followed by a low one is one legal character, so both
            // halves are kept and the index moves past the second. Tested alone, each half would
            // be dropped as a lone surrogate by the branch below.
            if (c.isHighSurrogate() && i + 1 < expected.size() && expected[i + 1].isLowSurrogate()) {
                kept += c;
                kept += expected[++i];
            } else if (!(c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') && !c.isSurrogate() &&
                       c.unicode() != 0xFFFE && c.unicode() != 0xFFFF) {
                kept += c;
            }
        }
        // Done after the filtering, since dropping a character can bring a pair together: "\r",
        // 0x01, "\n" is kept as "\r\n" and read as one "\n". The pair is replaced before the
        // single "\r", otherwise it would become two line ends.
        kept.replace("\r\n", "\n").replace(u'\r', u'\n');
        QVERIFY2(read_back.contains(kept), qPrintable(kept));
    }
}

// No GUI application is created, so the test itself needs no display.
QTEST_GUILESS_MAIN(tst_docx_readers)
#include "tst_docx_readers.moc"
