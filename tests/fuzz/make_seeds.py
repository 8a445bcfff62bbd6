#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/seed-*.

Payload blocks are built as the packer lays them out ("QXJ", one zstd frame from the zstd
program, zero fill, trailer); the payload reader's seeds end with four bytes from which the
target derives its read lengths. Exe seeds are minimal PE32+ images with a ".qxj" section
(block length, then the block), small export and import tables, and a ".qxjc" section with a
launcher configuration record. Run once; the corpus is
committed, together with every input that ever found a fault.
"""
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def entry_stream(entries):
    stream = b""
    for name, data in entries:
        stream += name.encode("utf-16-le") + b"\0\0" + struct.pack("<Q", len(data)) + data
    return stream + b"\0\0"


def frame(content, options=()):
    return subprocess.run(["zstd", "-q", "-c", "--no-check", *options], input=content,
                          stdout=subprocess.PIPE, check=True).stdout


def block(frame_bytes):
    head = b"QXJ" + frame_bytes
    head += b"\0" * ((8 - len(head) % 8) % 8)
    return head + struct.pack("<Q", len(head))


def pe_image(section_name, section_data, exports=(), imports=(), configuration=None):
    """A PE32+ DLL header and its sections: the first at RVA 0x1000 / file offset 0x200 holds
    `section_data`, then an export table and an import table behind it; a ".qxjc" section
    with `configuration` follows when one is given."""
    rva = 0x1000
    data = bytearray(section_data)
    directories = [(0, 0)] * 16

    def place(blob):
        while len(data) % 4:
            data.append(0)
        at = rva + len(data)
        data.extend(blob)
        return at

    if exports:
        names = [place(n.encode() + b"\0") for n in exports]
        pointers = place(b"".join(struct.pack("<I", n) for n in names))
        table = struct.pack("<IIHHIIIIIII", 0, 0, 0, 0, 0, 1, len(exports), len(exports),
                            0, pointers, 0)
        directories[0] = (place(table), len(table))
    if imports:
        names = [place(n.encode() + b"\0") for n in imports]
        descriptors = b"".join(struct.pack("<IIIII", 0, 0, 0, n, 0) for n in names)
        directories[1] = (place(descriptors + b"\0" * 20), len(descriptors) + 20)

    sections = [(section_name, bytes(data))]
    if configuration is not None:
        sections.append((b".qxjc", configuration))
    table, body, next_rva, next_offset = b"", b"", rva, 0x200
    for name, content in sections:
        table += struct.pack("<8sIIIIIIHHI", name, len(content), next_rva, len(content),
                             next_offset, 0, 0, 0, 0, 0x40000040)
        padded = content + b"\0" * ((0x200 - len(content) % 0x200) % 0x200)
        body += padded
        next_rva += (len(content) + 0xFFF) // 0x1000 * 0x1000
        next_offset += len(padded)

    optional = struct.pack("<HBBIIIIIQIIHHHHHHIIIIHHQQQQII", 0x20B, 14, 0, len(data), 0, 0,
                           0, 0x1000, 0x180000000, 0x1000, 0x200, 6, 0, 0, 0, 6, 0, 0,
                           next_rva, 0x200, 0, 2, 0, 0x100000, 0x1000, 0x100000,
                           0x1000, 0, 16)
    optional += b"".join(struct.pack("<II", *d) for d in directories)
    coff = struct.pack("<4sHHIIIHH", b"PE\0\0", 0x8664, len(sections), 0, 0, 0,
                       len(optional), 0x2022)
    dos = b"MZ" + b"\0" * 58 + struct.pack("<I", 0x40)
    headers = dos + coff + optional + table
    return headers + b"\0" * (0x200 - len(headers)) + body


def configuration_record(flags, texts, index_entries):
    """Launch flags, five texts each at the next 8-byte boundary, then the entry index."""
    record = struct.pack("<I", flags)
    for text in texts:
        record += b"\0" * ((8 - len(record) % 8) % 8) + text.encode("utf-16-le") + b"\0\0"
    record += b"\0" * ((8 - len(record) % 8) % 8)
    for name, size in index_entries:
        record += name.encode("utf-16-le") + b"\0\0" + struct.pack("<Q", size)
    return record + b"\0\0"


def write(target, name, content):
    with open(os.path.join(HERE, "corpus", target, "seed-" + name), "wb") as out:
        out.write(content)


def main():
    app = [("main.dll", b"MZ" + bytes(range(256)) * 4), ("data\\notes.txt", b"hello\n" * 50),
           ("empty.txt", b""), ("\u00fcber\\\U0001F600.txt", b"astral")]
    read_lengths = struct.pack("<I", 0x12345678)
    stream = entry_stream(app)
    write("payload_reader_fuzzer", "app", block(frame(stream)) + read_lengths)
    write("payload_reader_fuzzer", "window27", block(frame(stream, ["--long=27"])) + read_lengths)
    write("payload_reader_fuzzer", "no-end-marker", block(frame(stream[:-2])) + read_lengths)
    write("payload_reader_fuzzer", "long-name",
          block(frame(entry_stream([("n" * 1023, b"x"), ("m" * 1024, b"y")]))) + read_lengths)

    def packed(entries):
        payload = block(frame(entry_stream(entries)))
        return struct.pack("<Q", len(payload)) + payload

    texts = ["{TEMP}\\onefile_{PID}", "Company", "Product", "1.2.3.4", "0" * 32]
    write("exe_reader_fuzzer", "app",
          pe_image(b".qxj", packed(app), exports=["run_code"], imports=["KERNEL32.dll"],
                   configuration=configuration_record(0, texts, [])))
    write("exe_reader_fuzzer", "cache-mode",
          pe_image(b".qxj", packed(app[:2]),
                   configuration=configuration_record(1, texts, [(n, len(d)) for n, d in app[:2]])))
    write("exe_reader_fuzzer", "climbing-name",
          pe_image(b".qxj", packed([("main.dll", b"MZ"), ("..\\outside.txt", b"x")])))
    write("exe_reader_fuzzer", "library", pe_image(b".text", b"\xc3" * 16,
                                                   exports=["run_code", "helper"],
                                                   imports=["helper.dll", "msvcrt.dll"]))

    names = "\0".join(["main.dll", "data\\notes.txt", "Data\\Notes.TXT", "CON.txt", "a\\b\\c",
                       "a\\b", "trailing. ", "wh?t", "\U0001F600\\x"])
    write("name_rules_fuzzer", "names", names.encode("utf-16-le"))
    write("name_rules_fuzzer", "template",
          "{TEMP}\\onefile_{PID}_{TIME_US}_{RANDOM}{pRoGrAm_BaSe}".encode("utf-16-le"))
    write("name_rules_fuzzer", "utf8", "caf\u00e9 \U0001F600 \u00fcber".encode("utf-8"))


if __name__ == "__main__":
    main()
