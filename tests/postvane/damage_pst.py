#!/usr/bin/env python3
"""Damages a copy of a Unicode PST file the way broken stores are found.

  damage_pst.py parent IN OUT NID PARENT  the node NID (decimal) gets the
                                          parent node PARENT in the node
                                          index
  damage_pst.py nodata IN OUT NID...      the nodes NID lose their data
                                          block (its id becomes 0)
  damage_pst.py nodes IN                  prints "nid parent data-offset
                                          data-size" for each node of the
                                          node index, nid and parent in
                                          decimal

The node index (NBT) and block index (BBT) are walked from the header; the
file's checksums are not updated (libpst does not check them).
"""
import struct
import sys

PAGE = 512


def pages(data, offset, leaf_entry, out):
    page = data[offset:offset + PAGE]
    count, _, size, level = page[488], page[489], page[490], page[491]
    for i in range(count):
        entry = offset + i * size
        if level == 0:
            out.append((entry, data[entry:entry + leaf_entry]))
        else:
            child = struct.unpack_from('<Q', data, entry + 16)[0]
            pages(data, child, leaf_entry, out)


def nodes(data):
    out = []
    pages(data, struct.unpack_from('<Q', data, 224)[0], 32, out)
    return out


def blocks(data):
    out = []
    pages(data, struct.unpack_from('<Q', data, 240)[0], 24, out)
    return {struct.unpack_from('<Q', e, 0)[0] & ~1: (struct.unpack_from('<Q', e, 8)[0], struct.unpack_from('<H', e, 16)[0])
            for _, e in out}


def main():
    data = bytearray(open(sys.argv[2], 'rb').read())
    if sys.argv[1] == 'nodes':
        found = blocks(data)
        for _, e in nodes(data):
            nid, bid, _, parent = struct.unpack_from('<QQQI', e, 0)
            offset, size = found.get(bid & ~1, (0, 0))
            print(nid, parent, offset, size)
        return
    if sys.argv[1] == 'parent':
        nid, parent = int(sys.argv[4]), int(sys.argv[5])
        for at, e in nodes(data):
            if struct.unpack_from('<Q', e, 0)[0] == nid:
                struct.pack_into('<I', data, at + 24, parent)
                open(sys.argv[3], 'wb').write(data)
                return
        sys.exit('no node %d' % nid)
    if sys.argv[1] == 'nodata':
        wanted = {int(n) for n in sys.argv[4:]}
        for at, e in nodes(data):
            if struct.unpack_from('<Q', e, 0)[0] in wanted:
                struct.pack_into('<Q', data, at + 8, 0)
                wanted.discard(struct.unpack_from('<Q', e, 0)[0])
        if wanted:
            sys.exit('no node %s' % sorted(wanted))
        open(sys.argv[3], 'wb').write(data)
        return
    sys.exit(__doc__)


main()
