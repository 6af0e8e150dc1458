#!/usr/bin/python3
"""A client program on another machine, as the Samba server sees it: it opens
a table through SMB 3 in one of the ways xBase programs do and holds it until
its standard input ends. A line "append" on its input adds a record the way
such a program does, by the count it trusts; "held" on its output says the
table is held.

    smb_hold_table.py PORT USER PASSWORD SHARE NAME MODE

MODE: shared (others may read and write), exclusive (others may not open it),
batch (a batch oplock: writes cached), lease (an RWH lease), record_lock (a
lock on the first record), table_lock (the whole-table lock at 0x7FFFFFFE).
"""

import struct
import sys
import uuid

from impacket import smb3structs as s3
from impacket.smbconnection import SMBConnection

SHARE_ALL = s3.FILE_SHARE_READ | s3.FILE_SHARE_WRITE


def lease_context():
    """An SMB2_CREATE_REQUEST_LEASE asking for read, handle and write caching."""
    data = uuid.uuid4().bytes + struct.pack(
        "<LLQ", s3.SMB2_LEASE_READ_CACHING | s3.SMB2_LEASE_HANDLE_CACHING | s3.SMB2_LEASE_WRITE_CACHING, 0, 0)
    context = s3.SMB2CreateContext()
    context["Next"] = 0
    context["NameOffset"] = 16
    context["NameLength"] = 4
    context["DataOffset"] = 24
    context["DataLength"] = len(data)
    context["Buffer"] = b"RqLs" + b"\0" * 4 + data
    return context


def lock(smb, tree, fid, offset, length):
    """An exclusive byte-range lock that fails at once (impacket's own lock()
    cannot build its packet on Python 3)."""
    element = s3.SMB2_LOCK_ELEMENT()
    element["Offset"] = offset
    element["Length"] = length
    element["Flags"] = s3.SMB2_LOCKFLAG_EXCLUSIVE_LOCK | s3.SMB2_LOCKFLAG_FAIL_IMMEDIATELY
    packet = smb.SMB_PACKET()
    packet["Command"] = s3.SMB2_LOCK
    packet["TreeID"] = tree
    request = s3.SMB2Lock()
    request["FileID"] = fid
    request["LockCount"] = 1
    request["LockSequence"] = 0
    request["Locks"] = element.getData()
    packet["Data"] = request
    answer = smb.recvSMB(smb.sendSMB(packet))
    if not answer.isValidAnswer(0):
        raise RuntimeError("lock refused")


def open_table(smb, tree, name, mode):
    share = 0 if mode == "exclusive" else SHARE_ALL
    oplock = {"batch": s3.SMB2_OPLOCK_LEVEL_BATCH, "lease": s3.SMB2_OPLOCK_LEVEL_LEASE}.get(
        mode, s3.SMB2_OPLOCK_LEVEL_NONE)
    contexts = [lease_context()] if mode == "lease" else None
    return smb.create(tree, name, s3.FILE_READ_DATA | s3.FILE_WRITE_DATA, share, s3.FILE_NON_DIRECTORY_FILE,
                      s3.FILE_OPEN, 0, oplockLevel=oplock, createContexts=contexts)


def append(smb, tree, fid):
    """A record after the last one the header counts, the end marker, the new count."""
    header = smb.read(tree, fid, 0, 32)
    count, length, record = struct.unpack_from("<LHH", header, 4)
    at = length + count * record
    data = b"n" * record + b"\x1a"
    smb.write(tree, fid, data, at, len(data))
    smb.write(tree, fid, struct.pack("<L", count + 1), 4, 4)


def main():
    port, user, password, share, name, mode = sys.argv[1:7]
    connection = SMBConnection("127.0.0.1", "127.0.0.1", sess_port=int(port),
                               preferredDialect=s3.SMB2_DIALECT_30)
    connection.login(user, password)
    tree = connection.connectTree(share)
    smb = connection.getSMBServer()
    fid = open_table(smb, tree, name, mode)
    if mode == "record_lock":
        lock(smb, tree, fid, 0, 1)
    elif mode == "table_lock":
        lock(smb, tree, fid, 0x7FFFFFFE, 1)
    print("held", flush=True)
    for line in sys.stdin:
        if line.strip() == "append":
            append(smb, tree, fid)
            print("appended", flush=True)
    smb.close(tree, fid)
    connection.logoff()


if __name__ == "__main__":
    main()
