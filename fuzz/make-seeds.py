#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/seeds/<target>/, from the same
fixtures the tests use. Run again after changing it; the seeds are committed."""
import base64, hashlib, io, json, pathlib, plistlib, re, struct, tarfile

root = pathlib.Path(__file__).parent / "seeds"

LESSON = (
    '{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","date":795000000.5,"name":"Biology",'
    '"direction":"英式英语 → 简体中文","captions":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",'
    '"time":795000001.25,"original":"Light.","translation":"光。","endTime":795000003,'
    '"source":"microphone","engine":"local","sourceLanguage":"en-GB","targetLanguage":"zh"}],'
    '"deletedAt":795100000,"summary":{"title":"T","overview":"O","sections":[{"heading":"H",'
    '"points":["p"]}]},"sourceLanguage":"en-GB","targetLanguage":"zh"}')
SUMMARY = json.dumps({
    "id": "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "recordingName": "Biology",
    "start": 795000000.5, "end": 795003600, "generatedAt": 795003700,
    "lessonIDs": ["E621E1F8-C36C-495A-93FC-0C247A3E6E5F"],
    "report": {"title": "光合作用", "overview": "\ufeffO", "sections": [{"heading": "H", "points": ["p", "q"]}]},
    "dayKey": "2026-03-01", "customTitle": "Mine", "sourceTranscript": "Light.\n光。"},
    ensure_ascii=False, separators=(",", ":"))
PERIODS = ('[{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","title":"Biology","weekday":2,'
           '"from":32400,"to":35400}]')
USER = ('{"id":"8C1F4A52-9E0B-4C47-A1D2-3B5E6F708192","email":"mina@example.org","nickname":"Mina",'
        '"bio":"Year 12","tags":["physics","maths"],"avatar_base64":"iVBORw0KGgo=",'
        '"offline_expires":1767225600,"offline_signature":"c2ln","unknown":{"x":1}}')
RELAY = ['{"t":"ready"}', '{"t":"finish"}', '{"t":"src","text":"a","final":false,"start":1.5,"end":2}',
         '{"t":"dst","text":"好","final":true,"start":2500,"end":4000,"segment":9007199254740993}',
         '{"t":"error","message":"配额已用完"}', '{"t":"done"}']
CATALOG = json.dumps({"format": "ParvanePackCatalog", "version": 1, "packs": [
    {"kind": "speech", "id": "en-GB", "locale": "en-GB", "url": "packs/en-GB.tar.gz",
     "sha256": "a" * 64, "size": 1234},
    {"kind": "translation", "id": "eng-spa", "url": "https://packs.example.org/eng-spa.tar",
     "sha256": "B" * 64, "pairs": [{"source": "en", "target": "es"}]}]})


def write(target, name, data):
    folder = root / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode())


def tar(members):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.PAX_FORMAT) as archive:
        for name, content in members:
            info = tarfile.TarInfo(name)
            if content is None:
                info.type = tarfile.DIRTYPE
                archive.addfile(info)
            else:
                info.size = len(content)
                archive.addfile(info, io.BytesIO(content))
    return out.getvalue()


# The named seeds are this script's; inputs named by their SHA-1 were kept from fuzzing runs
# and committed as they are, so they stay.
for old in root.glob("*/*"):
    if old.is_file() and not re.fullmatch(r"[0-9a-f]{40}", old.name):
        old.unlink()
prefs = {"captionSize": 20.0, "highlightKeywords": True, "parvaneInterfaceLanguage": "zh-Hant",
         "desktopCaptionCount": 3, "keywordText": "光合作用", "weeklyTimetable": PERIODS.encode(),
         "voice.en-GB": {"id": "en-gb", "rate": 1.0}, "list": ["a", 2, False]}
write("preference_file", "suite.plist", plistlib.dumps(prefs, fmt=plistlib.FMT_BINARY))
write("preference_file", "empty.plist", plistlib.dumps({}, fmt=plistlib.FMT_BINARY))
for target in ("json_reader", "lesson_record"):
    write(target, "lesson.json", LESSON)
write("lesson_record", "caption.json", '{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","time":2,'
      '"original":"o","translation":"t","source":"playback","engine":"professional"}')
write("lesson_record", "lone-surrogate.json", LESSON.replace("Light.", "\\ud800x"))
write("json_reader", "summary.json", SUMMARY)
write("json_reader", "escapes.json", '["a\\nb\\rc\\td\\be\\ff","\\u0000\\u001f","\\ud83d\\ude00",-0.5e-3,null,true]')
write("summary_record", "summary.json", SUMMARY)
write("timetable_periods", "periods.json", PERIODS)
write("interface_catalog", "catalog.json", json.dumps(
    {"zh-Hant": {"保存": "儲存", "有 {0} 条": "有 {0} 條"}, "en-GB": {"保存": "Save", "有 {0} 条": "{0} items"},
     "fr": {"x": "y"}}, ensure_ascii=False))
write("glossary", "glossary.json", json.dumps([
    {"term": "Achievement Standard", "meaning": "m", "chinese": "成就标准", "reference": "r",
     "aliases": ["AS"], "speech": "achievement standard"},
    {"term": "NCEA", "meaning": "m", "chinese": "国家教育成就证书", "reference": "r", "aliases": []}],
    ensure_ascii=False))
for i, message in enumerate(RELAY):
    write("relay_message", f"message-{i}.json", message)


# The relay's side of its WebSocket: the answer to the opening request, then server frames.
def ws_frame(opcode, payload, fin=True, mask=None):
    head = bytes([(0x80 if fin else 0) | opcode])
    size = len(payload)
    bit = 0x80 if mask is not None else 0
    if size <= 125:
        head += bytes([bit | size])
    elif size <= 0xFFFF:
        head += bytes([bit | 126]) + struct.pack(">H", size)
    else:
        head += bytes([bit | 127]) + struct.pack(">Q", size)
    if mask is None:
        return head + payload
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
OPENING = (b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           b"Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n")
write("relay_frames", "session.bin", OPENING + ws_frame(1, RELAY[0].encode()) + ws_frame(9, b"beat")
      + ws_frame(1, b'{"t":"src",', False) + ws_frame(0, b'"text":"a"}') + ws_frame(2, b"x" * 300)
      + ws_frame(8, struct.pack(">H", 1000) + b"bye"))
write("relay_frames", "masked.bin", OPENING + ws_frame(1, RELAY[2].encode(), mask=b"\x11\x22\x33\x44"))
write("relay_frames", "refused.bin", b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
replies = [USER, '{"token":"t","user":' + USER + '}', '{"id":"c","image_base64":"iVBORw0KGgo="}',
           '{"ok":true,"resend_after":60}', '{"ticket":"t","expires_in":300}', '{"email":"e"}',
           '{"proof":"p"}', '{"ticket":{"id":"1","status":"open"}}', '{"id":"m","text":"hi"}',
           '{"items":[]}', '{"messages":[]}', '{"unread":2}', '{"ok":true}',
           '{"latest_build":12,"announcement":{"id":"n","title":"t","body":"b"}}']
for i, body in enumerate(replies):
    write("service_replies", f"reply-{i:02}.json", bytes([i]) + body.encode())
write("offline_record", "envelope.json", b"\0" + json.dumps(
    {"profile": base64.b64encode(USER.encode()).decode(), "signature": "c2ln"}).encode())
write("offline_record", "profile.json", b"\1" + USER.encode())
write("pack_catalog", "catalog.json", CATALOG)
write("pack_archive", "speech-pack.tar", tar([("en-GB/", None), ("en-GB/README", b"model"),
                                              ("en-GB/en-us/mdef", b"\0\1\2")]))
write("pack_archive", "unsafe-member.tar", tar([("../escape", b"x")]))

# The AI service's streams: the first byte picks where the body is split into pieces.
REPORT = json.dumps({"title": "光合作用", "overview": "O", "sections": [{"heading": "H", "points": ["p"]}]},
                    ensure_ascii=False)
SUMMARY_STREAM = "".join([
    'data: {"stage":"reading","completed":1,"total":3}\n', ": keep-alive\r\n",
    'data: {"stage":"merging","completed":null}\r',
    'data:\t{"done":true,"content":' + json.dumps(REPORT, ensure_ascii=False) + '}\n'])
FOLLOW_UP_STREAM = "".join([
    'data: {"delta":"光合"}\n', 'data: {"delta":"作用\\u2028\\"x\\"","done":null}\r\n', "\n",
    'data: {"done":true,"citations":[{"url":"https://example.org/a","title":"A"},'
    '{"url":"ftp://example.org","title":""}]}'])
write("ai_stream", "summary.txt", b"\3" + SUMMARY_STREAM.encode())
write("ai_stream", "follow-up.txt", b"\7" + FOLLOW_UP_STREAM.encode())
write("ai_stream", "failure.txt", b"\0" + 'data: {"error":"配额已用完"}\n'.encode())

# The timetable's CSV import.
write("timetable_import", "english.csv", "weekday,start,end,subject\r\nMonday,9:00,9:50,Biology\r\n"
      "tuesday, 13:05 ,14:00, Physics \r\n\r\nFriday,+8:00,08:45,Maths, extra\n")
write("timetable_import", "chinese.csv", "\ufeff星期,开始,结束,课程\n周一,10:00,10:50,化学\u2028周三,13:00,14:00,数学\n")
write("timetable_import", "overlap.csv", "Monday,9:30,10:10,Art\n")

# The account archive: one lesson, a summary, a follow-up draft and the preferences.
def archive(entries, preferences):
    document = {"entries": [{"data": base64.b64encode(data).decode(), "path": path,
                             "sha256": hashlib.sha256(data).hexdigest()} for path, data in entries],
                "exportedAt": 795000000.5, "format": "ParvaneLocalArchive",
                "preferences": base64.b64encode(plistlib.dumps(preferences, fmt=plistlib.FMT_BINARY)).decode(),
                "version": 1}
    return json.dumps(document, ensure_ascii=False, sort_keys=True, separators=(",", ":")).replace("/", "\\/")


write("account_archive", "archive.json", archive(
    [("字幕记录/0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.json", LESSON.encode()),
     ("字幕记录/摘要/0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.json", SUMMARY.encode()),
     ("字幕记录/摘要/追问/0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.draft", "还没写完".encode()),
     ("单词本/词条.json", b'{"folders":[],"entries":[{"word":"force"}]}')],
    {"translationEngine": "local", "sidebarOpacity": 0.75, "desktopCaptionCount": 2,
     "highlightKeywords": True, "weeklyTimetable": PERIODS.encode()}))
write("account_archive", "empty.json", archive([], {}))

# The release status reply (first byte even) and the signed release feed (first byte odd).
write("update_feed", "status.json", b"\0" + json.dumps(
    {"build": 120, "version": "1.4", "notes": "修复",
     "announcement": {"id": "n1", "title": "t", "message": "m"}}, ensure_ascii=False).encode())
write("update_feed", "status-plain.json", b"\2" + b'{"build":9007199254740993,"version":"","notes":"","announcement":null}')
FEED = ('<?xml version="1.0" encoding="utf-8"?>\n'
        '<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">'
        '<channel><title>Parvane</title>'
        '<item><title>1.4</title><sparkle:version>120</sparkle:version>'
        '<sparkle:shortVersionString>1.4</sparkle:shortVersionString><description><![CDATA[Notes]]></description>'
        '<enclosure url="https://updates.example.org/parvane-1.4.tar.gz" length="1234" type="application/octet-stream" '
        'sparkle:edSignature="' + base64.b64encode(bytes(64)).decode() + '"/></item>'
        '<item><enclosure url="http://127.0.0.1:8080/p.tar.gz" length="5" sparkle:version="121" '
        'sparkle:edSignature="' + base64.b64encode(bytes(range(64))).decode() + '"/></item>'
        '</channel></rss>\n')
write("update_feed", "feed.xml", b"\1" + FEED.encode())
write("update_feed", "feed-signed.xml", b"\3" + FEED.encode() + b"<!-- sparkle-signatures:\nedSignature: "
      + base64.b64encode(bytes(64)) + b"\nlength: " + str(len(FEED.encode())).encode() + b"\n-->\n")

# AI answers as the service writes them: UTF-8 after an even byte, UTF-16 after an odd one.
ANSWER = ("## Key ideas\n- **Mitosis** makes *two* cells; see `prophase`.\n\n"
          "Read [the notes](https://example.org/a \"T\") <https://example.org> &amp; &#x41; "
          "\ue200cite:1\ue201 ~~old~~ snake_case [a](b [a](<b \\* `` ` ``\n\n```text\ncode\n```\n")
write("answer_format", "answer.txt", b"\0" + ANSWER.encode())
write("answer_format", "answer-utf16.txt", b"\1" + ANSWER.encode("utf-16-le"))
write("answer_format", "open-links.txt", b"\0" + ("[a](" * 200 + "<" * 100 + "&" * 100).encode())

# The follow-up store's files: a conversation (even first byte) and a draft (odd).
TURNS = json.dumps([{"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "question": "Why?",
                     "answer": "**Because** light.", "sentAt": 795000000.5,
                     "citations": [{"url": "https://example.org/a%20b", "title": "Notes"}]}],
                   ensure_ascii=False, separators=(",", ":"))
write("follow_up_store", "turns.json", b"\0" + TURNS.encode())
# Addresses whose text a parse and encode would change: they are kept as received.
SOURCES = json.dumps([{"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "question": "Q", "answer": "A",
                       "citations": [{"url": "https://a.org/x[1]#b#c", "title": "T"},
                                     {"url": "HTTP://B.org/%41?q=é#[#", "title": "U"}]}],
                     ensure_ascii=False, separators=(",", ":"))
write("follow_up_store", "addresses.json", b"\0" + SOURCES.encode())
write("follow_up_store", "draft.txt", b"\1" + "\ufeffWhy is the sky blue? 为什么".encode())

# A vocabulary book with a cycle, a folder of its own, a missing parent and a saved word.
ENTRY = {"word": "apple", "phonetic": "ˈæpl", "chinese": "苹果", "english": "fruit",
         "senses": [{"id": 1, "part": "名词", "gloss": "fruit", "examples": ["an apple a day"]}],
         "cedictMatch": "苹果", "glossaryReference": "NCEA%20Level%201"}
IDS = ["0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
       "8C1F4A52-9E0B-4C47-A1D2-3B5E6F708192", "11111111-1111-4111-8111-111111111111"]
write("vocabulary_book", "book.json", json.dumps({
    "folders": [{"id": IDS[0], "name": "A", "parent": IDS[1]}, {"id": IDS[1], "name": "B", "parent": IDS[0]},
                {"id": IDS[2], "name": "Self", "parent": IDS[2]}, {"id": IDS[3], "name": "Top"}],
    "words": [{"id": IDS[0], "folder": IDS[3], "entry": ENTRY}, {"id": IDS[1], "entry": ENTRY}]},
    ensure_ascii=False, separators=(",", ":")))

# Property lists of both forms, with dates near the ends of the range.
PLIST = {"captionSize": 20.0, "keywordText": "光", "weeklyTimetable": b"[]", "highlightKeywords": True,
         "when": __import__("datetime").datetime(2069, 1, 1), "list": [1, "a", {"k": 2.5}]}
write("xml_plist", "snapshot.xml", plistlib.dumps(PLIST, fmt=plistlib.FMT_XML))
write("xml_plist", "snapshot.bplist", plistlib.dumps(PLIST, fmt=plistlib.FMT_BINARY))
# Dates with fractions of a second, before 2001 too, which a rewrite must keep to the bit.
write("xml_plist", "fractional-dates.bplist", plistlib.dumps(
    {"a": __import__("datetime").datetime(2069, 1, 1, 3, 0, 4, 13672),
     "b": __import__("datetime").datetime(2000, 12, 31, 23, 59, 59, 500000),
     "c": __import__("datetime").datetime(1970, 1, 1, 0, 0, 0, 1000)}, fmt=plistlib.FMT_BINARY))
# The same data under many keys: a rewrite stores it once, whatever the heap's addresses.
write("xml_plist", "shared-data.bplist", plistlib.dumps(
    {"k%d" % i: [b"[]", "\u5149", 2.5] for i in range(300)}, fmt=plistlib.FMT_BINARY))
write("xml_plist", "late-date.xml", plistlib.dumps({"d": __import__("datetime").datetime(2080, 1, 1)},
                                                   fmt=plistlib.FMT_XML))

# A small main dictionary database made from the tests' fixture.
def database(sql):
    import sqlite3, tempfile, os
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "main.sqlite")
        connection = sqlite3.connect(path)
        connection.execute("PRAGMA page_size=512")
        connection.executescript(sql)
        connection.commit()
        connection.execute("VACUUM")
        connection.close()
        return pathlib.Path(path).read_bytes()
fixtures = pathlib.Path(__file__).parent.parent / "tests" / "dictionary" / "fixtures"
write("dictionary_database", "main.sqlite", database((fixtures / "main.sql").read_text()))


# The same fixture in the compact form the dictionary builder stores (see
# tools/dictionary-builder/CompactStorage.h), so that the target reaches the Chinese search over
# the gram lists too.
def compact_sql():
    import sqlite3
    db = sqlite3.connect(":memory:")
    db.executescript((fixtures / "main.sql").read_text())
    heads = db.execute("SELECT term, spelling, ipa, zh, en FROM dictionary ORDER BY term, rowid").fetchall()
    first = {}
    for number, (term, *_rest) in enumerate(heads, 1):
        first.setdefault(term, number)
    smallest, rows = {}, {}
    for term, gloss, popularity in db.execute("SELECT term, gloss, popularity FROM chinese"):
        smallest[gloss] = min(smallest.get(gloss, popularity), popularity)
        key = (gloss, first[term])
        rows[key] = min(rows.get(key, popularity), popularity)
    glosses = sorted(smallest, key=lambda g: (smallest[g], g))
    number_of = {g: n for n, g in enumerate(glosses, 1)}

    def quote(text):
        return "'" + text.replace("'", "''") + "'" if text is not None else "NULL"

    def packed(numbers):
        stored, previous = b"", 0
        for number in numbers:
            difference, previous = number - previous, number
            while difference >= 0x80:
                stored += bytes([0x80 | (difference & 0x7F)])
                difference >>= 7
            stored += bytes([difference])
        return f"x'{stored.hex()}'" if numbers else "NULL"

    def postings(first_only):
        grams = {}
        for gloss in glosses:
            for i in range(1 if first_only else len(gloss)):
                grams.setdefault(gloss[i:i + 2], set()).add(number_of[gloss])
        return ", ".join(f"({quote(gram)}, {packed(sorted(grams[gram]))})" for gram in sorted(grams))

    return "\n".join([
        "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);",
        "INSERT INTO meta VALUES ('schema', '1');",
        "CREATE TABLE dictionary_rows(term TEXT NOT NULL, glosses BLOB, spelling TEXT, ipa TEXT,"
        " zh TEXT, en TEXT);",
        "INSERT INTO dictionary_rows VALUES " + ", ".join(
            f"({quote(t)}, {packed(sorted(number_of[g] for g, term in rows if term == n)) if first[t] == n else 'NULL'},"
            f" {quote(None if s == t else s)}, {quote(i)}, {quote(z)}, {quote(e)})"
            for n, (t, s, i, z, e) in enumerate(heads, 1)) + ";",
        "CREATE VIEW dictionary(term, spelling, ipa, zh, en) AS SELECT term, coalesce(spelling, term),"
        " ipa, zh, en FROM dictionary_rows;",
        "CREATE INDEX dictionary_term ON dictionary_rows(term);",
        "CREATE TABLE chinese_glosses(id INTEGER PRIMARY KEY, gloss TEXT NOT NULL);",
        "INSERT INTO chinese_glosses VALUES " + ", ".join(
            f"({number_of[g]}, {quote(g)})" for g in glosses) + ";",
        "CREATE TABLE chinese_rows(gloss INTEGER NOT NULL, term INTEGER NOT NULL, popularity INTEGER"
        " NOT NULL, PRIMARY KEY(gloss, term)) WITHOUT ROWID;",
        "INSERT INTO chinese_rows VALUES " + ", ".join(
            f"({number_of[g]}, {t}, {p})" for (g, t), p in sorted(rows.items())) + ";",
        "CREATE TABLE chinese_grams(gram TEXT PRIMARY KEY, glosses BLOB NOT NULL) WITHOUT ROWID;",
        "INSERT INTO chinese_grams VALUES " + postings(False) + ";",
        "CREATE TABLE chinese_starts(gram TEXT PRIMARY KEY, glosses BLOB NOT NULL) WITHOUT ROWID;",
        "INSERT INTO chinese_starts VALUES " + postings(True) + ";",
        "CREATE VIEW chinese(term, gloss, popularity) AS SELECT d.term, g.gloss, r.popularity FROM"
        " chinese_glosses g CROSS JOIN chinese_rows r ON r.gloss = g.id CROSS JOIN dictionary_rows d"
        " ON d.rowid = r.term;",
    ] + [line for line in db.iterdump() if any(
        f'"{table}"' in line or f"TABLE {table}(" in line or f"ON {table}(" in line
        for table in ("forms", "terms", "synsets"))])


write("dictionary_database", "compact.sqlite", database(compact_sql()))

# Avatar pictures: a small PNG, and the header of one of 30,000 × 30,000 pixels.
def png(width, height, pixels):
    import zlib
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(pixels)) + chunk(b"IEND", b""))
write("avatar_decode", "small.png", png(4, 2, b"".join(b"\0" + b"\xff\0\0" * 4 for _ in range(2))))
write("avatar_decode", "huge-header.png", png(30000, 30000, b""))
