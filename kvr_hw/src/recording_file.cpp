/*
 * Collects bytes written through QFile in a private buffer and hands them to the file system in
 * order. QFile's write() lands in writeData(), which fills m_buffer; write_out() empties it
 * through write_direct(). Seeking, asking the size, patching with write_at() and closing flush
 * first, so file and position agree with what was written. A failed write sets m_failed, which
 * only open_for_writing() resets.
 */
#include "recording_file.h"

#include <cerrno>

#include <unistd.h>

namespace kvr::hw {

recording_file::recording_file(const QString& name) : QFile(name)
{
    m_buffer.reserve(capacity);
}

recording_file::~recording_file()
{
    // Flushes while m_buffer still exists; QFile's own destructor knows nothing of it.
    close();
}

bool recording_file::open_for_writing()
{
    m_failed = false;
    m_buffer.clear();
    return QFile::open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
}

bool recording_file::write_direct(const char* data, qint64 length) const
{
    // Unbuffered: QFileDevice hands the bytes straight to the file system.
    auto* self = const_cast<recording_file*>(this);
    // The system may take fewer bytes than offered, so the loop goes on with the rest.
    while (length > 0) {
        const qint64 written = self->QFile::writeData(data, length);
        if (written <= 0) {
            m_failed = true;
            m_buffer.clear();
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

bool recording_file::write_out() const
{
    if (m_failed)
        return false;
    if (m_buffer.empty() || !isOpen())
        return true;
    const bool ok = write_direct(m_buffer.data(), qint64(m_buffer.size()));
    m_buffer.clear();
    return ok;
}

bool recording_file::write_at(qint64 offset, const char* data, qint64 length)
{
    if (!isOpen() || !write_out())
        return false;
    // pwrite() leaves the descriptor's position alone, so later appends continue where they were.
    const int fd = handle();
    while (length > 0) {
        const ssize_t written = fd < 0 ? -1 : ::pwrite(fd, data, size_t(length), off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            m_failed = true;
            m_buffer.clear();
            return false;
        }
        data += written;
        offset += written;
        length -= written;
    }
    return true;
}

qint64 recording_file::writeData(const char* data, qint64 length)
{
    if (m_failed)
        return -1;
    // With 60000 bytes buffered, 6000 more would pass 65536, so the buffer goes out first. A block
    // of 65536 or more then finds it empty and bypasses it in order.
    if (m_buffer.size() + size_t(length) > capacity && !write_out())
        return -1;
    if (size_t(length) >= capacity)
        return write_direct(data, length) ? length : -1;
    m_buffer.insert(m_buffer.end(), data, data + length);
    return length;
}

bool recording_file::seek(qint64 offset)
{
    return write_out() && QFile::seek(offset);
}

qint64 recording_file::size() const
{
    write_out();
    return QFile::size();
}

void recording_file::close()
{
    if (isOpen())
        write_out();
    QFile::close();
}

} // namespace kvr::hw
