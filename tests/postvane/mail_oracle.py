#!/usr/bin/env python3
"""Test oracle for postvane's mail model, built on Python's email package.

  mail_oracle.py mail FILE...  the expected Mail fields of the message in each
                               FILE, each file's after a line "message"
  mail_oracle.py header FILE   for each line of FILE (a header value), its
                               decoded UTF-8 text and the charset of its
                               encoded words
  mail_oracle.py mbox FILE     for each message of the mbox FILE (Python's
                               mailbox.mbox), a line "row" with its Subject,
                               From and To values decoded, its Date value as
                               it stands (unfolded) and its number of
                               attachments

Every output line is a name followed by values in hex, separated by blanks;
an empty value is written as "-".
"""
import email
import email.utils
import sys
from email.header import decode_header, make_header


def hexed(data):
    return data.hex() or '-'


def unfold(value):
    return value.replace('\r', '').replace('\n', '').strip(' \t')


def decoded(value):
    return str(make_header(decode_header(unfold(value))))


def words_charset(value):
    charsets = [cs for _, cs in decode_header(unfold(value)) if cs]
    if 'iso-2022-jp' in charsets:
        return 'iso-2022-jp'
    return charsets[0] if charsets else ''


def escape(text):
    return text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')


def to_text(payload, charset):
    """Body bytes as UTF-8 text: undeclared or ASCII text is UTF-8 when it
    can be, else Windows-1252; ISO-8859-1 is read as Windows-1252."""
    cs = (charset or '').lower()
    if cs in ('', 'us-ascii'):
        try:
            return payload.decode('utf-8')
        except UnicodeDecodeError:
            return payload.decode('cp1252', 'replace')
    if cs == 'iso-8859-1':
        cs = 'cp1252'
    return payload.decode(cs, 'replace')


def leaves(part):
    if part.get_content_maintype() == 'multipart':
        for child in part.get_payload():
            yield from leaves(child)
    else:
        yield part


def param(part, name, header='content-type'):
    value = part.get_param(name, header=header)
    if value is None:
        return ''
    return decoded(email.utils.collapse_rfc2231_value(value))


def is_attachment(part):
    if part.get_content_maintype() == 'text':
        return part.get_content_disposition() == 'attachment'
    return bool(param(part, 'name') or param(part, 'filename', 'content-disposition'))


def content(part):
    if part.get_content_maintype() == 'message':
        return part.get_payload()[0].as_bytes()
    return part.get_payload(decode=True) or b''


def expected_mail(path):
    print('message')
    with open(path, 'rb') as f:
        msg = email.message_from_bytes(f.read())
    out = {'textBody': b'', 'htmlBody': b'', 'textCharset': 1, 'htmlCharset': 1}
    attachments = []
    first = b''
    for part in leaves(msg):
        if is_attachment(part):
            name = param(part, 'filename', 'content-disposition') or param(part, 'name')
            attachments.append((name.encode('utf-8'), content(part)))
            continue
        if part.get_content_maintype() != 'text':
            continue
        payload = content(part)
        text = to_text(payload, part.get_content_charset()).encode('utf-8')
        if not first:
            first = text
        for key, value in part.items():
            if key != 'Content-Type':
                continue
            value = value.lower()
            kind = 'html' if 'text/html' in value else 'text' if 'text/plain' in value else None
            if kind is None:
                continue
            if 'iso-2022-jp' in value:
                out[kind + 'Body'] = payload.decode('iso-2022-jp').encode('shift_jis')
                out[kind + 'Charset'] = 128
            else:
                out[kind + 'Body'] = text
                out[kind + 'Charset'] = 1
    if not out['textBody'] and not out['htmlBody']:
        out['textBody'] = first
        out['textCharset'] = 1
    table = '<html><body><table>' + ''.join(
        '<tr><td><b>%s:</b></td><td>%s</td></tr>' % (escape(k), escape(decoded(v)))
        for k, v in msg.items()) + '</table></body></html>'
    out['headerHtml'] = (table.encode('shift_jis', 'replace') if out['textCharset'] == 128
                         else table.encode('utf-8'))
    for key in ('headerHtml', 'textBody', 'htmlBody'):
        print(key, hexed(out[key]))
    for key in ('textCharset', 'htmlCharset'):
        print(key, hexed(bytes([out[key]])))
    for name, data in attachments:
        print('attachment', hexed(name), hexed(data))


def expected_headers(path):
    with open(path, 'rb') as f:
        for line in f.read().decode('ascii').splitlines():
            print('header', hexed(decoded(line).encode('utf-8')), hexed(words_charset(line).encode()))


def raw(msg, name):
    value = msg.get(name)
    if value is None:
        return b''
    return unfold(str(value)).encode('utf-8', 'surrogateescape')


def expected_rows(path):
    import mailbox
    for msg in mailbox.mbox(path, create=False):
        count = sum(1 for part in leaves(msg) if is_attachment(part))
        print('row', hexed(decoded(raw(msg, 'Subject').decode('utf-8', 'surrogateescape')).encode('utf-8')),
              hexed(decoded(raw(msg, 'From').decode('utf-8', 'surrogateescape')).encode('utf-8')),
              hexed(decoded(raw(msg, 'To').decode('utf-8', 'surrogateescape')).encode('utf-8')),
              hexed(raw(msg, 'Date')), hexed(str(count).encode()))


if __name__ == '__main__':
    for name in sys.argv[2:]:
        {'mail': expected_mail, 'header': expected_headers, 'mbox': expected_rows}[sys.argv[1]](name)
