#pragma once

// The identifier of a stream device: address ":" port "::" slot, the port in
// 1..65535 and the slot a signed 32-bit number, e.g. "127.0.0.1:7000::0".

#include <QString>

struct StreamAddress
{
    QString host;
    int port = 0;
    int slot = 0;
    bool valid = false;

    // The parts of `text` as it stands (not trimmed); `valid` false when it
    // is no stream address.
    static StreamAddress parse(const QString& text);
};
