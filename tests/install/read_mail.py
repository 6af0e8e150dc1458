#!/usr/bin/env python3
"""A mail as a reader meets it, read back by Python's own email parser.

    read_mail.py MESSAGE SUBJECT FROM TO BODY_FILE

Prints one line for each way MESSAGE falls short, nothing when it reads
right: every header a reader needs (From, To, Date, Subject, MIME-Version,
UTF-8 text in 8 bits), the subject decoding to SUBJECT, From naming the
address FROM and To the addresses of TO (separated by blanks), the body
decoded as UTF-8 holding BODY_FILE's lines; and, in the raw bytes, each
RFC 2047 encoded word at most 75 characters and whole characters of UTF-8
on its own, each line of a header holding one at most 76. An address
without a domain is a defect only where one was expected.
"""
import base64
import email
import email.policy
import email.utils
import re
import sys

message_path, subject, sender, to, body_path = sys.argv[1:6]
raw = open(message_path, "rb").read()
faults = []

head = raw.split(b"\n\n", 1)[0].decode("ascii", errors="replace")
if not head.isascii() or "\ufffd" in head:
    faults.append("the headers are not ASCII")
for line in head.splitlines():
    words = re.findall(r"=\?([^?]+)\?([BbQq])\?([^?]*)\?=", line)
    if words and len(line) > 76:
        faults.append(f"a header line of {len(line)} characters holds an encoded word: {line}")
    for charset, encoding, text in words:
        word = f"=?{charset}?{encoding}?{text}?="
        if len(word) > 75:
            faults.append(f"an encoded word of {len(word)} characters: {word}")
        if encoding.upper() == "B":
            try:
                base64.b64decode(text, validate=True).decode(charset)
            except (ValueError, LookupError) as error:
                faults.append(f"an encoded word that is not whole characters of {charset}: {word} ({error})")

message = email.message_from_bytes(raw, policy=email.policy.default)
for name in ("From", "To", "Date", "Subject", "MIME-Version", "Content-Type", "Content-Transfer-Encoding"):
    if message[name] is None:
        faults.append(f"no {name}:")
if message.defects:
    faults.append(f"the parser found defects: {message.defects}")
if message["MIME-Version"] != "1.0":
    faults.append(f"MIME-Version: {message['MIME-Version']}")
if message.get_content_type() != "text/plain" or message.get_content_charset() != "utf-8":
    faults.append(f"Content-Type: {message['Content-Type']}")
if message["Content-Transfer-Encoding"] != "8bit":
    faults.append(f"Content-Transfer-Encoding: {message['Content-Transfer-Encoding']}")
if message["Date"] is not None and message["Date"].datetime is None:
    faults.append(f"a Date: no reader can read: {message['Date']}")
if message["Subject"] is not None and str(message["Subject"]) != subject:
    faults.append(f"the subject reads {str(message['Subject'])!r}, not {subject!r}")
for name, expected in (("From", [sender]), ("To", to.split())):
    if message[name] is None:
        continue
    addresses = [address.addr_spec for address in message[name].addresses]
    if addresses != expected:
        faults.append(f"{name}: names {addresses}, not {expected}")
    unqualified_expected = any("@" not in address for address in expected)
    for defect in message[name].defects:
        if not (unqualified_expected and "no domain" in str(defect)):
            faults.append(f"{name}: {defect}")

try:
    body = message.get_payload(decode=True).decode("utf-8")
except UnicodeDecodeError as error:
    faults.append(f"the body is not UTF-8: {error}")
    body = ""
for line in open(body_path, encoding="utf-8").read().splitlines():
    if line not in body.splitlines():
        faults.append(f"the body lacks the line {line!r}")

for fault in faults:
    print(fault)
