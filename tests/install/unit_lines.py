#!/usr/bin/env python3
"""A command line of a unit's [Service] as systemd builds it for an instance.

    unit_lines.py UNIT_FILE INSTANCE KEY STATE_ROOT

KEY is ExecStart, ExecStopPost and the like; the unit must have exactly one
such line. Prints, each ended by a NUL byte: the line's prefixes ("-", "+",
...; empty for none), then the program and its arguments.

As systemd does it: the line is split into words (quotes taken off), each
word's specifiers filled in (%i %I %f %n %S %%), then the environment that
Environment= and EnvironmentFile= give (the later assignment winning, a file
named with "-" allowed to be missing) is put in: a word that is "$NAME"
alone becomes the value's words, split at blanks; "${NAME}" is the value
as it is; "$$" is "$". Whatever this reader does not know (a backslash, a
specifier it does not fill, "$NAME" inside a word) is an error rather than
a guess.
"""
import re
import shlex
import subprocess
import sys


def fail(text):
    sys.exit(f"unit_lines.py: {text}")


def service_settings(path):
    settings = {}
    section = None
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if not line or line[0] in "#;":
            continue
        if line.endswith("\\"):
            fail(f"a continued line, which this reader does not join: {line}")
        if line.startswith("["):
            section = line
            continue
        if section != "[Service]":
            continue
        key, _, value = line.partition("=")
        values = settings.setdefault(key.strip(), [])
        if value.strip():
            values.append(value.strip())
        else:
            values.clear()  # an empty assignment resets the list
    return settings


def unquoted(value):
    if len(value) >= 2 and value[0] == value[-1] and value[0] in "\"'":
        return value[1:-1]
    return value


def environment(settings, specifiers):
    env = {}
    for line in settings.get("Environment", []):
        for word in shlex.split(line):
            name, _, value = word.partition("=")
            env[name] = value
    for name in settings.get("EnvironmentFile", []):
        optional = name.startswith("-")
        path = filled(name.lstrip("-"), specifiers)
        try:
            lines = open(path, encoding="utf-8").read().splitlines()
        except FileNotFoundError:
            if optional:
                continue
            raise
        for line in lines:
            line = line.strip()
            if not line or line[0] in "#;":
                continue
            name, _, value = line.partition("=")
            value = unquoted(value.strip())
            if '"' in value or "'" in value:
                fail(f"quotes inside a value, which this reader does not take off as systemd does: {line}")
            env[name.strip()] = value
    return env


def filled(word, specifiers):
    def one(match):
        letter = match.group(1)
        if letter not in specifiers:
            fail(f"a specifier this reader does not fill: %{letter}")
        return specifiers[letter]

    return re.sub(r"%(.)", one, word)


def expanded(word, env):
    whole = re.fullmatch(r"\$([A-Za-z_][A-Za-z0-9_]*)", word)
    if whole:
        return shlex.split(env.get(whole.group(1), ""))

    def one(match):
        if match.group(0) == "$$":
            return "$"
        if match.group(1) is not None:
            return env.get(match.group(1), "")
        fail(f"an unbraced variable inside a word: {word}")

    return [re.sub(r"\$\$|\$\{([A-Za-z_][A-Za-z0-9_]*)\}|\$[A-Za-z_]", one, word)]


def main():
    unit, instance, key, state_root = sys.argv[1:5]
    template = unit.rsplit("/", 1)[-1]
    name = template.replace("@.", f"@{instance}.", 1)
    specifiers = {"i": instance, "n": name, "S": state_root, "%": "%"}
    unescape = subprocess.run(["systemd-escape", "--unescape", "--path", "--", instance], capture_output=True, text=True)
    if unescape.returncode == 0:  # only a path's escaped name has these
        unescaped = unescape.stdout.rstrip("\n").lstrip("/")
        specifiers.update({"I": unescaped, "f": "/" + unescaped})
    settings = service_settings(unit)
    lines = settings.get(key, [])
    if len(lines) != 1:
        fail(f"{unit} has {len(lines)} {key}= lines, not one")
    line = lines[0]
    if "\\" in line:
        fail(f"a backslash, which this reader does not unescape: {line}")
    prefix = re.match(r"[-@:+!]*", line).group(0)
    if "@" in prefix:
        fail(f"a separate argv[0], which this reader does not give: {line}")
    env = environment(settings, specifiers)
    argv = []
    for word in shlex.split(line[len(prefix):]):
        word = filled(word, specifiers)
        argv += [word] if ":" in prefix else expanded(word, env)
    sys.stdout.buffer.write(b"".join(part.encode() + b"\0" for part in [prefix] + argv))


main()
