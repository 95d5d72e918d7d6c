#pragma once

// Line-by-line reading of a classifier CSV file: the file is read in blocks,
// split at line feeds, and each line is decoded as UTF-8 and trimmed. With a
// byte cap nothing past the cap is read or kept: a line that does not end
// within the cap is not handed out and capped() becomes true, so a file
// without line breaks never lands in memory whole.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vovezero::classifier {

class CsvLineReader
{
public:
    // cap < 0: no cap.
    explicit CsvLineReader(QFile& file, qint64 cap = -1) : m_file(file), m_cap(cap) {}

    // The next line, possibly empty; false at the end of the file, on a read
    // error and at the cap.
    bool next(QString& line);
    // The next non-empty line with a leading byte order mark removed.
    bool nextNonEmpty(QString& line);
    // Back to the start of the file.
    bool rewind();

    // No byte of the file is left to read.
    bool atEnd() const { return !m_capped && m_pos >= m_buffer.size() && (m_eof || m_file.atEnd()); }
    bool capped() const { return m_capped; }
    bool failed() const { return m_failed; }

private:
    bool fill();

    QFile& m_file;
    qint64 m_cap;
    QByteArray m_buffer;
    qsizetype m_pos = 0;  // start of the unread part of m_buffer
    qsizetype m_scan = 0; // where the search for the next line feed resumes
    qint64 m_offset = 0;  // file offset of m_buffer[0]
    bool m_eof = false;
    bool m_capped = false;
    bool m_failed = false;
};

// Removes one leading U+FEFF.
inline void dropByteOrderMark(QString& line)
{
    if (line.startsWith(QChar(0xFEFF)))
        line.remove(0, 1);
}

} // namespace vovezero::classifier
