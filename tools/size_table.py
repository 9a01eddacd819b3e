#!/usr/bin/env python3
"""Where an installer's bytes go.

size_table.py EXE [--map MAP] [--objects N] [--max-engine-bytes N]

Prints three tables:
  - the PE image by section (file bytes and memory bytes), with what lies
    past the last section;
  - the resources by kind (skin, payload, chunks, icon, manifest, version);
  - with the linker map (default: EXE.map, written by the build), the
    loaded sections' bytes by library or object: Lua, the LZMA decoder,
    libstdc++, winpthreads, the C runtime, our floors src/core .. src/dialog,
    and below them the resources by kind (skin, payload, ...). A function
    that link-time optimisation compiled into one object is owned by the
    source file the debug information names at its entry (EXE.debug, read
    with i686-w64-mingw32-addr2line): our floors, Lua, the LZMA decoder, and
    the header libraries (libstdc++'s templates, spdlog and fmt, stb_image);
    the unwind tables and constants of that object stay unattributed;
  - with --objects N, the N largest objects of the map (an archive member
    such as libstdc++.a(cp-demangle.o) or one of our .obj files): what a
    library's share is made of.
and the engine's own size: the file without the skin and the payload.

With --max-engine-bytes it fails when the engine is larger (a size budget,
no timing). It fails too when the figures do not add up: the map's
contributions must fill the sections the image has.
"""
import argparse
import collections
import os
import re
import shutil
import struct
import subprocess
import sys


class PeError(Exception):
    pass


def read_pe(path):
    data = open(path, 'rb').read()
    if data[:2] != b'MZ':
        raise PeError(f'{path}: not an MZ image')
    (pe_offset,) = struct.unpack_from('<I', data, 0x3C)
    if data[pe_offset:pe_offset + 4] != b'PE\0\0':
        raise PeError(f'{path}: no PE signature')
    coff = pe_offset + 4
    _, section_count, _, symtab, symbols, optional_size, _ = struct.unpack_from('<HHIIIHH', data, coff)
    optional = coff + 20
    magic = struct.unpack_from('<H', data, optional)[0]
    if magic != 0x10B:
        raise PeError(f'{path}: not PE32')
    image_base = struct.unpack_from('<I', data, optional + 28)[0]
    directories = optional + 96
    resource_rva, resource_size = struct.unpack_from('<II', data, directories + 2 * 8)
    strings = symtab + symbols * 18 if symtab else None
    sections = []
    table = optional + optional_size
    for index in range(section_count):
        header = table + index * 40
        raw_name = data[header:header + 8].rstrip(b'\0')
        virtual_size, rva, raw_size, raw_pointer = struct.unpack_from('<IIII', data, header + 8)
        name = raw_name.decode('latin-1')
        if name.startswith('/') and strings is not None:
            start = strings + int(name[1:])
            name = data[start:data.index(b'\0', start)].decode('latin-1')
        sections.append(dict(name=name, rva=rva, virtual_size=virtual_size,
                             raw_size=raw_size, raw_pointer=raw_pointer))
    return dict(data=data, image_base=image_base, sections=sections,
                resource_rva=resource_rva, resource_size=resource_size,
                headers=table + section_count * 40)


def rva_to_offset(pe, rva):
    for section in pe['sections']:
        if section['rva'] <= rva < section['rva'] + max(section['virtual_size'], section['raw_size']):
            return section['raw_pointer'] + rva - section['rva'], section['name']
    raise PeError(f'RVA {rva:#x} lies in no section')


def resource_name(data, base, entry_name):
    if entry_name & 0x80000000:
        offset = base + (entry_name & 0x7FFFFFFF)
        (length,) = struct.unpack_from('<H', data, offset)
        return data[offset + 2:offset + 2 + 2 * length].decode('utf-16-le')
    return entry_name


def read_resources(pe):
    """(type, name, language, size, section) of every resource."""
    if not pe['resource_rva']:
        return []
    data = pe['data']
    base, _ = rva_to_offset(pe, pe['resource_rva'])
    found = []

    def entries(offset):
        named, numbered = struct.unpack_from('<HH', data, offset + 12)
        for index in range(min(named + numbered, 4096)):
            name, target = struct.unpack_from('<II', data, offset + 16 + index * 8)
            yield resource_name(data, base, name), target

    for type_name, type_target in entries(base):
        for name, name_target in entries(base + (type_target & 0x7FFFFFFF)):
            for language, leaf in entries(base + (name_target & 0x7FFFFFFF)):
                rva, size = struct.unpack_from('<II', data, base + leaf)
                _, section = rva_to_offset(pe, rva)
                found.append((type_name, name, language, size, section))
    return found


RESOURCE_KINDS = {'ZIP': 'skin', '_7Z': 'payload', '_7ZSHA256': 'payload digest', 'LUA': 'script chunks',
                  3: 'icon', 14: 'icon', 16: 'version', 24: 'manifest'}


def resource_kind(type_name):
    return RESOURCE_KINDS.get(type_name, f'other ({type_name})')


# Libraries and objects by what they are: the first pattern that matches the
# map's file column names the owner.
OWNERS = [
    (r'liblua52\.a', 'Lua'),
    (r'liblzma_sdk\.a|accepted_coders', 'LZMA decoder'),
    (r'libstdc\+\+', 'libstdc++'),
    (r'libwinpthread', 'winpthreads'),
    (r'libgcc', 'libgcc'),
    (r'libz\.a', 'zlib'),
    (r'libkw_core\.a', 'src/core'),
    (r'libkw_payload\.a', 'src/payload'),
    (r'libkw_stats\.a', 'src/stats'),
    (r'libkw_svg\.a', 'src/ui/svg'),
    (r'libkw_ui\.a', 'src/ui'),
    (r'libkw_script\.a', 'src/script'),
    (r'libkw_installer\.a|/main\.cpp\.obj', 'src/installer'),
    (r'libkw_dialog\.a', 'src/dialog'),
    (r'\.rc\.(res|obj)', 'resource object'),
    (r'crt2\.o|crtbegin|crtend|libmingw|libmsvcrt|libmoldname|dllcrt', 'C runtime (mingw)'),
    (r'/lib[a-z0-9_]+\.a\(', 'import stubs'),
    (r'^dll stuff$', 'relocations'),
]


def owner_of(path):
    for pattern, owner in OWNERS:
        if re.search(pattern, path):
            return owner
    return 'other' if path else 'linker'


SECTION_LINE = re.compile(r'^(\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)')
INPUT_FULL = re.compile(r'^ (\S+|\*fill\*)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)(?:\s+(.*))?$')
INPUT_NAME = re.compile(r'^ (\S+)$')
INPUT_REST = re.compile(r'^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(.*)$')


def object_of(path):
    """libstdc++.a(cp-demangle.o) for .../libstdc++.a(cp-demangle.o)."""
    return os.path.basename(path) if path else 'linker'


LTRANS = re.compile(r'\.ltrans\d*\.ltrans\.o$|ltrans\d+\.o$')
UNATTRIBUTED = 'after LTO, unattributed'

# Owners of code that link-time optimisation compiled into one object, by
# the source file the debug information names at the function's entry.
SOURCE_OWNERS = [
    (r'/\.deps/lua/', 'Lua'),
    (r'/\.deps/7zip/|accepted_coders', 'LZMA decoder'),
    (r'/src/ui/svg/', 'src/ui/svg'),
    (r'/stb/', 'stb_image (in src/ui)'),
    (r'/spdlog/|/fmt/', 'spdlog and fmt'),
    (r'/c\+\+/', 'libstdc++ templates'),
    (r'/src/ui/', 'src/ui'),
    (r'/src/core/', 'src/core'),
    (r'/src/payload/', 'src/payload'),
    (r'/src/stats/', 'src/stats'),
    (r'/src/script/', 'src/script'),
    (r'/src/installer/|/src/app/', 'src/installer'),
    (r'/src/dialog/', 'src/dialog'),
]


def source_owners(map_path, addresses):
    """{address: owner} for functions of an LTO object, from the debug
    information beside the map (EXE.debug, as the build keeps it) read with
    i686-w64-mingw32-addr2line; {} when either is missing."""
    tool = shutil.which('i686-w64-mingw32-addr2line')
    debug = map_path[:-len('.map')] + '.debug' if map_path.endswith('.map') else None
    if not tool or not debug or not os.path.exists(debug) or not addresses:
        return {}
    ordered = sorted(addresses)
    listing = subprocess.run([tool, '-e', debug, '-a', '-i'] + [f'{a:#x}' for a in ordered],
                             capture_output=True, text=True, errors='replace').stdout
    owners = {}
    current = None
    for line in listing.splitlines():
        if line.startswith('0x'):
            current = int(line, 16)
            continue
        if current is None:
            continue
        # With -i the last location is the function itself, the ones before
        # it what was inlined into it at that address.
        owner = next((name for pattern, name in SOURCE_OWNERS if re.search(pattern, line)), UNATTRIBUTED)
        owners[current] = owner
    return owners


def read_map(path, name_of=None):
    """{output section: {owner: bytes}} of the map's memory map (owners
    named by name_of, by default the library or floor; code of an LTO object
    by the source file of its function)."""
    by_owner = name_of is None
    name_of = name_of or owner_of
    sizes = collections.defaultdict(collections.Counter)
    lto_functions = []  # (output section, address, size) to attribute afterwards
    output = None
    pending = None
    in_memory_map = False

    def add(section, address, source, size):
        if by_owner and LTRANS.search(source):
            if '$' in section:
                lto_functions.append((output, address, size))
            else:
                sizes[output][UNATTRIBUTED] += size
        else:
            sizes[output][name_of(source)] += size

    for line in open(path, encoding='latin-1'):
        line = line.rstrip('\n')
        if not in_memory_map:
            in_memory_map = line.startswith('Linker script and memory map')
            continue
        top = SECTION_LINE.match(line)
        if top:
            output = top.group(1)
            pending = None
            continue
        if line and not line[0].isspace():
            output = line.split()[0] if not line.startswith('LOAD ') else output
            pending = None
            continue
        if output is None or output.startswith(('/DISCARD/', '.debug', '.stab', '.comment')):
            continue
        full = INPUT_FULL.match(line)
        if full:
            name, size, source = full.group(1), int(full.group(3), 16), full.group(4) or ''
            pending = None
            if name == '*fill*':
                sizes[output]['alignment'] += size
            elif size:
                add(name, int(full.group(2), 16), source, size)
            continue
        alone = INPUT_NAME.match(line)
        if alone and not alone.group(1).startswith('*'):
            pending = alone.group(1)
            continue
        rest = INPUT_REST.match(line)
        if rest and pending:
            size = int(rest.group(2), 16)
            if size:
                add(pending, int(rest.group(1), 16), rest.group(3), size)
            pending = None
    owners = source_owners(path, {address for _, address, _ in lto_functions})
    for output, address, size in lto_functions:
        sizes[output][owners.get(address, UNATTRIBUTED)] += size
    return sizes


def kib(value):
    return f'{value / 1024:10.1f}'


def print_table(title, columns, rows):
    print(title)
    width = max([len(str(row[0])) for row in rows] + [len(columns[0])])
    print('  ' + columns[0].ljust(width) + ''.join(f'{c:>12}' for c in columns[1:]))
    for row in rows:
        print('  ' + str(row[0]).ljust(width) + ''.join(f'{c:>12}' for c in row[1:]))
    print()


def main():
    parser = argparse.ArgumentParser(description='Where an installer\'s bytes go.')
    parser.add_argument('exe')
    parser.add_argument('--map', help='the linker map (default: EXE.map when it exists)')
    parser.add_argument('--max-engine-bytes', type=int,
                        help='fail when the file without skin and payload is larger')
    parser.add_argument('--objects', type=int, default=0, metavar='N',
                        help='also list the N largest objects of the map')
    args = parser.parse_args()

    pe = read_pe(args.exe)
    file_size = len(pe['data'])
    sections = pe['sections']
    end_of_sections = max([s['raw_pointer'] + s['raw_size'] for s in sections if s['raw_size']] + [pe['headers']])
    rows = [('headers', kib(pe['headers']), '')]
    for section in sections:
        rows.append((section['name'], kib(section['raw_size']), kib(section['virtual_size'])))
    if file_size > end_of_sections:
        rows.append(('past the sections', kib(file_size - end_of_sections), ''))
    rows.append(('file', kib(file_size), ''))
    print_table(f'{os.path.basename(args.exe)}: by PE section (KiB)', ['section', 'in file', 'in memory'], rows)

    resources = read_resources(pe)
    by_kind = collections.Counter()
    where = collections.defaultdict(set)
    for type_name, _, _, size, section in resources:
        by_kind[resource_kind(type_name)] += size
        where[resource_kind(type_name)].add(section)
    rows = [(kind, kib(size), ' '.join(sorted(where[kind]))) for kind, size in by_kind.most_common()]
    print_table('resources by kind (KiB)', ['kind', 'bytes', 'section'], rows)

    skin = by_kind.get('skin', 0)
    payload = by_kind.get('payload', 0)
    engine = file_size - skin - payload
    print(f'engine without skin and payload: {engine} bytes ({engine / 1048576:.3f} MiB, {engine / 1e6:.3f} MB)')
    print(f'skin {skin} bytes, payload {payload} bytes, file {file_size} bytes')
    print()

    map_path = args.map or (args.exe + '.map' if os.path.exists(args.exe + '.map') else None)
    failures = []
    if map_path:
        sizes = read_map(map_path)
        # The resource section is the packer's to rewrite: its contents are
        # tabled by kind above, from the image itself.
        loaded = [s for s in sections if s['name'] in sizes and s['name'] != '.rsrc']
        owners = collections.Counter()
        for section in loaded:
            owners.update(sizes[section['name']])
        names = [s['name'] for s in loaded]
        rows = []
        for owner, total in owners.most_common():
            rows.append([owner] + [kib(sizes[name].get(owner, 0)) for name in names] + [kib(total)])
        rows.append(['all'] + [kib(sum(sizes[name].values())) for name in names] + [kib(sum(owners.values()))])
        for kind, size in by_kind.most_common():
            rows.append([f'resource: {kind}'] + [''] * len(names) + [kib(size)])
        print_table(f'by library or object, from {os.path.basename(map_path)} (KiB)', ['owner'] + names + ['total'], rows)
        for section in loaded:
            mapped = sum(sizes[section['name']].values())
            # The map's contributions fill the section; the image rounds its
            # memory size up to the section alignment at most.
            if not (section['virtual_size'] - 4096 < mapped <= section['virtual_size'] + 4096):
                failures.append(f"section {section['name']}: the map accounts for {mapped} bytes, "
                                f"the image has {section['virtual_size']}")
        if not loaded:
            failures.append(f'{map_path}: no section of the image found in the map')
        if args.objects > 0:
            by_object = collections.Counter()
            for name, counts in read_map(map_path, object_of).items():
                if name in names:
                    by_object.update(counts)
            rows = [(name, kib(size)) for name, size in by_object.most_common(args.objects)]
            print_table(f'the {len(rows)} largest objects (KiB)', ['object', 'bytes'], rows)
    if args.max_engine_bytes is not None and engine > args.max_engine_bytes:
        failures.append(f'the engine without skin and payload is {engine} bytes, over the budget of '
                        f'{args.max_engine_bytes}')
    for failure in failures:
        print(f'FAIL: {failure}')
    return 1 if failures else 0


if __name__ == '__main__':
    try:
        sys.exit(main())
    except (PeError, OSError, struct.error) as error:
        print(f'size_table: {error}', file=sys.stderr)
        sys.exit(2)
