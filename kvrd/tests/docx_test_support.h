#pragma once
// Helpers shared by the DOCX writer tests: a probe into the writer's state,
// a private temporary folder, runs of a description, XML parsing of the parts
// and the archive as Python's zipfile module sees it.

#include "storage_test_support.h"

#include <kvrd/exports/docx_creator.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace docx_test {

using storage_test::log_capture;

// The writer with its state in reach of the tests.
class probe : public kvrd::exports::docx_creator
{
public:
    using docx_creator::docx_creator;
    using docx_creator::ensure_working_folder;
    using docx_creator::image_counter;
    using docx_creator::m_created_ms;
    using docx_creator::m_document_xml;
    using docx_creator::m_paragraph_counter;
    using docx_creator::m_process_wait_ms;
    using docx_creator::m_rels_xml;
    using docx_creator::m_working_folder;
    using docx_creator::relation_counter;
};

// Points the process's temporary folder (TMPDIR) at a private folder for the
// lifetime of the object, so that working and verification folders can be
// counted and nothing is left in the shared one.
class private_temp
{
public:
    private_temp() : m_previous(qgetenv("TMPDIR"))
    {
        m_root.setAutoRemove(true);
        qputenv("TMPDIR", QFile::encodeName(m_root.path() + QStringLiteral("/tmp")));
        QDir().mkpath(temp());
    }
    ~private_temp()
    {
        if (m_previous.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_previous);
    }
    private_temp(const private_temp&) = delete;
    private_temp& operator=(const private_temp&) = delete;

    QString root() const { return m_root.path(); }
    QString temp() const { return m_root.path() + QStringLiteral("/tmp"); }
    // A fresh sub-folder of the root (outside the temporary folder).
    QString folder(const QString& name) const
    {
        const QString path = m_root.path() + u'/' + name;
        QDir().mkpath(path);
        return path;
    }
    // Entries of the temporary folder whose name starts with the prefix.
    QStringList temp_entries(const QString& prefix) const
    {
        return QDir(temp()).entryList({prefix + u'*'},
                                      QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }

private:
    QTemporaryDir m_root;
    QByteArray m_previous;
};

inline QByteArray read_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The first error QXmlStreamReader finds, empty when the text is well-formed.
inline QString xml_error(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? reader.errorString() + QStringLiteral(" at line %1").arg(reader.lineNumber())
                             : QString();
}

// Parses without namespace processing, so element names keep their prefix.
inline QDomDocument parse(const QByteArray& bytes)
{
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(bytes, false, &message, &line, &column))
        qWarning("parse error: %s at %d:%d", qPrintable(message), line, column);
    return document;
}

inline QList<QDomElement> elements(const QDomNode& under, const QString& name)
{
    QList<QDomElement> list;
    const QDomNodeList nodes = under.toElement().elementsByTagName(name);
    for (int i = 0; i < nodes.size(); ++i)
        list.append(nodes.at(i).toElement());
    return list;
}

// The direct child elements of the body (paragraphs and tables, in order).
inline QList<QDomElement> body_elements(const QDomDocument& document)
{
    QList<QDomElement> list;
    const QDomElement body = document.documentElement().firstChildElement(QStringLiteral("w:body"));
    for (QDomElement e = body.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        list.append(e);
    return list;
}

// The text of all w:t elements under a node.
inline QString text_of(const QDomElement& element)
{
    QString text;
    for (const QDomElement& t : elements(element, QStringLiteral("w:t")))
        text += t.text();
    return text;
}

// Runs a description through a fresh writer; the writer stays for inspection.
struct run_result
{
    std::unique_ptr<probe> creator;
    bool ok = false;
    QString output;
    QByteArray document() const { return read_bytes(creator->m_working_folder + "/word/document.xml"); }
    QByteArray relationships() const
    {
        return read_bytes(creator->m_working_folder + "/word/_rels/document.xml.rels");
    }
    QByteArray part(const QString& name) const { return read_bytes(creator->m_working_folder + u'/' + name); }
};

inline run_result run(const QJsonObject& description, const QString& output, const QString& image_base = {})
{
    run_result result;
    result.output = output;
    result.creator = std::make_unique<probe>(output, image_base);
    result.ok = result.creator->create_from_json(description);
    return result;
}

// Debian's own interpreter: the one first on PATH may lack the modules.
inline QString python()
{
    return QStringLiteral("/usr/bin/python3");
}

// Runs a Python snippet with arguments; its standard output, or a failure.
inline QByteArray run_python(const QString& code, const QStringList& arguments, bool* ok = nullptr)
{
    QProcess process;
    process.start(python(), QStringList{QStringLiteral("-c"), code} + arguments);
    const bool finished = process.waitForFinished(60000);
    const bool success = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!success)
        qWarning("python failed: %s", process.readAllStandardError().constData());
    if (ok)
        *ok = success;
    return process.readAllStandardOutput();
}

// The entry names of an archive as Python's zipfile module reads them.
inline QStringList zip_entries(const QString& archive)
{
    bool ok = false;
    const QByteArray out =
        run_python(QStringLiteral("import sys, zipfile\n"
                                  "for n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)\n"),
                   {archive}, &ok);
    return ok ? QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts)
              : QStringList{QStringLiteral("<failed>")};
}

// One entry's bytes as Python's zipfile module reads them.
inline QByteArray zip_entry(const QString& archive, const QString& name)
{
    return run_python(
        QStringLiteral("import sys, zipfile\n"
                       "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\n"),
        {archive, name});
}

// Small image files: a JPEG and a PNG signature with some bytes after them.
inline QByteArray jpeg_bytes()
{
    return QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9");
}
inline QByteArray png_bytes()
{
    // A valid 1x1 PNG, so that readers can decode it.
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJ"
        "RU5ErkJggg==");
}

} // namespace docx_test
