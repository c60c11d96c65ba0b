#!/usr/bin/env python3
"""Writes a realistic NC program of at least SIZE bytes: N words, G01 X Y Z F moves, a comment
every so often, CR LF line ends. For the large-program benchmarks; never commit its output.
usage: make_large_program.py FILE SIZE_MB"""
import sys

path, size = sys.argv[1], int(sys.argv[2]) << 20
with open(path, "w", newline="") as f:
    f.write("%\r\nO1000 (MOULD FINISH)\r\nG90 G21 G17\r\nT5 M06\r\n")
    written, n, block = 0, 0, []
    while written < size:
        for _ in range(10000):
            n += 1
            if n % 500 == 0:
                block.append(f"(PASS {n // 500})\r\n")
            x, y, z = (n * 7919) % 200000, (n * 104729) % 150000, (n * 31) % 5000
            block.append(f"N{n} G01 X{x / 1000:.3f} Y{y / 1000:.3f} Z-{z / 1000:.3f} F{1200 + n % 7 * 100}\r\n")
        chunk = "".join(block)
        block.clear()
        f.write(chunk)
        written += len(chunk)
    f.write("(NEAR THE END) T17 M06\r\nM30\r\n%\r\n")
