// The package of the DOCX writer: fixed parts, the set-up step, property
// parts, the archive as Python's zipfile reads it, and packing faults with a
// fake "zip" first on the search path.

#include "docx_test_support.h"

#include <QDirIterator>

using namespace docx_test;

namespace {

// Parts expected byte for byte the same whatever the description says. The document, its
// relationships and the two docProps parts are left out because their text depends on the run.
const QStringList fixed_parts{"[Content_Types].xml",  "_rels/.rels",          "word/styles.xml",
                              "word/settings.xml",    "word/webSettings.xml", "word/fontTable.xml",
                              "word/theme/theme1.xml"};

// Every path under a folder, relative to it, sorted.
QStringList tree(const QString& folder)
{
    QStringList paths;
    // The Hidden flag is needed because "_rels/.rels" begins with a dot, which Unix treats as
    // hidden. AllEntries lists folders too, so an empty "word/media" still shows up.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order. Sorting goes by character code, so '[' (0x5B) comes before
    // '_' (0x5F), and both come before 'w'.
    paths.sort();
    return paths;
}

// Returns the part names in the order elements() yields them, so a comparison with a list checks
// the order as well as the membership.
QStringList override_parts(const QByteArray& content_types)
{
    QStringList parts;
    for (const QDomElement& e : elements(parse(content_types).documentElement(), "Override"))
        parts << e.attribute("PartName");
    return parts;
}

// Writes the image files into the folder and names them by relative src. The caller therefore has
// to pass the same folder to the creator that runs this description.
QJsonObject two_images(const QString& folder)
{
    write_bytes(folder + "/a.jpg", jpeg_bytes());
    write_bytes(folder + "/b.png", png_bytes());
    return QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "image"}, {"src", "a.jpg"}},
                                              QJsonObject{{"type", "paragraph"}, {"text", "between"}},
                                              QJsonObject{{"type", "image"}, {"src", "b.png"}}}}};
}

// Replaces PATH for the lifetime of the object.
class search_path
{
public:
    // The member is initialised before the body runs, so the old value is saved before it is
    // overwritten. The change applies to the whole process and to the children it starts.
    explicit search_path(const QByteArray& value) : m_previous(qgetenv("PATH")) { qputenv("PATH", value); }
    // Runs on an early return too, so a failed QVERIFY doesn't leave the fake PATH in place for
    // later tests.
    ~search_path() { qputenv("PATH", m_previous); }
    // A copy would put the old PATH back when it died, while the first object was still meant to
    // be in force.
    search_path(const search_path&) = delete;
    search_path& operator=(const search_path&) = delete;

private:
    QByteArray m_previous;
};

} // namespace

class tst_docx_package : public QObject
{
    Q_OBJECT

    std::unique_ptr<private_temp> m_temp;
    // Numbers the output files across the whole test program. packer_faults() also reads it to
    // name its folder for the fake program.
    int m_runs = 0;
    QString next_output();

private slots:
    void initTestCase() { m_temp = std::make_unique<private_temp>(); }
    void cleanupTestCase() { m_temp.reset(); }

    void fixed_parts_are_the_same_in_every_run();
    void setup_step_writes_the_first_form();
    void setup_failure_leaves_the_texts();
    void archive_entries_and_ids_over_two_runs();
    void property_parts();
    void packer_faults_data();
    void packer_faults();
    void packer_arguments();
};

QString tst_docx_package::next_output()
{
    // The increment comes first, so the first file is p1.docx. One packer_faults() row matches
    // this "p<digits>.docx" form in a log message.
    return m_temp->folder(QStringLiteral("out")) + QStringLiteral("/p%1.docx").arg(++m_runs);
}

void tst_docx_package::fixed_parts_are_the_same_in_every_run()
{
    // The two descriptions differ on purpose: one has content and no title, the other a title and
    // no content. Equal bytes then show that neither leaks into a fixed part.
    const run_result first =
        run(json("{\"content\": [{\"type\": \"paragraph\", \"text\": \"one\"}]}"), next_output());
    const run_result second = run(json("{\"documentInfo\": {\"title\": \"other\"}}"), next_output());
    QVERIFY(first.ok && second.ok);
    // With a shared folder, the comparison below could end up reading one set of files twice.
    QVERIFY(first.creator->m_working_folder != second.creator->m_working_folder);
    for (const QString& name : fixed_parts) {
        const QByteArray bytes = first.part(name);
        QCOMPARE(second.part(name), bytes);
        QVERIFY2(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"),
                 qPrintable(name));
        QVERIFY2(!bytes.endsWith('\n') && !bytes.endsWith('\r'), qPrintable(name));
        // Every CRLF holds one LF, so equal counts mean there is no bare LF. For "a\r\nb\n" the
        // counts would be 2 and 1.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        QVERIFY2(xml_error(bytes).isEmpty(), qPrintable(name + ": " + xml_error(bytes)));
    }
    // The two growing parts share the form.
    for (const QByteArray& bytes : {first.document(), first.relationships()}) {
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(!bytes.endsWith('\n'));
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    }
    // Full content types in their order; the package relationships.
    QCOMPARE(override_parts(first.part("[Content_Types].xml")),
             (QStringList{"/word/document.xml", "/word/styles.xml", "/word/settings.xml",
                          "/word/webSettings.xml", "/word/fontTable.xml", "/word/theme/theme1.xml",
                          "/docProps/core.xml", "/docProps/app.xml"}));
    // Joining id and target into one string lets a single comparison check the pairing and the
    // order.
    QStringList relations;
    for (const QDomElement& e : elements(parse(first.part("_rels/.rels")).documentElement(), "Relationship"))
        relations << e.attribute("Id") + u'=' + e.attribute("Target");
    QCOMPARE(relations,
             (QStringList{"rId1=word/document.xml", "rId2=docProps/core.xml", "rId3=docProps/app.xml"}));
    // The styles that the body refers to.
    QStringList styles;
    for (const QDomElement& e : elements(parse(first.part("word/styles.xml")).documentElement(), "w:style"))
        styles << e.attribute("w:styleId");
    QCOMPARE(styles, (QStringList{"Normal", "Heading1", "Heading2", "TableGrid"}));
}

void tst_docx_package::setup_step_writes_the_first_form()
{
    probe creator(next_output(), {});
    // The folder must exist before its mode is read. Qt keeps one hex digit per class of user, so
    // the mask 0x0777 keeps user, group and other, drops the separate owner digit, and 0x0700
    // means full access for the user alone.
    QVERIFY(creator.ensure_working_folder());
    // Private: no group or other bits.
    QCOMPARE(int(QFile::permissions(creator.m_working_folder) & 0x0777), 0x0700);
    QVERIFY(creator.create_xml_structure());
    // At this stage "word/_rels" and "word/media" are still empty, and the styles, theme and
    // document files are not yet written.
    QCOMPARE(tree(creator.m_working_folder), (QStringList{"[Content_Types].xml", "_rels", "_rels/.rels",
                                                          "word", "word/_rels", "word/media", "word/theme"}));
    // Five entries here against eight after a complete run: web settings and the two docProps
    // parts are absent from this first form.
    QCOMPARE(override_parts(read_bytes(creator.m_working_folder + "/[Content_Types].xml")),
             (QStringList{"/word/document.xml", "/word/styles.xml", "/word/settings.xml",
                          "/word/fontTable.xml", "/word/theme/theme1.xml"}));
    // Both texts end just after an opening tag, with the closing tag still to come, so blocks and
    // relationships can be appended.
    QVERIFY(creator.m_document_xml.endsWith("<w:body>\r\n"));
    QVERIFY(creator.m_rels_xml.endsWith("relationships\">\r\n"));
}

void tst_docx_package::setup_failure_leaves_the_texts()
{
    run_result result =
        run(json("{\"content\": [{\"type\": \"paragraph\", \"text\": \"kept\"}]}"), next_output());
    QVERIFY(result.ok);
    // These copies keep the old value whatever the second run does to the members.
    const QString document = result.creator->m_document_xml;
    const QString relations = result.creator->m_rels_xml;
    // chmod does not stop root: a folder in the file's place does.
    const QString blocked = result.creator->m_working_folder + "/[Content_Types].xml";
    // Opening a folder for writing fails for every user, so the second run must stop at this part.
    QVERIFY(QFile::remove(blocked));
    QVERIFY(QDir().mkdir(blocked));
    // Capturing starts after the successful run, so the counts below cover the failing run alone.
    log_capture log;
    QVERIFY(!result.creator->create_from_json(
        json("{\"content\": [{\"type\": \"paragraph\", \"text\": \"new\"}]}")));
    // The path contains '[', ']' and '.', which are special in a regular expression, hence the
    // escape.
    QCOMPARE(
        log.matching(QtDebugMsg, "Cannot open file for writing: \"" + QRegularExpression::escape(blocked))
            .size(),
        1);
    QCOMPARE(log.matching(QtDebugMsg, "Error creating XML structure$").size(), 1);
    // The texts must equal those of the first run: neither reset to their opening form nor holding
    // the paragraph "new".
    QCOMPARE(result.creator->m_document_xml, document);
    QCOMPARE(result.creator->m_rels_xml, relations);
}

void tst_docx_package::archive_entries_and_ids_over_two_runs()
{
    const QString images = m_temp->folder("two_images");
    const QString output = next_output();
    probe creator(output, images);
    QVERIFY(creator.create_from_json(two_images(images)));
    const QStringList entries = zip_entries(output);
    // Tests for presence rather than equality, because a recursive zip may also store entries for
    // folders.
    for (const QString& name :
         fixed_parts + QStringList{"word/document.xml", "word/_rels/document.xml.rels", "docProps/core.xml",
                                   "docProps/app.xml", "word/media/image1.jpg", "word/media/image2.png"})
        QVERIFY2(entries.contains(name), qPrintable(name + " not in " + entries.join(", ")));
    QCOMPARE(zip_entry(output, "word/media/image1.jpg"), jpeg_bytes());

    // Lists the relationships as "id>target", then the pictures as "picture id/embedded
    // relationship". The first image gives "rId2>media/image1.jpg" and "1/rId2", which shows that
    // the two number series run separately.
    const auto ids = [&](const QString& archive) {
        QStringList found;
        const QDomDocument rels = parse(zip_entry(archive, "word/_rels/document.xml.rels"));
        for (const QDomElement& e : elements(rels.documentElement(), "Relationship"))
            found << e.attribute("Id") + u'>' + e.attribute("Target");
        const QDomDocument document = parse(zip_entry(archive, "word/document.xml"));
        const QList<QDomElement> pictures = elements(document.documentElement(), "wp:docPr");
        const QList<QDomElement> blips = elements(document.documentElement(), "a:blip");
        // Pairs by position, which relies on each picture having exactly one blip, in the same
        // order.
        for (int i = 0; i < pictures.size(); ++i)
            found << pictures[i].attribute("id") + u'/' + blips[i].attribute("r:embed");
        return found;
    };
    QCOMPARE(ids(output),
             (QStringList{"rId2>media/image1.jpg", "rId3>media/image2.png", "1/rId2", "2/rId3"}));

    // A second run continues the numbers in the same folder.
    const QString folder = creator.m_working_folder;
    // The same creator runs again with an image it has already packed. b.png gets a new number
    // instead of reusing image2.png.
    QVERIFY(creator.create_from_json(json("{\"content\": [{\"type\": \"image\", \"src\": \"b.png\"}]}")));
    QCOMPARE(creator.m_working_folder, folder);
    // The texts start afresh, so the earlier relationships are gone, but the counters go on: the
    // next values after rId3 and picture 2 are rId4 and 3.
    QCOMPARE(ids(output), (QStringList{"rId4>media/image3.png", "3/rId4"}));
    QVERIFY(zip_entries(output).contains("word/media/image3.png"));
    QCOMPARE(QDir(folder + "/word/media").entryList(QDir::Files),
             (QStringList{"image1.jpg", "image2.png", "image3.png"}));
}

void tst_docx_package::property_parts()
{
    // The title ends in U+0001 and a lone surrogate, neither of which XML 1.0 allows. Both must be
    // missing when the title is read back, while <, & and the quotes must survive.
    QJsonObject info{{"title", QString("Отчёт <1> & \"2\"") + QChar(0x01) + QChar(0xD800)},
                     {"author", "Иванов & Co"},
                     {"date", "когда-нибудь"},
                     {"version", "1.4'1"}};
    QJsonObject description{{"documentInfo", info},
                            {"content", QJsonArray{QJsonObject{{"type", "heading"}, {"text", "h"}},
                                                   QJsonObject{{"type", "paragraph"}, {"text", "p"}},
                                                   QJsonObject{{"type", "table"}, {"data", QJsonArray{}}}}}};
    // The second of slack on both sides allows for a stamp cut to whole seconds. A run begun at
    // 10.7 s may be stamped 10, which still lies after 9.7.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const run_result result = run(description, next_output());
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    QVERIFY(result.ok);
    const QByteArray core = zip_entry(result.output, "docProps/core.xml");
    const QByteArray app = zip_entry(result.output, "docProps/app.xml");
    QCOMPARE(xml_error(core), QString());
    QCOMPARE(xml_error(app), QString());
    const QDomElement root = parse(core).documentElement();
    QCOMPARE(root.firstChildElement("dc:title").text(), QStringLiteral("Отчёт <1> & \"2\""));
    QCOMPARE(root.firstChildElement("dc:creator").text(), QStringLiteral("Иванов & Co"));
    QCOMPARE(root.firstChildElement("cp:version").text(), QStringLiteral("1.4'1"));
    const QDomElement created = root.firstChildElement("dcterms:created");
    QCOMPARE(created.attribute("xsi:type"), QStringLiteral("dcterms:W3CDTF"));
    // Without the Z, Qt would read the text as local time and the range check would depend on the
    // machine's time zone.
    QVERIFY(created.text().endsWith('Z'));
    const QDateTime when = QDateTime::fromString(created.text(), Qt::ISODate);
    QVERIFY2(when >= before && when <= after, qPrintable(created.text()));
    // The free-text date goes into no typed field.
    QVERIFY(!QString::fromUtf8(core).contains(QStringLiteral("когда")));
    const QDomElement properties = parse(app).documentElement();
    // The description holds a heading, a paragraph and a table without rows, and the expected
    // count is 2.
    QCOMPARE(properties.firstChildElement("Paragraphs").text(), QStringLiteral("2"));
    QVERIFY(!properties.firstChildElement("Application").text().isEmpty());
}

void tst_docx_package::packer_faults_data()
{
    // The fake is called with "-r", the archive and ".", so "$2" in a script is the output path.
    QTest::addColumn<QByteArray>("script"); // body of the fake zip; empty: no zip on the search path
    QTest::addColumn<int>("wait_ms");
    QTest::addColumn<QStringList>("messages"); // patterns, each logged once
    QTest::addColumn<QByteArray>("left");      // the output file afterwards; "-" for none
    // A log line shows the newline inside a quoted string as backslash and n, which the four
    // backslashes match. As the pattern ends right there, it also requires that the stderr text is
    // not appended.
    QTest::newRow("non-zero exit with a file left")
        << QByteArray("echo 'zip said this'\necho partial > \"$2\"\necho 'on stderr' >&2\nexit 3\n") << 30000
        << QStringList{"Zip exit code: 3$", "Zip output: \"zip said this\\\\n\"$"} << QByteArray("partial\n");
    // The test puts an earlier document at the output path beforehand. Expecting no file means
    // that document must be gone; otherwise a stale file could pass for a fresh archive.
    QTest::newRow("exit 0 without a file")
        << QByteArray("exit 0\n") << 30000 << QStringList{"Output file not found: \".*/p\\d+\\.docx\"$"}
        << QByteArray("-");
    QTest::newRow("exit 0 with an empty file") << QByteArray(": > \"$2\"\nexit 0\n") << 30000
                                               << QStringList{"Output file is empty$"} << QByteArray("");
    QTest::newRow("killed by a signal with a file left")
        << QByteArray("echo partial > \"$2\"\nkill -KILL $$\n") << 30000 << QStringList{"Zip exit code: -1$"}
        << QByteArray("partial\n");
    // exec turns the shell into sleep under the same process id, so the recorded id is that of the
    // process to be killed. Without it, sleep would be a separate child.
    QTest::newRow("still running at the deadline")
        << QByteArray("echo $$ > \"$DOCX_TEST_PIDFILE\"\nexec sleep 3600\n") << 300
        << QStringList{"Zip process timeout$"} << QByteArray("-");
    // A wait past the test's own timeout: only failing at once lets the run return.
    QTest::newRow("no zip program") << QByteArray() << 3600000 << QStringList{"Zip process timeout$"}
                                    << QByteArray("-");
}

void tst_docx_package::packer_faults()
{
    QFETCH(QByteArray, script);
    QFETCH(int, wait_ms);
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, left);
    // Read before next_output() raises the counter, so each row has its own folder: with 7 here,
    // the output is p8.docx. No script or pid file of another row is found there.
    const QString bin = m_temp->folder(QStringLiteral("fake_bin_%1").arg(m_runs));
    if (!script.isEmpty()) {
        QVERIFY(write_bytes(bin + "/zip", "#!/bin/sh\n" + script));
        // Without the execute bit the search would pass over this file and go on to the system's
        // own zip.
        QVERIFY(QFile::setPermissions(bin + "/zip", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QString pidfile = bin + "/pid";
    qputenv("DOCX_TEST_PIDFILE", QFile::encodeName(pidfile));
    // The fake comes first and so wins, while the system folders supply commands such as sleep.
    // With no script, PATH is just the folder without a zip, which hides an installed one.
    const search_path path(script.isEmpty() ? QFile::encodeName(bin)
                                            : QFile::encodeName(bin) + ":/usr/bin:/bin");

    const QString output = next_output();
    QVERIFY(write_bytes(output, "an earlier document"));
    probe creator(output, {});
    creator.m_process_wait_ms = wait_ms;
    log_capture log;
    // An empty description is accepted in itself, as packer_arguments() shows, so the failure here
    // comes from the packing.
    QVERIFY(!creator.create_from_json(QJsonObject{}));
    for (const QString& pattern : messages)
        QVERIFY2(log.matching(QtDebugMsg, "\\[docx_creator\\] " + pattern).size() == 1, qPrintable(pattern));
    QCOMPARE(log.matching(QtDebugMsg, "Error finalizing document$").size(), 1);
    // "-" stands for no file, because an empty value already means a file of zero bytes.
    if (left == "-")
        QVERIFY(!QFile::exists(output));
    else
        QCOMPARE(read_bytes(output), left);
    // Of the scripts above, just the deadline one writes this file; the other rows skip the check.
    if (QFile::exists(pidfile)) {
        // The packer was killed and reaped: no process, not even a zombie.
        const QByteArray pid = read_bytes(pidfile).trimmed();
        QVERIFY(!pid.isEmpty());
        QVERIFY2(!QFile::exists("/proc/" + pid), pid.constData());
    }
    // The parts stay for inspection.
    QVERIFY(QFile::exists(creator.m_working_folder + "/word/document.xml"));
}

void tst_docx_package::packer_arguments()
{
    // A relative output path is made absolute against the current directory;
    // the packer runs in the working folder with "-r", the archive and ".".
    const QString bin = m_temp->folder("recording_bin");
    // Records the folder first, then one argument per line, and hands over to the real zip. The
    // full path is needed because a plain "zip" would find this script again and loop.
    QVERIFY(write_bytes(bin + "/zip", "#!/bin/sh\npwd -P > \"$DOCX_TEST_ARGS\"\nprintf '%s\\n' \"$@\" >> "
                                      "\"$DOCX_TEST_ARGS\"\nexec /usr/bin/zip \"$@\"\n"));
    QVERIFY(QFile::setPermissions(bin + "/zip", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("DOCX_TEST_ARGS", QFile::encodeName(bin + "/args"));
    const search_path path(QFile::encodeName(bin) + ":/usr/bin:/bin");
    const QString here = m_temp->folder("current");
    // The current folder belongs to the whole process. It is put back before the result is
    // checked, since a failing QVERIFY returns at once.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(here));
    probe creator("relative.docx", {});
    const bool ok = creator.create_from_json(QJsonObject{});
    QDir::setCurrent(previous);
    QVERIFY(ok);
    // The last line ends in a newline, which would otherwise add an empty fifth item.
    const QStringList lines = QString::fromUtf8(read_bytes(bin + "/args")).split('\n', Qt::SkipEmptyParts);
    // "pwd -P" resolves symbolic links, so the working folder has to be compared in canonical
    // form.
    QCOMPARE(lines, (QStringList{QFileInfo(creator.m_working_folder).canonicalFilePath(), "-r",
                                 QFileInfo(here + "/relative.docx").absoluteFilePath(), "."}));
    QVERIFY(zip_entries(here + "/relative.docx").contains("word/document.xml"));
}

// Runs the private slots under a QCoreApplication, so no display is needed. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_docx_package)
#include "tst_docx_package.moc"
