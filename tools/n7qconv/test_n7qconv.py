"""Tests of the image converter and the SigKeyBlock patch tool.

Fixtures are small freestanding programs built with the ARM cross compiler (N7Q_APP_CC)."""

import gzip
import hashlib
import json
import lzma
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, ".."))
import n7qconv  # noqa: E402
import sigkey_patch  # noqa: E402

CC = os.environ.get("N7Q_APP_CC", "arm-linux-gnueabi-gcc")
# Debian's armel cross compiler: builds for ARMv4T and ARMv5, where the linker adds stubs.
ARMEL_CC = os.environ.get("N7Q_ARMEL_CC", "arm-linux-gnueabi-gcc")
ARMEL_FLAGS = ["-mfloat-abi=soft", "-O2", "-ffreestanding", "-nostdlib", "-fno-pic", "-mword-relocations",
               "-fno-unwind-tables", "-fno-asynchronous-unwind-tables", "-fno-stack-protector",
               "-fno-optimize-sibling-calls", "-fsigned-char"]
SDK = os.environ.get("N7Q_SDK", os.path.join(HERE, "..", "..", "demo", "sdk"))
FLAGS = ["-march=armv7-a", "-mfloat-abi=softfp", "-mfpu=vfpv3-d16", "-O2", "-ffreestanding", "-nostdlib",
         "-fno-pic", "-fno-unwind-tables", "-fno-asynchronous-unwind-tables", "-fno-stack-protector",
         "-fno-optimize-sibling-calls", "-fsigned-char"]

APP = r"""
void n7qDebugOutputString(const char*);
int n7qFileCheckExists(const char*);
unsigned n7qSocketHostToNet32(unsigned);
unsigned (*table[2])(unsigned) = {n7qSocketHostToNet32, 0};
int data_word = 5;
const char* volatile text = "hello";
int _start(int a) {
  n7qDebugOutputString(text);
  return n7qFileCheckExists(text) + data_word + (int)table[1];
}
"""


class Build:
    """Compiles and links one fixture in a temporary folder."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory()
        self.imports = os.path.join(self.dir.name, "imports.S")
        with open(self.imports, "w") as f:
            f.write(n7qconv.imports_asm(n7qconv.read_slots()))

    def elf(self, source, extra=(), link=(), cc=None, flags=None, static=("-static", "-no-pie", "-Wl,-q")):
        c = os.path.join(self.dir.name, "app.c")
        with open(c, "w") as f:
            f.write(source)
        out = os.path.join(self.dir.name, "app.elf")
        cmd = [cc or CC] + (FLAGS if flags is None else flags) + list(extra) + list(static) + [
            "-Wl,-T," + os.path.join(SDK, "app.ld"), "-Wl,--build-id=none",
            "-Wl,--no-warn-rwx-segments", c, self.imports] + list(link)
        subprocess.run(cmd + ["-o", out], check=True, capture_output=True)
        with open(out, "rb") as f:
            return f.read()

    def obj(self, source):
        c = os.path.join(self.dir.name, "obj.c")
        with open(c, "w") as f:
            f.write(source)
        out = os.path.join(self.dir.name, "obj.o")
        subprocess.run([CC] + FLAGS + ["-c", c, "-o", out], check=True, capture_output=True)
        with open(out, "rb") as f:
            return f.read()

    def armel_elf(self, parts, link=()):
        """parts: [(source, flags)], each compiled on its own (so ARM and Thumb can mix)."""
        objects = []
        for i, (source, flags) in enumerate(parts):
            c = os.path.join(self.dir.name, "part%d.c" % i)
            with open(c, "w") as f:
                f.write(source)
            objects.append(c[:-2] + ".o")
            subprocess.run([ARMEL_CC] + ARMEL_FLAGS + list(flags) + ["-c", c, "-o", objects[-1]],
                           check=True, capture_output=True)
        out = os.path.join(self.dir.name, "armel.elf")
        subprocess.run([ARMEL_CC] + ARMEL_FLAGS + list(parts[0][1]) +
                       ["-static", "-no-pie", "-Wl,-q", "-Wl,-T," + os.path.join(SDK, "app.ld"),
                        "-Wl,--build-id=none", "-Wl,--no-warn-rwx-segments"] + objects + [self.imports] +
                       list(link) + ["-o", out], check=True, capture_output=True)
        with open(out, "rb") as f:
            return f.read()


def parse_sections(block):
    """[(kind, payload)] with payload: names, or [(place, index)], or [place]."""
    out, at = [], 0
    while at < len(block):
        kind, size = struct.unpack_from("<II", block, at)
        body = block[at + 8:at + size]
        if kind == 0:
            count = struct.unpack_from("<H", body)[0]
            out.append((kind, [n.decode() for n in body[2:].split(b"\0")[:count]]))
        elif kind == 1:
            count = struct.unpack_from("<I", body)[0]
            out.append((kind, list(struct.unpack_from("<%dI" % count, body, 4))))
        else:
            count = struct.unpack_from("<I", body)[0]
            recs = []
            for i in range(count):
                hi, lo, index = struct.unpack_from("<HHH", body, 4 + 6 * i)
                recs.append((hi << 16 | lo, index))
            out.append((kind, recs))
        at += size
    return out


def header(plain):
    names = ["magic", "abi", "r0", "arch", "fpu", "r1", "sectionsSize", "r2", "codeDataBytes", "memorySize",
             "r3", "signatureSize", "entryOffset", "configOffset", "configLength", "linkBase",
             "trailerPresent", "trailerLength"]
    return dict(zip(names, struct.unpack_from("<IIHBBIIIIIIIIIIIII", plain)))


class ConverterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.build = Build()
        cls.arm_elf = cls.build.elf(APP, ["-marm", "-mword-relocations"])
        cls.thumb_elf = cls.build.elf(APP, ["-mthumb", "-mword-relocations"])

    def layout(self, plain):
        h = header(plain)
        at = 72 + h["configLength"]
        sections = plain[at:at + h["sectionsSize"]]
        memory = plain[at + h["sectionsSize"]:at + h["sectionsSize"] + h["codeDataBytes"]]
        return h, parse_sections(sections), memory

    def test_slot_table_and_hash(self):
        slots = n7qconv.read_slots()
        self.assertEqual(len(slots), 507)
        self.assertEqual(slots[0], ("eglBindAPI", 0x74, "Gl"))
        self.assertEqual(slots[506][0], "n7qVideoUnRegister")
        # Same reference values as the loader's own test.
        self.assertEqual(n7qconv.name_hash("eglBindAPI"), 0x2D2037D4)
        self.assertEqual(n7qconv.name_hash("\xe9t\xe9"), 0x0B865FEB)

    def test_arm_image_header_imports_and_relocations(self):
        img = n7qconv.convert_elf(self.arm_elf)
        plain = n7qconv.build_image(img, config=b"[N7Q]\n")
        h, sections, memory = self.layout(plain)
        self.assertEqual(h["magic"], 0x4B39565A)
        self.assertEqual(h["abi"], 0x00041D01)
        self.assertEqual(h["linkBase"], 0x10000)
        self.assertEqual((h["configOffset"], h["configLength"]), (72, 6))
        self.assertEqual(struct.unpack_from("<II", plain, 64), (8, 0))
        self.assertEqual(plain[72:78], b"[N7Q]\n")
        self.assertEqual(h["memorySize"] % 4, 0)
        self.assertLessEqual(h["codeDataBytes"], h["memorySize"])
        self.assertEqual(len(plain), 72 + 6 + h["sectionsSize"] + h["codeDataBytes"])
        kinds = [k for k, _ in sections]
        self.assertEqual(kinds[0], 0)  # symbols come before the imports that use them
        names = sections[0][1]
        self.assertEqual(set(names), {"n7qDebugOutputString", "n7qFileCheckExists", "n7qSocketHostToNet32"})
        by_kind = dict(sections)
        arm = by_kind[2]
        self.assertEqual(sorted(names[i] for _, i in arm), ["n7qDebugOutputString", "n7qFileCheckExists"])
        for place, _ in arm:
            word = struct.unpack_from("<I", memory, place)[0]
            self.assertEqual(word & 0x0E000000, 0x0A000000)  # a B/BL ...
            self.assertEqual(word & 0xFFFFFF, 0)               # ... with its offset left for the loader
        data = by_kind[4]
        self.assertEqual([names[i] for _, i in data], ["n7qSocketHostToNet32"])
        self.assertEqual(struct.unpack_from("<I", memory, data[0][0])[0], 0)
        # Every pointer relocation holds a link-space address inside the image.
        for place in by_kind[1]:
            word = struct.unpack_from("<I", memory, place)[0]
            self.assertTrue(0x10000 <= word < 0x10000 + h["memorySize"], hex(word))
        self.assertNotIn(3, by_kind)

    def test_thumb_image_uses_thumb_imports(self):
        img = n7qconv.convert_elf(self.thumb_elf)
        plain = n7qconv.build_image(img)
        h, sections, memory = self.layout(plain)
        by_kind = dict(sections)
        self.assertNotIn(2, by_kind)
        self.assertEqual(len(by_kind[3]), 2)
        for place, _ in by_kind[3]:
            self.assertEqual(struct.unpack_from("<HH", memory, place), (0xF000, 0xF800))
        self.assertEqual(h["entryOffset"] & 1, 1)  # Thumb entry keeps its state bit

    def test_split_image(self):
        img = n7qconv.convert_elf(self.arm_elf, split=True)
        plain = n7qconv.build_image(img)
        code_part = struct.unpack_from("<I", plain, 68)[0]
        h, sections, memory = self.layout(plain)
        self.assertGreater(code_part, 0)
        self.assertEqual(code_part % 4, 0)
        self.assertLessEqual(code_part, h["codeDataBytes"])
        words = [struct.unpack_from("<I", memory, p)[0] for p in dict(sections)[1]]
        self.assertTrue(any(w >= 0x10000 + code_part for w in words))  # a pointer into the data part
        with self.assertRaises(n7qconv.ConvertError):
            n7qconv.build_image(img, abi="4.9.0")

    def test_unsupported_relocations_are_named(self):
        # A prebuilt library: an archive whose member was built without -mword-relocations.
        d = self.build.dir.name
        lib_c, lib_o, lib_a = (os.path.join(d, n) for n in ("lib.c", "libpart.o", "libx.a"))
        with open(lib_c, "w") as f:
            f.write("int shared_value = 4;\nint LibRead(void) { return shared_value; }\n")
        subprocess.run([CC] + FLAGS + ["-mthumb", "-c", lib_c, "-o", lib_o], check=True, capture_output=True)
        subprocess.run(["arm-linux-gnueabi-ar", "rcs", lib_a, lib_o], check=True, capture_output=True)
        uses_lib = "int LibRead(void);\nint _start(void) { return LibRead(); }\n"
        tail = "void n7qDebugOutputString(const char*);\nvoid _start(void) { n7qDebugOutputString(0); }\n"
        fix = ["rebuild that code with -mword-relocations", "link its ARMv5TE variant"]
        rows = [
            # (source, flags, link, texts the refusal must hold)
            (APP, ["-marm"], [], ["R_ARM_MOVW_ABS_NC at 0x", "in function _start", "from app.c"] + fix),
            (APP, ["-mthumb"], [], ["R_ARM_THM_MOVW_ABS_NC at 0x", "in function _start", "from app.c"] + fix),
            (uses_lib, ["-marm", "-mword-relocations"], [lib_a],
             ["R_ARM_THM_MOVW_ABS_NC at 0x", "in function LibRead", "from lib.c"] + fix),
            (tail, ["-mthumb", "-foptimize-sibling-calls", "-mword-relocations"], [],
             ["R_ARM_THM_JUMP24 at 0x", "against import n7qDebugOutputString"]),
        ]
        for source, flags, link, texts in rows:
            elf = self.build.elf(source, flags, link)
            with self.assertRaises(n7qconv.ConvertError) as e:
                n7qconv.convert_elf(elf)
            for text in texts:
                self.assertIn(text, str(e.exception), " ".join(flags))
        # All of a program's pairs are one line that counts them.
        elf = n7qconv.Elf(self.build.elf(EDGES % {"code_past": 0, "data_before": 2}, ["-marm"]))
        pairs = sum(1 for rs in elf.sections if rs.type == n7qconv.SHT_REL
                    for k in range(rs.size // 8)
                    if struct.unpack_from("<I", elf.contents(rs), k * 8 + 4)[0] & 0xFF in n7qconv.MOVW_MOVT)
        self.assertGreaterEqual(pairs, 2)
        with self.assertRaises(n7qconv.ConvertError) as e:
            n7qconv.convert_elf(elf.data)
        self.assertIn("%d relocations build addresses from MOVW/MOVT pairs" % pairs, str(e.exception))
        self.assertNotIn("\n", str(e.exception))
        # The library's own code is not blamed on the program that calls it.
        with self.assertRaises(n7qconv.ConvertError) as e:
            n7qconv.convert_elf(self.build.elf(uses_lib, ["-marm", "-mword-relocations"], [lib_a]))
        self.assertNotIn("from app.c", str(e.exception))
        self.assertNotIn("in function _start", str(e.exception))

    def test_undefined_symbols_are_refused(self):
        src = "void nothere(void);\nint _start(void) { nothere(); return 0; }\n"
        elf = self.build.elf(src, ["-marm"], ["-Wl,--unresolved-symbols=ignore-all"])
        with self.assertRaises(n7qconv.ConvertError) as e:
            n7qconv.convert_elf(elf)
        self.assertIn("undefined symbol nothere", str(e.exception))
        # A strong one stays refused beside weak ones, which are 0.
        src = ("extern int maybe __attribute__((weak));\nvoid nothere(void);\n"
               "int* volatile where = &maybe;\nint _start(void) { nothere(); return where != 0; }\n")
        elf = self.build.elf(src, ["-marm", "-mword-relocations"], ["-Wl,--unresolved-symbols=ignore-all"])
        with self.assertRaises(n7qconv.ConvertError) as e:
            n7qconv.convert_elf(elf)
        self.assertIn("undefined symbol nothere", str(e.exception))
        self.assertNotIn("maybe", str(e.exception))

    def test_undefined_weak_symbols_are_zero(self):
        src = ("extern int weak_value __attribute__((weak));\n"
               "extern void weak_call(void) __attribute__((weak));\n"
               "int* volatile where = &weak_value;\n"
               "void (*volatile call)(void) = weak_call;\n"
               "int _start(void) { if (weak_call) weak_call(); return where != 0; }\n")
        for flags in (["-marm", "-mword-relocations"], ["-mthumb", "-mword-relocations"]):
            elf = self.build.elf(src, flags)
            img = n7qconv.convert_elf(elf)
            symbols = {name: value for name, value, _, _ in n7qconv.Elf(elf).symbols}
            for name in ("where", "call"):
                place = symbols[name] - img.link_base
                self.assertEqual(struct.unpack_from("<I", img.memory, place)[0], 0, name)
                self.assertNotIn(place, img.pointers, name + ": 0 is no address to move")

    def test_architecture_and_fpu_from_the_build_attributes(self):
        soft = [f for f in ARMEL_FLAGS if f != "-mfloat-abi=soft"]
        rows = [
            # (compiler, flags, ArchitectureId, needsFpu)
            (CC, FLAGS, 12, 1),                                          # the SDK's app.flags
            (CC, [f for f in FLAGS if not f.startswith("-mfpu")] + ["-mfloat-abi=soft"], 12, 0),
            (ARMEL_CC, soft + ["-march=armv5te", "-mfloat-abi=soft"], 3, 0),
            (ARMEL_CC, soft + ["-march=armv4t", "-mfloat-abi=soft"], 0, 0),
            (ARMEL_CC, soft + ["-march=armv6", "-mfloat-abi=softfp", "-mfpu=vfp"], 5, 1),
        ]
        with tempfile.TemporaryDirectory() as d:
            path, out = os.path.join(d, "app.elf"), os.path.join(d, "app.n7q")
            for cc, flags, arch, fpu in rows:
                what = " ".join(f for f in flags if f.startswith(("-march", "-mf")))
                elf = self.build.elf(APP, ["-marm", "-mword-relocations"], cc=cc, flags=flags)
                self.assertEqual(n7qconv.target_of(n7qconv.Elf(elf)), (arch, fpu), what)
                with open(path, "wb") as f:
                    f.write(elf)
                self.assertEqual(n7qconv.main(["convert", path, "-o", out, "--arch", "elf", "--fpu", "elf"]), 0)
                with open(out, "rb") as f:
                    h = header(f.read())
                self.assertEqual((h["arch"], h["fpu"]), (arch, fpu), what)
            # Given numbers stay as given.
            self.assertEqual(n7qconv.main(["convert", path, "-o", out, "--arch", "7", "--fpu"]), 0)
            with open(out, "rb") as f:
                h = header(f.read())
            self.assertEqual((h["arch"], h["fpu"]), (7, 1))

    def test_compressed_forms_hold_the_same_bytes(self):
        plain = n7qconv.build_image(n7qconv.convert_elf(self.arm_elf))
        z = n7qconv.compress(plain, "zlib")
        self.assertEqual(z[0], 0x78)
        self.assertEqual(zlib.decompress(z), plain)
        g = n7qconv.compress(plain, "gzip")
        self.assertEqual(g[:3], b"\x1f\x8b\x08")
        self.assertEqual(gzip.decompress(g), plain)
        x = n7qconv.compress(plain, "lzma")
        # LZMA-alone: properties, a dictionary of at most 9 MB, the size with a zero high half.
        self.assertLessEqual(x[0], 225)
        self.assertLessEqual(struct.unpack_from("<I", x, 1)[0], 0x900000)
        self.assertEqual(struct.unpack_from("<Q", x, 5)[0], len(plain))
        self.assertEqual(lzma.decompress(x, format=lzma.FORMAT_ALONE), plain)
        for form in (z, g, x):
            self.assertEqual(n7qconv.decompress_any(form), plain)

    def test_signature_block_and_trailer(self):
        key = n7qconv.genkey()
        n, e = int(key["n"], 16), int(key["e"], 16)
        self.assertEqual(n.bit_length(), 1024)
        plain = n7qconv.build_image(n7qconv.convert_elf(self.arm_elf), key=key, trailer=b"TRAILER!")
        h = header(plain)
        self.assertEqual(h["signatureSize"], 140)
        self.assertEqual((h["trailerPresent"], h["trailerLength"]), (1, 8))
        self.assertEqual(plain[-8:], b"TRAILER!")
        signed_end = len(plain) - 8 - 140
        block = plain[signed_end:signed_end + 140]
        signature = int.from_bytes(block[8:136], "big")
        m = pow(signature, e, n).to_bytes(128, "big")
        digest = hashlib.sha1(plain[:signed_end]).digest()
        self.assertEqual(m, b"\x00\x01" + b"\xff" * 90 + b"\x00" + n7qconv.DIGEST_INFO_SHA1 + digest)

    def test_command_line_reports_errors(self):
        with tempfile.TemporaryDirectory() as d:
            bad = os.path.join(d, "bad.elf")
            with open(bad, "wb") as f:
                f.write(b"not an elf")
            self.assertEqual(n7qconv.main(["convert", bad, "-o", os.path.join(d, "x.n7q")]), 1)
            key = os.path.join(d, "key.json")
            self.assertEqual(n7qconv.main(["genkey", "-o", key]), 0)
            self.assertEqual(os.stat(key).st_mode & 0o077, 0)  # the private key stays private


CALLER = "int callee(int);\nint _start(int a) { return callee(a) + 1; }\n"
CALLEE = "int callee(int a) { return a * 3; }\n"
FAR_CALLEE = '__attribute__((section(".far"), noinline)) int callee(int a) { return a * 5; }\n'


class LinkerStubTest(unittest.TestCase):
    """ELF files in which the linker added interworking glue or branch veneers: their
    literal target addresses have no relocation record, so the converter refuses them."""

    @classmethod
    def setUpClass(cls):
        cls.build = Build()

    def refused(self, elf):
        with self.assertRaises(n7qconv.ConvertError) as e:
            n7qconv.convert_elf(elf)
        return str(e.exception)

    def test_each_stub_kind_is_named_with_its_remedy(self):
        v4t, v5 = ["-march=armv4t"], ["-march=armv5te"]
        rows = [
            ("ARMv4T ARM calls Thumb", [(CALLER, v4t + ["-marm"]), (CALLEE, v4t + ["-mthumb"])], [],
             "__callee_from_arm at 0x", "interworking glue for callee", "--use-blx"),
            ("ARMv4T Thumb calls ARM", [(CALLER, v4t + ["-mthumb"]), (CALLEE, v4t + ["-marm"])], [],
             "__callee_from_thumb at 0x", "interworking glue for callee", "--use-blx"),
            ("Thumb BL beyond 4 MB", [(CALLER + FAR_CALLEE, v5 + ["-mthumb"])],
             ["-Wl,--section-start=.far=0x510000"], "__callee_veneer at 0x", "branch veneer for callee",
             "within the branch range"),
            ("ARM BL beyond 32 MB", [(CALLER + FAR_CALLEE, v5 + ["-marm"])],
             ["-Wl,--section-start=.far=0x2110000"], "__callee_veneer at 0x", "branch veneer for callee",
             "within the branch range"),
        ]
        for what, parts, link, *texts in rows:
            message = self.refused(self.build.armel_elf(parts, link))
            self.assertIn("linker-generated stubs", message, what)
            for text in texts:
                self.assertIn(text, message, what)

    def test_remedies_give_images_without_stubs(self):
        # The same calls linked as advised: BLX across the instruction sets, the callee in reach.
        v5 = ["-march=armv5te"]
        for parts, link in [([(CALLER, v5 + ["-marm"]), (CALLEE, v5 + ["-mthumb"])], ["-Wl,--use-blx"]),
                            ([(CALLER, v5 + ["-mthumb"]), (CALLEE, v5 + ["-marm"])], ["-Wl,--use-blx"]),
                            ([(CALLER + FAR_CALLEE, v5 + ["-mthumb"])], ["-Wl,--section-start=.far=0x300000"])]:
            img = n7qconv.convert_elf(self.build.armel_elf(parts, link))
            self.assertGreater(img.code_data_bytes, 0)

    def test_command_line_writes_no_image(self):
        elf = self.build.armel_elf([(CALLER, ["-march=armv4t", "-marm"]), (CALLEE, ["-march=armv4t", "-mthumb"])])
        with tempfile.TemporaryDirectory() as d:
            path, out = os.path.join(d, "glue.elf"), os.path.join(d, "glue.n7q")
            with open(path, "wb") as f:
                f.write(elf)
            self.assertEqual(n7qconv.main(["convert", path, "-o", out]), 1)
            self.assertFalse(os.path.exists(out))


class EntryPointTest(unittest.TestCase):
    """The converter refuses an entry point the loader would refuse."""

    @classmethod
    def setUpClass(cls):
        cls.build = Build()

    def test_entry_must_be_stored_code(self):
        # The entry symbol in the zero-filled memory after the stored bytes.
        src = "int n7qDebugOutputString(const char*);\nint table[64];\nint app(void) { return table[3]; }\n"
        elf = self.build.elf(src, ["-marm", "-mword-relocations"], ["-Wl,--entry=table"])
        with self.assertRaises(n7qconv.ConvertError) as e:
            n7qconv.convert_elf(elf)
        self.assertIn("lies outside the image's code", str(e.exception))


EDGES = r"""
/* The data part's first table, walked through a literal of "table - 4"; read-only words
   that end where the data part starts; pointers just outside both. */
int table[8] = {1, 2, 3, 4, 5, 6, 7, 8};
__attribute__((aligned(16))) static const int kWords[4] = {10, 20, 30, 40};
const int* volatile words_end = &kWords[4];
const int* volatile words_far = &kWords[4 + %(code_past)d];
int* volatile before_table = &table[-%(data_before)d];
int tail[2] = {100, 200};
int* volatile tail_end = &tail[2];
__attribute__((noinline)) int Sum(int n) {
  int s = 0;
  for (int i = 0; i < n; ++i) s += table[i];
  return s;
}
int _start(void) { return Sum(8) + *words_end + *before_table + *tail_end; }
"""


def loaded_words(elf_data, img, code_base=0x100000, data_base=0x300000):
    """[(place, symbol, addend, want, got)] for every absolute word of the ELF file: the address the
    loader gives it in the image (rebased by the part its value lies in), against that of its
    symbol's section in the image plus the word's addend."""
    elf = n7qconv.Elf(elf_data)
    link, code_part = img.link_base, img.code_part
    split = min(s.addr for s in elf.sections if s.flags & n7qconv.SHF_WRITE and s.flags & n7qconv.SHF_ALLOC)
    shift = img.code_data_bytes - (max(s.addr + s.size for s in elf.sections if s.flags & n7qconv.SHF_ALLOC and
                                       s.type != n7qconv.SHT_NOBITS) - link)

    def loaded(offset):  # an image offset (after the converter's layout) in memory
        return data_base + offset - code_part if code_part and offset >= code_part else code_base + offset

    def image_offset(addr):  # a link address of the ELF file in the image
        return addr - link + (shift if code_part and addr - link >= split - link else 0)

    rows = []
    for rs in elf.sections:
        if rs.type != n7qconv.SHT_REL or not elf.sections[rs.info].flags & n7qconv.SHF_ALLOC:
            continue
        raw = elf.contents(rs)
        for k in range(rs.size // 8):
            offset, info = struct.unpack_from("<II", raw, k * 8)
            name, value, _, shndx = elf.symbols[info >> 8]
            if info & 0xFF != n7qconv.R_ARM_ABS32 or shndx in (0, n7qconv.SHN_ABS) or \
                    elf.sections[shndx].name == n7qconv.IMPORTS_SECTION:
                continue
            section = elf.sections[shndx]
            place = image_offset(offset)
            word = struct.unpack_from("<I", img.memory, place)[0]
            addend = struct.unpack_from("<I", elf_data, elf.sections[rs.info].offset + offset -
                                        elf.sections[rs.info].addr)[0] - section.addr
            rows.append((offset, name or section.name, addend, loaded(image_offset(section.addr)) + addend,
                         loaded(word - link)))
    return rows


class SplitEdgeTest(unittest.TestCase):
    """A split image's absolute words reach the part of their symbol, also a little outside it."""

    @classmethod
    def setUpClass(cls):
        cls.build = Build()

    def edges(self, code_past=0, data_before=2, flags=("-marm", "-mword-relocations")):
        return self.build.elf(EDGES % {"code_past": code_past, "data_before": data_before}, list(flags))

    def test_words_near_the_split_reach_their_part(self):
        for flags in (["-marm", "-mword-relocations"], ["-mthumb", "-mword-relocations"]):
            elf = self.edges(flags=flags)
            symbols = {name: value for name, value, _, _ in n7qconv.Elf(elf).symbols}
            # The fixture lies at the edges: its words end where the data part starts, and
            # the compiler's literal for table's loop points below it.
            self.assertEqual(symbols["kWords"] + 16, symbols["table"])
            rows = loaded_words(elf, n7qconv.convert_elf(elf, split=True))
            self.assertIn((".data", -4), [(symbol, addend) for _, symbol, addend, _, _ in rows])
            for offset, symbol, _, want, got in rows:
                self.assertEqual(hex(got), hex(want), "%s word at 0x%x for %s" % (flags[0], offset, symbol))
            # The same with the whole image in one block.
            for offset, symbol, _, want, got in loaded_words(elf, n7qconv.convert_elf(elf)):
                self.assertEqual(hex(got), hex(want), "unsplit word at 0x%x for %s" % (offset, symbol))
        # Another program, split.
        calls = self.build.elf(APP, ["-marm", "-mword-relocations"])
        for offset, symbol, _, want, got in loaded_words(calls, n7qconv.convert_elf(calls, split=True)):
            self.assertEqual(hex(got), hex(want), "calls word at 0x%x for %s" % (offset, symbol))

    def test_words_beyond_the_room_are_refused_by_place(self):
        rows = [
            # (fixture, texts of the refusal)
            ({"data_before": n7qconv.DATA_ROOM // 4 + 1}, ["R_ARM_ABS32 at 0x", "table-%d" % (n7qconv.DATA_ROOM + 4),
                                                           "bytes before the data part", "from app.c"]),
            ({"code_past": n7qconv.CODE_ROOM // 4}, ["R_ARM_ABS32 at 0x", "+%d" % (16 + n7qconv.CODE_ROOM),
                                                     "bytes past the code part", "from app.c"]),
        ]
        for fixture, texts in rows:
            elf = self.edges(**fixture)
            with self.assertRaises(n7qconv.ConvertError) as e:
                n7qconv.convert_elf(elf, split=True)
            for text in texts + ["convert without --split"]:
                self.assertIn(text, str(e.exception), fixture)
            self.assertEqual(str(e.exception).count("\n"), 0, str(e.exception))
            n7qconv.convert_elf(elf)  # unsplit, each part moves with the other
        # Just inside the room: converted, and every word where it belongs.
        elf = self.edges(code_past=n7qconv.CODE_ROOM // 4 - 1, data_before=n7qconv.DATA_ROOM // 4)
        for offset, symbol, _, want, got in loaded_words(elf, n7qconv.convert_elf(elf, split=True)):
            self.assertEqual(hex(got), hex(want), "word at 0x%x for %s" % (offset, symbol))


# Debian's armhf cross compiler: its default is the hard-float calling convention.
HARD_CC = os.environ.get("N7Q_HARD_CC", "arm-linux-gnueabihf-gcc")
CONVERTER = os.path.join(HERE, "n7qconv.py")


class RefusalTest(unittest.TestCase):
    """Inputs the converter must refuse with one line naming the cause and the fix."""

    @classmethod
    def setUpClass(cls):
        cls.build = Build()
        cls.dir = tempfile.TemporaryDirectory()
        d = cls.dir.name
        good = cls.build.elf(APP, ["-marm", "-mword-relocations"])
        pic = FLAGS[:FLAGS.index("-fno-pic")] + FLAGS[FLAGS.index("-fno-pic") + 1:] + ["-fPIE"]
        hard = [f for f in FLAGS if not f.startswith("-mfloat-abi")] + ["-mfloat-abi=hard"]
        files = {
            "good.elf": good,
            "no_relocs.elf": cls.build.elf(APP, ["-marm", "-mword-relocations"], static=("-static", "-no-pie")),
            "hard.elf": cls.build.elf(APP, ["-marm", "-mword-relocations"], cc=HARD_CC, flags=hard),
            "pie.elf": cls.build.elf(APP, ["-marm"], flags=pic, static=("-pie", "-Wl,-q")),
            "shared.elf": cls.build.elf(APP, ["-marm"], flags=pic, static=("-shared", "-Wl,-q")),
            "object.o": cls.build.obj(APP),
            "movw.elf": cls.build.elf(APP, ["-marm"]),
            "stubs.elf": cls.build.armel_elf([(CALLER, ["-march=armv4t", "-marm"]),
                                              (CALLEE, ["-march=armv4t", "-mthumb"])]),
            "edges.elf": cls.build.elf(EDGES % {"code_past": 0, "data_before": 100}, ["-marm", "-mword-relocations"]),
            "short.elf": good[:40],
            "cut.elf": good[:300],
            "not_json.json": b"n=1234",
            "no_d.json": json.dumps({"n": "%x" % (1 << 1023 | 1), "e": "10001"}).encode(),
            "small.json": json.dumps({"n": "ff", "e": "3", "d": "7"}).encode(),
            "random.n7q": bytes(range(256)) * 4,
            "cut.n7q": None,
        }
        for name, data in files.items():
            if data is not None:
                with open(os.path.join(d, name), "wb") as f:
                    f.write(data)
        out = os.path.join(d, "good.n7q")
        cls.run_converter(["convert", os.path.join(d, "good.elf"), "-o", out])
        with open(out, "rb") as f:
            image = f.read()
        with open(os.path.join(d, "cut.n7q"), "wb") as f:
            f.write(image[:70])

    @classmethod
    def run_converter(cls, args):
        return subprocess.run([sys.executable, CONVERTER] + args, capture_output=True, text=True)

    def test_each_refusal_is_one_line_with_cause_and_fix(self):
        d = self.dir.name

        def convert(elf, *more):
            return ["convert", os.path.join(d, elf), "-o", os.path.join(d, "out.n7q")] + list(more)

        rows = [
            (convert("no_relocs.elf"), "has no relocation sections", "link with -Wl,-q"),
            (convert("hard.elf"), "hard-float", "-mfloat-abi=softfp"),
            (convert("pie.elf"), "dynamically linked or position-independent", "link statically, without -pie"),
            (convert("shared.elf"), "dynamically linked or position-independent", "-static -no-pie"),
            (convert("object.o"), "not linked (an object file)", "link it with the import labels"),
            (convert("stubs.elf"), "linker-generated stubs", "--use-blx"),
            (convert("movw.elf"), "relocations build addresses from MOVW/MOVT pairs", "-mword-relocations"),
            (convert("edges.elf", "--split"), "bytes before the data part", "convert without --split"),
            (convert("missing.elf"), "cannot read the ELF file", "No such file"),
            (convert("short.elf"), "cut off", "ELF"),
            (convert("cut.elf"), "damaged or cut off", "section table"),
            (convert("good.elf", "--config", os.path.join(d, "missing.wqt")), "cannot read the configuration file",
             "missing.wqt"),
            (convert("good.elf", "--sign", os.path.join(d, "missing.json")), "cannot read the key file", "No such file"),
            (convert("good.elf", "--sign", os.path.join(d, "not_json.json")), "not a key pair made by genkey",
             "genkey -o"),
            (convert("good.elf", "--sign", os.path.join(d, "no_d.json")), "not a key pair made by genkey", "genkey"),
            (convert("good.elf", "--sign", os.path.join(d, "small.json")), "1024-bit RSA key pair", "genkey"),
            (["dump", os.path.join(d, "random.n7q")], "is not an image", "no image header"),
            (["dump", os.path.join(d, "cut.n7q")], "is cut off", "header or sections"),
            (["dump", os.path.join(d, "missing.n7q")], "cannot read the image", "No such file"),
        ]
        for args, cause, fix in rows:
            what = " ".join(os.path.basename(a) for a in args)
            if os.path.exists(os.path.join(d, "out.n7q")):
                os.remove(os.path.join(d, "out.n7q"))
            r = self.run_converter(args)
            self.assertEqual(r.returncode, 1, what + ": " + r.stderr)
            self.assertNotIn("Traceback", r.stderr, what)
            self.assertEqual(r.stderr.count("\n"), 1, what + ": " + r.stderr)
            self.assertTrue(r.stderr.startswith("n7qconv: "), what)
            self.assertIn(cause, r.stderr, what)
            self.assertIn(fix, r.stderr, what)
            self.assertFalse(os.path.exists(os.path.join(d, "out.n7q")), what + ": an image was written")

    def test_the_good_fixture_converts_and_dumps(self):
        # The refusals above are of their inputs: the same program linked as advised passes.
        d = self.dir.name
        out = os.path.join(d, "again.n7q")
        self.assertEqual(self.run_converter(["convert", os.path.join(d, "good.elf"), "-o", out]).returncode, 0)
        r = self.run_converter(["dump", out])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("magic           0x4b39565a", r.stdout)


class SigKeyPatchTest(unittest.TestCase):
    def blob(self):
        block = sigkey_patch.MARKER + bytes([128]) + bytes(128) + bytes([3]) + bytes([1, 0, 1]) + bytes(10) + b"\0"
        self.assertEqual(len(block), sigkey_patch.BLOCK_SIZE)
        return b"head" * 10 + block + b"tail"

    def test_patch_key_and_flag(self):
        data = self.blob()
        at = data.index(sigkey_patch.MARKER) + 24
        modulus = bytes(range(1, 129))
        out = sigkey_patch.patch(data, modulus, b"\x01\x00\x01", 0)
        self.assertEqual(len(out), len(data))
        self.assertEqual(out[at], 128)
        self.assertEqual(out[at + 1:at + 129], modulus)
        self.assertEqual(out[at + 129], 3)
        self.assertEqual(out[at + 130:at + 133], b"\x01\x00\x01")
        self.assertEqual(out[at + 143], 0)
        out = sigkey_patch.patch(out, flag=0xFF)
        self.assertEqual(out[at + 143], 0xFF)
        self.assertEqual(out[:at], data[:at])
        self.assertEqual(out[at + 144:], data[at + 144:])
        self.assertIn("no signature needed", sigkey_patch.show(out))

    def test_rejections(self):
        data = self.blob()
        for bad, message in [(b"nothing here", "no SigKeyBlock"), (data + data, "more than once"),
                             (data[:100], "cut off")]:
            with self.assertRaises(sigkey_patch.PatchError) as e:
                sigkey_patch.patch(bad, flag=0)
            self.assertIn(message, str(e.exception))
        with self.assertRaises(sigkey_patch.PatchError):
            sigkey_patch.patch(data, modulus=bytes(129))
        with self.assertRaises(sigkey_patch.PatchError):
            sigkey_patch.patch(data, exponent=bytes(14))


if __name__ == "__main__":
    unittest.main()
