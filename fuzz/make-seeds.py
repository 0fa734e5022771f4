#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/seeds/<target>/, from the same
fixtures the tests use. Run again after changing it; the seeds are committed."""
import base64, hashlib, io, json, pathlib, plistlib, shutil, struct, tarfile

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


shutil.rmtree(root, ignore_errors=True)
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
