#pragma once

#include <QtGlobal>

namespace kvr::adc_sim {

// A scripted fault of a simulated unit, armed for a register, a request number
// of the present connection (from 1), or both; it fires `times` times (-1: always).
struct fault
{
    enum kind
    {
        fail,             // answered with status 1, nothing done
        no_answer,        // the request is swallowed
        wrong_length,     // a read answers one byte short (or one more for one-byte registers)
        out_of_range,     // a read answers all bytes 0xff
        readback_differs, // a read answers with the first byte's lowest bit flipped
        disconnect,       // the connection is closed on receipt
        late,             // carried out and answered delay_ms later
    };
    enum direction
    {
        any,
        read,
        write,
    };

    kind what = fail;
    int reg = -1;
    int request = 0;
    direction dir = any;
    int times = 1;
    // fail: the status byte of the answer (any value but 0).
    quint8 status = 1;
    // late: the delay of the request.
    int delay_ms = 0;
};

} // namespace kvr::adc_sim
