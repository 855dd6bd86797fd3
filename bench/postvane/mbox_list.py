#!/usr/bin/env python3
"""Lists an mbox file with Python's mailbox.mbox the way `mailprobe list`
does: one tab-separated line per message with the folder (the file's name),
the Date, the sender's address, the Subject (unfolded, its encoded words
decoded) and the number of attachments (leaf parts with a file name)."""
import email.utils
import mailbox
import os
import sys
from email.header import decode_header, make_header


def unfolded(value):
    return '' if value is None else str(value).replace('\r', '').replace('\n', '').replace('\t', ' ')


def decoded(value):
    return str(make_header(decode_header(value)))


def main(path):
    folder = os.path.basename(path)
    out = sys.stdout
    for msg in mailbox.mbox(path, create=False):
        count = sum(1 for part in msg.walk() if not part.is_multipart() and part.get_filename())
        sender = email.utils.parseaddr(unfolded(msg['From']))[1]
        subject = decoded(unfolded(msg['Subject']))
        out.write('%s\t%s\t%s\t%s\t%d\n' % (folder, unfolded(msg['Date']), sender, subject, count))


if __name__ == '__main__':
    main(sys.argv[1])
