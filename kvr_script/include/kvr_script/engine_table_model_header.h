#pragma once

#include "kvr_script_global.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <mutex>

namespace kvr::scr {

// The section texts of one header of a table engine's model, set by scripts
// as kvr.table.vert_header / kvr.table.horz_header. Scripts may set texts from
// a delivering thread while a view reads them.
class KVR_SCRIPT_EXPORT engine_table_model_header : public QObject
{
    Q_OBJECT

public:
    explicit engine_table_model_header(QObject* parent = nullptr);

    // Empty when the section has no text.
    QString text(int idx) const;
    void clear();

public slots:
    // No signal: views read the texts when they paint.
    void set_text(int idx, QString text);

private:
    mutable std::mutex m_mutex;
    QHash<int, QString> m_texts;
};

} // namespace kvr::scr
