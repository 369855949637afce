#!/usr/bin/env python3
"""Reads back the access list that wine keeps for a file in its user.wine.sd attribute, and checks that it is the
one vortand --install gives a settings file: SYSTEM and the Administrators all rights, the service's own account
(NT SERVICE\\NAME) the right to read, nobody else, nothing inherited.

    wine-acl.py FILE SERVICE_NAME

The service's account is S-1-5-80- followed by the SHA-1 of its name in capitals, in UTF-16LE, as five
little-endian numbers. Prints what it found; exits 1 when it is not that list, 77 when this wine keeps no access
lists at all: a wineserver built without extended attributes (Debian's wine 8 is) maps a list onto the file's mode
and forgets it."""
import hashlib
import os
import struct
import sys

FILE_ALL_ACCESS = 0x1F01FF
FILE_GENERIC_READ = 0x120089
SE_DACL_PROTECTED = 0x1000
ACCESS_ALLOWED_ACE_TYPE = 0
WINESERVERS = ["/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver"]


def sid_text(data, offset=0):
    revision, count = data[offset], data[offset + 1]
    authority = int.from_bytes(data[offset + 2:offset + 8], "big")
    subs = struct.unpack_from("<%dI" % count, data, offset + 8)
    return "S-%d-%d%s" % (revision, authority, "".join("-%d" % s for s in subs)), 8 + 4 * count


def service_sid(name):
    digest = hashlib.sha1(name.upper().encode("utf-16-le")).digest()
    return "S-1-5-80-" + "-".join(str(n) for n in struct.unpack("<5I", digest))


def main():
    path, service = sys.argv[1], sys.argv[2]
    try:
        raw = os.getxattr(path, "user.wine.sd")
    except OSError as error:
        if not any(b"user.wine.sd" in open(server, "rb").read()
                   for server in WINESERVERS if os.path.exists(server)):
            print("this wine keeps no access lists: its wineserver was built without user.wine.sd")
            return 77
        print("no access list kept for %s: %s" % (path, error))
        return 1
    # wine's layout: the descriptor's revision and a zero byte, then its control word and the lengths of the owner,
    # the group, the SACL and the DACL (32 bits each), then those in that order.
    control, owner_len, group_len, sacl_len, dacl_len = struct.unpack_from("<5I", raw, 2)
    dacl = raw[2 + 20 + owner_len + group_len + sacl_len:][:dacl_len]
    _, _, _, ace_count, _ = struct.unpack_from("<BBHHH", dacl, 0)
    found = []
    offset = 8
    for _ in range(ace_count):
        ace_type, _, size, mask = struct.unpack_from("<BBHI", dacl, offset)
        sid, _ = sid_text(dacl, offset + 8)
        found.append((ace_type, sid, mask))
        offset += size
    expected = sorted([(ACCESS_ALLOWED_ACE_TYPE, "S-1-5-18", FILE_ALL_ACCESS),
                       (ACCESS_ALLOWED_ACE_TYPE, "S-1-5-32-544", FILE_ALL_ACCESS),
                       (ACCESS_ALLOWED_ACE_TYPE, service_sid(service), FILE_GENERIC_READ)])
    for ace_type, sid, mask in found:
        print("   type %d, %s, mask 0x%06x" % (ace_type, sid, mask))
    protected = bool(control & SE_DACL_PROTECTED)
    print("   protected from inheritance: %s" % protected)
    return 0 if sorted(found) == expected and protected else 1


sys.exit(main())
