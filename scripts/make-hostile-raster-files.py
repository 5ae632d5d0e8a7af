#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The Vantoria developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Writes the tiny hostile BMP, PCX, DCX, ICO, CUR, TGA, PNM, WBMP and PSD files of tests/data.

Each declares a picture far larger than its bytes can hold. They are committed as they are;
run this again only to remake them: python3 scripts/make-hostile-raster-files.py tests/data
"""

import os
import struct
import sys

SIDE = 19000  # 361 million pixels: under the pixel limit, so only the bytes can refuse it


def info_header(width, height, bits, compression, colours=0):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, 0, 2835, 2835,
                       colours, 0)


def grey_palette(count):
    return b"".join(bytes((i * 255 // max(count - 1, 1),) * 3 + (0,)) for i in range(count))


def bmp(dib_header, palette, data):
    offset = 14 + len(dib_header) + len(palette)
    size = offset + len(data)
    return struct.pack("<2sIII", b"BM", size, 0, offset) + dib_header + palette + data


END_OF_BITMAP = b"\x00\x01"


def rle8_ends_at_once():
    # The file: 1,080 bytes, 256 colours, then end of bitmap.
    return bmp(info_header(SIDE, SIDE, 8, 1), grey_palette(256), END_OF_BITMAP)


def rle4_skips_with_deltas():
    # Deltas move 255 rows down for four bytes each; no pixel is ever set.
    deltas = b"\x00\x02\x00\xff" * 20
    return bmp(info_header(SIDE, SIDE, 4, 2), grey_palette(16), deltas + END_OF_BITMAP)


def rgb24_without_rows():
    return bmp(info_header(SIDE, SIDE, 24, 0), b"", b"\x00" * 16)


def pcx_header(width, height, bits, planes, bytes_per_line):
    head = struct.pack("<BBBBHHHHHH", 0x0A, 5, 1, bits, 0, 0, width - 1, height - 1, 300, 300)
    head += bytes(48) + struct.pack("<BBHH", 0, planes, bytes_per_line, 1)
    return head + bytes(128 - len(head))


def pcx_runs_of_63():
    # The longest runs there are, 63 bytes each: still far from 3 × 19000 × 19000.
    return pcx_header(SIDE, SIDE, 8, 3, SIDE) + b"\xff\x00" * 64


def dcx_one_page():
    page = pcx_runs_of_63()
    return struct.pack("<III", 0x3ADE68B1, 12, 0) + page


def icon_file(kind, dib):
    entry = struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 8, len(dib), 6 + 16)
    return struct.pack("<HHH", 0, kind, 1) + entry + dib


def ico_rle8_entry():
    # An icon's header counts the AND mask in its height, hence twice the side.
    return icon_file(1, info_header(SIDE, 2 * SIDE, 8, 1) + grey_palette(256) + END_OF_BITMAP)


def cur_rle4_entry():
    return icon_file(2, info_header(SIDE, 2 * SIDE, 4, 2) + grey_palette(16) + END_OF_BITMAP)


def tga(image_type, bits, data):
    return struct.pack("<BBBHHBHHHHBB", 0, 0, image_type, 0, 0, 0, 0, 0, SIDE, SIDE, bits,
                       0x20) + data


def tga_rle_runs_of_128():
    return tga(10, 24, b"\xff\x00\x00\x00" * 32)


def tga_raw_without_rows():
    return tga(2, 24, bytes(30))


def ppm_without_rows():
    return b"P6\n%d %d\n255\n" % (SIDE, SIDE) + bytes(30)


def pgm_ascii_few_samples():
    return b"P2\n%d %d\n255\n" % (SIDE, SIDE) + b"0 " * 30


def wbmp_without_rows():
    def multi_byte(v):
        groups = [v & 0x7F]
        v >>= 7
        while v:
            groups.insert(0, 0x80 | (v & 0x7F))
            v >>= 7
        return bytes(groups)
    return b"\x00\x00" + multi_byte(SIDE) + multi_byte(SIDE) + bytes(30)


def psd(compression, data):
    head = b"8BPS" + struct.pack(">H6sHIIHH", 1, bytes(6), 3, SIDE, SIDE, 8, 3)
    return head + struct.pack(">IIIH", 0, 0, 0, compression) + data


def psd_rle_without_row_table():
    return psd(1, b"\x00\x02" * 30)


def psd_raw_without_rows():
    return psd(0, bytes(60))


FILES = {
    "rle8-19000x19000-ends-at-once.bmp": rle8_ends_at_once,
    "rle4-19000x19000-skips-with-deltas.bmp": rle4_skips_with_deltas,
    "rgb24-19000x19000-without-rows.bmp": rgb24_without_rows,
    "rle-19000x19000-runs-of-63.pcx": pcx_runs_of_63,
    "page-19000x19000-runs-of-63.dcx": dcx_one_page,
    "rle8-entry-19000x19000-ends-at-once.ico": ico_rle8_entry,
    "rle4-entry-19000x19000-ends-at-once.cur": cur_rle4_entry,
    "rle-19000x19000-runs-of-128.tga": tga_rle_runs_of_128,
    "raw-19000x19000-without-rows.tga": tga_raw_without_rows,
    "p6-19000x19000-without-rows.ppm": ppm_without_rows,
    "p2-19000x19000-few-samples.pgm": pgm_ascii_few_samples,
    "19000x19000-without-rows.wbmp": wbmp_without_rows,
    "rle-19000x19000-without-row-table.psd": psd_rle_without_row_table,
    "raw-19000x19000-without-rows.psd": psd_raw_without_rows,
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "tests/data"
    for name, make in FILES.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(make())


if __name__ == "__main__":
    main()
