#pragma once

#include "kvr_hw_global.h"
#include "player_file.h"

#include <QByteArray>
#include <QFile>

#include <iterator>
#include <vector>

namespace kvr::hw {

// Reader of MERA recordings: an INI header (suffix "mera", Windows-1251 text)
// and one binary file of samples per channel beside it. The "MERA" section
// becomes the recording's comment; every other section is a channel whose
// samples lie in "<section>.dat" in the header's folder, stored as the type
// its "YFormat" names and scaled as raw x k1 + k0. The header is turned into
// the recording's sidecar, which is saved; ranges and keys of other writers
// in an existing sidecar are kept.
//
// A channel is left out when its rate differs from the recording's (the first
// usable "Freq"), when its rate is not positive, when its sample type is not
// one of I1, U1, I2, U2, I4, I8, R4, R8, when its section name does not make a
// plain file name in the header's folder, or when its file does not open.
// The recording ends with its shortest channel file.
class KVR_HW_EXPORT player_file_mera : public player_file
{
    Q_OBJECT

public:
    player_file_mera(QObject* parent, QString path);
    ~player_file_mera() override;

    using player_file::get_data;

    // Samples of the shortest channel file.
    quint64 samples() const override;
    // count samples of one channel from sample pos, appended to out. Out:
    // count = samples delivered, pos = the sample after the last one read (in
    // the new pass after a wrap). True when the end of the recording was
    // reached and cyclic is false; false on a read error.
    bool get_data(int channel, std::back_insert_iterator<std::vector<double>> out, quint64& pos,
                  quint64& count, bool cyclic);
    bool get_data(double* data, quint64& pos, quint64& count, bool cyclic) override;
    // Does nothing: the channel files are read by position only.
    bool get_data(double* data, quint64& count, bool cyclic, bool& flag) override;

    // "<name>.dat" is a file of the header's folder: no separator, no drive.
    static bool is_plain_file_name(const QString& name);

private:
    enum class sample_type
    {
        i1,
        u1,
        i2,
        u2,
        i4,
        i8,
        r4,
        r8
    };

    struct channel_file
    {
        QFile* file = nullptr;
        sample_type type = sample_type::i1;
        int bytes = 1;
        double k0 = 0.0;
        double k1 = 1.0;
    };

    static bool parse_type(const QString& code, sample_type& type, int& bytes);
    void read_header();
    void decode(const channel_file& ch, const char* raw, quint64 n,
                std::back_insert_iterator<std::vector<double>> out) const;

    std::vector<channel_file> m_channels;
    quint64 m_samples = 0;
    QByteArray m_raw;
    std::vector<std::vector<double>> m_columns;
};

} // namespace kvr::hw
