#pragma once

#include "engine.h"
#include "engine_table_model.h"
#include "kvr_script_global.h"

#include <QJSValue>

namespace kvr::scr {

// An engine whose scripts fill a live table of window measures. For its
// scripts "kvr.table" is the model, with the members init(rows, cols),
// set_cell_value(row, col, measure), vert_header and horz_header
// (set_text(i, text)); the engine's own result table stays reachable from C++.
class KVR_SCRIPT_EXPORT engine_table : public engine
{
    Q_OBJECT

public:
    explicit engine_table(QObject* parent = nullptr);
    ~engine_table() override;

    engine_table_model* model() const { return m_model; }

    // Clears the model, then runs the script.
    bool evaluate(QString script) override;
    // Installs "kvr" with the model as its table.
    void init() override;

private:
    engine_table_model* m_model = nullptr;
    // The model's wrapper in the current JavaScript engine; undefined before.
    QJSValue m_wrapper;
};

} // namespace kvr::scr
