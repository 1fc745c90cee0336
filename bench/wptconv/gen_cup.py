#!/usr/bin/env python3
"""A CUP file of N made-up turnpoints, spread over a square around 50 N 10 E whose side
grows with the square root of N (the same density at every size), with names that
often clash when cut to 7 characters and a landing place every seventh point.

    gen_cup.py N > file.cup
"""
import math
import random
import sys

def cup_angle(degrees, width, hemisphere):
    """DDMM.mmm (or DDDMM.mmm) in whole thousandths of a minute."""
    t = round(degrees * 60000)
    return "%0*d%02d.%03d%s" % (width, t // 60000, t % 60000 // 1000, t % 1000, hemisphere)


n = int(sys.argv[1])
rng = random.Random(29)
side_deg = 0.02 * math.sqrt(n)  # about 2 km between neighbours
out = sys.stdout
out.write("name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\r\n")
out.write('"Home Field","HOME",DE,5000.000N,01000.000E,300.0m,4,090,800m,123.500,"home"\r\n')
for i in range(1, n):
    lat = 50 + (rng.random() - 0.5) * side_deg
    lon = 10 + (rng.random() - 0.5) * side_deg * 1.5
    style = 3 if i % 7 == 0 else rng.choice((1, 1, 1, 7, 14, 17))
    out.write('"Wegpunkt %d Süd","",DE,%s,%s,%dm,%d,,,,"generated"\r\n'
              % (i, cup_angle(lat, 2, "N"), cup_angle(lon, 3, "E"), 200 + i % 900, style))
