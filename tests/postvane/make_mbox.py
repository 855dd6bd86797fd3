#!/usr/bin/env python3
"""Writes an mbox store with Python's mailbox and email modules.

  make_mbox.py PATH COUNT [--size BYTES] [--crlf] [--attach-every N]
               [--encoded-every N]

Message n (from 0) comes from "Sender n <sender{n}@example.org>" to
"Reader <reader@example.org>", has the subject "Note n", a Date header and a
body of about BYTES bytes (default 300) in which some lines begin with "From "
(the mailbox module quotes them as ">From "). Every N-th message (default
none) is multipart with a small base64 attachment "file{n}.bin"; every 7th
subject is folded over two lines. --crlf ends every line in CR LF. With
--encoded-every N, every N-th subject and sender name is written in encoded
words (RFC 2047: UTF-8 in base64 and ISO-8859-1 in quoted-printable, in
turn).
"""
import argparse
import email.utils
import mailbox
import os
import time
from email.header import Header
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

WORDS = ('alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike november '
         'oscar papa quebec romeo sierra tango uniform victor whiskey xray yankee zulu').split()


def body(n, size):
    lines = []
    total = 0
    i = n
    while total < size:
        if i % 11 == 3:
            line = 'From the desk of sender %d' % n
        else:
            line = ' '.join(WORDS[(i + k) % len(WORDS)] for k in range(10))
        lines.append(line)
        total += len(line) + 1
        i += 1
    return '\n'.join(lines) + '\n'


def encoded(text, turn):
    if turn % 2:
        return Header(text, 'utf-8').encode()
    return Header(text, 'iso-8859-1').encode()


def message(n, size, attach_every, encoded_every=0):
    text = MIMEText(body(n, size), 'plain', 'us-ascii')
    if attach_every and n % attach_every == attach_every - 1:
        msg = MIMEMultipart()
        msg.attach(text)
        part = MIMEApplication(bytes((n + k) % 256 for k in range(200)), Name='file%d.bin' % n)
        part['Content-Disposition'] = 'attachment; filename="file%d.bin"' % n
        msg.attach(part)
    else:
        msg = text
    if encoded_every and n % encoded_every == 0:
        msg['From'] = '%s <sender%d@example.org>' % (encoded('S\u00e9nder %d' % n, n // encoded_every), n)
        msg['Subject'] = encoded('Caf\u00e9 note %d' % n, n // encoded_every)
    else:
        msg['From'] = 'Sender %d <sender%d@example.org>' % (n, n)
        msg['Subject'] = ('Note %d with a subject long enough\n to be folded' % n) if n % 7 == 6 else 'Note %d' % n
    msg['To'] = 'Reader <reader@example.org>'
    msg['Date'] = email.utils.formatdate(1104537600 + 3600 * n, localtime=False)
    result = mailbox.mboxMessage(msg)
    result.set_from('sender%d@example.org' % n, time.gmtime(1104537600 + 3600 * n))
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('path')
    parser.add_argument('count', type=int)
    parser.add_argument('--size', type=int, default=300)
    parser.add_argument('--crlf', action='store_true')
    parser.add_argument('--attach-every', type=int, default=0)
    parser.add_argument('--encoded-every', type=int, default=0)
    args = parser.parse_args()
    if os.path.exists(args.path):
        os.remove(args.path)
    box = mailbox.mbox(args.path)
    for n in range(args.count):
        box.add(message(n, args.size, args.attach_every, args.encoded_every))
    box.flush()
    box.close()
    if args.crlf:
        with open(args.path, 'rb') as f:
            data = f.read()
        with open(args.path, 'wb') as f:
            f.write(data.replace(b'\n', b'\r\n'))


if __name__ == '__main__':
    main()
