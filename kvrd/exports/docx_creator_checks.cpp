/*
 * Reports on a document under construction and checks the finished archive. The archive check
 * unpacks into a temporary folder and looks for a fixed list of parts, and the walk over the
 * working folder uses the same list. The remaining checks, apart from the tag count of a single
 * file, work on text in memory, so what they report depends on how far the document and
 * relationship texts have been built at the time of the call. Findings go to the log; a part
 * missing from the archive or an unequal tag count also gives a false result.
 */
#include <kvrd/exports/docx_creator.h>

#include "docx_log.h"
#include "docx_parts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

#ifdef Q_OS_WIN
#include <QProcess>
#else
#include <kvr_unzip/extract_archive.h>
#endif

#include <chrono>

namespace kvrd::exports {
namespace {

// Paths are relative to the package root and carry no leading slash, because both users join them
// as folder, slash, entry. Images are left out, since a document need not contain one. A part
// added to the writer is checked here only once it is listed.
const char* const required_parts[] = {
    "[Content_Types].xml",   "_rels/.rels",       "word/document.xml",    "word/_rels/document.xml.rels",
    "word/styles.xml",       "word/settings.xml", "word/webSettings.xml", "word/fontTable.xml",
    "word/theme/theme1.xml", "docProps/core.xml", "docProps/app.xml",
};

// Unpacks the archive into the folder within `wait_ms`.
bool extract(const QString& archive, const QString& folder, int wait_ms)
{
#ifdef Q_OS_WIN
    // QString::replace edits in place, so the const parameters are copied first. In the script
    // text C:\a\b.docx becomes C:\\a\\b.docx.
    QString a = archive, f = folder;
    a.replace(u'\\', QStringLiteral("\\\\"));
    f.replace(u'\\', QStringLiteral("\\\\"));
    // The two-argument form of arg fills both markers in one pass, so a path that itself contains
    // %2 is not substituted a second time.
    const QString script =
        QStringLiteral("Add-Type -AssemblyName System.IO.Compression.FileSystem\r\n"
                       "[System.IO.Compression.ZipFile]::ExtractToDirectory('%1', '%2')\r\n")
            .arg(a, f);
    QProcess shell;
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("powershell.exe"), {QStringLiteral("-Command"), script});
    // False when the time runs out or PowerShell could not be started. A process still running at
    // that point is killed by the QProcess destructor on return.
    return shell.waitForFinished(wait_ms);
#else
    // The wait becomes an absolute point in time, so the whole extraction shares one budget. The
    // steady clock keeps that budget unchanged when the system time is adjusted.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    return kvr::unzip::extract_archive(QFile::encodeName(archive).toStdString(),
                                       QFile::encodeName(folder).toStdString(), deadline);
#endif
}

} // namespace

// Tests the parts by existence alone; their contents are not read. The result is true only if the
// archive could be unpacked and each required part was found. The media folder is listed for the
// log and has no influence on the result.
bool docx_creator::verify_docx_integrity(const QString& docx_path)
{
    docx_log("\n=== Verifying DOCX integrity ===");
    // Created unique and private, like the working folder: it is removed with
    // everything in it at the end, which must never reach outside it.
    QTemporaryDir verification(
        QDir::tempPath() + QStringLiteral("/docx_verify_%1_XXXXXX").arg(QDateTime::currentMSecsSinceEpoch()));
    verification.setAutoRemove(false);
    // The folder test comes first: without a valid folder the short circuit keeps the extraction
    // from starting with an unusable target path.
    if (!verification.isValid() || !extract(docx_path, verification.path(), m_process_wait_ms)) {
        docx_log("Failed to extract DOCX for verification");
        return false;
    }
    const QString folder = verification.path();
    bool complete = true;
    // The loop goes on after a missing part, so one run logs all the gaps and not just the first.
    for (const char* entry : required_parts) {
        if (!QFileInfo::exists(folder + u'/' + QLatin1String(entry))) {
            docx_log("MISSING FILE:") << QString::fromLatin1(entry);
            complete = false;
        }
    }
    if (complete)
        docx_log("All required files are present");
    // A package without a media folder is accepted, as a document without pictures needs none.
    const QDir media(folder + QStringLiteral("/word/media"));
    if (media.exists()) {
        const QStringList images =
            media.entryList({QStringLiteral("*.png"), QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
        docx_log("Images in media folder:") << images.size();
        for (const QString& name : images)
            docx_log("  -") << name;
    }
    // Must come after the media listing, which still reads from this folder.
    QDir(folder).removeRecursively();
    docx_log("=== End of verification ===\n");
    return complete;
}

// Compares the number of opening and closing tags without parsing names or nesting. It is a cheap
// test for a forgotten end tag, not a proof that the file is well-formed. An unreadable or empty
// file fails before the counting starts.
bool docx_creator::validate_xml_file(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        docx_log("Cannot open file for validation:") << path;
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    if (text.isEmpty()) {
        docx_log("ERROR: File is empty:") << path;
        return false;
    }
    int open_tags = 0;
    int close_tags = 0;
    qsizetype at = 0;
    // Each round handles one tag and continues behind its closing bracket, so no tag is counted
    // twice. A '<' with no '>' after it ends the scan, and the totals reached so far are compared.
    while ((at = text.indexOf(u'<', at)) >= 0) {
        const qsizetype end = text.indexOf(u'>', at);
        if (end < 0)
            break;
        // The view includes both brackets, which the prefix and suffix tests below rely on. For
        // <w:p> at position 10 the end is 14, so five characters are taken. It points into the
        // text, which must therefore stay unchanged during the loop.
        const QStringView tag = QStringView(text).mid(at, end - at + 1);
        // Self-closing tags and the XML declaration have no partner and count on neither side. For
        // <?xml?><w:p><w:b/></w:p> the totals are one opening and one closing tag.
        if (tag.startsWith(u"</"))
            ++close_tags;
        else if (!tag.endsWith(u"/>") && !tag.startsWith(u"<?"))
            ++open_tags;
        at = end + 1;
    }
    docx_log("File:") << path;
    docx_log("  Open tags:") << open_tags;
    docx_log("  Close tags:") << close_tags;
    if (open_tags != close_tags) {
        docx_log("  ERROR: Tag mismatch!");
        return false;
    }
    return true;
}

// Compares the relationship text with the document text in both directions: relations that the
// document does not mention, and pictures that refer to an id with no relation. Findings are
// reported through the log, not through the return value.
bool docx_creator::debug_validate_document_integrity() const
{
    docx_log("\n=== Validating document integrity ===");
    // The expressions are static, so they are built on the first call and reused. The capture
    // group takes the id without its quotes, which lets ids from both texts be compared directly.
    static const QRegularExpression relation_ids(QStringLiteral("Id=\"(rId\\d+)\""));
    static const QRegularExpression embeds(QStringLiteral("r:embed=\"(rId\\d+)\""));
    QSet<QString> defined;
    for (const QRegularExpressionMatch& match : relation_ids.globalMatch(m_rels_xml)) {
        const QString id = match.captured(1);
        defined.insert(id);
        if (m_document_xml.contains(id))
            docx_log("Relation") << id << "is used in document";
        else
            docx_log("WARNING: Relation") << id << "is NOT used in document!";
    }
    // Has to run after the first loop, which fills the set of defined ids. An embed of rId7 is
    // reported when the relationship text has no Id="rId7".
    for (const QRegularExpressionMatch& match : embeds.globalMatch(m_document_xml)) {
        const QString id = match.captured(1);
        if (!defined.contains(id))
            docx_log("ERROR: Document uses relation") << id << "but it's not defined!";
    }
    docx_log("=====================================\n");
    return true;
}

// Works on the text handed in, so a fragment can be checked before it joins the document. The
// closing bracket belongs to the pattern: it keeps <w:pPr> from being counted as a paragraph.
void docx_creator::debug_check_xml(const QString& xml) const
{
    docx_log("=== XML Debug ===");
    const QLatin1String open_tag("<w:p>");
    const QLatin1String close_tag("</w:p>");
    const qsizetype opened = xml.count(open_tag);
    const qsizetype closed = xml.count(close_tag);
    docx_log("Open <w:p> tags:") << opened;
    docx_log("Close </w:p> tags:") << closed;
    if (opened != closed) {
        const qsizetype last_open = xml.lastIndexOf(open_tag);
        const qsizetype last_close = xml.lastIndexOf(close_tag);
        docx_log("ERROR: Mismatched paragraph tags!");
        docx_log("Last <w:p> at position:") << last_open;
        docx_log("Last </w:p> at position:") << last_close;
        // The context is printed when the last opening tag stands before the last closing one.
        // With no opening tag at all last_open is -1, and the limits below still give a valid
        // range, at most 0 to 49.
        if (last_open < last_close) {
            // Up to 50 characters on either side, cut at the ends of the text. With last_open at
            // 30 in a text of 1000 characters the range is 0 to 80.
            const qsizetype from = qMax<qsizetype>(0, last_open - 50);
            const qsizetype to = qMin<qsizetype>(xml.size(), last_open + 50);
            docx_log("Context around last <w:p>:") << xml.mid(from, to - from);
        }
    }
    docx_log("=================");
}

// Compares the image counter with the image relations actually present in the text, so it is
// meaningful only when both are updated together for each image.
void docx_creator::debug_check_relationships() const
{
    docx_log("\n=== Relationships Debug ===");
    docx_log("Current m_rels_xml content:") << m_rels_xml;
    docx_log("Total relationships:") << m_rels_xml.count(QLatin1String("Relationship"));
    docx_log("Images counter:") << image_counter;
    docx_log("Expected image relationships:") << image_counter;
    // The whole Type attribute is searched, quotes included, so a longer type that merely starts
    // the same way does not match. The constant is the one image_relationship() writes, which
    // keeps the writing and the counting in step.
    const qsizetype actual =
        m_rels_xml.count(QStringLiteral("Type=\"") + docx_parts::image_relationship_type + u'"');
    docx_log("Actual image relationships:") << actual;
    if (actual != image_counter)
        docx_log("ERROR: Mismatch between images and relationships!");
    docx_log("============================\n");
}

// Looks at each ampersand in the document text and reports those that do not begin one of XML's
// five predefined entities. In "a & b &lt; c" the one at position 2 is reported and the one at
// position 6 is accepted.
void docx_creator::check_for_unencoded_ampersands() const
{
    docx_log("\n=== Checking for unencoded & characters ===");
    static const QLatin1String entities[] = {QLatin1String("&amp;"), QLatin1String("&lt;"),
                                             QLatin1String("&gt;"), QLatin1String("&quot;"),
                                             QLatin1String("&apos;")};
    bool found = false;
    for (qsizetype at = m_document_xml.indexOf(u'&'); at >= 0; at = m_document_xml.indexOf(u'&', at + 1)) {
        // A view avoids copying the rest of the document for each ampersand.
        const QStringView rest = QStringView(m_document_xml).mid(at);
        bool encoded = false;
        for (const QLatin1String& entity : entities)
            encoded = encoded || rest.startsWith(entity);
        if (encoded)
            continue;
        found = true;
        docx_log("WARNING: Unencoded '&' found at position") << at;
        // Forty characters starting up to 20 before the find: for position 100 that is 80 to 119,
        // for position 5 it is 0 to 39.
        docx_log("Context:") << m_document_xml.mid(qMax<qsizetype>(0, at - 20), 40);
    }
    if (!found)
        docx_log("No unencoded & characters found");
    docx_log("==========================================\n");
}

// Logs both ends of the document text and whether its outer tags are there. The closing tags come
// from document_tail(), which finalize_document() appends, so before that step their absence is
// normal. In a text shorter than 1000 characters the two samples overlap.
void docx_creator::debug_document_content() const
{
    const auto yes_no = [](bool value) {
        return value ? "true" : "false";
    };
    docx_log("\n=== Document Content Sample ===");
    docx_log("FIRST 500 chars:") << m_document_xml.left(500);
    docx_log("LAST 500 chars:") << m_document_xml.right(500);
    docx_log("Has <w:body>:") << yes_no(m_document_xml.contains(QLatin1String("<w:body>")));
    docx_log("Has </w:body>:") << yes_no(m_document_xml.contains(QLatin1String("</w:body>")));
    // Searched without the closing bracket, because the root element goes on with its namespace
    // attributes.
    docx_log("Has <w:document>:") << yes_no(m_document_xml.contains(QLatin1String("<w:document")));
    docx_log("Has </w:document>:") << yes_no(m_document_xml.contains(QLatin1String("</w:document>")));
    docx_log("=== End of Document Content Sample ===\n");
}

// Walks the parts in the working folder, not in the archive. Before finalize_document() has run,
// parts it has yet to write are reported as missing. A file that is absent or unreadable is logged
// and the walk goes on with the next one.
void docx_creator::debug_all_xml_files() const
{
    docx_log("\n=== DEBUG: Checking all XML files ===");
    for (const char* entry : required_parts) {
        const QString path = m_working_folder + u'/' + QLatin1String(entry);
        const QFileInfo info(path);
        if (!info.exists()) {
            docx_log("ERROR: File does not exist:") << path;
            continue;
        }
        docx_log("\nChecking file:") << path;
        docx_log("  Size:") << info.size() << "bytes";
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            docx_log("  ERROR: Cannot open file for reading");
            continue;
        }
        // Taken before the stream reads: peek() leaves the file position alone, so the first line
        // is still complete afterwards. Only these 100 bytes are searched for null bytes below.
        const QByteArray head = file.peek(100);
        QTextStream stream(&file);
        const QString first = stream.readLine();
        docx_log("  First line:") << first.left(100);
        docx_log("  Second line:") << stream.readLine().left(100);
        docx_log("  Third line:") << stream.readLine().left(100);
        if (!first.startsWith(QLatin1String("<?xml")))
            docx_log("  WARNING: File doesn't start with XML declaration");
        if (info.size() > 0 && head.contains('\0'))
            docx_log("  WARNING: File contains null bytes - might be binary");
    }
    docx_log("=== End of XML files check ===\n");
}

} // namespace kvrd::exports
