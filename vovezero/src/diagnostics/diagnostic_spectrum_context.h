#pragma once

// The spectrum context of a diagnostic run's debug document: the input
// channels with their reference values ("vovezeroSpectrumContext") and, on
// each entry of the state's "specs", the reference of the channel whose
// spectrum produced it when that is unambiguous. Call on the GUI thread after
// the engine ended its diagnostic, with the played device's input lock held.

#include <QJsonObject>

namespace kvr::scr {
class engine_diagnostic;
}

class DiagnosticSpectrumContext
{
public:
    static void capture(kvr::scr::engine_diagnostic& engine, QJsonObject& state);
};
