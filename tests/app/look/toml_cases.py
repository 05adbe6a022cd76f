#!/usr/bin/env python3
"""Writes toml_cases.json: TOML documents with their TOML 1.0 verdicts and, for the valid ones,
their values as Python's tomllib reads them (the independent reader the C++ test is held to).

Each case is (name, bytes, valid). The script stops when tomllib's verdict differs from the one
written here. Values are tagged as {"type": T, "value": V}: integers and floats as text (floats
compared as numbers), date-times truncated to microseconds, offsets as +HH:MM.

    python3 tests/app/look/toml_cases.py > tests/app/look/toml_cases.json
"""

import datetime
import json
import sys
import tomllib

V, X = True, False

CASES = [
    # --- strings ---
    ("string/basic", b'a = "hello"\n', V),
    ("string/empty", b'a = ""\nb = \'\'\nc = """"""\nd = \'\'\'\'\'\'\n', V),
    ("string/escapes", b'a = "\\b\\t\\n\\f\\r\\"\\\\ \\u00E9 \\U0001F600"\n', V),
    ("string/escape-tricky", b'a = "\\\\u0041"\nb = "\\\\\\"\\\\"\n', V),
    ("string/bad-escape", b'a = "\\x41"\n', X),
    ("string/bad-escape-space", b'a = "\\ "\n', X),
    ("string/bad-uni-short", b'a = "\\u00E"\n', X),
    ("string/bad-uni-surrogate", b'a = "\\uD800"\n', X),
    ("string/bad-uni-big", b'a = "\\U00110000"\n', X),
    ("string/unicode-basic", 'a = "été Ţ 日本 😀"\n'.encode(), V),
    ("string/unicode-literal", "a = 'été \\ Ţ \"q\" 😀'\n".encode(), V),
    ("string/literal-backslashes", b"a = 'C:\\Users\\x'\nb = '\\\\server\\'\n", V),
    ("string/literal-quotes", b"a = 'say \"hi\"'\n", V),
    ("string/literal-no-escape-quote", b"a = 'it\\'s'\n", X),
    ("string/unclosed", b'a = "open\n', X),
    ("string/unclosed-literal", b"a = 'open\n", X),
    ("string/unclosed-end", b'a = "open', X),
    ("string/newline-in-basic", b'a = "x\ny"\n', X),
    ("string/cr-in-basic", b'a = "x\ry"\n', X),
    ("string/tab-allowed", b'a = "x\ty"\nb = \'x\ty\'\n', V),
    ("string/control-nul", b'a = "x\x00y"\n', X),
    ("string/control-del", b'a = "x\x7fy"\n', X),
    ("string/control-in-literal", b"a = 'x\x01y'\n", X),
    ("string/control-in-multi", b'a = """x\x1fy"""\n', X),
    ("string/c1-control-allowed", 'a = "x\u0085y"\n'.encode(), V),
    ("string/multi-basic", b'a = """\nline one\nline two"""\n', V),
    ("string/multi-first-newline-crlf", b'a = """\r\nx\r\ny"""\n', V),
    ("string/multi-quotes", b'a = """one "two" ""three"" """\nb = """""x"""""\n', V),
    ("string/multi-ends-quotes", b'a = """x""""\nb = """x"""""\n', V),
    ("string/multi-six-quotes", b'a = """x""""""\n', X),
    ("string/multi-line-ending-backslash", b'a = """x\\\n   y \\\n\n  z"""\n', V),
    ("string/multi-line-ending-backslash-blanks", b'a = """x\\  \t\r\n \t y"""\n', V),
    ("string/multi-start-mb", 'purpose = """\\\nété"""\n'.encode(), V),
    ("string/multi-start-mb-indented", 'a = """x\\\n  \t Ţ 😀"""\n'.encode(), V),
    ("string/multi-backslash-blank-text", b'a = """\\ x"""\n', X),
    ("string/multi-backslash-blank-mb", 'a = """\\ Ţ"""\n'.encode(), X),
    ("string/multi-backslash-mb", 'a = """\\Ţ"""\n'.encode(), X),
    ("string/basic-backslash-mb", 'a = "\\Ţ"\n'.encode(), X),
    ("string/basic-backslash-blank-mb", 'a = "\\ Ţ"\n'.encode(), X),
    ("string/multi-literal", b"a = '''\nC:\\x\n'one' ''two'' \"\"\"q\"\"\"'''\n", V),
    ("string/multi-literal-ends-quotes", b"a = '''x''''\nb = '''x'''''\n", V),
    ("string/multi-literal-six", b"a = '''x''''''\n", X),
    ("string/multi-literal-mb", "a = '''\nété\\\nŢ'''\n".encode(), V),
    ("string/multi-unclosed", b'a = """x\n', X),
    ("string/multi-literal-unclosed", b"a = '''x\n", X),
    ("string/number-then-mb", "a = 1'Ţ'\n".encode(), X),
    ("string/date-then-mb", "a = 1979-05-27'Ţ'\n".encode(), X),
    ("string/number-then-basic-mb", 'a = 1"Ţ"\n'.encode(), X),
    ("string/after-value", b'a = "x" "y"\n', X),
    ("string/mb-4-byte", 'a = "\U0010FFFF \U00010000"\n'.encode(), V),
    ("string/mb-nbsp", 'a = "\u00a0\u3000\ufeff\u2000"\n'.encode(), V),
    # --- UTF-8 ---
    ("utf8/bom", b"\xef\xbb\xbfa = 1\n", V),
    ("utf8/bom-later", b"a = 1\n\xef\xbb\xbf", X),
    ("utf8/bad-in-string", b'a = "\xc3"\n', X),
    ("utf8/bad-continuation", b'a = "\xc3\x28"\n', X),
    ("utf8/overlong", b'a = "\xc0\xaf"\n', X),
    ("utf8/overlong-3", b'a = "\xe0\x80\xaf"\n', X),
    ("utf8/surrogate", b'a = "\xed\xa0\x80"\n', X),
    ("utf8/beyond", b'a = "\xf4\x90\x80\x80"\n', X),
    ("utf8/bad-in-comment", b"a = 1 # \xff\n", X),
    ("utf8/bad-in-literal", b"a = '\xfe'\n", X),
    ("utf8/bad-bare", b"\xff = 1\n", X),
    # --- comments ---
    ("comment/plain", b"# top\na = 1 # after\n#end", V),
    ("comment/unicode", "# été Ţ 😀\na = 1 # Ţ\u00a0\u3000\n".encode(), V),
    ("comment/quotes-inside", b"a = 1 # \"not' a string\n", V),
    ("comment/tab", b"a = 1 #\tx\n", V),
    ("comment/control", b"a = 1 # x\x01\n", X),
    ("comment/del", b"a = 1 # x\x7f\n", X),
    ("comment/cr-alone", b"a = 1 # x\ry\n", X),
    ("comment/crlf", b"a = 1 # x\r\nb = 2\r\n", V),
    ("comment/in-array", b"a = [ # one\n  1, # x\n  2 # y\n]\n", V),
    ("comment/hash-in-string", b'a = "#x"\nb = \'#y\'\n', V),
    # --- keys ---
    ("key/bare", b"abc_-09 = 1\nABC = 2\n1234 = 3\n", V),
    ("key/quoted", '"a b" = 1\n"été" = 2\n\'Ţ\\x\' = 3\n"" = 4\n'.encode(), V),
    ("key/dotted", b"a.b.c = 1\na . d = 2\n\"x\".'y'.z = 3\n", V),
    ("key/bare-mb", "été = 1\n".encode(), X),
    ("key/bare-nbsp", "a\u00a0= 1\n".encode(), X),
    ("key/mb-after-value", "a = 1 \ufcff\n".encode(), X),
    ("key/mb-between-strings", 'a = "x"Ţ\n'.encode(), X),
    ("key/no-value", b"a =\n", X),
    ("key/no-equals", b"a 1\n", X),
    ("key/duplicate", b"a = 1\na = 2\n", X),
    ("key/duplicate-quoted", b'a = 1\n"a" = 2\n', X),
    ("key/dotted-conflict", b"a = 1\na.b = 2\n", X),
    ("key/empty-dotted", b"a..b = 1\n", X),
    ("key/multiline-key", b'"""a""" = 1\n', X),
    ("key/newline-after", b"a\n= 1\n", X),
    ("key/two-on-line", b"a = 1 b = 2\n", X),
    # --- integers ---
    ("int/decimal", b"a = 0\nb = +99\nc = -17\nd = 1_000\ne = 5_349_221\n", V),
    ("int/bounds", b"a = 9223372036854775807\nb = -9223372036854775808\n", V),
    ("int/hex-oct-bin", b"a = 0xDEADbeef\nb = 0o755\nc = 0b1101\nd = 0x0\n", V),
    ("int/leading-zero", b"a = 01\n", X),
    ("int/double-underscore", b"a = 1__0\n", X),
    ("int/trailing-underscore", b"a = 10_\n", X),
    ("int/hex-sign", b"a = +0x1\n", X),
    ("int/hex-upper-prefix", b"a = 0X1\n", X),
    ("int/bad-octal", b"a = 0o8\n", X),
    ("int/negative-zero", b"a = -0\nb = +0\n", V),
    # --- floats ---
    ("float/forms", b"a = 1.0\nb = 3.1415\nc = -0.01\nd = 5e+22\ne = 1e06\nf = -2E-2\ng = 6.626e-34\nh = 224_617.445_991\n", V),
    ("float/special", b"a = inf\nb = +inf\nc = -inf\nd = nan\ne = +nan\nf = -nan\n", V),
    ("float/zero", b"a = 0.0\nb = -0.0\nc = +0.0\nd = 0e0\n", V),
    ("float/no-leading", b"a = .5\n", X),
    ("float/no-trailing", b"a = 5.\n", X),
    ("float/exp-point", b"a = 1e2.5\n", X),
    ("float/leading-zero", b"a = 03.14\n", X),
    ("float/underscore-at-point", b"a = 1_.0\n", X),
    ("float/inf-upper", b"a = Inf\n", X),
    # --- booleans ---
    ("bool/both", b"a = true\nb = false\n", V),
    ("bool/upper", b"a = True\n", X),
    ("bool/partial", b"a = tru\n", X),
    # --- date-times ---
    ("datetime/offset", b"a = 1979-05-27T07:32:00Z\nb = 1979-05-27T00:32:00-07:00\nc = 1979-05-27T00:32:00.999999+05:30\n", V),
    ("datetime/lower-t-z", b"a = 1979-05-27t07:32:00z\n", V),
    ("datetime/space", b"a = 1979-05-27 07:32:00Z\n", V),
    ("datetime/local", b"a = 1979-05-27T07:32:00\nb = 1979-05-27T00:32:00.5\n", V),
    ("datetime/local-date", b"a = 1979-05-27\n", V),
    ("datetime/local-time", b"a = 07:32:00\nb = 00:32:00.999999\n", V),
    ("datetime/nanoseconds", b"a = 1979-05-27T00:32:00.123456789Z\n", V),
    ("datetime/leap-day", b"a = 2000-02-29\n", V),
    ("datetime/bad-month", b"a = 1979-13-27\n", X),
    ("datetime/bad-day", b"a = 1979-02-30\n", X),
    ("datetime/bad-hour", b"a = 24:00:00\n", X),
    ("datetime/no-seconds", b"a = 07:32\n", X),
    ("datetime/bad-offset", b"a = 1979-05-27T07:32:00+24:00\n", X),
    ("datetime/one-digit-day", b"a = 1979-05-7\n", X),
    ("datetime/trailing-point", b"a = 07:32:00.\n", X),
    # --- arrays ---
    ("array/plain", b"a = [1, 2, 3]\nb = [\"x\", 'y']\nc = []\nd = [[1, 2], [\"a\"]]\n", V),
    ("array/mixed", b"a = [1, \"x\", 1.5, true, 1979-05-27, [], {}]\n", V),
    ("array/trailing-comma", b"a = [1, 2,]\nb = [\n  1,\n  2,\n]\n", V),
    ("array/only-comma", b"a = [,]\n", X),
    ("array/double-comma", b"a = [1,,2]\n", X),
    ("array/no-comma", b"a = [1 2]\n", X),
    ("array/unclosed", b"a = [1, 2\n", X),
    ("array/unicode", "a = ['Ţ', \"été\", '''😀''']\n".encode(), V),
    # --- tables ---
    ("table/headers", b"[a]\nx = 1\n[a.b]\ny = 2\n[ c . \"d\" ]\nz = 3\n", V),
    ("table/empty", b"[a]\n[b]\n", V),
    ("table/quoted-header", '["été".\'Ţ\']\nk = 1\n'.encode(), V),
    ("table/implicit-then-explicit", b"[a.b]\nx = 1\n[a]\ny = 2\n", V),
    ("table/redefine", b"[a]\nx = 1\n[a]\ny = 2\n", X),
    ("table/redefine-dotted", b"[a]\nb.c = 1\n[a.b]\nd = 2\n", X),
    ("table/empty-name", b"[]\n", X),
    ("table/unclosed", b"[a\nb = 1\n", X),
    ("table/text-after", b"[a] b = 1\n", X),
    ("table/array-of-tables", b"[[f]]\nn = 1\n[[f]]\nn = 2\n[f.sub]\nq = 3\n", V),
    ("table/array-then-table", b"[[a]]\n[a]\n", X),
    ("table/static-array-append", b"a = []\n[[a]]\n", X),
    ("table/inline", b"a = {x = 1, y.z = 2, \"q\" = {}}\nb = {}\n", V),
    ("table/inline-newline", b"a = {x = 1,\ny = 2}\n", X),
    ("table/inline-trailing-comma", b"a = {x = 1,}\n", X),
    ("table/inline-extend", b"a = {x = 1}\na.y = 2\n", X),
    ("table/inline-unicode", "a = {'Ţ' = \"é\", \"😀\" = '''x'''}\n".encode(), V),
    ("table/mb-after-header", "[a]Ţ\n".encode(), X),
    # --- whitespace and line ends ---
    ("ws/crlf", b"a = 1\r\n[b]\r\nc = \"x\"\r\n", V),
    ("ws/cr-alone", b"a = 1\rb = 2\n", X),
    ("ws/tabs", b"\ta\t=\t1\t\n", V),
    ("ws/nbsp-between", "a =\u00a01\n".encode(), X),
    ("ws/ideographic-space", "a = 1\u3000\n".encode(), X),
    ("ws/empty", b"", V),
    ("ws/only-blank", b"\n\n  \t\n", V),
    ("ws/no-final-newline", b"a = 1", V),
]


def tag(v):
    if isinstance(v, dict):
        return {k: tag(x) for k, x in v.items()}
    if isinstance(v, list):
        return [tag(x) for x in v]
    if isinstance(v, bool):
        return {"type": "bool", "value": "true" if v else "false"}
    if isinstance(v, int):
        return {"type": "integer", "value": str(v)}
    if isinstance(v, float):
        return {"type": "float", "value": repr(v)}
    if isinstance(v, str):
        return {"type": "string", "value": v}
    if isinstance(v, datetime.datetime):
        text = v.strftime("%Y-%m-%dT%H:%M:%S.%f")
        if v.tzinfo is None:
            return {"type": "datetime-local", "value": text}
        minutes = int(v.utcoffset().total_seconds()) // 60
        sign = "-" if minutes < 0 else "+"
        minutes = abs(minutes)
        return {"type": "datetime", "value": f"{text}{sign}{minutes // 60:02}:{minutes % 60:02}"}
    if isinstance(v, datetime.date):
        return {"type": "date-local", "value": v.isoformat()}
    if isinstance(v, datetime.time):
        return {"type": "time-local", "value": v.strftime("%H:%M:%S.%f")}
    raise TypeError(type(v))


def main():
    out = []
    names = set()
    for name, data, valid in CASES:
        assert name not in names, name
        names.add(name)
        try:
            # a leading byte-order mark is read as Python's utf-8-sig codec does
            value = tomllib.loads(data.decode("utf-8-sig" if data.startswith(b"\xef\xbb\xbf") else "utf-8"))
            read = True
        except (UnicodeDecodeError, tomllib.TOMLDecodeError):
            read = False
        if read != valid:
            sys.exit(f"{name}: tomllib reads it {'valid' if read else 'invalid'}")
        case = {"name": name, "valid": valid}
        try:
            case["toml"] = data.decode("utf-8")
        except UnicodeDecodeError:
            case["hex"] = data.hex()
        if valid:
            case["values"] = tag(value)
        out.append(case)
    json.dump(out, sys.stdout, ensure_ascii=True, indent=1)
    sys.stdout.write("\n")


main()
