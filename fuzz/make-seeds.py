#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/). The seeds are in the
tree; this script says how they were made and makes them again: python3 fuzz/make-seeds.py."""
import gzip
import io
import os
import shutil
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def json_seeds():
    texts = {
        'object': b'{"id":-42,"name":"caf\xc3\xa9 \\"x\\" \\n","list":[true,false,null,0,[],{}]}',
        'numbers': b'[0,-0,123456789012345678,9223372036854775808,1.5e3,-1E-3,18446744073709551615]',
        'escapes': b'["\\u00e9\\ud83d\\ude00\\/\\b\\f\\n\\r\\t"]',
        'nested': b'{"a":{"b":[{"c":[[1],[2,3]]}]}}',
        'repeated-names': b'{"a":1,"a":{"b":2},"":""}',
        'comment': b'{"a":1 /* c */}',
        'cr-comment': b'//\r[[[[[1]]]]]',
        'trailing-comma': b'[1,2,]',
        'nul-after': b'[1]\x00[[[[',
        'top-level-string': b'"text"',
    }
    for i, (name, text) in enumerate(sorted(texts.items())):
        write('json', name, bytes([i % 8, 3 + i * 7]) + text)


def eventstream_seeds():
    streams = {
        'two-events': b'data: hello\r\n\ndata:x\n',
        'fields': b'event: e\nid: 7\ndata:two\n: note\ndata: a\x00b\n\ndata: last\ndata: tail',
        'bom-crlf': b'\xef\xbb\xbf: comment\r\nevent: a\r\nid: 1\r\ndata: x\r\ndata:y\r\n\r\n',
        'cr-only': b'data: a\rdata: b\r\rretry: 3000\r',
        'long-line': b'data: ' + b'x' * 3000 + b'\n\n',
    }
    for name, stream in streams.items():
        write('eventstream', name, stream)
        write('refeventstream', name, b'\x00' + stream)
    write('refeventstream', 'small-limit', b'\x21' + streams['fields'])


def inflate_seeds():
    text = b'{"items":[' + b','.join(b'{"id":%d,"name":"item %d"}' % (i, i) for i in range(40)) + b']}'
    raw = zlib.compressobj(6, zlib.DEFLATED, -15)
    raw_body = raw.compress(text) + raw.flush()
    seeds = {
        'zlib': b'\x00\xe0' + zlib.compress(text),
        'raw-deflate': b'\x00\xe0' + raw_body,
        'gzip': b'\x01\xe0' + gzip.compress(text, mtime=0),
        'zlib-cut': b'\x00\xe0' + zlib.compress(text)[:60],
        'over-limit': b'\x00\x10' + zlib.compress(text),
        'compress-here-zlib': b'\x32\xe0' + text,
        'compress-here-raw': b'\x14\x90' + text,
        'compress-here-gzip': b'\x26\xe0' + text,
        'compress-here-cut': b'\x42\xe0' + text,
        'compress-here-flipped': b'\x84\xe0' + text,
        'not-deflate': b'\x00\xe0not compressed at all',
    }
    for name, data in seeds.items():
        write('inflate', name, data)


OOXML_TYPES = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
               b'<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
               b'<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
               b'<Default Extension="xml" ContentType="application/xml"/>'
               b'<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
               b'</Types>')
OOXML_RELS = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
              b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
              b'<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
              b'</Relationships>')
OOXML_RELS_CUSTOM = OOXML_RELS.replace(
    b'</Relationships>',
    b'<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties" Target="docProps/custom.xml"/></Relationships>')
OOXML_CUSTOM = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                b'<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" '
                b'xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">'
                b'<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="2" name="Title"><vt:lpwstr>old</vt:lpwstr></property>'
                b'<property fmtid="{D5CDD505-2E9C-101B-9397-08002B2CF9AE}" pid="3" name="Keep"><vt:i4>7</vt:i4></property>'
                b'</Properties>')
DOCUMENT = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            b'<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body/></w:document>')
ODF_MIME = b'application/vnd.oasis.opendocument.text'
ODF_MANIFEST = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
                b'<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">'
                b'<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>'
                b'<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                b'</manifest:manifest>')
ODF_META = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
            b'<office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            b'xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" office:version="1.2"><office:meta>'
            b'<meta:user-defined meta:name="Title" meta:value-type="string">old</meta:user-defined>'
            b'<meta:generator>seed</meta:generator></office:meta></office:document-meta>')
ODF_CONTENT = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
               b'<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" office:version="1.2">'
               b'<office:body><office:text/></office:body></office:document-content>')


def entries(parts):
    return b'\x00'.join(name + b'\n' + data for name, data in parts)


def zipped(parts):
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w') as z:
        for name, data in parts:
            method = zipfile.ZIP_STORED if name == b'mimetype' else zipfile.ZIP_DEFLATED
            z.writestr(zipfile.ZipInfo(name.decode(), date_time=(2020, 1, 1, 0, 0, 0)), data, compress_type=method)
    return out.getvalue()


def customprops_seeds():
    props = b'Title=Hello\nReference=42\ntitle=case'
    docx = [(b'[Content_Types].xml', OOXML_TYPES), (b'_rels/.rels', OOXML_RELS), (b'word/document.xml', DOCUMENT)]
    docx_custom = [(b'[Content_Types].xml', OOXML_TYPES), (b'_rels/.rels', OOXML_RELS_CUSTOM),
                   (b'word/document.xml', DOCUMENT), (b'docProps/custom.xml', OOXML_CUSTOM)]
    odt = [(b'mimetype', ODF_MIME), (b'META-INF/manifest.xml', ODF_MANIFEST), (b'content.xml', ODF_CONTENT)]
    odt_meta = odt + [(b'meta.xml', ODF_META)]
    write('customprops', 'docx-new-part', b'\x00' + props + b'\x00' + entries(docx))
    write('customprops', 'docx-existing-part', b'\x00' + props + b'\x00' + entries(docx_custom))
    write('customprops', 'odt-new-meta', b'\x01' + b'Title=Hello\nOther=x' + b'\x00' + entries(odt))
    write('customprops', 'odt-existing-meta', b'\x01' + b'Title=Hello' + b'\x00' + entries(odt_meta))
    write('customprops', 'docx-no-props', b'\x00' + b'\x00' + entries(docx_custom))
    write('customprops', 'docx-zip', b'\x02' + props + b'\x00' + zipped(docx_custom))
    write('customprops', 'odt-zip', b'\x03' + b'Title=Hello' + b'\x00' + zipped(odt_meta))


def thrift_string(s):
    return struct.pack('>i', len(s)) + s


def call(name, seqid, fields, kind=1):
    return struct.pack('>I', 0x80010000 | kind) + thrift_string(name) + struct.pack('>i', seqid) + fields + b'\x00'


def field(ftype, fid, value):
    return struct.pack('>bh', ftype, fid) + value


def kvantaprocessor_seeds():
    T_BOOL, T_I32, T_I64, T_STRING, T_STRUCT, T_MAP, T_LIST = 2, 8, 10, 11, 12, 13, 15
    file_item = field(T_I32, 1, struct.pack('>i', 1)) + field(T_STRING, 2, thrift_string(b'/tmp/a.docx')) \
        + field(T_BOOL, 3, b'\x01') + field(T_MAP, 4, struct.pack('>bbi', T_STRING, T_STRING, 1)
                                             + thrift_string(b'k') + thrift_string(b'v')) + b'\x00'
    messages = {
        'transmitCommandline': call(b'transmitCommandline', 1, field(T_STRING, 1, thrift_string(b'--open a.docx'))),
        'openFiles': call(b'openFiles', 2, field(T_I64, 1, struct.pack('>q', 9))
                          + field(T_LIST, 2, struct.pack('>bi', T_STRUCT, 1) + file_item)),
        'export2pdf': call(b'export2pdf', 3, field(T_I64, 1, struct.pack('>q', 5))
                           + field(T_STRING, 2, thrift_string(b'/tmp/a.pdf'))),
        'getPageCount': call(b'getPageCount', 4, b''),
        'docBackup': call(b'docBackup', 5, field(T_I64, 1, struct.pack('>q', 2)) + field(T_STRING, 2, thrift_string(b'f'))),
        'getStatisticsResult': call(b'getStatisticsResult', 6, field(T_I64, 1, struct.pack('>q', 1))
                                    + field(T_STRING, 2, thrift_string(b'words'))),
        'queryDocInfo': call(b'queryDocInfo', 7, field(T_I64, 1, struct.pack('>q', 3))),
        'ipcCall': call(b'ipcCall', 8, field(T_STRING, 1, thrift_string(b'm'))
                        + field(T_MAP, 2, struct.pack('>bbi', T_STRING, T_STRING, 1) + thrift_string(b'a') + thrift_string(b'b'))),
        'unknownMethod': call(b'noSuchMethod', 9, field(T_STRING, 1, thrift_string(b'x'))),
        'vantaOpenFiles': call(b'vantaOpenFiles', 10, field(T_I64, 1, struct.pack('>q', 1))
                               + field(T_LIST, 2, struct.pack('>bi', T_STRING, 1) + thrift_string(b'a.docx'))
                               + field(T_MAP, 3, struct.pack('>bbi', T_STRING, T_STRING, 0)) + field(T_STRING, 4, thrift_string(b'wps'))),
        'reply': call(b'getPageCount', 11, field(T_I32, 0, struct.pack('>i', 3)), kind=2),
    }
    for i, (name, message) in enumerate(sorted(messages.items())):
        write('kvantaprocessor', name, bytes([i * 37 % 256]) + message)
    write('kvantaprocessor', 'several', b'\x1b' + messages['export2pdf'] + messages['getPageCount']
          + messages['queryDocInfo'] + messages['transmitCommandline'])


def httpresponse_seeds():
    answers = {
        'length': b'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{"a":[1,2]}',
        'chunked': b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;x=y\r\n world\r\n0\r\nX-T: 1\r\n\r\n',
        'cut-length': b'HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly a few bytes',
        'cut-chunked': b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nsixteen bytes!!!\r\n',
        'until-close': b'HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nread to the end',
        'interim': b'HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok',
        'no-content': b'HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n',
        'redirect': b'HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\nHTTP/1.1 200 OK\r\n',
        'bare-lf': b'HTTP/1.1 200 OK\nContent-Length: 3\n\nabc',
        'two-lengths': b'HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd',
        'event-stream': b'HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n'
                        b'7\r\ndata: a\r\n3\r\n\n\n\n\r\n0\r\n\r\n',
    }
    for i, (name, answer) in enumerate(sorted(answers.items())):
        write('httpresponse', name, bytes([(i * 11) % 32]) + answer)
    write('httpresponse', 'head', bytes([1 | 2]) + b'HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n')


def httpbody_seeds():
    text = b'{"items":[' + b','.join(b'{"id":%d,"name":"item %d","price":%d.5}' % (i, i, i) for i in range(40)) + b']}'
    raw = zlib.compressobj(6, zlib.DEFLATED, -15)
    bare = raw.compress(text) + raw.flush()
    # Encoded as it is: mode's framing bits 0.
    write('httpbody', 'gzip', bytes([0, 7]) + gzip.compress(text))
    write('httpbody', 'deflate-zlib', bytes([1, 3]) + zlib.compress(text))
    write('httpbody', 'deflate-raw', bytes([1, 1]) + bare)
    write('httpbody', 'gzip-cut', bytes([0, 5]) + gzip.compress(text)[:-9])
    write('httpbody', 'garbage', bytes([1, 2]) + b'not compressed at all')
    # Plain bytes the target compresses: zlib, raw and gzip framing.
    for framing in (1, 2, 3):
        for encoding in (0, 1):
            write('httpbody', 'plain-%d-%d' % (framing, encoding), bytes([encoding | framing << 1, 9]) + text)


if __name__ == '__main__':
    shutil.rmtree(os.path.join(HERE, 'corpus'), ignore_errors=True)
    json_seeds()
    eventstream_seeds()
    inflate_seeds()
    customprops_seeds()
    kvantaprocessor_seeds()
    httpresponse_seeds()
    httpbody_seeds()
