#!/usr/bin/env python3
"""Each program's --help, its manual page and its bash completion name the same
commands and options; after each command, the completion offers exactly the
options that the program takes with it.

usage: help_consistency.py PROGRAM MANUAL [COMPLETION]
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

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


# A value each option that takes one accepts, so that only the option's own
# fitness for the command decides.
OPTION_VALUES = {
    "--key": ["0"],
    "--serial": ["0" * 32],
    "--journal": ["journal.sqlite"],
    "--station": ["station"],
    "--batch-size": ["1"],
    "--batch": ["0" * 32],
    "--result": ["produced"],
    "--since": ["2026-01-01"],
    "--until": ["2026-01-01"],
    "--last": ["1"],
}


def help_commands(text, commands):
    """Each command with the count of its arguments, as its first line in
    --help shows them; "journal sync" is one command of two words."""
    found = {}
    for line in text.splitlines():
        listed = re.match(r"^  ([a-z][a-z0-9-]*)((?: [^ ]+)*)(?:  |$)", line)
        if not listed or listed.group(1) not in commands:
            continue
        words = re.sub(r"\[[^]]*\]", "", listed.group(2)).split()
        if words and re.fullmatch(r"[a-z]+", words[0]):
            found.setdefault(listed.group(1) + " " + words[0], 0)
            continue
        found.setdefault(listed.group(1), len([w for w in words if not w.startswith("-")]))
    return found


def refuses(program, option, command, argument_count, folder):
    """Whether the program refuses the option with the command. Every other
    argument ("x") fails before any key is written: a zone, IV or profile
    that is none, and no password on standard input; list and info only read."""
    line = [program, option] + OPTION_VALUES.get(option, []) + command.split()
    line += ["x"] * argument_count
    environment = dict(os.environ, LC_ALL="C", LANGUAGE="", HOME=folder,
                       XDG_CONFIG_HOME=folder, XDG_DATA_HOME=folder, XDG_STATE_HOME=folder,
                       XDG_RUNTIME_DIR=folder)
    environment.pop("LX730_VBUS_DIR", None)
    answer = subprocess.run(line, capture_output=True, text=True, env=environment, cwd=folder,
                            stdin=subprocess.DEVNULL, timeout=60)
    said = answer.stderr.splitlines()[0] if answer.stderr else ""
    return answer.returncode == 125 and option in OPTION.findall(said)


def completed_options(completion, words):
    """The completion's answer to "-" after the words."""
    script = """
_init_completion() {
    words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD
    cur=${words[cword]}; prev=${words[cword - 1]}
}
_filedir() { :; }
source "$1"; shift
COMP_WORDS=(lx730 "$@" -); COMP_CWORD=$(($# + 1))
_lx730
printf '%s\\n' "${COMPREPLY[@]}"
"""
    answer = subprocess.run(["bash", "-c", script, "bash", completion] + words,
                            capture_output=True, text=True, check=True, timeout=60)
    return set(answer.stdout.split())


def compare_per_command(program, text, completion):
    commands, options = help_names(text, os.path.basename(program))
    consistent = True
    with tempfile.TemporaryDirectory() as folder, \
            concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for command, count in sorted(help_commands(text, commands).items()):
            refused = dict(zip(sorted(options), pool.map(
                lambda option: refuses(program, option, command, count, folder),
                sorted(options))))
            taken = {option for option, no in refused.items() if not no}
            offered = completed_options(completion, command.split() + ["x"] * count)
            consistent &= compare("options after " + command, program + " itself", taken,
                                  "bash completion", offered)
    return consistent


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
    text = help_text(program)
    commands, options = help_names(text, name)
    sources = [("manual page " + os.path.basename(manual), manual_names(manual))]
    if len(arguments) > 2:
        sources.append(("bash completion", completion_names(arguments[2])))
    consistent = True
    for source, (source_commands, source_options) in sources:
        consistent &= compare("commands", "--help", commands, source, source_commands)
        consistent &= compare("options", "--help", options, source, source_options)
    if len(arguments) > 2:
        consistent &= compare_per_command(program, text, arguments[2])
    print(f"{name}: commands {sorted(commands)}, options {sorted(options)}")
    return 0 if consistent else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
