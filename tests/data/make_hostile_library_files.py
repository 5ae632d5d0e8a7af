#!/usr/bin/env python3
"""Writes the tiny hostile files of the library-backed readers (JPEG, PNG, TIFF, GIF,
JPEG 2000, WebP) into this folder. Each declares a picture far larger than its bytes can hold.
The JPEG, JPEG 2000 and WebP files start from small honest files made by cjpeg, opj_compress and cwebp,
with only their declared size changed, so everything but the size is sound."""

import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIDE = 19000


def save(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
    print(f"{name}: {len(data)} bytes")


def run(args, stdin=None):
    return subprocess.run(args, input=stdin, stdout=subprocess.PIPE, check=True).stdout


def small_ppm():
    return b"P6\n16 16\n255\n" + bytes([100, 150, 200]) * 256


def small_pgm():
    return b"P5\n16 16\n255\n" + bytes([128]) * 256


def patch_jpeg_size(jpeg, width, height):
    data = bytearray(jpeg)
    at = 2
    while at < len(data):
        marker = data[at + 1]
        length = struct.unpack(">H", data[at + 2:at + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2, 0xC9, 0xCA):
            struct.pack_into(">HH", data, at + 5, height, width)
            return bytes(data)
        at += 2 + length
    raise ValueError("no SOF marker")


def jpegs():
    with tempfile.TemporaryDirectory() as tmp:
        pgm = os.path.join(tmp, "g.pgm")
        ppm = os.path.join(tmp, "c.ppm")
        open(pgm, "wb").write(small_pgm())
        open(ppm, "wb").write(small_ppm())
        baseline = run(["/usr/bin/cjpeg", "-grayscale", "-quality", "50", pgm])
        progressive = run(["/usr/bin/cjpeg", "-progressive", ppm])
        arithmetic = run(["/usr/bin/cjpeg", "-arithmetic", ppm])
    # Named after the fault; the size in the name is the file's own.
    for stem, jpeg in (("baseline", baseline), ("progressive", progressive),
                       ("arithmetic", arithmetic)):
        data = patch_jpeg_size(jpeg, SIDE, SIDE)
        save(f"{stem}-{SIDE}x{SIDE}-{len(data)}-bytes.jpg", data)


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def pngs():
    ihdr = struct.pack(">IIBBBBB", SIDE, SIDE, 8, 2, 0, 0, 0)
    idat = zlib.compress(b"\0" * 4096, 9)
    data = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", idat) +
            png_chunk(b"IEND", b""))
    save(f"deflate-{SIDE}x{SIDE}-{len(data)}-bytes.png", data)


def tiff(width, height, compression, bits, samples, photometric, strip):
    """A little-endian TIFF of one strip holding the given bytes."""
    entries = [
        (256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, bits), (259, 3, 1, compression),
        (262, 3, 1, photometric), (273, 4, 1, 0), (277, 3, 1, samples), (278, 4, 1, height),
        (279, 4, 1, len(strip)),
    ]
    ifd_size = 2 + 12 * len(entries) + 4
    strip_at = 8 + ifd_size
    out = bytearray(b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries)))
    for tag, kind, count, value in entries:
        if tag == 273:
            value = strip_at
        packed = struct.pack("<H", value) + b"\0\0" if kind == 3 else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, count) + packed
    out += struct.pack("<I", 0) + strip
    return bytes(out)


def tiffs():
    cases = [
        ("uncompressed", 1, 8, 3, 2, bytes(64)),
        ("packbits", 32773, 8, 3, 2, bytes([0x81, 0]) * 32),
        ("lzw", 5, 8, 3, 2, bytes([0x80, 0x00, 0x20, 0x00]) * 8),
        ("deflate", 8, 8, 3, 2, zlib.compress(b"\0" * 4096, 9)),
        ("g4", 4, 1, 1, 0, bytes(64)),
    ]
    for stem, compression, bits, samples, photometric, strip in cases:
        data = tiff(SIDE, SIDE, compression, bits, samples, photometric, strip)
        save(f"{stem}-{SIDE}x{SIDE}-{len(data)}-bytes.tif", data)


def gifs():
    # One frame filling the declared screen; its LZW data is a clear code and a few codes.
    screen = struct.pack("<HHBBB", SIDE, SIDE, 0x80, 0, 0)
    palette = bytes([200, 0, 0, 0, 0, 200])  # two colours that are not black and white
    frame = b"\x2c" + struct.pack("<HHHHB", 0, 0, SIDE, SIDE, 0)
    lzw = b"\x02" + bytes([8]) + bytes([0x84, 0x8F, 0xA9, 0xCB, 0xED, 0x0F, 0xA3, 0x9C]) + b"\0"
    data = b"GIF89a" + screen + palette + frame + lzw + b"\x3b"
    save(f"lzw-{SIDE}x{SIDE}-{len(data)}-bytes.gif", data)


def patch_siz(stream, width, height):
    data = bytearray(stream)
    at = stream.index(b"\xff\x51")
    # Xsiz, Ysiz, then the tile size: one tile as large as the picture.
    struct.pack_into(">II", data, at + 6, width, height)
    struct.pack_into(">II", data, at + 22, width, height)
    return bytes(data)


def jpeg2000s():
    with tempfile.TemporaryDirectory() as tmp:
        # One grey component, so the size stays within the decoder's sample limit.
        pgm = os.path.join(tmp, "g.pgm")
        open(pgm, "wb").write(small_pgm())
        for ext in ("j2k", "jp2"):
            out = os.path.join(tmp, "s." + ext)
            subprocess.run(["/usr/bin/opj_compress", "-n", "3", "-i", pgm, "-o", out],
                           stdout=subprocess.DEVNULL, check=True)
            data = patch_siz(open(out, "rb").read(), SIDE, SIDE)
            if ext == "jp2":
                at = data.index(b"ihdr") + 4
                data = data[:at] + struct.pack(">II", SIDE, SIDE) + data[at + 8:]
            save(f"{ext}-{SIDE}x{SIDE}-{len(data)}-bytes.{ext}", data)


def webps():
    # WebP sides are 14-bit numbers: the largest picture it can declare.
    side = 16383
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "c.ppm")
        open(ppm, "wb").write(small_ppm())
        for stem, options in (("lossy", ["-q", "50"]), ("lossless", ["-lossless"])):
            data = bytearray(run(["/usr/bin/cwebp", "-quiet", *options, ppm, "-o", "-"]))
            if stem == "lossy":
                # After the chunk header: three bytes of frame tag, three of start code, the sides.
                struct.pack_into("<HH", data, 26, side, side)
            else:
                # After the chunk header: the signature byte, then width - 1 and height - 1 in
                # 14 bits each, the alpha hint and the version.
                bits = struct.unpack_from("<I", data, 21)[0] & 0xF0000000
                struct.pack_into("<I", data, 21, bits | (side - 1) | ((side - 1) << 14))
            save(f"{stem}-{side}x{side}-{len(data)}-bytes.webp", bytes(data))


if __name__ == "__main__":
    jpegs()
    pngs()
    tiffs()
    gifs()
    jpeg2000s()
    webps()
