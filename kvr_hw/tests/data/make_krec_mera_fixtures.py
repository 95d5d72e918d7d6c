#!/usr/bin/python3
"""Writes the krec and MERA fixtures of the recording reader tests.

krec files are a little-endian uint32 header length, the XML header and
interleaved float32 frames. MERA recordings are a folder holding an INI header
in Windows-1251 and one little-endian sample file per channel. The values each
file holds are given beside it below; the tests state the same rules.

Run from this folder: /usr/bin/python3 make_krec_mera_fixtures.py
"""

import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def path(*parts):
    return os.path.join(HERE, *parts)


def write(name, data):
    full = path(name)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)


def krec(header_bytes, frames):
    """frames: list of tuples of float32-exact values."""
    body = b"".join(struct.pack("<%df" % len(fr), *fr) for fr in frames)
    return struct.pack("<I", len(header_bytes)) + header_bytes + body


# two_inputs.krec: 1000 frames at 1000 Hz; channel 0 is k / 4, channel 1 is -k.
write(
    "krec/two_inputs.krec",
    krec(
        b'<krec_header device="dev" rate="1000" time="7" comment="bench run" freq="12.5">'
        b'<recorder><input name="a" sensitivity="0.01" color="16711680" gain="2" coupling="1" iepe="1"'
        b' offset="0.5" reference="0.001" unit="g"/><input/></recorder></krec_header>',
        [(k / 4.0, -float(k)) for k in range(1000)],
    ),
)

# cyrillic.krec: Windows-1251 names behind a declaration; 4 frames of one
# channel, the values 1.5, -2, 3.25, 0.
cyr = (
    '<?xml version="1.0" encoding="windows-1251"?>'
    '<krec_header device="Вибростенд" rate="2000" comment="Проверка">'
    '<recorder><input name="Канал 1" unit="мм/с"/></recorder></krec_header>'
).encode("cp1251")
write("krec/cyrillic.krec", krec(cyr, [(1.5,), (-2.0,), (3.25,), (0.0,)]))

# no_recorder.krec: a header without inputs; the reader stays closed.
write(
    "krec/no_recorder.krec",
    krec(b'<krec_header device="dev" rate="1000" comment="only a comment"/>', [(1.0,)]),
)

# Three channels, 10 frames at 100 Hz and a trailing partial frame of 6 bytes;
# channel c of frame k is 100 * c + k.
write(
    "krec/partial_frame.krec",
    krec(
        b'<krec_header rate="100"><recorder><input name="x"/><input name="y"/><input name="z"/>'
        b"</recorder></krec_header>",
        [tuple(float(100 * c + k) for c in range(3)) for k in range(10)],
    )
    + b"\x01\x02\x03\x04\x05\x06",
)


def mera(folder, header_text, channels):
    """channels: {file name: (struct code, values)}."""
    d = path("mera", folder)
    if os.path.isdir(d):
        shutil.rmtree(d)
    os.makedirs(d)
    with open(os.path.join(d, "rec.mera"), "wb") as f:
        f.write(header_text.replace("\n", "\r\n").encode("cp1251"))
    for name, (code, values) in channels.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(struct.pack("<%d%s" % (len(values), code), *values))


# basic: channel A at 1000 Hz, int16 raw 2, -4, 6, 8 with k0 = 1, k1 = 0.5
# (values 2, -1, 4, 5) and a Windows-1251 unit; B runs at 500 Hz and is left out.
mera(
    "basic",
    """[MERA]
Device=MIC-140
Date=01.02.2024

[A]
Freq=1000
YFormat=I2
YUnits=м/с^2
k0=1
k1=0.5
Comment=Датчик на подшипнике
ChanNo=3

[B]
Freq=500
YFormat=I2
""",
    {"A.dat": ("h", [2, -4, 6, 8]), "B.dat": ("h", [1, 2])},
)

# lengths: L1 has 1000 float32 samples k / 2, L2 900 int32 samples -k; no k0
# and no k1, so the values are the raw ones.
mera(
    "lengths",
    """[MERA]
Title="two lengths"

[L1]
Freq=2000
YFormat=R4

[L2]
Freq=2000
YFormat=I4
""",
    {"L1.dat": ("f", [k / 2.0 for k in range(1000)]), "L2.dat": ("i", [-k for k in range(900)])},
)

# types: one channel per sample type, each holding the extremes of its type
# and one ordinary value, three samples long.
types = {
    "I1": ("b", [-128, 127, -5]),
    "U1": ("B", [0, 255, 7]),
    "I2": ("h", [-32768, 32767, -300]),
    "U2": ("H", [0, 65535, 1234]),
    "I4": ("i", [-2147483648, 2147483647, -70000]),
    "I8": ("q", [-(2**53), 2**53, -5000000000]),
    "R4": ("f", [-1.5, 3.25, 1e-3]),
    "R8": ("d", [-2.0**-30, 1e300, 0.1]),
}
mera(
    "types",
    "".join("[T%s]\nFreq=10\nYFormat=%s\n\n" % (code, code) for code in types),
    {"T%s.dat" % code: v for code, v in types.items()},
)

# unsafe: channel names that would reach files outside the header's folder
# sit beside one good channel G (int16 1, 2, 3). ../outside.dat and
# sub/inner.dat exist, so only the name check keeps them out.
mera(
    "unsafe/folder",
    """[G]
Freq=100
YFormat=I2

[../outside]
Freq=100
YFormat=I2

[sub/inner]
Freq=100
YFormat=I2

[C:drive]
Freq=100
YFormat=I2
""",
    {"G.dat": ("h", [1, 2, 3])},
)
write("mera/unsafe/outside.dat", struct.pack("<3h", 9, 9, 9))
write("mera/unsafe/folder/sub/inner.dat", struct.pack("<3h", 8, 8, 8))

# rates: the first section without "Freq" and one with "Freq=0" are left out
# instead of fixing the rate at 0; U (int8 1, 2) sets it to 250 Hz and V (int8
# 3, 4, 5) shares it; W has an unknown sample type.
mera(
    "rates",
    """[N]
YFormat=I1

[O]
Freq=0
YFormat=I1

[U]
Freq=250
YFormat=I1

[V]
Freq=250.0
YFormat=I1

[W]
Freq=250
YFormat=X16
""",
    {"N.dat": ("b", [9]), "O.dat": ("b", [9]), "U.dat": ("b", [1, 2]), "V.dat": ("b", [3, 4, 5]),
     "W.dat": ("b", [9, 9])},
)


def write_fuzz_seeds():
    """Seeds of the krec and MERA readers' fuzz targets: the krec files and the
    MERA headers above."""
    fuzz = path("..", "..", "fuzz", "corpus")
    for kind in ("krec", "mera"):
        d = os.path.join(fuzz, kind)
        if os.path.isdir(d):
            shutil.rmtree(d)
        os.makedirs(d)
    for name in sorted(os.listdir(path("krec"))):
        shutil.copyfile(path("krec", name), os.path.join(fuzz, "krec", name))
    for folder in ("basic", "lengths", "types", "unsafe/folder", "rates"):
        shutil.copyfile(path("mera", folder, "rec.mera"),
                        os.path.join(fuzz, "mera", folder.replace("/", "_") + ".mera"))


write_fuzz_seeds()
