#!/usr/bin/env python3
"""Writes the recordings of a test device folder: 16-bit PCM WAV files.

Usage: make_wav.py OUT FRAMES TONE [OUT FRAMES TONE ...]
Each OUT gets FRAMES mono frames at 8000 Hz of a square wave whose half
period is TONE frames, so that files of different TONE differ in content.
"""
import sys
import wave


def write(path, frames, tone):
    samples = bytearray()
    for i in range(frames):
        value = 12000 if (i // tone) % 2 == 0 else -12000
        samples += value.to_bytes(2, "little", signed=True)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(8000)
        out.writeframes(bytes(samples))


def main(args):
    if len(args) % 3 != 0 or not args:
        print(__doc__, file=sys.stderr)
        return 2
    for i in range(0, len(args), 3):
        write(args[i], int(args[i + 1]), int(args[i + 2]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
