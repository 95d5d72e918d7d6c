#pragma once

#include <QFile>

#include <vector>

namespace kvr::hw {

// The file a recorder writes: a QFile with a write buffer of its own whose
// errors stick. QFile's own buffer forgets a failed flush with the next write
// and may later write the retained bytes at a position moved by seek(), which
// would scatter samples over the header of a file on a full disk. Here a
// failed write drops the buffer, fails every later write and seek, and keeps
// error() set, so the file on disk always ends with the last bytes that were
// written in order.
class recording_file : public QFile
{
public:
    explicit recording_file(const QString& name);
    ~recording_file() override;

    // Opens for writing, truncating, with this class's buffering.
    bool open_for_writing();
    // Writes out the buffer; false when this or an earlier write failed.
    bool write_out() const;
    bool failed() const { return m_failed; }
    // Writes out the buffer, then overwrites length bytes at offset in place
    // without moving the write position (a header field patched while the
    // file grows). False, with the file failed, when a write fails.
    bool write_at(qint64 offset, const char* data, qint64 length);

    bool seek(qint64 offset) override;
    qint64 size() const override;
    void close() override;

protected:
    qint64 writeData(const char* data, qint64 length) override;

private:
    bool write_direct(const char* data, qint64 length) const;

    static constexpr size_t capacity = 64 * 1024;
    mutable std::vector<char> m_buffer;
    mutable bool m_failed = false;
};

} // namespace kvr::hw
