// The diagnostic checks of the DOCX writer: tag balance, the archive check
// (with crafted archives that try to write outside the verification folder)
// and the log-only checks; and two writers of the same millisecond.

#include "docx_test_support.h"

#include <QDirIterator>

using namespace docx_test;

namespace {

// Start of a regular expression for one captured log line: a time such as 12:34:56, then the
// writer's marker. It holds the ^ anchor, so it can only stand first in a joined pattern. Patterns
// used without it may match anywhere in the line.
const QString tag = QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \\[docx_creator\\] ");

// Every path under a folder except what lies inside verification folders.
QStringList outside_verification(const QString& folder)
{
    // Paths are kept relative to the folder, and a path is dropped when "docx_verify_" occurs
    // anywhere in it, which removes a verification folder together with its contents. Hidden and
    // system entries are listed too, so that a stray file cannot be missed because of its name or
    // kind.
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(folder).relativeFilePath(it.next());
        if (!path.contains("docx_verify_"))
            paths << path;
    }
    // Directory iteration has no fixed order. Without sorting, two listings of an unchanged tree
    // could compare as different.
    paths.sort();
    return paths;
}

// Writes an archive with Python's zipfile; `code` adds entries to `z`.
bool make_archive(const QString& path, const QString& code, const QStringList& arguments = {})
{
    // The lines in `code` need four leading spaces to run inside the with block while the archive
    // is open. Lines without indentation run after it has been closed and can patch the finished
    // file. The archive path is sys.argv[1], so the caller's arguments start at sys.argv[2].
    bool ok = false;
    run_python(QStringLiteral(
                   "import sys, zipfile\n"
                   "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n") +
                   code,
               QStringList{path} + arguments, &ok);
    return ok;
}

} // namespace

// Qt Test runs the private slots in the order of declaration, and a slot named x_data fills the
// table whose rows x then fetches one by one. The slots share one temporary tree and one counter.
// Most build a probe, start a log_capture, call one check and then compare both its result and its
// log lines.
class tst_docx_checks : public QObject
{
    Q_OBJECT

    std::unique_ptr<private_temp> m_temp;
    // Numbers the output files, the XML files and the crafted archives together. It is never set
    // back, so no two of these files share a name within a run, though each series has gaps.
    int m_runs = 0;
    QString next_output();

private slots:
    // The tree is made once before the first test and released in cleanupTestCase, so files left
    // by one test are still there for the next.
    void initTestCase() { m_temp = std::make_unique<private_temp>(); }
    void cleanupTestCase() { m_temp.reset(); }

    void validate_xml_file_data();
    void validate_xml_file();
    void validate_xml_file_accepts_every_written_part();
    void verify_complete_archive();
    void verify_archive_without_app_properties();
    void verify_refuses_crafted_archives_data();
    void verify_refuses_crafted_archives();
    void document_integrity_data();
    void document_integrity();
    void check_xml_data();
    void check_xml();
    void check_relationships();
    void unencoded_ampersands_data();
    void unencoded_ampersands();
    void document_content();
    void all_xml_files();
    void writers_of_one_millisecond_use_their_own_folders();
};

QString tst_docx_checks::next_output()
{
    return m_temp->folder(QStringLiteral("out")) + QStringLiteral("/c%1.docx").arg(++m_runs);
}

// The expected lines show that the check counts tags and does not pair their names. Each message
// is a pattern that is joined to `tag`; those ending in a quotation mark stop where the logged
// path begins.
void tst_docx_checks::validate_xml_file_data()
{
    QTest::addColumn<QByteArray>("content"); // "-": no such file
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("messages");
    // Neither the XML declaration nor self-closing tags count on either side, so both totals are 0
    // and the file is accepted.
    QTest::newRow("declaration and self-closing")
        << QByteArray("<?xml version=\"1.0\"?>\r\n<a/><b x=\"1\"/>") << true
        << QStringList{"  Open tags: 0$", "  Close tags: 0$"};
    // <a> and <b> give two opening tags against the single </a>, and the difference alone makes
    // the check fail.
    QTest::newRow("two opening, one closing")
        << QByteArray("<a><b></a>") << false
        << QStringList{"  Open tags: 2$", "  Close tags: 1$", "  ERROR: Tag mismatch!$"};
    QTest::newRow("balanced") << QByteArray("<a>x<b>y</b></a>") << true
                              << QStringList{"  Open tags: 2$", "  Close tags: 2$"};
    // "<b" has no closing bracket and is not counted. That leaves 1 and 1 from <a></a>, and the
    // file passes.
    QTest::newRow("unterminated tag ends the scan")
        << QByteArray("<a></a><b") << true << QStringList{"  Open tags: 1$", "  Close tags: 1$"};
    QTest::newRow("empty") << QByteArray("") << false << QStringList{"ERROR: File is empty: \""};
    QTest::newRow("missing") << QByteArray("-") << false
                             << QStringList{"Cannot open file for validation: \""};
}

void tst_docx_checks::validate_xml_file()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(QStringList, messages);
    const QString path = m_temp->folder("xml") + QStringLiteral("/f%1.xml").arg(++m_runs);
    // Only the "-" row skips the write and leaves the path without a file. The empty row does
    // write a file of zero bytes, which has its own message.
    if (content != "-")
        QVERIFY(write_bytes(path, content));
    log_capture log;
    probe creator(next_output(), {});
    QCOMPARE(creator.validate_xml_file(path), ok);
    // Each line must appear exactly once, so a message logged twice fails as well as one that is
    // absent.
    for (const QString& pattern : messages)
        QVERIFY2(log.matching(QtDebugMsg, tag + pattern).size() == 1, qPrintable(pattern));
    if (ok)
        QVERIFY(log.matching(QtDebugMsg, "ERROR").isEmpty());
}

void tst_docx_checks::validate_xml_file_accepts_every_written_part()
{
    const run_result result = run(json("{\"content\": [{\"type\": \"heading\", \"text\": \"h\"}, {\"type\": "
                                       "\"table\", \"headers\": [\"a\"], \"rows\": [[\"1\"]]}]}"),
                                  next_output());
    QVERIFY(result.ok);
    // The Hidden filter is needed for the package's _rels/.rels, whose name begins with a dot and
    // is hidden on Unix.
    QDirIterator it(result.creator->m_working_folder, {"*.xml", "*.rels"}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    int parts = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QVERIFY2(result.creator->validate_xml_file(path), qPrintable(path));
        ++parts;
    }
    // The fixed count keeps the loop from passing without having looked at anything, for instance
    // if the folder were empty. It has to change when the writer gains or loses an XML part.
    QCOMPARE(parts, 11);
}

void tst_docx_checks::verify_complete_archive()
{
    const QString images = m_temp->folder("verify_images");
    QVERIFY(write_bytes(images + "/a.jpg", jpeg_bytes()));
    QVERIFY(write_bytes(images + "/b.png", png_bytes()));
    run_result result =
        run(json("{\"content\": [{\"type\": \"image\", \"src\": \"a.jpg\"}, {\"type\": \"image\", "
                 "\"src\": \"b.png\"}]}"),
            next_output(), images);
    QVERIFY(result.ok);
    // The capture starts after the document has been written, so the counts below cover the
    // explicit check alone.
    log_capture log;
    QVERIFY(result.creator->verify_docx_integrity(result.output));
    QCOMPARE(log.matching(QtDebugMsg, tag + "All required files are present$").size(), 1);
    QCOMPARE(log.matching(QtDebugMsg, tag + "Images in media folder: 2$").size(), 1);
    // The pattern leaves open which image gets which number and extension. Two matches together
    // with the count of 2 above are enough.
    QCOMPARE(log.matching(QtDebugMsg, tag + "  - \"image[12]\\.(jpg|png)\"$").size(), 2);
    QVERIFY(log.matching(QtDebugMsg, "MISSING").isEmpty());
    // A finished check removes its folder.
    QCOMPARE(m_temp->temp_entries("docx_verify_"), QStringList());
}

void tst_docx_checks::verify_archive_without_app_properties()
{
    const QString images = m_temp->folder("verify_app");
    QVERIFY(write_bytes(images + "/b.png", png_bytes()));
    run_result result =
        run(json("{\"content\": [{\"type\": \"image\", \"src\": \"b.png\"}]}"), next_output(), images);
    QVERIFY(result.ok);
    const QString archive = m_temp->root() + "/no_app.docx";
    // Packs the working folder of a finished run again, leaving out one file. Entry names are made
    // relative to that folder, so they match the layout of a real document, and os.walk also
    // yields the dot file _rels/.rels.
    QVERIFY(
        make_archive(archive,
                     "    import os\n"
                     "    root = sys.argv[2]\n"
                     "    for folder, _, files in os.walk(root):\n"
                     "        for f in files:\n"
                     "            name = os.path.relpath(os.path.join(folder, f), root)\n"
                     "            if name != 'docProps/app.xml': z.write(os.path.join(folder, f), name)\n",
                     {result.creator->m_working_folder}));
    log_capture log;
    QVERIFY(!result.creator->verify_docx_integrity(archive));
    const QStringList missing = log.matching(QtDebugMsg, tag + "MISSING FILE:");
    QCOMPARE(missing.size(), 1);
    QVERIFY(missing.first().endsWith("MISSING FILE: \"docProps/app.xml\""));
    QVERIFY(log.matching(QtDebugMsg, "All required files are present").isEmpty());
    // A missing file makes the result false but does not stop the check: the images are still
    // listed and the end line is still logged.
    QCOMPARE(log.matching(QtDebugMsg, tag + "Images in media folder: 1$").size(), 1);
    QCOMPARE(log.matching(QtDebugMsg, tag + "  - \"image1.png\"$").size(), 1);
    QCOMPARE(log.matching(QtDebugMsg, tag + "=== End of verification ===").size(), 1);
}

// Each row must end in a failed extraction, either because an entry is refused or because the time
// runs out. The 30000 ms rows leave ample time for the refusal itself, so the deadline is not what
// makes them fail.
void tst_docx_checks::verify_refuses_crafted_archives_data()
{
    QTest::addColumn<QString>("code"); // adds entries to `z`; argv[2] is the test's root folder
    QTest::addColumn<int>("wait_ms");
    // The ordinary entry comes first, so extraction may already have written word/ok.xml when it
    // meets the entries that climb one and two levels up.
    QTest::newRow("parent entry")
        << QString("    z.writestr('word/ok.xml', '<a/>')\n"
                   "    z.writestr('../evil', 'x')\n    z.writestr('../../evil', 'x')\n")
        << 30000;
    QTest::newRow("absolute entry") << QString("    z.writestr(sys.argv[2] + '/abs_evil', 'x')\n") << 30000;
    // The path starts inside the folder, but word/../../evil reduces to ../evil. A check of the
    // first path component alone would let it pass.
    QTest::newRow("inner parent entry") << QString("    z.writestr('word/../../evil', 'x')\n") << 30000;
    // The upper 16 bits of external_attr hold the Unix mode, here a symbolic link, and the entry's
    // data is the link target. If the link were created, the second entry, link/payload, would be
    // written through it into the folder "outside".
    QTest::newRow("symbolic link entry")
        << QString("    info = zipfile.ZipInfo('link')\n    info.create_system = 3\n"
                   "    info.external_attr = 0o120777 << 16\n"
                   "    z.writestr(info, sys.argv[2] + '/outside')\n    z.writestr('link/payload', 'x')\n")
        << 30000;
    // zipfile cannot encrypt: the entry is marked encrypted in both headers.
    QTest::newRow("encrypted entry") << QString(
                                            "    z.writestr('secret', 'x')\n"
                                            "data = bytearray(open(sys.argv[1], 'rb').read())\n"
                                            "for sig, at in ((b'PK\\x03\\x04', 6), (b'PK\\x01\\x02', 8)):\n"
                                            "    i = data.find(sig)\n"
                                            "    data[i + at] |= 1\n"
                                            "open(sys.argv[1], 'wb').write(data)\n")
                                     << 30000;
    // Unpacking the 256 MiB took about 100 ms on a fast idle machine, so a wait
    // of 100 ms let it finish there; no machine writes it in 10 ms.
    QTest::newRow("large zero-filled entry past the deadline")
        << QString("    with z.open('big.bin', 'w', force_zip64=True) as f:\n"
                   "        block = bytes(1 << 20)\n        for _ in range(256): f.write(block)\n")
        << 10;
}

void tst_docx_checks::verify_refuses_crafted_archives()
{
    QFETCH(QString, code);
    QFETCH(int, wait_ms);
    // The link target has to exist, or writing through the link would fail for that reason and the
    // row would prove nothing.
    QDir().mkpath(m_temp->root() + "/outside");
    const QString archive = m_temp->root() + QStringLiteral("/crafted%1.zip").arg(++m_runs);
    QVERIFY(make_archive(archive, code, {m_temp->root()}));
    // The output's folder is made with the first output path.
    probe creator(next_output(), {});
    creator.m_process_wait_ms = wait_ms;
    // The listing is taken after the archive, the "outside" folder and the output folder exist.
    // Taken earlier, it would lack them and the comparison below would report them as new.
    const QStringList before = outside_verification(m_temp->root());
    log_capture log;
    QVERIFY(!creator.verify_docx_integrity(archive));
    QCOMPARE(log.matching(QtDebugMsg, tag + "Failed to extract DOCX for verification$").size(), 1);
    // A failed extraction ends the check before the required files are looked for, so a partly
    // unpacked folder is not reported as an incomplete document.
    QVERIFY(log.matching(QtDebugMsg, "MISSING FILE:").isEmpty());
    // Nothing was written outside the verification folder.
    QCOMPARE(outside_verification(m_temp->root()), before);
    QVERIFY(!QFile::exists(m_temp->root() + "/outside/payload"));
    // Inside it, only what came before the refused entry.
    const QStringList folders = m_temp->temp_entries("docx_verify_");
    // There may be no folder left at all, and then the loop has nothing to check. A remaining one
    // may hold harmless leftovers such as word/ok.xml, but no link and none of the refused names.
    for (const QString& folder : folders) {
        QDirIterator it(m_temp->temp() + u'/' + folder,
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo entry(it.next());
            QVERIFY2(!entry.isSymLink(), qPrintable(entry.filePath()));
            QVERIFY2(entry.fileName() != "secret" && entry.fileName() != "evil",
                     qPrintable(entry.filePath()));
        }
        // Removing what is left keeps the next row from finding this row's folders, since all rows
        // use the same temporary tree.
        QDir(m_temp->temp() + u'/' + folder).removeRecursively();
    }
}

// The two texts are set directly in the writer, without creating a document. The messages must be
// in the order in which they are logged: first a line for each defined relation, then those for
// undefined ones.
void tst_docx_checks::document_integrity_data()
{
    QTest::addColumn<QString>("rels");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("used") << "<Relationship Id=\"rId2\"/>"
                          << "<a:blip r:embed=\"rId2\"/>"
                          << QStringList{"Relation \"rId2\" is used in document$"};
    // rId2 is defined but not embedded, rId3 is both, and rId7 is embedded but not defined, which
    // gives one line of each kind.
    QTest::newRow("unused and undefined")
        << "<Relationship Id=\"rId2\"/><Relationship Id=\"rId3\"/>"
        << "<a:blip r:embed=\"rId3\"/><a:blip "
           "r:embed=\"rId7\"/>"
        << QStringList{"WARNING: Relation \"rId2\" is NOT used in document!$",
                       "Relation \"rId3\" is used in document$",
                       "ERROR: Document uses relation \"rId7\" but it's not defined!$"};
    // Neither "image" nor "x1" has the rId form, so no line is logged, not even for an id that is
    // used without being defined.
    QTest::newRow("other ids are not relations") << "<Relationship Id=\"image\"/>"
                                                 << "<a:blip r:embed=\"x1\"/>" << QStringList{};
}

void tst_docx_checks::document_integrity()
{
    QFETCH(QString, rels);
    QFETCH(QString, document);
    QFETCH(QStringList, messages);
    probe creator(next_output(), {});
    creator.m_rels_xml = rels;
    creator.m_document_xml = document;
    log_capture log;
    // The result is true in every row, including the one with an undefined relation. Problems show
    // only in the log, so a caller cannot detect them from the return value.
    QVERIFY(creator.debug_validate_document_integrity());
    // Both spellings are needed: the lines about defined relations write "Relation", the error
    // writes "relation" in mid-sentence.
    QStringList lines = log.matching(QtDebugMsg, "Relation|relation");
    for (QString& line : lines)
        line.remove(QRegularExpression(tag));
    // QCOMPARE leaves the function on a mismatch, so the index in the loop below stays valid for
    // both lists.
    QCOMPARE(lines.size(), messages.size());
    for (int i = 0; i < messages.size(); ++i)
        QVERIFY2(QRegularExpression(messages[i]).match(lines[i]).hasMatch(), qPrintable(lines[i]));
    // The message itself begins with a line break, which follows directly after the marker and
    // belongs to the same captured entry.
    QCOMPARE(log.matching(QtDebugMsg, tag + "\n=== Validating document integrity ===$").size(), 1);
}

void tst_docx_checks::check_xml_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("context"); // empty: no context line
    // <w:pPr/> begins with the same letters but must not count as a paragraph, so the totals are 1
    // and 1.
    QTest::newRow("balanced") << "<w:p><w:pPr/></w:p>"
                              << QStringList{"Open <w:p> tags: 1$", "Close </w:p> tags: 1$"} << "";
    // The first paragraph takes positions 0 to 11: five characters of <w:p>, the letter, and
    // </w:p> from 6. The second <w:p> therefore starts at 12, after the last close, and in that
    // case no context is logged.
    QTest::newRow("one open too many, last open after last close")
        << "<w:p>a</w:p><w:p>b"
        << QStringList{"Open <w:p> tags: 2$", "ERROR: Mismatched paragraph tags!$",
                       "Last <w:p> at position: 12$", "Last </w:p> at position: 6$"}
        << "";
    const QString filler(60, u'x');
    // The 60 filler characters put the two opening tags at 60 and 65. The context is the 100
    // characters from 15 to 114, starting 50 before the last opening tag: 45 x, both tags, and 45
    // x again.
    QTest::newRow("last open before last close: context")
        << filler + "<w:p><w:p>" + filler + "</w:p>"
        << QStringList{"ERROR: Mismatched paragraph tags!$", "Last <w:p> at position: 65$"}
        << QString(45, u'x') + "<w:p><w:p>" + QString(45, u'x');
}

void tst_docx_checks::check_xml()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, messages);
    QFETCH(QString, context);
    probe creator(next_output(), {});
    log_capture log;
    creator.debug_check_xml(xml);
    for (const QString& pattern : messages)
        QVERIFY2(log.matching(QtDebugMsg, tag + pattern).size() == 1, qPrintable(pattern));
    const QStringList around = log.matching(QtDebugMsg, "Context around last <w:p>:");
    if (context.isEmpty()) {
        QVERIFY(around.isEmpty());
    } else {
        QCOMPARE(around.size(), 1);
        // Comparing the end of the line with its quotation marks fixes both limits of the excerpt,
        // so one character more or less fails.
        QVERIFY2(around.first().endsWith('"' + context + '"'), qPrintable(around.first()));
    }
    if (!messages.join("").contains("ERROR"))
        QVERIFY(log.matching(QtDebugMsg, "ERROR").isEmpty());
    // The pattern is anchored at both ends, so a heading with text between equals signs does not
    // count as this closing line.
    QCOMPARE(log.matching(QtDebugMsg, tag + "=================$").size(), 1);
}

void tst_docx_checks::check_relationships()
{
    const QString images = m_temp->folder("rels_images");
    QVERIFY(write_bytes(images + "/b.png", png_bytes()));
    probe creator(next_output(), images);
    {
        // Before a document is created there are no images and no image relationships, and 0
        // against 0 is not a mismatch. The braces end each capture, so every count covers just its
        // own block.
        log_capture log;
        creator.debug_check_relationships();
        QCOMPARE(log.matching(QtDebugMsg, tag + "Actual image relationships: 0$").size(), 1);
        QVERIFY(log.matching(QtDebugMsg, "Mismatch").isEmpty());
    }
    // The same picture is used twice on purpose: each use counts as an image and gets its own
    // relationship, with no sharing.
    QVERIFY(creator.create_from_json(json("{\"content\": [{\"type\": \"image\", \"src\": \"b.png\"}, "
                                          "{\"type\": \"image\", \"src\": \"b.png\"}]}")));
    {
        log_capture log;
        creator.debug_check_relationships();
        QCOMPARE(log.matching(QtDebugMsg, tag + "Images counter: 2$").size(), 1);
        QCOMPARE(log.matching(QtDebugMsg, tag + "Expected image relationships: 2$").size(), 1);
        QCOMPARE(log.matching(QtDebugMsg, tag + "Actual image relationships: 2$").size(), 1);
        // Two relationships, the start tag and the end tag.
        QCOMPARE(log.matching(QtDebugMsg, tag + "Total relationships: 4$").size(), 1);
        QVERIFY(log.matching(QtDebugMsg, "Mismatch").isEmpty());
    }
    {
        log_capture log;
        // Adds a relationship without an image. The image counter stays at 2 while the
        // relationships rise to 3, which is the mismatch the check has to report.
        QVERIFY(creator.add_image_relationship("image9.png"));
        QCOMPARE(log.matching(QtDebugMsg, tag + "New relation counter: 4$").size(), 1);
        creator.debug_check_relationships();
        QCOMPARE(log.matching(QtDebugMsg, tag + "Actual image relationships: 3$").size(), 1);
        QCOMPARE(log.matching(QtDebugMsg, tag + "ERROR: Mismatch between images and relationships!$").size(),
                 1);
    }
}

void tst_docx_checks::unencoded_ampersands_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("warnings"); // "position|context"
    QTest::newRow("all encoded") << "&amp;&lt;&gt;&quot;&apos;" << QStringList{};
    // The first & is at 3 and the second at 8. The numeric reference &#38; is reported like a bare
    // &, since only the five named entities of the row above are known to pass. The text is
    // shorter than the excerpt, so both contexts show all of it.
    QTest::newRow("two bare") << "ab & cd &#38; ef"
                              << QStringList{"3|\"ab & cd &#38; ef\"", "8|\"ab & cd &#38; ef\""};
    const QString long_text = QString(30, u'a') + "&" + QString(30, u'b');
    // The & is at 30, so the excerpt starts at 10 and holds 20 a, the & and 19 b, 40 characters in
    // all.
    QTest::newRow("context of 40 from 20 before")
        << long_text << QStringList{"30|\"" + QString(20, u'a') + "&" + QString(19, u'b') + "\""};
}

void tst_docx_checks::unencoded_ampersands()
{
    QFETCH(QString, document);
    QFETCH(QStringList, warnings);
    probe creator(next_output(), {});
    creator.m_document_xml = document;
    log_capture log;
    creator.check_for_unencoded_ampersands();
    const QStringList found = log.matching(QtDebugMsg, "WARNING: Unencoded '&' found at position");
    const QStringList contexts = log.matching(QtDebugMsg, tag + "Context:");
    QCOMPARE(found.size(), warnings.size());
    QCOMPARE(contexts.size(), warnings.size());
    for (int i = 0; i < warnings.size(); ++i) {
        // Splits "position|context", so a document text in the table must not contain a | itself.
        const QStringList expected = warnings[i].split('|');
        QVERIFY2(found[i].endsWith("position " + expected[0]), qPrintable(found[i]));
        QVERIFY2(contexts[i].endsWith("Context: " + expected[1]), qPrintable(contexts[i]));
    }
    // The all-clear line appears exactly when there was no warning, never next to one.
    QCOMPARE(log.matching(QtDebugMsg, "No unencoded & characters found$").size(), warnings.isEmpty() ? 1 : 0);
}

void tst_docx_checks::document_content()
{
    probe creator(next_output(), {});
    {
        // The check can be called before anything is written; it then reports all four of its
        // "Has" lines as false, and after creation all four as true.
        log_capture log;
        creator.debug_document_content();
        QCOMPARE(log.matching(QtDebugMsg, "Has .*: false$").size(), 4);
    }
    QVERIFY(creator.create_from_json(json("{\"content\": [{\"type\": \"paragraph\", \"text\": \"x\"}]}")));
    log_capture log;
    creator.debug_document_content();
    QCOMPARE(log.matching(QtDebugMsg, "Has .*: true$").size(), 4);
    const QStringList first = log.matching(QtDebugMsg, tag + "FIRST 500 chars:");
    QCOMPARE(first.size(), 1);
    QVERIFY(first.first().contains("<?xml version"));
    QVERIFY(log.matching(QtDebugMsg, tag + "LAST 500 chars:").first().contains("</w:document>"));
}

void tst_docx_checks::all_xml_files()
{
    // An empty JSON object is valid input and still yields the full set of 11 XML files.
    run_result result = run(QJsonObject{}, next_output());
    QVERIFY(result.ok);
    {
        log_capture log;
        result.creator->debug_all_xml_files();
        QCOMPARE(log.matching(QtDebugMsg, "\nChecking file:").size(), 11);
        QVERIFY(log.matching(QtDebugMsg, "ERROR|WARNING").isEmpty());
        QCOMPARE(log.matching(QtDebugMsg, tag + "  First line: \"<\\?xml").size(), 11);
    }
    const QString folder = result.creator->m_working_folder;
    QVERIFY(QFile::remove(folder + "/docProps/app.xml"));
    // The size is passed explicitly because the data contains null bytes, and without it the array
    // would end at the first one. The six bytes trigger two warnings: they do not start with an
    // XML declaration, and they contain nulls.
    QVERIFY(write_bytes(folder + "/word/settings.xml", QByteArray("PK\x03\x04\x00\x00", 6)));
    log_capture log;
    result.creator->debug_all_xml_files();
    QCOMPARE(log.matching(QtDebugMsg, "ERROR: File does not exist: \".*/docProps/app.xml\"$").size(), 1);
    QCOMPARE(log.matching(QtDebugMsg, "WARNING: File doesn't start with XML declaration$").size(), 1);
    QCOMPARE(log.matching(QtDebugMsg, "WARNING: File contains null bytes - might be binary$").size(), 1);
    // A file that does not exist is reported without a "Checking file" line, so 10 of the 11
    // remain. The damaged settings file is still checked and counted.
    QCOMPARE(log.matching(QtDebugMsg, "\nChecking file:").size(), 10);
}

void tst_docx_checks::writers_of_one_millisecond_use_their_own_folders()
{
    std::unique_ptr<probe> first;
    std::unique_ptr<probe> second;
    // The creation time is taken when a writer is constructed, so pairs are made until both fall
    // in the same millisecond. If no pair in 1000 does, the comparison after the loop fails the
    // test instead of letting it pass without the case.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        first = std::make_unique<probe>(next_output(), QString());
        second = std::make_unique<probe>(next_output(), QString());
        if (first->m_created_ms == second->m_created_ms)
            break;
    }
    QCOMPARE(first->m_created_ms, second->m_created_ms);
    QVERIFY(first->create_from_json(json("{\"content\": [{\"type\": \"paragraph\", \"text\": \"first\"}]}")));
    QVERIFY(
        second->create_from_json(json("{\"content\": [{\"type\": \"paragraph\", \"text\": \"second\"}]}")));
    // Both names start with docx_ and the shared time, so the part after that prefix has to tell
    // them apart.
    QVERIFY(first->m_working_folder != second->m_working_folder);
    const QString prefix = QStringLiteral("docx_%1_").arg(first->m_created_ms);
    QVERIFY(QFileInfo(first->m_working_folder).fileName().startsWith(prefix));
    QVERIFY(QFileInfo(second->m_working_folder).fileName().startsWith(prefix));
    // The texts are read only after both writers have finished. In a shared folder the second
    // document.xml would have replaced the first.
    QVERIFY(read_bytes(first->m_working_folder + "/word/document.xml").contains("first"));
    QVERIFY(read_bytes(second->m_working_folder + "/word/document.xml").contains("second"));
}

// Runs the tests with a core application and no display. The .moc file has to be included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_docx_checks)
#include "tst_docx_checks.moc"
