#!/usr/bin/env python3
"""make_fixtures.py OUT: a small file tree and 7z archives of it made by 7zz,
one per coder arrangement the tests expect to extract or to refuse.

The tree is deterministic: every file and folder carries the same
modification time, one file is read-only, one is empty, one folder is empty,
and the binary files contain x86 call/jump and ARM branch patterns so the
branch converters really change them."""
import os
import shutil
import stat
import subprocess
import sys

out = os.path.abspath(sys.argv[1])
tree = os.path.join(out, 'tree')
MTIME = 981173106  # 2001-02-03 04:05:06 UTC


def clear(path):
    if os.path.lexists(path):
        for root, dirs, files in os.walk(path):
            for name in dirs + files:
                os.chmod(os.path.join(root, name), 0o755)
        shutil.rmtree(path)


def write(rel, data, mode=0o644):
    path = os.path.join(tree, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
    os.chmod(path, mode)


def machine_code(size, seed):
    """Bytes that look like x86 and ARM code: calls, jumps, branch-and-link words."""
    data = bytearray()
    state = seed
    while len(data) < size:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        kind = state % 4
        target = (state >> 8) & 0xFFFF
        if kind == 0:
            data += bytes([0xE8]) + target.to_bytes(4, 'little')       # x86 call rel32
        elif kind == 1:
            data += bytes([0xE9]) + (target * 3).to_bytes(4, 'little')  # x86 jmp rel32
        elif kind == 2:
            while len(data) % 4:
                data.append(0x90)
            data += (target & 0xFFFF).to_bytes(3, 'little') + bytes([0xEB])  # ARM BL
        else:
            data += bytes([0x55, 0x8B, 0xEC, 0x83, 0xEC, state & 0x3F, 0x5D, 0xC3])
    return bytes(data[:size])


clear(out)
os.makedirs(tree)
write('readme.txt', b'KWSweep payload fixture\r\n' * 40)
write('bin/code.bin', machine_code(96 * 1024, 7))
write('bin/more.bin', machine_code(64 * 1024, 11))
write('a/b/c.txt', b'nested file\r\n')
write('empty.txt', b'')
write('ro.txt', b'read-only content\r\n', 0o444)
write(u'名前/ü.txt'.encode().decode(), 'unicode name\r\n'.encode())
os.makedirs(os.path.join(tree, 'emptydir'))
for root, dirs, files in os.walk(tree):
    for name in dirs + files:
        os.utime(os.path.join(root, name), (MTIME, MTIME), follow_symlinks=False)

ARCHIVES = {
    # extracted byte-exact
    'copy.7z': ['-m0=Copy', '-mhc=off'],
    'lzma.7z': ['-m0=LZMA'],
    'lzma2.7z': ['-m0=LZMA2'],
    'bcj_lzma.7z': ['-mf=BCJ', '-m0=LZMA'],
    'arm_lzma.7z': ['-mf=ARM', '-m0=LZMA'],
    'bcj2.7z': ['-mf=BCJ2', '-m0=LZMA'],
    'nonsolid.7z': ['-m0=LZMA2', '-ms=off'],
    # refused
    'ppmd.7z': ['-m0=PPMd'],
    'delta.7z': ['-mf=Delta:4', '-m0=LZMA'],
    'arm64.7z': ['-mf=ARM64', '-m0=LZMA'],
    'riscv.7z': ['-mf=RISCV', '-m0=LZMA'],
    'sparc.7z': ['-mf=SPARC', '-m0=LZMA'],
    'armt.7z': ['-mf=ARMT', '-m0=LZMA'],
    'aes.7z': ['-m0=LZMA', '-pSecret'],
    'aes_header.7z': ['-m0=LZMA', '-pSecret', '-mhe=on'],
}
for name, switches in ARCHIVES.items():
    subprocess.run(['7zz', 'a', '-t7z', '-bd', '-bso0', '-bsp0', '-mmt=1', *switches,
                    os.path.join(out, name), '.'], cwd=tree, check=True)

# Only the file itself, without folder items: a/b must be created on the way.
subprocess.run(['7zz', 'a', '-t7z', '-bd', '-bso0', '-bsp0', '-m0=LZMA2',
                os.path.join(out, 'nested_only.7z'), 'a/b/c.txt'], cwd=tree, check=True)

# The payload as a resource stores it: bytes 0 and 1 exchanged.
data = bytearray(open(os.path.join(out, 'lzma2.7z'), 'rb').read())
data[0], data[1] = data[1], data[0]
open(os.path.join(out, 'lzma2_swapped.7z'), 'wb').write(data)

# A product of 240 files, as version 1 and version 2, for the upgrade tests:
# solid blocks of 64 files each, so every block and many file boundaries lie
# on the way of a fault. Version 2 rewrites two files in three, adds files
# and folders, drops some (they stay on disk), makes one read-only file
# writable and another read-only; the two carry different times.
import random

V1_MTIME = 1262304000  # 2010-01-01
V2_MTIME = 1577836800  # 2020-01-01


def product(root, version):
    rng = random.Random(1000 + version)
    mtime = V1_MTIME if version == 1 else V2_MTIME
    files = {}
    for i in range(240):
        folder = 'bin' if i < 40 else 'data/set%d' % (i % 5)
        name = '%s/file%03d.%s' % (folder, i, 'dll' if i < 40 else 'dat')
        if version == 2 and i % 3 == 0:
            continue  # unchanged: same bytes, same time
        size = rng.choice([0, 1, 700, 4096, 5000, 9000, 17000])
        files[name] = (bytes(rng.getrandbits(8) for _ in range(size // 2)) + b'v%d ' % version * (size // 6))[:size]
    if version == 1:
        for i in range(12):
            files['old/gone%02d.txt' % i] = b'only in version 1\r\n' * (i + 1)
    else:
        for i in range(24):
            files['new/deep/tree%d/added%02d.txt' % (i % 3, i) ] = b'new in version 2\r\n' * (i * 40 + 1)
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)
        os.utime(path, (mtime, mtime))


def read_only(root, name):
    os.chmod(os.path.join(root, name), 0o444)


for version in (1, 2):
    root = os.path.join(out, 'product_v%d' % version)
    if version == 2:
        shutil.copytree(os.path.join(out, 'product_v1'), root, symlinks=True)
        clear(os.path.join(root, 'old'))
        for dirpath, dirs, names in os.walk(root):
            for name in names:
                os.chmod(os.path.join(dirpath, name), 0o644)
    product(root, version)
    if version == 1:
        read_only(root, 'bin/file001.dll')   # replaced by a writable file
    else:
        read_only(root, 'bin/file002.dll')   # replaced by a read-only file
    for dirpath, dirs, names in os.walk(root):
        for name in dirs:
            os.utime(os.path.join(dirpath, name), (V1_MTIME, V1_MTIME))
    subprocess.run(['7zz', 'a', '-t7z', '-bd', '-bso0', '-bsp0', '-mmt=1', '-m0=LZMA2', '-ms=64f',
                    os.path.join(out, 'product_v%d.7z' % version), '.'], cwd=root, check=True)
for version in (1, 2):
    clear(os.path.join(out, 'product_v%d' % version))

# Code behind a branch converter with a small dictionary, in one solid
# block of many files: while such a block is decoded, its converter runs a
# dictionary behind the decoder, so the files of the block come out in
# steps (LZMA2 with BCJ, LZMA with ARM).
stream_root = os.path.join(out, 'stream_tree')
clear(stream_root)
os.makedirs(stream_root)
for i in range(48):
    with open(os.path.join(stream_root, 'code%02d.bin' % i), 'wb') as f:
        f.write(machine_code(24 * 1024, 100 + i))
for name, switches in (('bcj_stream.7z', ['-mf=BCJ', '-m0=LZMA2:d=64k']),
                       ('arm_stream.7z', ['-mf=ARM', '-m0=LZMA:d=64k'])):
    subprocess.run(['7zz', 'a', '-t7z', '-bd', '-bso0', '-bsp0', '-mmt=1', *switches,
                    os.path.join(out, name), '.'], cwd=stream_root, check=True)
clear(stream_root)
