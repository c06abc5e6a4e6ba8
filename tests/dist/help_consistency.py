#!/usr/bin/env python3
"""Each program's --help, its manual page and its bash completion name the same
commands and options.

usage: help_consistency.py PROGRAM MANUAL [COMPLETION]
"""
import os
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z0-9-]*|-[a-zA-Z])(?![\w-])")


def help_text(program):
    # The plain locale: the programs' own English, as their manuals are written.
    environment = dict(os.environ, LC_ALL="C", LANGUAGE="")
    answer = subprocess.run([program, "--help"], capture_output=True, text=True,
                            env=environment, check=True, timeout=60)
    return answer.stdout


def help_names(text, name):
    commands = set()
    for line in text.splitlines():
        # "  list   every key found" or "usage: lx730-keysim serve [--keys N]"
        listed = re.match(r"^  ([a-z][a-z0-9-]*)(\s|$)", line)
        synopsis = re.match(r"^(?:usage:)?\s*" + re.escape(name) + r" ([a-z][a-z0-9-]*)", line)
        for found in (listed, synopsis):
            if found:
                commands.add(found.group(1))
    return commands, set(OPTION.findall(text))


def roff_text(line):
    line = re.sub(r"\\f[BIRP]", "", line)
    return line.replace("\\-", "-").replace('"', " ")


def manual_names(path):
    commands = set()
    options = set()
    section = ""
    after_tag = False
    with open(path, encoding="utf-8") as manual:
        for line in manual:
            line = line.rstrip("\n")
            if line.startswith(".SH "):
                section = line[4:].strip('"')
                continue
            if line.startswith(".\\\""):
                continue
            text = roff_text(re.sub(r"^\.[A-Z]{1,2}\s*", "", line))
            if section in ("SYNOPSIS", "OPTIONS", "COMMANDS", "DESCRIPTION"):
                options.update(OPTION.findall(text))
            if section == "COMMANDS" and after_tag and re.match(r"^\.B[IR]? ", line):
                commands.add(text.split()[0])
            after_tag = line == ".TP"
    return commands, options


def completion_names(path):
    with open(path, encoding="utf-8") as script:
        text = script.read()
    commands = set(" ".join(re.findall(r'commands="([^"]*)"', text)).split())
    options = set(" ".join(re.findall(r'options\+?="([^"]*)"', text)).split())
    return commands, options


def compare(what, expected_from, expected, found_in, found):
    missing = sorted(expected - found)
    extra = sorted(found - expected)
    if missing or extra:
        print(f"{what}: {found_in} lacks {missing} and has {extra} beyond {expected_from}")
        return False
    return True


def main(arguments):
    program, manual = arguments[:2]
    name = os.path.basename(program)
    commands, options = help_names(help_text(program), name)
    sources = [("manual page " + os.path.basename(manual), manual_names(manual))]
    if len(arguments) > 2:
        sources.append(("bash completion", completion_names(arguments[2])))
    consistent = True
    for source, (source_commands, source_options) in sources:
        consistent &= compare("commands", "--help", commands, source, source_commands)
        consistent &= compare("options", "--help", options, source, source_options)
    print(f"{name}: commands {sorted(commands)}, options {sorted(options)}")
    return 0 if consistent else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
