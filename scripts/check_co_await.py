#!/usr/bin/env python3
"""Finds co_await expressions that GCC 12 may miscompile.

GCC 12 destroys some temporaries inside a co_await expression twice or too early (a braced
awaiter holding a shared_ptr was seen freed while still in use). The safe form binds the
awaitable to a named local first:

    auto waiting = channel.invokeMethod(method, arguments);
    const auto reply = co_await waiting;

This check flags an awaited operand that is a braced temporary, a qCoro(...) or
QtConcurrent::run(...) wrapper, or a call whose arguments build temporaries (nested calls,
braces, lambdas, string literals). Plain names, member accesses and std::move(name) pass.

Usage: check_co_await.py <folder>...   (exit status 1 when something is flagged)
"""
import re
import sys
from pathlib import Path

SUFFIXES = {".cpp", ".h"}
WRAPPERS = ("qCoro", "QtConcurrent::run")
CLOSERS = {"(": ")", "{": "}", "[": "]"}


def blank_comments_and_strings(text):
    """Comments and the insides of string and char literals become spaces (offsets are kept)."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c in "\"'":
            # Raw strings are rare in awaited calls; treat them as ordinary literals.
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + re.sub(r"[^\n]", " ", text[i + 1 : j]) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def group_end(text, start):
    """Index after the bracket group opening at `start`."""
    stack = [CLOSERS[text[start]]]
    i = start + 1
    while i < len(text) and stack:
        c = text[i]
        if c in CLOSERS:
            stack.append(CLOSERS[c])
        elif stack and c == stack[-1]:
            stack.pop()
        i += 1
    return i


def awaited_operand(text, start):
    """The postfix expression after `co_await` at `start`: names, ::, ., ->, template
    arguments and bracket groups, as a list of (kind, text) parts."""
    parts = []
    i = start
    n = len(text)
    while i < n:
        while i < n and text[i].isspace():
            i += 1
        m = re.match(r"[A-Za-z_][A-Za-z_0-9]*(::[A-Za-z_][A-Za-z_0-9]*)*", text[i:])
        if m:
            parts.append(("name", m.group(0)))
            i += m.end()
            continue
        if text.startswith("->", i) or text[i] == ".":
            i += 2 if text[i] == "-" else 1
            parts.append(("member", ""))
            continue
        if text[i] == "<" and parts and parts[-1][0] == "name":
            depth, j = 0, i
            while j < n:
                depth += {"<": 1, ">": -1}.get(text[j], 0)
                j += 1
                if depth == 0:
                    break
            parts.append(("template", text[i:j]))
            i = j
            continue
        if text[i] in CLOSERS:
            end = group_end(text, i)
            parts.append((text[i], text[i + 1 : end - 1]))
            i = end
            continue
        break
    return parts


def argument_builds_temporary(arguments):
    inner = re.sub(r"\bstd::move\s*\(\s*[A-Za-z_][\w.>\-]*\s*\)", "x", arguments)
    # Accessors without arguments (view.get(), controller->clock()) hand out what exists.
    inner = re.sub(r"(\.|->)\s*[A-Za-z_]\w*\s*\(\s*\)", "", inner)
    return bool(re.search(r"[({\[\"']", inner))


def problem(parts):
    if not parts:
        return None
    first = parts[0]
    if first[0] == "(":
        # A parenthesised operand: look inside it.
        return problem(awaited_operand(first[1], 0))
    callee = ""
    for index, (kind, body) in enumerate(parts):
        if kind == "name":
            callee = body
        elif kind == "{":
            return "a braced temporary"
        elif kind == "(":
            if callee in WRAPPERS:
                return callee + "(...) built inside the co_await"
            if callee == "std::move":
                continue
            if argument_builds_temporary(body):
                return "temporaries built in the arguments of " + (callee or "the call")
    return None


def findings_in(source):
    """(line, why) for each flagged co_await of a source text."""
    text = blank_comments_and_strings(source)
    findings = []
    for match in re.finditer(r"\bco_await\b", text):
        why = problem(awaited_operand(text, match.end()))
        if why:
            findings.append((text.count("\n", 0, match.start()) + 1, why))
    return findings


def check(path):
    return [
        f"{path}:{line}: co_await on {why}; bind the awaitable to a named local first"
        for line, why in findings_in(path.read_text(encoding="utf-8"))
    ]


# Forms the check must flag, and safe forms it must pass.
FLAGGED = [
    "const QByteArray reply = co_await ReplyAwaiter{pending};",
    "co_await detail::TimeoutRaceAwaiter<T>{race.get()};",
    "co_await qCoro(job.get(), &QKeychain::Job::finished);",
    "const auto r = co_await QtConcurrent::run(decode, url);",
    'co_await channel.invokeMethod(QStringLiteral("playDownloadSound"));',
    'co_await m_http.send(request(path, token), "GET", {});',
    "co_await control->waitUntilReadyToShow(options, [control] { return show(control); });",
    "co_return co_await finish(m_network.get(request), limit);",
    "co_await withTimeout(clock, ApiService::checkSession(), limit);",
    "if (!co_await (navigate(view, QUrl(address))))",
]
PASSED = [
    "auto answer = channel.invokeMethod(method, arguments);\nconst auto reply = co_await answer;",
    "co_await std::move(task);",
    "const ScriptResult result = co_await m_controller->evaluateJavascript(script);",
    "co_await reply.get();",
    "co_await sleepFor(controller->clock(), kReleaseDelay);",
    "// co_await Awaiter{p} in a comment\nco_await sleepFor(m_clock, kDelay);",
    'const QString s = "co_await X{}"; co_await done;',
]


def self_test():
    failures = [f"not flagged: {c}" for c in FLAGGED if not findings_in(c)]
    failures += [f"flagged: {c}" for c in PASSED if findings_in(c)]
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def main(folders):
    if self_test():
        return 1
    findings = []
    for folder in folders:
        for path in sorted(Path(folder).rglob("*")):
            if path.suffix in SUFFIXES and path.is_file():
                findings += check(path)
    for finding in findings:
        print(finding)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["."]))
