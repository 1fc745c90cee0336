#!/usr/bin/env python3
"""Writes the NDB files of the site capacity cases (capacity_*/in/).

    python3 capacity_fixtures.py LINDHOF_MAP.TXT

LINDHOF_MAP.TXT is the conversion of the sample airspace file:
    tnpconv samples/lindhof.tnp "50:12.400 N 010:48.600 E" -C 40 -O LINDHOF_MAP.TXT
(472 bytes of map data). A database takes 100 + 103 x points + map data bytes; site 1
holds 65,500 bytes, site 2 98,300, and ptchk32 parses at most 98,203 bytes of points and
map data.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
HOME_LAT = 50 * 360000 + 12400 * 6  # 50:12.400 N, in 1/100 arc-second
HOME_LON = 10 * 360000 + 48600 * 6  # 010:48.600 E


def angle(lls, degree_digits, hemisphere):
    thousandths = lls // 6
    return "%0*d:%02d.%03d%s" % (degree_digits, thousandths // 60000, thousandths // 1000 % 60,
                                 thousandths % 1000, hemisphere)


def name(i):
    # Letters only: names that differ in leading digits would add warnings of their own.
    letters = ""
    for _ in range(3):
        letters = chr(ord("A") + i % 26) + letters
        i //= 26
    return "P" + letters


def database(points, map_lines, description):
    lines = ["! Generated for the site capacity cases of ptchk32", "V TORVEKNAV4",
             'H "%s", Timezone 1:00, Magvar 2.5, Home "LINDHOF"' % description,
             'P "LINDHOF",50:12.400N,010:48.600E,312M,LAT']
    for i in range(points - 1):
        lat = HOME_LAT + (i % 30) * 1200
        lon = HOME_LON + (i // 30) * 1500
        lines.append('P "%s",%s,%s' % (name(i), angle(lat, 2, "N"), angle(lon, 3, "E")))
    return "\r\n".join(lines + map_lines) + "\r\n"


def image_lines(size):
    """A map data image of `size` bytes without airspaces, home on LINDHOF, sealed."""
    image = bytearray(size)
    image[0:2] = (0xDEAD).to_bytes(2, "little")
    image[4:8] = size.to_bytes(4, "little")
    image[8:12] = HOME_LAT.to_bytes(4, "little", signed=True)
    image[12:16] = HOME_LON.to_bytes(4, "little", signed=True)
    image[16:18] = (90).to_bytes(2, "little")  # airspace summaries, none
    image[20:24] = (90).to_bytes(4, "little")  # shape records, none
    image[24:24 + 13] = b"capacity test"
    checksum = 227
    for b in image:
        checksum ^= b
    image[2] = checksum
    return ["A " + "".join("%d," % b for b in image[i:i + 20]) for i in range(0, size, 20)]


def converted_lines(path):
    # The comment lines that name the build and its folder are left out.
    with open(path, newline="") as f:
        return [l.rstrip("\r\n") for l in f
                if not l.startswith(("! Built with", "! From command line"))]


def write(case, text):
    folder = os.path.join(HERE, case, "in")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "AREA.NDB"), "w", newline="") as f:
        f.write(text)


def main():
    lindhof = converted_lines(sys.argv[1])
    # 100 + 632 x 103 + 472 = 65,668: 168 bytes over site 1.
    write("capacity_site_2_only", database(632, lindhof, "Points and the sample map"))
    # 100 + 900 x 103 + 5,503 = 98,303: the most the parse holds, 3 bytes over site 2.
    write("capacity_neither_site_incremental", database(900, image_lines(5503), "Full area"))
    # 100 + 900 x 103 + 6,000 = 98,800: 500 bytes over site 2, beyond the parse's room.
    write("capacity_neither_site", database(900, image_lines(6000), "Overfull area"))


if __name__ == "__main__":
    main()
