#!/usr/bin/python3
"""Writes the third-party WAV fixtures of the reader tests and wav_fixtures.json,
which holds what each file must read as.

Integer PCM comes from Python's wave module, float and the refused layouts from
sox; two files are assembled by hand to carry an odd-sized chunk with its pad
byte and a chunk after the data. Expected values follow the reading rule of the
system: an integer sample's container is moved to the top of a signed 32-bit
word (8-bit samples are unsigned, 128 is zero) and scaled so that full scale is
+/-10; float samples read unchanged.

It also refreshes the WAV seeds of the reader's fuzz target (fuzz/corpus/wav).

Run from this folder: /usr/bin/python3 make_wav_fixtures.py (needs sox).
"""

import json
import os
import shutil
import struct
import subprocess
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))


def scaled(word):
    """A signed 32-bit word scaled to +/-10."""
    return word * 10.0 / 2147483648.0 if word < 0 else word * 10.0 / 2147483647.0


def pcm_bytes(samples, width):
    if width == 1:
        return bytes(samples)
    return b"".join(s.to_bytes(width, "little", signed=True) for s in samples)


def pcm_expected(samples, width):
    if width == 1:
        return [scaled((s - 128) << 24) for s in samples]
    return [scaled(s << (32 - 8 * width)) for s in samples]


def write_wave(name, rate, channels, width, samples):
    with wave.open(os.path.join(HERE, name), "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(width)
        w.setframerate(rate)
        w.writeframes(pcm_bytes(samples, width))
    return {
        "open": True,
        "rate": rate,
        "channels": channels,
        "frames": len(samples) // channels,
        "values": pcm_expected(samples, width),
    }


def chunk(cid, payload):
    data = cid + struct.pack("<I", len(payload)) + payload
    return data + (b"\0" if len(payload) % 2 else b"")


def fmt_pcm(rate, channels, width):
    return struct.pack("<HHIIHH", 1, channels, rate, rate * channels * width, channels * width, 8 * width)


def riff(chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def sox(name, rate, channels, floats, *options):
    with tempfile.NamedTemporaryFile(suffix=".f32") as raw:
        raw.write(struct.pack("<%df" % len(floats), *floats))
        raw.flush()
        subprocess.run(["sox", "-t", "f32", "-r", str(rate), "-c", str(channels), raw.name, *options,
                        os.path.join(HERE, name)], check=True)


def data_of(name):
    """(format tag, bits, raw sample bytes) of a plain RIFF file, parsed here."""
    with open(os.path.join(HERE, name), "rb") as f:
        blob = f.read()
    pos, tag, bits = 12, None, None
    while pos + 8 <= len(blob):
        cid, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        payload = blob[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag = struct.unpack("<H", payload[:2])[0]
            bits = struct.unpack("<H", payload[14:16])[0]
        if cid == b"data":
            return tag, bits, payload
        pos += 8 + size + (size & 1)
    raise RuntimeError(name + ": no data chunk")


def main():
    expected = {}
    expected["wave_pcm8_mono.wav"] = write_wave("wave_pcm8_mono.wav", 8000, 1, 1, [0x80, 0xFF, 0x00, 0x40, 0xC0, 0x81])
    expected["wave_pcm16_stereo.wav"] = write_wave(
        "wave_pcm16_stereo.wav", 44100, 2, 2, [0x7FFF, -0x8000, 0, 1, -1, 12345, -12345, 0x4000])
    expected["wave_pcm24_mono.wav"] = write_wave(
        "wave_pcm24_mono.wav", 48000, 1, 3, [0x7FFFFF, -0x800000, 0, 1, -1, 0x123456, -0x123456])
    expected["wave_pcm32_mono.wav"] = write_wave(
        "wave_pcm32_mono.wav", 96000, 1, 4, [0x7FFFFFFF, -0x80000000, 0, 1, -1, 123456789, -987654321])

    floats = [0.5, -0.25, 0.75, -0.999, 0.125, 1.0e-4, -0.0625, 0.3333]
    sox("sox_float32_stereo.wav", 25600, 2, floats, "-e", "floating-point", "-b", "32")
    tag, bits, raw = data_of("sox_float32_stereo.wav")
    assert tag == 3 and bits == 32
    expected["sox_float32_stereo.wav"] = {
        "open": True, "rate": 25600, "channels": 2, "frames": len(raw) // 8,
        "values": list(struct.unpack("<%df" % (len(raw) // 4), raw)),
    }
    sox("sox_pcm24_wavpcm.wav", 16000, 1, floats, "-t", "wavpcm", "-e", "signed-integer", "-b", "24")
    tag, bits, raw = data_of("sox_pcm24_wavpcm.wav")
    assert tag == 1 and bits == 24
    words = [int.from_bytes(raw[i:i + 3], "little", signed=True) for i in range(0, len(raw), 3)]
    expected["sox_pcm24_wavpcm.wav"] = {
        "open": True, "rate": 16000, "channels": 1, "frames": len(words), "values": pcm_expected(words, 3),
    }
    # sox writes the extensible layout (tag 0xFFFE) for 24-bit WAV and a
    # 64-bit float for -b 64: neither is read.
    sox("sox_pcm24_extensible.wav", 16000, 1, floats, "-e", "signed-integer", "-b", "24")
    expected["sox_pcm24_extensible.wav"] = {"open": False}
    sox("sox_float64.wav", 16000, 1, floats, "-e", "floating-point", "-b", "64")
    expected["sox_float64.wav"] = {"open": False}

    # An odd-sized chunk before "fmt " and another between "fmt " and
    # "data", each followed by its pad byte.
    samples = [1000, -1000, 32767, -32768, 7, -7]
    blob = riff([chunk(b"LIST", b"INFOISFT\x01\x00\x00\x00k"),
                 chunk(b"fmt ", fmt_pcm(22050, 2, 2)),
                 chunk(b"bext", b"odd"),
                 chunk(b"data", pcm_bytes(samples, 2))])
    with open(os.path.join(HERE, "odd_chunks_pcm16.wav"), "wb") as f:
        f.write(blob)
    expected["odd_chunks_pcm16.wav"] = {
        "open": True, "rate": 22050, "channels": 2, "frames": 3, "values": pcm_expected(samples, 2),
    }

    # A data chunk of known size followed by a metadata chunk: the metadata
    # are no samples.
    samples = [100, 200, 300, 400, 500]
    blob = riff([chunk(b"fmt ", fmt_pcm(8000, 1, 2)), chunk(b"data", pcm_bytes(samples, 2)),
                 chunk(b"LIST", b"INFOICMT\x04\x00\x00\x00abc\x00")])
    with open(os.path.join(HERE, "trailing_chunk_pcm16.wav"), "wb") as f:
        f.write(blob)
    expected["trailing_chunk_pcm16.wav"] = {
        "open": True, "rate": 8000, "channels": 1, "frames": 5, "values": pcm_expected(samples, 2),
    }

    with open(os.path.join(HERE, "wav_fixtures.json"), "w") as f:
        json.dump(expected, f, indent=1, sort_keys=True)
        f.write("\n")

    write_fuzz_seeds()


def write_fuzz_seeds():
    """Seeds of the WAV reader's fuzz target: some of the files above and one
    in the system's own layout (JUNK with sample step 2, ds64, float data)."""
    seeds = os.path.join(HERE, "..", "..", "fuzz", "corpus", "wav")
    os.makedirs(seeds, exist_ok=True)
    for name in ("odd_chunks_pcm16.wav", "sox_float32_stereo.wav", "wave_pcm24_mono.wav",
                 "trailing_chunk_pcm16.wav", "wave_pcm8_mono.wav"):
        shutil.copyfile(os.path.join(HERE, name), os.path.join(seeds, name))
    junk = struct.pack("<qq", 1700000000123, 4096) + bytes.fromhex("0123456789abcdef0123456789abcdef")
    junk += struct.pack("<I", 2)
    blob = (b"RIFF" + b"\xff" * 4 + b"WAVE" + chunk(b"JUNK", junk) + chunk(b"ds64", bytes(28)) +
            chunk(b"fmt ", struct.pack("<HHIIHH", 3, 2, 10000, 80000, 8, 32)) + b"data" + b"\xff" * 4 +
            struct.pack("<6f", 0.5, -0.5, 1.0, -1.0, 0.25, 3.0))
    assert len(blob) == 124 + 24
    with open(os.path.join(seeds, "own_format_step2.wav"), "wb") as f:
        f.write(blob)


if __name__ == "__main__":
    main()
