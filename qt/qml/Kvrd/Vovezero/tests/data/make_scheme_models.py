#!/usr/bin/env python3
"""Writes the scheme view's fixtures beside this script, into scheme/:

- cube.glb: one cube of edge 10 centred at the origin;
- two_cubes.glb: a cube of edge 10 at the origin in front of another one
  centred at (0, 0, -30), which it hides when seen along -z;
- many_nodes.glb: 40 cubes of edge 2 (one node each) on a 8 x 5 grid, more
  nodes than one slice of the bounds walk visits;
- picture.png: a 64 x 32 RGB picture, left half red, right half blue;
- picture.svg: a 200 x 100 picture with one green rectangle.

Standard library only: python3 make_scheme_models.py
"""
import json
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scheme")

# Each face: normal and four corners (counter-clockwise seen from outside).
FACES = [
    ((1, 0, 0), [(1, -1, -1), (1, 1, -1), (1, 1, 1), (1, -1, 1)]),
    ((-1, 0, 0), [(-1, -1, 1), (-1, 1, 1), (-1, 1, -1), (-1, -1, -1)]),
    ((0, 1, 0), [(-1, 1, -1), (-1, 1, 1), (1, 1, 1), (1, 1, -1)]),
    ((0, -1, 0), [(-1, -1, 1), (-1, -1, -1), (1, -1, -1), (1, -1, 1)]),
    ((0, 0, 1), [(-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]),
    ((0, 0, -1), [(1, -1, -1), (-1, -1, -1), (-1, 1, -1), (1, 1, -1)]),
]


def cube(half):
    """Positions, normals and indices of a cube of edge 2 * half at the origin."""
    positions, normals, indices = [], [], []
    for normal, corners in FACES:
        base = len(positions)
        positions.extend([tuple(half * c for c in corner) for corner in corners])
        normals.extend([normal] * 4)
        indices.extend([base, base + 1, base + 2, base, base + 2, base + 3])
    return positions, normals, indices


def glb(half, nodes):
    """A binary glTF of one shared cube mesh of edge 2 * half and `nodes`,
    each a dict with "name" and "translation". The size is in the vertices,
    not in a node scale."""
    positions, normals, indices = cube(half)
    pos_bytes = b"".join(struct.pack("<3f", *p) for p in positions)
    nrm_bytes = b"".join(struct.pack("<3f", *n) for n in normals)
    idx_bytes = b"".join(struct.pack("<H", i) for i in indices)
    idx_bytes += b"\0" * (-len(idx_bytes) % 4)
    binary = pos_bytes + nrm_bytes + idx_bytes
    gltf = {
        "asset": {"version": "2.0", "generator": "make_scheme_models.py"},
        "scene": 0,
        "scenes": [{"nodes": list(range(len(nodes)))}],
        "nodes": [{"name": n["name"], "mesh": 0, "translation": list(n["translation"])} for n in nodes],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2,
                                    "material": 0}]}],
        "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [0.8, 0.45, 0.1, 1.0],
                                                "metallicFactor": 0.0, "roughnessFactor": 0.8}}],
        "buffers": [{"byteLength": len(binary)}],
        "bufferViews": [
            {"buffer": 0, "byteOffset": 0, "byteLength": len(pos_bytes), "target": 34962},
            {"buffer": 0, "byteOffset": len(pos_bytes), "byteLength": len(nrm_bytes), "target": 34962},
            {"buffer": 0, "byteOffset": len(pos_bytes) + len(nrm_bytes), "byteLength": len(indices) * 2,
             "target": 34963},
        ],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": len(positions), "type": "VEC3",
             "min": [-half] * 3, "max": [half] * 3},
            {"bufferView": 1, "componentType": 5126, "count": len(normals), "type": "VEC3"},
            {"bufferView": 2, "componentType": 5123, "count": len(indices), "type": "SCALAR"},
        ],
    }
    text = json.dumps(gltf, separators=(",", ":")).encode("utf-8")
    text += b" " * (-len(text) % 4)
    body = struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(binary), b"BIN\0") + binary
    return struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body


def png(width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(HERE, exist_ok=True)
    write("cube.glb", glb(5, [{"name": "Cube", "translation": (0, 0, 0)}]))
    # The hidden cube is as large as the front one, so that it is the same
    # mesh; it lies 30 units behind.
    write("two_cubes.glb", glb(5, [{"name": "Front", "translation": (0, 0, 0)},
                                   {"name": "Back", "translation": (0, 0, -30)}]))
    write("many_nodes.glb", glb(1, [{"name": "Cube%02d" % i, "translation": ((i % 8) * 4 - 14, (i // 8) * 4 - 8, 0)}
                                    for i in range(40)]))
    write("picture.png", png(64, 32, lambda x, y: (220, 40, 40) if x < 32 else (40, 60, 220)))
    write("picture.svg", b'<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">'
                         b'<rect x="0" y="0" width="200" height="100" fill="#20a040"/></svg>\n')


if __name__ == "__main__":
    main()
