#pragma once

#include "kvr_script_global.h"

#include <kvr_math/ceps.h>

#include <QJsonArray>
#include <QString>

#include <vector>

namespace kvr {
class analog_data;
class device;
} // namespace kvr

namespace kvr::scr {

// The cepstrum a script measures: the library cepstrum of one channel with a
// display name, colour and visibility, and its last result for scripts. The
// result is taken in the computing thread under the input lock of the
// channel's device; `data` reads it under the same lock.
class KVR_SCRIPT_EXPORT ceps : public kvr::math::ceps
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE set_name NOTIFY name_changed)
    Q_PROPERTY(int color READ color WRITE set_color NOTIFY color_changed)
    Q_PROPERTY(bool visible READ is_visible WRITE set_visible NOTIFY visible_changed)
    Q_PROPERTY(QJsonArray data READ data NOTIFY changed)

public:
    explicit ceps(kvr::analog_data* channel);

    QString name() const { return m_name; }
    int color() const { return m_color; }
    bool is_visible() const { return m_visible; }
    // The values of the last computation; empty before the first.
    QJsonArray data() const;

public slots:
    void set_name(const QString& name);
    void set_color(int color);
    void set_visible(bool visible);

signals:
    void name_changed();
    void color_changed();
    void visible_changed();

protected slots:
    void after_updating() override;

private:
    QString m_name;
    int m_color = 0;
    bool m_visible = false;
    std::vector<double> m_last;
    kvr::device* m_device = nullptr;
};

} // namespace kvr::scr

Q_DECLARE_METATYPE(kvr::scr::ceps*)
