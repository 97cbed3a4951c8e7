#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora (tests/fuzz/corpus/<target>/): a few small, real
inputs each, so that libFuzzer starts from what servers, archives and the page really send.
Run it after changing a target's input form; the files it writes are committed."""

import bz2
import io
import os
import shutil
import struct
import zlib
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
INVOKE_KEY = b"3f9c0d2a7b"  # the key bridge_request.cpp expects


def lines(*fields):
    return b"\n".join(f.encode() if isinstance(f, str) else f for f in fields)


def url_seeds():
    no_base = [
        "https://play.tovrel.example/api/games?limit=20#top",
        "http://user:pa%20ss@[::1]:8080/a/./b/../c",
        "https://ünïcode.example/päth?q=ä#ö",
        "https://xn--nxasmq6b.example./",
        "http://0x7f.1/",
        "http://192.168.0.1.:80/",
        "file:///C:/Games/moss/../start.exe",
        "file://server/share/dir",
        "web+demo:/.//p",
        "mailto:someone@example.com",
        "blob:https://example.org/uuid",
        "HTTPS://EXAMPLE.COM:443/%7Efoo/%zz?%C3%A9",
        "  http://example.com/\tpath\n ",
    ]
    seeds = [lines("", u) for u in no_base]
    seeds += [
        lines("https://play.tovrel.example/a/b?c#d", "../c?d#e"),
        lines("https://play.tovrel.example/a/b", "//cdn.example/cover.png"),
        lines("file:///home/user/", "..\\..\\x"),
        lines("sc://ñ/path", "?q"),
        lines("http://example.com/", "#frag"),
    ]
    return seeds


def json_seeds():
    return [
        b'{"a":1}',
        b'[1,2.5e3,-0,-12345678901234567890,1e400,"\\u00e9\\ud83d\\ude00",true,false,null]',
        b' {"games":[{"id":1,"name":"Moss","builds":[]}],"x":{}} \r\n',
        b'"text with \\"quotes\\" and \\n"',
        b"123",
        b"[" * 127 + b"]" * 127,
        b'{"k":"v","k":"w"}',
        b"123\x00 and more",
        # At the bound, with quotes, backslashes and brackets in strings; one level more.
        b'[{"k":' * 63 + b'["\\\\","\\"[{"]' + b"}]" * 63,
        b'[{"k":' * 63 + b'["\\\\",[],"\\"[{"]' + b"}]" * 63,
    ]


BUILD = ('{"id":5,"version":"1.0","platform":"linux","channel":"main","status":"live",'
         '"size":1024,"sha256":"ab","notes":"n","uploaded_at":"2026-01-01T00:00:00Z",'
         '"launch":"game.sh"}')


def read_answer_seeds():
    return [
        lines("200", "application/json; charset=utf-8", '{"games":[]}'),
        lines("200", "-", "[" + BUILD + "]"),
        lines("200 failed", "application/json", "{"),
        lines("200", "application/json; charset=utf-16le", '{"a":"é"}'.encode("utf-16-le")),
        lines("201", 'application/json; charset="windows-1252"', b'"caf\xe9"'),
        lines("401", "text/plain", "signed out"),
        lines("404", "-", ""),
        lines("418", "text/plain;charset=shift_jis", "エラー".encode("shift_jis")),
        lines("500", "text/plain; charset=iso-8859-2", b"chyba \xb9"),
        lines("502", "text/html", "<html><body>Bad gateway</body></html>"),
        lines("503", "-", ""),
        lines("999", "text/plain", "x" * 400),
        lines("200", "application/json", b"123\x00{}"),
    ]


def encoding_seeds():
    return [
        lines("utf-8", b"\xef\xbb\xbfh\xc3\xa9llo \xf0\x9f\x98\x80"),
        lines("unicode-1-1-utf-8", b"bad \xc3 \xed\xa0\x80 \xf4\x90\x80\x80"),
        lines("windows-1252", b"\x80\x9f caf\xe9"),
        lines("latin1", b"\xa4\xff"),
        lines("shift_jis", "日本語".encode("shift_jis") + b"\x82"),
        lines("euc-jp", "日本語".encode("euc_jp") + b"\x8f\xa2\xaf"),
        lines("iso-2022-jp", "日本語".encode("iso2022_jp") + b"\x1b(Ixyz\x1b(B"),
        lines("gb18030", b"\x81\x30\x81\x30\xa1\xa1\x84\x31\xa4\x39"),
        lines("gbk", "中文".encode("gbk")),
        lines("big5", "中文".encode("big5") + b"\x88\x62"),
        lines("euc-kr", "한국어".encode("euc_kr")),
        lines("utf-16be", "h\U0001F600".encode("utf-16-be") + b"\xd8\x3d"),
        lines("utf-16le", b"\xff\xfe" + "hé".encode("utf-16-le") + b"\x00"),
        lines("x-user-defined", b"\x80\xff abc"),
        lines("replacement", b"abc"),
        lines("koi8-r", b"\xc1\xc2"),
        lines(' text/html; Charset="ISO-8859-2" ; x=y', b"\xa1\xb1"),
        lines("text/plain;charset=unknown-label", b"plain"),
    ]


def records_seeds():
    game = '{"id":1,"name":"Moss","description":"d","price_ore":4900,"cover_url":"/c.png","builds":[%s]}' % BUILD
    library = ('{"id":1,"name":"Moss","description":"","price_ore":0,"cover_url":"","how":"owned",'
               '"added_at":"2026-01-02","build":%s}' % BUILD)
    profile = ('{"username":"ada","role":"player","display_name":"Ada","avatar":"","created_at":"t",'
               '"play_seconds":3600}')
    account = '{"id":7,"username":"ada","role":"admin","display_name":"Ada","avatar":"","created_at":"t"}'
    return [
        ("[%s]" % game).encode(),
        ("[%s,%s]" % (library, library.replace(BUILD, "null"))).encode(),
        profile.encode(),
        ("[%s]" % account).encode(),
        BUILD.encode(),
        b'[[5,"1.0","linux","main","live",1024,"ab","n","t","g"]]',
        b'[{"id":1.5,"name":7,"builds":{}}]',
        b'{"id":9223372036854775808,"size":-1}',
    ]


def bridge_seeds():
    origin = "tovrel://localhost"
    key = INVOKE_KEY
    return [
        lines(origin, key, "POST", "/about", "application/json", "{}"),
        lines(origin, key, "POST", "/plugin%3Aevent%7Clisten", "application/json",
              '{"event":"install-progress","target":{"kind":"Any"},"handler":1}'),
        lines(origin, key, "POST", "/upload_cover", "application/octet-stream", b"\x89PNG\r\n\x1a\n"),
        lines(origin, key, "POST", "/install_game", "application/json; charset=utf-8",
              '{"gameId":1,"build":{"id":5}}'),
        lines(origin, key, "POST", "/%E4%BD%A0", "-", ""),
        lines(origin, key, "GET", "/about", "-", ""),
        lines(origin, "wrong-key", "POST", "/about", "application/json", "{}"),
        lines("null", key, "POST", "/about", "application/json", "{}"),
        lines("-", "-", "POST", "/", "-", "[1,"),
        lines(origin, key, "POST", "/about", "application/json", b"{}\x00[]"),
    ]


def page_path_seeds():
    return [p.encode() for p in [
        "/", "", "/index.html", "/main.js", "/lib.js", "/app.css", "/library",
        "/fonts/Silkscreen-Regular.ttf", "/%6Dain.js", "/%E2%82%AC", "/%zz", "/a%2",
        "/../index.html", "/fonts/../app.css?x=1#y",
    ]]


def proxy_forms_seeds():
    return [lines(*fields) for fields in [
        ("http", "intranet", "proxy.corp.example:8080"),
        ("https", "www.example.com", "http=h.example:80;https=s.example:443;ftp=f.example:21"),
        ("https", "10.1.2.3", "HTTPS=http://s.example:3128 socks=k.example:1080"),
        ("http", "a.b.corp", "*.corp;10.*;192.168.*.*;<local>;.example.com"),
        ("http", "aXXbYYbZZc", "a*b*c*d*e;*;;"),
        ("https", "[::1]", "<LOCAL> ;\t localhost"),
        ("http", "proxy", "socks5://proxy.example:1080"),
        ("http", "proxy", "http://user:secret@127.0.0.1:3128"),
        ("http", "", "direct://"),
    ]]


def zip_bytes(write, **options):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", **options) as archive:
        write(archive)
    return out.getvalue()


def entry(name, mode=None, utf8=None):
    info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
    if mode is not None:
        info.external_attr = mode << 16
        info.create_system = 3
    if utf8 is not None:
        info.flag_bits = (info.flag_bits | 0x800) if utf8 else (info.flag_bits & ~0x800)
    return info


def raw_zip(entries, zip64_end=False, zip64_offsets=False, zip64_sizes=False):
    """A stored archive written field by field, for what zipfile will not write: name bytes
    as given (malformed UTF-8 under the UTF-8 flag), the ZIP64 end records, and sizes and local
    header offsets held in the directory's ZIP64 extra field, as large entries have them."""
    body = bytearray()
    central = bytearray()
    for name, data, flags in entries:
        offset = len(body)
        crc = zlib.crc32(data)
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, 0, 0, 0, crc, len(data),
                            len(data), len(name), 0) + name + data
        fields = b""
        size = len(data)
        if zip64_sizes:
            fields += struct.pack("<QQ", size, size)
            size = 0xFFFFFFFF
        if zip64_offsets:
            fields += struct.pack("<Q", offset)
            offset = 0xFFFFFFFF
        extra = struct.pack("<HH", 0x0001, len(fields)) + fields if fields else b""
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 45, flags, 0, 0, 0,
                               crc, size, size, len(name), len(extra), 0, 0, 0,
                               0o100644 << 16, offset) + name + extra
    start = len(body)
    out = body + central
    count = len(entries)
    if zip64_end:
        record = len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count,
                           len(central), start)
        out += struct.pack("<IIQI", 0x07064B50, 0, record, 1)
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                           0xFFFFFFFF, 0)
    else:
        out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), start, 0)
    return bytes(out)


def local_header(name, stored, crc, size, method=0, flags=0, extra=b""):
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0, crc, len(stored),
                       size, len(name), len(extra)) + name + extra + stored


def central_header(name, stored, crc, size, offset, method=0, flags=0, extra=b""):
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x0314, 20, flags, method, 0, 0, crc,
                       len(stored), size, len(name), len(extra), 0, 0, 0, 0o100644 << 16,
                       offset) + name + extra


def end_record(count, size, offset, disk=0, directory_disk=0, disk_count=None, comment=0):
    disk_count = count if disk_count is None else disk_count
    return struct.pack("<IHHHHIIH", 0x06054B50, disk, directory_disk, disk_count, count, size,
                       offset, comment)


def entries_zip(entries, **end):
    """Entries given as dicts of local_header's arguments, one local header each, then their
    directory and an end record (its fields changed by `end`)."""
    body = b""
    directory = b""
    for e in entries:
        directory += central_header(offset=len(body), **e)
        body += local_header(**e)
    fields = dict(count=len(entries), size=len(directory), offset=len(body))
    fields.update(end)
    return body + directory + end_record(**fields)


def stored(name, data, **more):
    return dict(name=name, stored=data, crc=zlib.crc32(data), size=len(data), **more)


def raw_deflate(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


def unicode_path(stored_name, utf8_name):
    field = struct.pack("<BI", 1, zlib.crc32(stored_name)) + utf8_name.encode()
    return struct.pack("<HH", 0x7075, len(field)) + field


def bomb_entry():
    """One deflate stream of zeros, which the bomb directories below name three times."""
    zeros = b"\0" * 4096
    return dict(name=b"bomb.bin", stored=raw_deflate(zeros), crc=zlib.crc32(zeros),
                size=len(zeros), method=8)


def two_directories(later_damage):
    """A consistent end record naming three entries that share one deflate stream, then a
    harmless directory whose later end record is damaged."""
    bomb = bomb_entry()
    body = local_header(**bomb)
    directory = b"".join(central_header(offset=0, **bomb) for _ in range(3))
    out = body + directory + end_record(3, len(directory), len(body))
    harmless = stored(b"readme.txt", b"harmless")
    start = len(out)
    out += local_header(**harmless)
    later = central_header(offset=start, **harmless)
    offset = len(out)
    out += later
    fields = dict(count=1, size=len(later), offset=offset)
    if later_damage.pop("one_byte_more", False):
        # The byte lies before the record, so the record is consistent and its directory is not.
        fields["size"] += 1
        out += b"\0"
    fields.update(later_damage)
    return out + end_record(**fields)


def zip64_locator_before_plain_record():
    bomb = bomb_entry()
    harmless = stored(b"readme.txt", b"harmless")
    out = local_header(**bomb)
    harmless_at = len(out)
    out += local_header(**harmless)
    harmless_directory = central_header(offset=harmless_at, **harmless)
    bomb_directory = b"".join(central_header(offset=0, **bomb) for _ in range(3))
    harmless_offset = len(out)
    out += harmless_directory
    bomb_offset = len(out)
    out += bomb_directory
    record = len(out)
    out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 3, 3, len(bomb_directory),
                       bomb_offset)
    out += struct.pack("<IIQI", 0x07064B50, 0, record, 1)
    return out + end_record(1, len(harmless_directory), harmless_offset)


def reader_rule_seeds():
    """The end-of-file, name, method and size rules of the launcher's reader, one small archive
    each."""
    deflated = raw_deflate(b"0123456789")
    return [
        # Code page 437 names: with a Unicode Path field for them, and with one for another name.
        entries_zip([stored(b"caf\x82.txt", b"1", extra=unicode_path(b"caf\x82.txt", "café.txt")),
                     stored(b"new-\x81.txt", b"2", extra=unicode_path(b"old.txt", "old.txt"))]),
        # All-ones counts without a ZIP64 locator: the value itself, too large for the directory.
        entries_zip([stored(b"a.txt", b"a")], count=0xFFFF),
        two_directories(dict(disk_count=2)),
        two_directories(dict(comment=40)),
        two_directories(dict(one_byte_more=True)),
        two_directories(dict(disk=1, directory_disk=1)),
        zip64_locator_before_plain_record(),
        # bzip2 (method 12) after a stored entry.
        entries_zip([stored(b"before.txt", b"first"),
                     dict(name=b"packed.txt", stored=bz2.compress(b"packed with bzip2\n"),
                          crc=zlib.crc32(b"packed with bzip2\n"), size=18, method=12)]),
        # Marked encrypted, with the 12-byte header of traditional encryption before the data.
        entries_zip([dict(name=b"secret.bin", stored=b"Z" * 12 + b"hidden",
                          crc=zlib.crc32(b"hidden"), size=6, flags=0x0001)]),
        # Deflate data of 10 bytes where 20 are declared.
        entries_zip([dict(name=b"short.bin", stored=deflated, crc=zlib.crc32(b"0123456789"),
                          size=20, method=8)]),
    ]


def zip_seeds():
    def ordinary(archive):
        archive.writestr(entry("game/"), b"")
        archive.writestr(entry("game/start.sh", mode=0o100755), b"#!/bin/sh\necho moss\n")
        archive.writestr(entry("game/data.txt"), b"moss " * 40, compress_type=zipfile.ZIP_DEFLATED)
        archive.writestr(entry("game/empty"), b"")

    def forced_zip64(archive):
        with archive.open(entry("big.bin"), "w", force_zip64=True) as f:
            f.write(b"z" * 64)
        archive.writestr(entry("small.txt"), b"s")

    def names(archive):
        archive.writestr(entry("café/naïve.txt"), b"utf-8 flagged")
        archive.writestr(entry("caf\u00e9.txt"), b"x")
        raw = entry("x.txt")
        raw.filename = "\u00e4cp437.txt"  # written as code page 437 when not flagged
        archive.writestr(raw, b"cp437")
        archive.writestr(entry("dir\\back\\slash.txt"), b"b")

    def hostile_names(archive):
        archive.writestr(entry("../escape.txt"), b"no")

    def streamed():
        # Written to a stream that cannot seek back: local headers with data descriptors.
        class Unseekable(io.RawIOBase):
            def __init__(self):
                self.data = bytearray()

            def writable(self):
                return True

            def write(self, b):
                self.data += b
                return len(b)

        out = Unseekable()
        with zipfile.ZipFile(out, "w", compression=zipfile.ZIP_DEFLATED) as archive:
            archive.writestr(entry("a.txt"), b"a" * 100)
            archive.writestr(entry("b/c.txt"), b"c")
        return bytes(out.data)

    seeds = [
        zip_bytes(ordinary),
        zip_bytes(forced_zip64),
        zip_bytes(names),
        zip_bytes(hostile_names),
        zip_bytes(lambda archive: None),
        streamed(),
    ]
    # Malformed names under the UTF-8 flag, which the launcher reads from the directory itself.
    utf8 = 0x0800
    bad_names = [(b"bad\xff.txt", b"one", utf8), (b"ok/", b"", 0), (b"ok/\xc3(", b"two", utf8)]
    seeds.append(raw_zip(bad_names))
    seeds.append(raw_zip(bad_names, zip64_end=True))
    seeds.append(raw_zip(bad_names, zip64_end=True, zip64_offsets=True))
    seeds.append(raw_zip(bad_names, zip64_end=True, zip64_offsets=True, zip64_sizes=True))
    # An archive whose end record claims a comment longer than what follows it.
    damaged = bytearray(zip_bytes(lambda a: a.writestr(entry("x"), b"x")))
    struct.pack_into("<H", damaged, len(damaged) - 2, 40)
    seeds.append(bytes(damaged))
    return seeds + reader_rule_seeds()


def write(target, seeds):
    folder = os.path.join(CORPUS, target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for number, data in enumerate(seeds, 1):
        with open(os.path.join(folder, "seed-%02d" % number), "wb") as f:
            f.write(data)


def main():
    write("url", url_seeds())
    write("json_text", json_seeds())
    write("read_answer", read_answer_seeds())
    write("encoding", encoding_seeds())
    write("records", records_seeds())
    write("bridge_request", bridge_seeds())
    write("page_path", page_path_seeds())
    write("proxy_forms", proxy_forms_seeds())
    write("zip_extract", zip_seeds())


if __name__ == "__main__":
    main()
