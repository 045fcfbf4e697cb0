#!/usr/bin/env python3
"""make_pack.py FOLDER SIZE_MB: three versions of an asset pack and a damaged copy, for
delta_vs_whole.sh. The pack is records of 4 KiB to 256 KiB (log-uniform) of random bytes, as
compressed assets are; each version replaces 1 % of the records whole, inserts 0.25 % new ones
and removes 0.25 %. Writes pack1.bin, pack2.bin, pack3.bin and damaged2.bin (pack2 with 16
blocks of 4 KiB zeroed and its last 100 KiB missing). Fixed seed: the same files every run."""
import os
import random
import sys


def record(rng):
    return rng.randbytes(int(4096 * 64 ** rng.random()))


def first_version(rng, size):
    records, total = [], 0
    while total < size:
        records.append(record(rng))
        total += len(records[-1])
    return records


def next_version(rng, records):
    result = []
    for old in records:
        roll = rng.random()
        if roll < 0.0025:
            continue  # removed
        result.append(record(rng) if roll < 0.0125 else old)
        if rng.random() < 0.0025:
            result.append(record(rng))  # inserted
    return result


def write(path, records):
    with open(path, "wb") as out:
        for r in records:
            out.write(r)


def main():
    folder, size = sys.argv[1], int(sys.argv[2]) * 10**6
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(336)
    versions = [first_version(rng, size)]
    for _ in range(2):
        versions.append(next_version(rng, versions[-1]))
    for number, records in enumerate(versions, 1):
        write(os.path.join(folder, f"pack{number}.bin"), records)
    damaged = bytearray(b"".join(versions[1]))
    for _ in range(16):
        at = rng.randrange(len(damaged) - 4096)
        damaged[at:at + 4096] = bytes(4096)
    with open(os.path.join(folder, "damaged2.bin"), "wb") as out:
        out.write(damaged[:-100 * 1024])


if __name__ == "__main__":
    main()
