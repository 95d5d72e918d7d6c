#include "csv_line_reader.h"

#include <algorithm>
#include <cstring>

namespace vovezero::classifier {

namespace {
constexpr qint64 blockSize = 64 * 1024;
}

bool CsvLineReader::fill()
{
    if (m_eof || m_failed || m_capped)
        return false;
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_offset += m_pos;
        m_scan -= m_pos;
        m_pos = 0;
    }
    qint64 want = blockSize;
    if (m_cap >= 0) {
        want = qMin(want, m_cap - (m_offset + m_buffer.size()));
        if (want <= 0) {
            // One byte more tells a file that ends at the cap from a longer
            // one; atEnd() cannot tell for devices and pipes.
            char probe;
            const qint64 got = m_file.read(&probe, 1);
            m_capped = got != 0;
            m_eof = got == 0;
            return false;
        }
    }
    const qsizetype old = m_buffer.size();
    // Geometric growth keeps a long line linear in its length.
    if (old + want > m_buffer.capacity())
        m_buffer.reserve(std::max<qsizetype>(2 * m_buffer.capacity(), old + want));
    m_buffer.resize(old + want);
    const qint64 got = m_file.read(m_buffer.data() + old, want);
    m_buffer.resize(old + qMax<qint64>(got, 0));
    if (got < 0)
        m_failed = true;
    else if (got == 0)
        m_eof = true;
    return got > 0;
}

bool CsvLineReader::next(QString& line)
{
    for (;;) {
        const char* data = m_buffer.constData();
        const void* lf = m_scan < m_buffer.size()
                             ? std::memchr(data + m_scan, '\n', size_t(m_buffer.size() - m_scan))
                             : nullptr;
        if (lf) {
            const qsizetype end = static_cast<const char*>(lf) - data;
            line = QString::fromUtf8(data + m_pos, end - m_pos).trimmed();
            m_pos = m_scan = end + 1;
            return true;
        }
        m_scan = m_buffer.size();
        if (!fill())
            break;
    }
    // The last line without a line feed; a line cut by the cap is not handed out.
    if (m_capped || m_failed || m_pos >= m_buffer.size())
        return false;
    line = QString::fromUtf8(m_buffer.constData() + m_pos, m_buffer.size() - m_pos).trimmed();
    m_pos = m_scan = m_buffer.size();
    return true;
}

bool CsvLineReader::nextNonEmpty(QString& line)
{
    while (next(line)) {
        if (line.isEmpty())
            continue;
        dropByteOrderMark(line);
        return true;
    }
    return false;
}

bool CsvLineReader::rewind()
{
    m_buffer.clear();
    m_pos = m_scan = 0;
    m_offset = 0;
    m_eof = m_capped = m_failed = false;
    return m_file.seek(0);
}

} // namespace vovezero::classifier
