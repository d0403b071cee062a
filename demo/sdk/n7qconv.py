#!/usr/bin/env python3
"""Image tools: turn a statically linked ARM ELF into an application image (.n7q).

  n7qconv.py convert app.elf -o app.n7q [options]   ELF (linked with --emit-relocs) -> image
  n7qconv.py imports -o imports.S                   import labels for the application link
  n7qconv.py genkey -o key.json                     a 1024-bit RSA key pair for signing
  n7qconv.py dump app.n7q                           print an image's header and sections

The ELF must be linked with the import labels (imports.S) in the NOLOAD section
.n7q.imports: every relocation against such a label becomes an import of that slot;
relocations against the image itself become pointer relocations (absolute words) or are
dropped (PC-relative, which stays valid wherever the image is placed).
"""

import argparse
import gzip
import hashlib
import json
import lzma
import os
import re
import secrets
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
# The SDK carries the slot list beside the converter; in the tree the converter is also
# tools/n7qconv/n7qconv.py, which reads the loader's own list.
SLOTS_DEF = next((p for p in (os.path.join(HERE, "n7q_slots.def"),
                              os.path.join(HERE, "..", "..", "loader", "include", "export_slots.def"))
                  if os.path.exists(p)), os.path.join(HERE, "n7q_slots.def"))

MAGIC = 0x4B39565A
IMPORTS_SECTION = ".n7q.imports"

# Section record kinds.
SYMBOLS, POINTERS, ARM_IMPORTS, THUMB_IMPORTS, DATA_IMPORTS = 0, 1, 2, 3, 4

# ARM ELF relocation types the converter understands.
R_ARM_NONE, R_ARM_PC24, R_ARM_ABS32, R_ARM_REL32 = 0, 1, 2, 3
R_ARM_THM_CALL, R_ARM_CALL, R_ARM_JUMP24, R_ARM_THM_JUMP24 = 10, 28, 29, 30
R_ARM_TARGET1, R_ARM_V4BX, R_ARM_PREL31 = 38, 40, 42
# Position-independent inside the image: nothing to do when both ends move together.
PC_RELATIVE = {1: "R_ARM_PC24", 3: "R_ARM_REL32", 4: "R_ARM_LDR_PC_G0", 10: "R_ARM_THM_CALL",
               11: "R_ARM_THM_PC8", 28: "R_ARM_CALL", 29: "R_ARM_JUMP24", 30: "R_ARM_THM_JUMP24",
               42: "R_ARM_PREL31", 51: "R_ARM_THM_JUMP19", 53: "R_ARM_THM_ALU_PREL_11_0",
               54: "R_ARM_THM_PC12", 102: "R_ARM_THM_JUMP11", 103: "R_ARM_THM_JUMP6"}
ABSOLUTE_WORD = {2: "R_ARM_ABS32", 38: "R_ARM_TARGET1"}
IGNORED = {0: "R_ARM_NONE", 40: "R_ARM_V4BX"}
KNOWN_NAMES = {5: "R_ARM_ABS16", 6: "R_ARM_ABS12", 8: "R_ARM_ABS8", 26: "R_ARM_GOT_BREL",
               25: "R_ARM_BASE_PREL", 43: "R_ARM_MOVW_ABS_NC", 44: "R_ARM_MOVT_ABS",
               45: "R_ARM_MOVW_PREL_NC", 46: "R_ARM_MOVT_PREL", 47: "R_ARM_THM_MOVW_ABS_NC",
               48: "R_ARM_THM_MOVT_ABS", 96: "R_ARM_GOT_PREL", 104: "R_ARM_TLS_GD32",
               106: "R_ARM_TLS_LDM32", 107: "R_ARM_TLS_IE32", 108: "R_ARM_TLS_LE32"}
KNOWN_NAMES.update(PC_RELATIVE)
KNOWN_NAMES.update(ABSOLUTE_WORD)
KNOWN_NAMES.update(IGNORED)

# Code the linker adds on its own: interworking glue and branch veneers. Each holds the
# address of its target as a literal word with no relocation record, so an image placed
# anywhere but its link address would jump to the wrong place.
# (symbol pattern, what it is, how to avoid it); the first match names a stub.
STUB_SYMBOLS = [
    (re.compile(r"^__(?:vfp11|stm32l4xx)_veneer_\w+$"), "erratum veneer",
     "link without the erratum workaround (--vfp11-denorm-fix, --fix-stm32l4xx-629360)"),
    (re.compile(r"^__bx_r(\d+)$"), "ARMv4 BX glue for r{0}", "link without --fix-v4bx-interworking"),
    (re.compile(r"^__(.+)_from_arm$"), "ARM-to-Thumb interworking glue for {0}",
     "build for ARMv5 or later and link with --use-blx, or keep the caller and {0} in one instruction set"),
    (re.compile(r"^__(.+)_from_thumb$"), "Thumb-to-ARM interworking glue for {0}",
     "build for ARMv5 or later and link with --use-blx, or keep the caller and {0} in one instruction set"),
    (re.compile(r"^__(.+)_veneer$"), "branch veneer for {0}",
     "keep {0} within the branch range of its callers (32 MB for ARM BL, 4 MB for Thumb BL) and "
     "reach code of the other instruction set with BL or BLX, not B (with --use-blx on ARMv5 and later)"),
]
STUB_SECTIONS = {".glue_7", ".glue_7t", ".v4_bx", ".vfp11_veneer"}

SHF_WRITE, SHF_ALLOC = 1, 2
SHT_SYMTAB, SHT_STRTAB, SHT_RELA, SHT_DYNAMIC, SHT_NOBITS, SHT_REL, SHT_DYNSYM = 2, 3, 4, 6, 8, 9, 11
ET_REL, ET_EXEC, ET_DYN = 1, 2, 3
EF_ARM_ABI_FLOAT_HARD = 0x400
SHN_UNDEF, SHN_ABS = 0, 0xFFF1
STB_LOCAL, STB_WEAK = 0, 2
STT_FUNC, STT_FILE = 2, 4
SHT_ARM_ATTRIBUTES = 0x70000003

# Relocations that build an address from two instructions (MOVW/MOVT): an image keeps whole
# words only. Prebuilt libraries hold them when built for ARMv7 without -mword-relocations.
MOVW_MOVT = {43, 44, 47, 48}

# A split image's room at the code part's end and the data part's start, in bytes. The
# compiler addresses a table through words a little outside it (a loop's "table - 4", an end
# one past the last element), and the loader rebases a word by the part its value lies in:
# with this room such a word stays in the part of the table it is made from.
CODE_ROOM, DATA_ROOM = 64, 256

# Tag_CPU_arch of the ARM build attributes -> the image header's ArchitectureId.
CPU_ARCH_IDS = {1: 1, 2: 0, 3: 2, 4: 3, 5: 4, 6: 5, 7: 8, 8: 7, 9: 6, 10: 12, 14: 12}


class ConvertError(Exception):
    pass


def reloc_name(kind):
    return KNOWN_NAMES.get(kind, "relocation type %d" % kind)


def name_hash(name):
    """Slot and symbol hash: djb2 over signed bytes, case kept."""
    h = 5381
    for b in name.encode("latin-1"):
        h = (h * 33 + (b - 256 if b > 127 else b)) & 0xFFFFFFFF
    return h


def read_slots(path=SLOTS_DEF):
    """[(name, flags, fallback)] in slot order, from the loader's table."""
    rows = []
    try:
        f = open(path)
    except OSError as e:
        raise ConvertError("cannot read the slot list %s: %s" % (path, e.strerror))
    with f:
        for line in f:
            m = re.match(r"\s*N7Q_SLOT\((\w+),\s*(0x[0-9A-Fa-f]+),\s*(\w+)(?:,\s*\w+)?\)", line)
            if m:
                rows.append((m.group(1), int(m.group(2), 16), m.group(3)))
    return rows


# ---------------------------------------------------------------- ELF reading

class Section:
    def __init__(self, index, name, sh):
        self.index = index
        self.name = name
        (self.name_off, self.type, self.flags, self.addr, self.offset, self.size, self.link,
         self.info, self.align, self.entsize) = sh


class Elf:
    def __init__(self, data):
        if data[:4] != b"\x7fELF":
            raise ConvertError("not an ELF file")
        if len(data) < 52:
            raise ConvertError("the ELF file is cut off (%d bytes)" % len(data))
        if data[4] != 1 or data[5] != 1:
            raise ConvertError("not a 32-bit little-endian ELF file")
        machine = struct.unpack_from("<H", data, 18)[0]
        if machine != 40:
            raise ConvertError("not an ARM ELF file (machine %d)" % machine)
        self.data = data
        self.type = struct.unpack_from("<H", data, 16)[0]
        self.flags = struct.unpack_from("<I", data, 36)[0]
        try:
            self._read_tables(data)
        except (struct.error, ValueError, IndexError):
            raise ConvertError("the ELF file is damaged or cut off (its section table cannot be read)")

    def _read_tables(self, data):
        self.entry = struct.unpack_from("<I", data, 24)[0]
        shoff = struct.unpack_from("<I", data, 32)[0]
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 46)
        raw = [struct.unpack_from("<10I", data, shoff + i * shentsize) for i in range(shnum)]
        strtab = raw[shstrndx]
        self.sections = []
        for i, sh in enumerate(raw):
            self.sections.append(Section(i, self._str(strtab[4], sh[0]), sh))
        self.symbols = []
        self.sizes = []
        for s in self.sections:
            if s.type == SHT_SYMTAB:
                names = self.sections[s.link]
                for k in range(s.size // 16):
                    name, value, size, info, other, shndx = struct.unpack_from(
                        "<IIIBBH", data, s.offset + k * 16)
                    self.symbols.append((self._str(names.offset, name), value, info, shndx))
                    self.sizes.append(size)

    def _str(self, base, off):
        end = self.data.index(b"\0", base + off)
        return self.data[base + off:end].decode("latin-1")

    def contents(self, s):
        return self.data[s.offset:s.offset + s.size]

    def origin(self, address):
        """Where the code at an address came from, as far as the symbol table tells: the
        function holding it and the source file of the nearest local symbol before it (local
        symbols follow the STT_FILE entry of their file; -Wl,-q keeps no object names)."""
        function, source, best = None, None, -1
        current = None
        for (name, value, info, shndx), size in zip(self.symbols, self.sizes):
            kind, bind = info & 0xF, info >> 4
            if kind == STT_FILE:
                current = name
                continue
            if shndx == SHN_UNDEF or shndx >= 0xFF00:
                continue
            start = value & ~1
            if kind == STT_FUNC and name and start <= address < start + max(size, 1):
                function = name
            if bind == STB_LOCAL and current and best < start <= address:
                best, source = start, current
        return function, source

    def build_attributes(self):
        """{tag: value} of the 'aeabi' file attributes, or None without any."""
        sec = next((s for s in self.sections if s.type == SHT_ARM_ATTRIBUTES), None)
        if sec is None:
            return None
        data = self.contents(sec)
        if data[:1] != b"A":
            return None
        tags, at = {}, 1
        while at + 4 <= len(data):
            length = struct.unpack_from("<I", data, at)[0]
            end = at + length
            if length < 5:
                break
            vendor_end = data.index(b"\0", at + 4)
            vendor = data[at + 4:vendor_end]
            p = vendor_end + 1
            while vendor == b"aeabi" and p + 5 <= end:
                kind, size = data[p], struct.unpack_from("<I", data, p + 1)[0]
                if kind == 1:  # the file's own attributes
                    q = p + 5
                    while q < p + size:
                        tag, q = _uleb(data, q)
                        if tag in (4, 5, 67) or (tag > 32 and tag % 2):
                            z = data.index(b"\0", q)
                            tags[tag], q = data[q:z].decode("latin-1"), z + 1
                        elif tag == 32:
                            tags[tag], q = _uleb(data, q)
                            q = data.index(b"\0", q) + 1
                        else:
                            tags[tag], q = _uleb(data, q)
                if size < 5:
                    break
                p += size
            at = end
        return tags


def _uleb(data, at):
    value, shift = 0, 0
    while True:
        b = data[at]
        at += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, at


def target_of(elf):
    """(ArchitectureId, needsFpu) that the ELF's build attributes say its code was made for."""
    tags = elf.build_attributes()
    if tags is None or 6 not in tags:
        raise ConvertError("the ELF file carries no ARM build attributes (Tag_CPU_arch): give the architecture "
                           "and FPU need yourself (--arch N, --fpu or none)")
    cpu = tags[6]
    if cpu not in CPU_ARCH_IDS:
        raise ConvertError("the ELF file's code is for an architecture no image can name (Tag_CPU_arch %d): "
                           "build for an ARM A-profile architecture (-march=armv4t ... armv7-a)" % cpu)
    fpu = 1 if tags.get(10, 0) or tags.get(12, 0) else 0
    return CPU_ARCH_IDS[cpu], fpu


# ---------------------------------------------------------------- conversion

class Image:
    """What goes into the sections block and memory of one image."""

    def __init__(self):
        self.memory = bytearray()
        self.code_data_bytes = 0
        self.memory_size = 0
        self.link_base = 0
        self.entry = 0
        self.code_part = 0
        self.names = []          # imported names in first-use order
        self.arm = []            # (place, name)
        self.thumb = []
        self.data = []
        self.pointers = []       # places


def linker_stubs(elf):
    """One line per linker-generated stub (symbol or section) in the ELF file."""
    found, seen = [], set()
    for name, value, _, shndx in elf.symbols:
        if shndx == SHN_UNDEF or name in seen:
            continue
        for pattern, what, avoid in STUB_SYMBOLS:
            m = pattern.match(name)
            if m:
                seen.add(name)
                groups = m.groups() or ("",)
                found.append("%s at 0x%x: %s (%s)" % (name, value, what.format(*groups), avoid.format(*groups)))
                break
    for sec in elf.sections:
        if sec.size and (sec.name in STUB_SECTIONS or sec.name.endswith(".stub") or "veneer" in sec.name):
            found.append("section %s at 0x%x: linker-generated stubs" % (sec.name, sec.addr))
    return found


def check_kind(elf):
    """Refuses ELF files that are not a statically linked base-standard program."""
    if elf.type == ET_REL:
        raise ConvertError("the ELF file is not linked (an object file): link it with the import labels and "
                           "app.ld (-static -no-pie -Wl,-q -Wl,-T,app.ld)")
    dynamic = [s.name for s in elf.sections if s.type in (SHT_DYNAMIC, SHT_DYNSYM) or s.name == ".interp"]
    if elf.type == ET_DYN or dynamic:
        raise ConvertError("the ELF file is dynamically linked or position-independent (%s): link statically, "
                           "without -pie (-static -no-pie)" % ("type ET_DYN" if elf.type == ET_DYN else dynamic[0]))
    if elf.type != ET_EXEC:
        raise ConvertError("the ELF file is not an executable (type %d): link it as a static program" % elf.type)
    if elf.flags & EF_ARM_ABI_FLOAT_HARD:
        raise ConvertError("the ELF file passes floating-point arguments in VFP registers (hard-float); images use "
                           "the base standard: compile and link with -mfloat-abi=softfp or -mfloat-abi=soft")


def convert_elf(data, split=False, slots=None):
    elf = Elf(data)
    check_kind(elf)
    stubs = linker_stubs(elf)
    if stubs:
        raise ConvertError("the ELF file holds linker-generated stubs, which an image cannot carry (they may hold "
                           "addresses without a relocation record): " + "; ".join(stubs))
    slot_names = {n for n, _, _ in (slots or read_slots())}
    imports = [s for s in elf.sections if s.name == IMPORTS_SECTION]
    imports_index = imports[0].index if imports else -1
    alloc = [s for s in elf.sections if s.flags & SHF_ALLOC and s.size and s.index != imports_index]
    if not alloc:
        raise ConvertError("the ELF file has no loadable sections")
    if not any(s.type in (SHT_REL, SHT_RELA) and s.info in {a.index for a in alloc} for s in elf.sections):
        raise ConvertError("the ELF file has no relocation sections, so the image could only run at its link "
                           "address: link with -Wl,-q")
    img = Image()
    img.link_base = min(s.addr for s in alloc)
    end = max(s.addr + s.size for s in alloc)
    stored = [s for s in alloc if s.type != SHT_NOBITS]
    img.code_data_bytes = max(s.addr + s.size for s in stored) - img.link_base if stored else 0
    img.memory_size = (end - img.link_base + 3) & ~3
    img.memory = bytearray(img.code_data_bytes)
    for s in stored:
        at = s.addr - img.link_base
        img.memory[at:at + s.size] = elf.contents(s)
    if not img.link_base <= elf.entry < img.link_base + img.memory_size:
        raise ConvertError("entry point 0x%x lies outside the image" % elf.entry)
    img.entry = elf.entry - img.link_base
    if split:
        writable = [s.addr for s in alloc if s.flags & SHF_WRITE]
        if not writable:
            raise ConvertError("--split needs a writable section to start the data part")
        img.code_part = min(writable) - img.link_base
        if img.code_part % 4 or img.code_part == 0 or img.code_part > img.code_data_bytes:
            raise ConvertError("data part starts at image offset 0x%x, which cannot split the image"
                               % img.code_part)
    # As the loader checks it: bit 0 marks a Thumb entry; an ARM one lies on a word; the first
    # instruction is stored code (in the code part of a split image).
    thumb = img.entry & 1
    first, code = img.entry - thumb, img.code_part or img.code_data_bytes
    if not thumb and first % 4:
        raise ConvertError("ARM entry point 0x%x is not on a word" % elf.entry)
    if first + (2 if thumb else 4) > code:
        raise ConvertError("entry point 0x%x lies outside the image's code" % elf.entry)

    def part_of(addr):
        return 1 if img.code_part and addr - img.link_base >= img.code_part else 0

    def where(offset):
        function, source = elf.origin(offset)
        return ", ".join(x for x in ("in function " + function if function else "",
                                     "from " + source if source else "") if x)

    def crossing(kind, offset, place, name, value, shndx):
        """Why the absolute word at place would be rebased into the other part than its
        symbol's, given the room the split adds; None when it stays."""
        section = by_index.get(shndx)
        if not img.code_part or section is None or not section.flags & SHF_ALLOC:
            return None
        word = struct.unpack_from("<I", img.memory, place)[0] - img.link_base
        if part_of(section.addr):
            if word >= img.code_part - DATA_ROOM:
                return None
            beyond = "%d bytes before the data part" % (img.code_part - word)
        else:
            if word < img.code_part + CODE_ROOM:
                return None
            beyond = "%d bytes past the code part" % (word - img.code_part + 1)
        symbol = name or section.name
        addend = word + img.link_base - (value if name else section.addr)
        return ("%s at 0x%x (%s) holds %s%+d, %s, which a split image rebases into the other part than "
                "%s's (its room is %d bytes at the code part's end and %d at the data part's start): "
                "convert without --split, or address %s from inside it"
                % (reloc_name(kind), offset, where(offset) or "origin unknown", symbol, addend, beyond, symbol,
                   CODE_ROOM, DATA_ROOM, symbol))

    by_index = {s.index: s for s in elf.sections}
    problems = []
    movw_movt = []           # (kind, offset): one refusal line for all of them
    moved = []               # places of pointers whose symbol lies in the data part
    for rs in elf.sections:
        if rs.type not in (SHT_REL, SHT_RELA):
            continue
        target = by_index.get(rs.info)
        if target is None or not target.flags & SHF_ALLOC or target.index == imports_index:
            continue
        entsize = 8 if rs.type == SHT_REL else 12
        raw = elf.contents(rs)
        for k in range(rs.size // entsize):
            offset, info = struct.unpack_from("<II", raw, k * entsize)
            kind, symi = info & 0xFF, info >> 8
            name, value, sinfo, shndx = elf.symbols[symi] if symi < len(elf.symbols) else ("", 0, 0, 0)
            place = offset - img.link_base
            if kind in IGNORED:
                continue
            if shndx == imports_index:
                if name not in slot_names:
                    problems.append("%s at 0x%x imports %s, which is no export slot"
                                    % (reloc_name(kind), offset, name))
                    continue
                if name not in img.names:
                    img.names.append(name)
                if kind in (R_ARM_CALL, R_ARM_JUMP24, R_ARM_PC24):
                    img.arm.append((place, name))
                elif kind == R_ARM_THM_CALL:
                    img.thumb.append((place, name))
                elif kind in ABSOLUTE_WORD:
                    img.data.append((place, name))
                else:
                    problems.append("%s at 0x%x against import %s cannot be expressed in an image"
                                    % (reloc_name(kind), offset, name))
                continue
            if shndx == SHN_UNDEF and symi != 0:
                # An undefined weak symbol is 0 (the linker wrote it so): a constant, wherever
                # the image lands.
                if sinfo >> 4 == STB_WEAK:
                    continue
                problems.append("%s at 0x%x refers to undefined symbol %s" % (reloc_name(kind), offset, name))
                continue
            if kind in PC_RELATIVE:
                if img.code_part and shndx not in (SHN_ABS,) and shndx in by_index:
                    if part_of(by_index[shndx].addr) != part_of(offset):
                        problems.append("%s at 0x%x reaches across the split to %s"
                                        % (reloc_name(kind), offset, name or by_index[shndx].name))
                continue
            if kind in ABSOLUTE_WORD:
                if shndx == SHN_ABS:
                    continue  # a constant, not an address
                problem = crossing(kind, offset, place, name, value, shndx)
                if problem:
                    problems.append(problem)
                    continue
                img.pointers.append(place)
                if img.code_part and shndx in by_index and part_of(by_index[shndx].addr):
                    moved.append(place)
                continue
            if kind in MOVW_MOVT:
                movw_movt.append((kind, offset))
                continue
            problems.append("%s at 0x%x (symbol %s) cannot be expressed in an image"
                            % (reloc_name(kind), offset, name or "?"))
    if movw_movt:
        kind, offset = min(movw_movt, key=lambda r: r[1])
        problems.append("%d relocation%s build%s addresses from MOVW/MOVT pairs, which an image cannot express "
                        "(the first: %s at 0x%x, %s): rebuild that code with -mword-relocations, or, for a "
                        "prebuilt library, link its ARMv5TE variant (-march=armv5te), which has none"
                        % (len(movw_movt), "" if len(movw_movt) == 1 else "s", "s" if len(movw_movt) == 1 else "",
                           reloc_name(kind), offset, where(offset) or "origin unknown"))
    if len(problems) == 1:
        raise ConvertError("unsupported relocation: " + problems[0])
    if problems:
        raise ConvertError("unsupported relocations:\n  " + "\n  ".join(problems))
    if img.code_part:
        make_room(img, moved)
    for place, _ in img.arm + img.thumb + img.data:
        if not 0 <= place <= img.code_data_bytes - 4:
            raise ConvertError("import place 0x%x lies outside the stored image" % place)
    normalise_imports(img)
    return img


def make_room(img, moved):
    """Lays a split image out with CODE_ROOM zero bytes after its code part and DATA_ROOM
    before its data: what lies in the data part moves by both, and so do the words that
    point into it (moved: their places)."""
    split, shift = img.code_part, CODE_ROOM + DATA_ROOM
    for place in moved:
        word = struct.unpack_from("<I", img.memory, place)[0]
        struct.pack_into("<I", img.memory, place, (word + shift) & 0xFFFFFFFF)
    img.memory[split:split] = bytes(shift)
    img.code_data_bytes += shift
    img.memory_size += shift
    img.code_part += CODE_ROOM

    def at(place):
        return place + shift if place >= split else place

    img.pointers = [at(p) for p in img.pointers]
    img.arm = [(at(p), n) for p, n in img.arm]
    img.thumb = [(at(p), n) for p, n in img.thumb]
    img.data = [(at(p), n) for p, n in img.data]


def normalise_imports(img):
    """Leave each import instruction as the loader expects it: B/BL with an empty offset,
    a Thumb BL pair with empty offsets, a zero data word."""
    m = img.memory
    for place, name in img.arm:
        word = struct.unpack_from("<I", m, place)[0]
        if word >> 28 == 0xF and (word >> 25) & 7 == 5:
            word = 0xEB000000  # the linker's BLX: the loader writes a BL
        elif (word >> 25) & 7 != 5:
            raise ConvertError("ARM import of %s at 0x%x is not a B or BL instruction" % (name, place))
        struct.pack_into("<I", m, place, word & 0xFF000000)
    for place, name in img.thumb:
        first, second = struct.unpack_from("<HH", m, place)
        if first >> 11 != 0x1E or second >> 11 not in (0x1F, 0x1D):
            raise ConvertError("Thumb import of %s at 0x%x is not a BL pair" % (name, place))
        struct.pack_into("<HH", m, place, 0xF000, 0xF800)
    for place, _ in img.data:
        struct.pack_into("<I", m, place, 0)


def sections_block(img):
    out = bytearray()

    def record(kind, body):
        out.extend(struct.pack("<II", kind, len(body) + 8))
        out.extend(body)

    index = {n: i for i, n in enumerate(img.names)}
    if img.names:
        body = struct.pack("<H", len(img.names)) + b"".join(n.encode("latin-1") + b"\0" for n in img.names)
        record(SYMBOLS, body)
    for kind, rows in ((ARM_IMPORTS, img.arm), (THUMB_IMPORTS, img.thumb), (DATA_IMPORTS, img.data)):
        if rows:
            body = struct.pack("<I", len(rows)) + b"".join(
                struct.pack("<HHH", p >> 16, p & 0xFFFF, index[n]) for p, n in rows)
            record(kind, body)
    if img.pointers:
        record(POINTERS, struct.pack("<I", len(img.pointers)) +
               b"".join(struct.pack("<I", p) for p in sorted(img.pointers)))
    return bytes(out)


def parse_abi(text):
    major, minor, revision = (int(x) for x in text.split("."))
    return major << 16 | minor << 8 | revision


def build_image(img, abi="4.29.1", arch=0, fpu=0, config=b"", key=None, trailer=None,
                sections=None):
    """The plain byte sequence of the image."""
    abi_word = parse_abi(abi)
    has_ext = (abi_word >> 16) > 4 or ((abi_word >> 16) == 4 and ((abi_word >> 8) & 0xFF) >= 10)
    ext = struct.pack("<II", 8, img.code_part) if has_ext else b""
    if img.code_part and not has_ext:
        raise ConvertError("split images need ABI 4.10 or later")
    sections = sections_block(img) if sections is None else sections
    config_offset = 64 + len(ext)
    sig_size = 12 + len(key_modulus(key)) if key else 0
    header = struct.pack("<IIHBBIIIIIIIIIIIII", MAGIC, abi_word, 0, arch, fpu, 0, len(sections), 0,
                         img.code_data_bytes, img.memory_size, 0, sig_size, img.entry,
                         config_offset if config else 0, len(config), img.link_base,
                         1 if trailer else 0, len(trailer) if trailer else 0)
    assert len(header) == 64
    body = header + ext + config + sections + bytes(img.memory[:img.code_data_bytes])
    if key:
        body += signature_block(body, key)
    if trailer:
        body += trailer
    return body


def compress(plain, form):
    if form in (None, "none"):
        return plain
    if form == "zlib":
        return zlib.compress(plain, 9)
    if form == "gzip":
        return gzip.compress(plain, 9, mtime=0)
    if form == "lzma":
        # The loader recognises LZMA-alone by a header that states the size (its high half 0)
        # and a dictionary of at most 9 MB; the stream still ends with its marker.
        packed = bytearray(lzma.compress(plain, format=lzma.FORMAT_ALONE,
                                         filters=[{"id": lzma.FILTER_LZMA1, "preset": 6,
                                                   "dict_size": 1 << 23}]))
        packed[5:13] = struct.pack("<Q", len(plain))
        return bytes(packed)
    raise ConvertError("unknown compression %s" % form)


# ---------------------------------------------------------------- signing

def _probable_prime(bits):
    while True:
        n = secrets.randbits(bits) | (1 << (bits - 1)) | (3 << (bits - 2)) | 1
        if all(n % p for p in (3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37)) and _miller_rabin(n):
            return n


def _miller_rabin(n, rounds=40):
    d, r = n - 1, 0
    while d % 2 == 0:
        d //= 2
        r += 1
    for _ in range(rounds):
        a = secrets.randbelow(n - 3) + 2
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(r - 1):
            x = pow(x, 2, n)
            if x == n - 1:
                break
        else:
            return False
    return True


def genkey():
    e = 65537
    while True:
        p, q = _probable_prime(512), _probable_prime(512)
        phi = (p - 1) * (q - 1)
        if p != q and phi % e and (p * q).bit_length() == 1024:
            n = p * q
            return {"n": "%x" % n, "e": "%x" % e, "d": "%x" % pow(e, -1, phi)}


def key_modulus(key):
    return int(key["n"], 16).to_bytes(128, "big")


def key_exponent(key):
    e = int(key["e"], 16)
    return e.to_bytes((e.bit_length() + 7) // 8, "big")


DIGEST_INFO_SHA1 = bytes.fromhex("3021300906052b0e03021a05000414")


def sign_digest(digest, key):
    n, d = int(key["n"], 16), int(key["d"], 16)
    k = 128
    block = b"\x00\x01" + b"\xff" * (k - 3 - len(DIGEST_INFO_SHA1) - len(digest)) + b"\x00" + \
        DIGEST_INFO_SHA1 + digest
    return pow(int.from_bytes(block, "big"), d, n).to_bytes(k, "big")


def signature_block(signed_bytes, key):
    return b"\0" * 8 + sign_digest(hashlib.sha1(signed_bytes).digest(), key) + b"\0" * 4


# ---------------------------------------------------------------- imports and dump

def imports_asm(slots):
    lines = ["@ Import labels: one per export slot. The converter turns every relocation",
             "@ against them into an import of that slot; the section is never stored.",
             "\t.section " + IMPORTS_SECTION + ",\"aw\",%nobits", "\t.balign 4"]
    for name, _, _ in slots:
        lines += ["\t.globl " + name, name + ":", "\t.space 4"]
    lines.append("\t.section .note.GNU-stack,\"\",%progbits")
    return "\n".join(lines) + "\n"


def dump(plain):
    fields = struct.unpack_from("<IIHBBIIIIIIIIIIIII", plain, 0)
    names = ["magic", "abiVersion", "reserved", "architecture", "needsFpu", "reserved",
             "sectionsSize", "reserved", "codeDataBytes", "memorySize", "reserved",
             "signatureSize", "entryOffset", "configOffset", "configLength", "linkBase",
             "trailerPresent", "trailerLength"]
    out = ["%-15s 0x%x" % (n, v) for n, v in zip(names, fields) if n != "reserved"]
    abi = fields[1]
    at = 64
    if (abi >> 16) & 0xFF and ((abi >> 16) & 0xFF, (abi >> 8) & 0xFF) >= (4, 10):
        length = struct.unpack_from("<I", plain, 64)[0]
        out.append("extension       length %d codePartSize 0x%x" % (length, struct.unpack_from("<I", plain, 68)[0] if length >= 8 else 0))
        at = 64 + 4 + min(max(length - 4, 0), 4)
    config_offset, config_length = fields[13], fields[14]
    at = max(at, config_offset) + config_length
    end = at + fields[6]
    while at < end:
        kind, size = struct.unpack_from("<II", plain, at)
        count = struct.unpack_from("<H" if kind == 0 else "<I", plain, at + 8)[0]
        out.append("section kind %d size %d count %d" % (kind, size, count))
        at += size
    return "\n".join(out)


def decompress_any(data):
    if data[:4] == struct.pack("<I", MAGIC):
        return data
    if data[:2] == b"\x1f\x8b":
        return gzip.decompress(data)
    try:
        return zlib.decompress(data)
    except zlib.error:
        return lzma.decompress(data, format=lzma.FORMAT_ALONE)


def read_input(path, what):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        raise ConvertError("cannot read the %s %s: %s" % (what, path, e.strerror))


def write_output(path, data):
    try:
        with open(path, "wb") as f:
            f.write(data)
    except OSError as e:
        raise ConvertError("cannot write %s: %s" % (path, e.strerror))


def read_key(path):
    """A key pair as genkey writes it: hexadecimal n, e and d, n of 1024 bits."""
    text = read_input(path, "key file")
    try:
        key = json.loads(text)
        n, e, d = (int(key[k], 16) for k in ("n", "e", "d"))
    except (ValueError, KeyError, TypeError, UnicodeDecodeError):
        raise ConvertError("the key file %s is not a key pair made by genkey (JSON with hexadecimal n, e and d): "
                           "make one with 'n7qconv.py genkey -o %s'" % (path, path))
    if n.bit_length() != 1024 or e < 3 or d < 1:
        raise ConvertError("the key file %s does not hold a 1024-bit RSA key pair: make one with genkey" % path)
    return key


def image_bytes(data, path):
    """The plain bytes of an image file, stored plain or compressed."""
    try:
        plain = decompress_any(data)
    except (zlib.error, lzma.LZMAError, OSError, EOFError):
        plain = b""
    if len(plain) < 64 or plain[:4] != struct.pack("<I", MAGIC):
        raise ConvertError("%s is not an image (no image header, plain or compressed)" % path)
    return plain


def target_options(data, arch, fpu):
    """The header's (architecture, needsFpu) from the --arch and --fpu texts."""
    target = target_of(Elf(data)) if "elf" in (arch, fpu) else None
    if arch == "elf":
        arch = target[0]
    else:
        try:
            arch = int(arch, 0)
        except ValueError:
            raise ConvertError("--arch %s is neither an ArchitectureId (0-255) nor 'elf'" % arch)
        if not 0 <= arch <= 255:
            raise ConvertError("--arch %d does not fit the header's byte (0-255)" % arch)
    fpu = target[1] if fpu == "elf" else 1 if fpu == "yes" else 0
    return arch, fpu


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="command", required=True)
    c = sub.add_parser("convert")
    c.add_argument("elf")
    c.add_argument("-o", "--output", required=True)
    c.add_argument("--split", action="store_true", help="store code and data as separate parts")
    c.add_argument("--config", help="configuration text to embed")
    c.add_argument("--abi", default="4.29.1")
    c.add_argument("--arch", default="0",
                   help="ArchitectureId of the code (0 ARM4T ... 12 ARM7), or 'elf': what the ELF's build "
                        "attributes say it was compiled for")
    c.add_argument("--fpu", nargs="?", const="yes", default="no", choices=["yes", "no", "elf"],
                   help="mark the image as needing an FPU (alone or 'yes'), or 'elf': when the ELF's build "
                        "attributes allow VFP or SIMD instructions")
    c.add_argument("--sign", help="key file from genkey: append a signature block")
    c.add_argument("--trailer", help="file appended as the trailer")
    c.add_argument("--compress", choices=["none", "zlib", "gzip", "lzma"], default="none")
    i = sub.add_parser("imports")
    i.add_argument("-o", "--output", required=True)
    g = sub.add_parser("genkey")
    g.add_argument("-o", "--output", required=True)
    d = sub.add_parser("dump")
    d.add_argument("image")
    a = ap.parse_args(argv)
    try:
        if a.command == "convert":
            data = read_input(a.elf, "ELF file")
            img = convert_elf(data, split=a.split)
            arch, fpu = target_options(data, a.arch, a.fpu)
            config = read_input(a.config, "configuration file") if a.config else b""
            key = read_key(a.sign) if a.sign else None
            trailer = read_input(a.trailer, "trailer file") if a.trailer else None
            plain = build_image(img, abi=a.abi, arch=arch, fpu=fpu, config=config,
                                key=key, trailer=trailer)
            write_output(a.output, compress(plain, a.compress))
        elif a.command == "imports":
            write_output(a.output, imports_asm(read_slots()).encode())
        elif a.command == "genkey":
            try:
                fd = os.open(a.output, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
            except OSError as e:
                raise ConvertError("cannot write %s: %s" % (a.output, e.strerror))
            with os.fdopen(fd, "w") as f:
                json.dump(genkey(), f)
        elif a.command == "dump":
            plain = image_bytes(read_input(a.image, "image"), a.image)
            try:
                text = dump(plain)
            except struct.error:
                raise ConvertError("%s is cut off: it ends inside its header or sections" % a.image)
            print(text)
    except ConvertError as e:
        print("n7qconv: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
