#!/usr/bin/env python3
"""Scaling sweep of the fuzz targets' readers (run through scripts/sweep.sh).

Each seed of a target is grown along one structure at a time: an element with
its subtree, an attribute, a list of values, a line, a token, an id lengthened
with all its references, a chunk, segment, box, page, field, pack entry or
table row of a binary format. Other shapes grow what a reader searches or
copies rather than what it stores: an opening delimiter or reference left open
and repeated inside one text or value ("&#", "<", "<font ", a quote, a comment
opener...), a referenced structure's part and the references to it repeated
together (N x M), bytes between and after a binary format's structures (zeros,
its magic, its head cut short), malformed UTF-8 before each repeat of a
word, font tags of a face each (or of folders, or of one large file under
many spellings), lines a builder appends, tags spelled with overlong forms,
and elements or rows repeated under ids of one std::hash value. Each such
mutation is written at two sizes, the
larger holding four times the repeats of the smaller (the grown part at the
smaller size at least as large as the seed, so the files' sizes differ at
least 2.5-fold), and each file runs in the target alone (libFuzzer's single
input runs, several times over) with the allocation meter reporting the
fastest run and the most bytes any run held (tests/fuzz/allocmeter.cpp). A
pair that passes while the larger costs under CLIMB_TIMES times the time
floor, or whose cost grew faster than SUSPECT_FACTOR times the file, climbs,
four times the repeats at a time, up to CLIMB_CAP times the smaller size:
below that a reader costing the square of its input looks linear.

The rule: with r the ratio of the two files' sizes, a reader fails when
    max(time_large, T) / max(time_small, T) > 2 r   or
    max(peak_large, M) / max(peak_small, M) > 2 r,
T and M being floors below which a cost is noise (5 ms, 2 MiB; the time is the
fastest of the runs, measured up to twice more when it outgrew the file). Work
linear in the file grows r-fold; the square of a structure grows near r^2-fold.
A pair that fails is held to two more sizes, four and sixteen times the
larger's repeats: a reader whose cost stops outgrowing the file at either
took a step (a file refused at the smaller size, read at the larger; a cost
bounded by a limit that does not follow the file, such as a build floor), not
a slope, and passes. An input the target does not end on within its time
limit or memory limit, or that crashes it, fails the reader as well.
"""

import argparse
import concurrent.futures
import glob
import itertools
import os
import random
import re
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import zlib

TIME_FLOOR_NS = 5_000_000
PEAK_FLOOR = 2 << 20
GROWTH_FACTOR = 2.0
QUICK_SEED_NS = 200_000_000
# The short sweep grows the shapes of this many of a target's smallest seeds.
SHAPE_SEEDS = 3
# Each pair of sizes that passed climbs four times its repeats while the
# larger costs under CLIMB_TIMES times the time floor (a cost the square of
# its input then outgrows that floor, and the pair), up to CLIMB_CAP times the
# smaller size.
CLIMB_TIMES = 32
CLIMB_CAP = 64
# A pair whose cost grew more than this times as fast as the file, short of
# failing, climbs on too: a square mixed with a larger linear cost shows as
# the square takes over.
SUSPECT_FACTOR = 1.5
# A table's keys of one hash cost the square of their count, each key many
# bytes long: their shapes start at this many times the smaller size, where
# a thousand keys or more stand above what the reader pays for each byte.
KEY_BASE_FACTOR = 4


# ---- text ---------------------------------------------------------------------

TAG = re.compile(rb"<!--.*?-->|<!\[CDATA\[.*?\]\]>|<[?!][^>]*>|<(/?)([A-Za-z_:][-\w:.]*)((?:[^>\"']|\"[^\"]*\"|'[^']*')*?)(/?)>",
                 re.S)
ATTR = re.compile(rb"([A-Za-z_:][-\w:.]*)\s*=\s*(\"[^\"]*\"|'[^']*')")
ID_ATTRS = {b"id", b"sid", b"name", b"symbol", b"ss:Name", b"n"}


def short(b):
    text = b.decode(errors="replace")
    return text if len(text) <= 24 else text[:21] + "..."


def xml_elements(text):
    """(name, depth, start, end_of_start_tag, end, attrs span) for each element."""
    stack, out = [], []
    for m in TAG.finditer(text):
        if m.group(2) is None:
            continue
        closing, name, attrs, empty = m.group(1), m.group(2), m.group(3), m.group(4)
        if closing:
            while stack and stack[-1][0] != name:
                stack.pop()
            if stack:
                n, depth, start, start_end, aspan = stack.pop()
                out.append((n, depth, start, start_end, m.end(), aspan))
            continue
        aspan = (m.start(3), m.end(3))
        if empty:
            out.append((name, len(stack), m.start(), m.end(), m.end(), aspan))
        else:
            stack.append((name, len(stack), m.start(), m.end(), aspan))
    out.sort(key=lambda e: e[2])
    return out


def first_of_each(items, key, limit=None):
    seen, out = set(), []
    for item in items:
        k = key(item)
        if k in seen:
            continue
        seen.add(k)
        out.append(item)
    return out if limit is None else out[:limit]


def unique_ids(chunk, k):
    """The copy's ids, names and sids made its own, so copies are distinct."""
    def sub(m):
        if m.group(1) not in ID_ATTRS:
            return m.group(0)
        q = m.group(2)[:1]
        return m.group(1) + b"=" + q + m.group(2)[1:-1] + b"-%d" % k + q
    return ATTR.sub(sub, chunk)


def xml_mutations(text):
    """Mutations of an XML-like text: (label, grow(n) -> bytes)."""
    muts = []
    elems = [e for e in xml_elements(text) if e[1] > 0]
    for name, depth, start, _, end, _ in first_of_each(elems, lambda e: (e[0], e[1])):
        chunk = text[start:end]
        label = "element <%s> at depth %d" % (name.decode(errors="replace"), depth)
        muts.append((label + " repeated",
                     lambda n, s=start, e=end, c=chunk: text[:e] + c * n + text[e:]))
        if ATTR.search(chunk):
            muts.append((label + " repeated with its own ids",
                         lambda n, s=start, e=end, c=chunk: text[:e] + b"".join(unique_ids(c, k) for k in range(n)) + text[e:]))
    attrs = []
    for name, depth, start, start_end, end, (a0, a1) in xml_elements(text):
        for m in ATTR.finditer(text, a0, a1):
            attrs.append((m.group(1), m))
    for aname, m in first_of_each(attrs, lambda a: a[0]):
        value = m.group(2)[1:-1]
        q = m.group(2)[:1]
        pretty = aname.decode(errors="replace")
        muts.append(("attribute %s repeated under new names" % pretty,
                     lambda n, m=m, a=aname, v=value, q=q: text[:m.end()] + b"".join(
                         b" " + a.replace(b":", b"_") + b"%d=" % k + q + v + q for k in range(n)) + text[m.end():]))
        if value:
            if aname in ID_ATTRS or aname in (b"target", b"source", b"url"):
                # Every use of the value lengthened alike: references still match.
                ref = value.lstrip(b"#").split(b"/")[0]
                if len(ref) >= 1 and re.fullmatch(rb"[\w.:-]+", ref):
                    pat = re.compile(rb"(?<![\w.:-])" + re.escape(ref) + rb"(?![\w.:-])")
                    muts.append(("%s value '%s' lengthened with its references" % (pretty, short(ref)),
                                 lambda n, pat=pat, ref=ref: pat.sub(ref + b"Q" * n, text)))
            else:
                muts.append(("attribute %s value lengthened" % pretty,
                             lambda n, m=m, v=value, q=q: text[:m.start(2)] + q + v * (n + 1) + q + text[m.end(2):]))
    # Leaf texts: a list of values repeated (a count attribute equal to the
    # list's length scaled with it), a single value lengthened.
    leaves = []
    for name, depth, start, start_end, end, aspan in xml_elements(text):
        inner = text[start_end:end]
        close = inner.rfind(b"</")
        if close <= 0 or b"<" in inner[:close]:
            continue
        leaves.append((name, start, start_end, start_end + close, aspan))
    for name, start, s0, s1, (a0, a1) in first_of_each(leaves, lambda l: l[0]):
        body = text[s0:s1]
        tokens = body.split()
        pretty = name.decode(errors="replace")
        if len(tokens) >= 2:
            count = re.search(rb"\bcount\s*=\s*[\"'](\d+)[\"']", text[a0:a1])
            def grow(n, s0=s0, s1=s1, tokens=tokens, count=count, a0=a0):
                body = b" ".join(tokens * (n + 1))
                head = text[:s0]
                if count and int(count.group(1)) == len(tokens):
                    head = text[:a0 + count.start(1)] + b"%d" % (len(tokens) * (n + 1)) + text[a0 + count.end(1):s0]
                return head + body + text[s1:]
            muts.append(("list in <%s> repeated" % pretty, grow))
        elif len(tokens) == 1:
            muts.append(("value of <%s> lengthened" % pretty,
                         lambda n, s0=s0, s1=s1, b=body: text[:s0] + b * (n + 1) + text[s1:]))
    return muts


def line_mutations(text):
    """Line-based texts: a line repeated, a line's last field repeated, a word
    lengthened wherever it is used."""
    muts = []
    lines = text.split(b"\n")
    offsets, pos = [], 0
    for line in lines:
        offsets.append(pos)
        pos += len(line) + 1
    for i in first_of_each([i for i, l in enumerate(lines) if l.strip()], lambda i: lines[i].split()[0] if lines[i].split() else b""):
        line = lines[i]
        s, e = offsets[i], offsets[i] + len(line)
        label = "line %d ('%s')" % (i + 1, short(line))
        muts.append((label + " repeated", lambda n, s=s, e=e, l=line: text[:e] + (b"\n" + l) * n + text[e:]))
        m = re.search(rb"([,\s]+)([^,\s]+)\s*$", line)
        if m:
            field = m.group(1) + m.group(2)
            muts.append((label + " last field repeated",
                         lambda n, e=s + m.end(2), f=field: text[:e] + f * n + text[e:]))
    words = first_of_each(re.findall(rb"[A-Za-z_][\w.-]{2,}", text), lambda w: w)
    for w in words:
        pat = re.compile(rb"(?<![\w.-])" + re.escape(w) + rb"(?![\w.-])")
        muts.append(("word '%s' lengthened wherever used" % short(w),
                     lambda n, pat=pat, w=w: pat.sub(w + b"Q" * n, text)))
    return muts


# ---- shapes that grow two structures at once or leave one open ----------------
#
# The mutations above grow one structure with its partner fixed. A reader that
# searches from every opening delimiter to the end of its text, or that copies
# a referenced structure for every reference, is only seen when the opener is
# left open and repeated, or when both sides grow together (N x M).

XML_OPENERS = [b"&#", b"&#x", b"&", b"<", b"<a ", b"\"", b"'", b"<!--", b"<![CDATA["]
LINE_OPENERS = [b"\"", b"'", b"<", b"&#", b"[[", b"--[[", b"{", b"\\"]
MARKUP_OPENERS = [b"<", b"<font ", b"<a id=\"", b"\\", b"&#", b"%"]
REF_ATTRS = (b"url", b"source", b"target", b"material", b"symbol", b"skeleton", b"ref", b"texture", b"image")


def left_open(text, places, openers):
    """Each opener repeated at each place (label, offset), closed nowhere after."""
    return [("'%s' left open, repeated %s" % (o.decode(), where),
             lambda n, at=at, o=o: text[:at] + o * n + text[at:]) for where, at in places for o in openers]


def xml_leaves(text):
    """(name, start of text, end of text, attrs span) of each element holding only text."""
    out = []
    for name, depth, start, start_end, end, aspan in xml_elements(text):
        close = text.rfind(b"</", start_end, end)
        if close > start_end and b"<" not in text[start_end:close]:
            out.append((name, start_end, close, aspan))
    return out


def xml_open_mutations(text, extra=()):
    """An opener inside the first text (the first non-blank one) and the first
    attribute value."""
    places = []
    leaves = [l for l in xml_leaves(text) if text[l[1]:l[2]].strip()]
    if leaves:
        places.append(("in a text (<%s>)" % leaves[0][0].decode(errors="replace"), leaves[0][2]))
    for name, depth, start, start_end, end, (a0, a1) in xml_elements(text):
        m = ATTR.search(text, a0, a1)
        if m:
            places.append(("in an attribute value (%s)" % m.group(1).decode(errors="replace"), m.end(2) - 1))
            break
    return left_open(text, places, XML_OPENERS + list(extra))


def xml_cross_mutations(text):
    """An element with an id and an element referring to it ("#id", "id/..."),
    itself or through the element with an id around it (a controller's skin
    naming a geometry, an instance naming the controller), grown together: a
    part of the referenced one and the reference, each repeated n times."""
    elems = xml_elements(text)
    ids = {}
    for e in elems:
        for m in ATTR.finditer(text, *e[5]):
            if m.group(1) in (b"id", b"sid"):
                ids.setdefault(m.group(2)[1:-1], e)
    refs = []
    for e in elems:
        for m in ATTR.finditer(text, *e[5]):
            if m.group(1) in (b"id", b"sid", b"name"):
                continue
            value = m.group(2)[1:-1]
            target = ids.get(value.lstrip(b"#").split(b"/")[0])
            if target and target is not e and (value[:1] == b"#" or m.group(1) in REF_ATTRS):
                refs.append((target, e, ""))
    holders = list(ids.values())
    for target, e, _ in refs[:]:
        around = [h for h in holders if h[2] < e[2] and e[4] <= h[4] and not (h[2] <= target[2] < h[4])]
        if around:
            holder = max(around, key=lambda h: h[2])
            refs += [(target, i, " through <%s>" % holder[0].decode(errors="replace"))
                     for t, i, way in refs if t is holder and not way]
    muts = []
    for (rname, rdepth, rs, rse, re_, _), (iname, _, is_, _, ie, _), way in first_of_each(
            refs, lambda p: (p[0][0], p[1][0], p[2])):
        if rs <= is_ < re_ or is_ <= rs < ie:
            continue
        # Parts the reader copies per reference: the children, and the
        # grandchildren below a single child (a geometry's one mesh).
        parts = [e for e in elems if rs < e[2] and e[4] <= re_ and e[1] == rdepth + 1]
        if len(parts) == 1:
            parts += [e for e in elems if parts[0][2] < e[2] and e[4] <= parts[0][4] and e[1] == rdepth + 2]
        for pname, _, ps, _, pe, _ in first_of_each(parts, lambda e: e[0]):
            if ps <= is_ < pe:
                continue

            def grow(n, ps=ps, pe=pe, is_=is_, ie=ie):
                edits = sorted([(pe, b"".join(unique_ids(text[ps:pe], k) for k in range(n))),
                                (ie, text[is_:ie] * n)], reverse=True)
                out = text
                for at, insert in edits:
                    out = out[:at] + insert + out[at:]
                return out
            muts.append(("<%s> in a referenced <%s> and its <%s> references%s repeated together (N x M)" % (
                pname.decode(errors="replace"), rname.decode(errors="replace"), iname.decode(errors="replace"), way),
                grow))
    return muts


def stringtable_cross_mutations(text):
    """A string's text and the "%LABEL%" references to it grown together."""
    data = [l for l in xml_leaves(text) if l[0] == b"Data"]
    muts = []
    for i, (_, s0, s1, _) in enumerate(data[:-1]):
        ref = b"%" + text[s0:s1] + b"%"
        if not re.fullmatch(rb"%\w+%", ref):
            continue
        value = data[i + 1]
        user = next((l for l in data if l is not value and ref in text[l[1]:l[2]]), None)
        if not user:
            continue
        at = text.index(ref, user[1]) + len(ref)
        body = text[value[1]:value[2]]

        def grow(n, at=at, ref=ref, v1=value[2], body=body):
            edits = sorted([(at, ref * n), (v1, body * n)], reverse=True)
            out = text
            for pos, insert in edits:
                out = out[:pos] + insert + out[pos:]
            return out
        muts.append(("a string's text and its %s references repeated together (N x M)" % ref.decode(), grow))
        break
    return muts


# ---- keys of one hash, malformed UTF-8, names asked for once each ------------
#
# libstdc++'s std::hash<std::string> takes 8-byte words w as
# h = (h ^ m(w)) * MUL with m a bijection; a word B with m(B) = m(A) ^ 2^63
# flips only the top bit of the state, and a second B flips it back, so "AA"
# and "BB" leave any state alike: n such units spell 2^n keys of one hash,
# whatever the seed. (tests/support/collidingkeys.h builds the same keys.)

HASH_MUL = 0xc6a4a7935bd1e995
HASH_MUL_INV = pow(HASH_MUL, -1, 1 << 64)
ALNUM = b"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
_hash_words = []


def _word(w, mul):
    w = (w * mul) & ((1 << 64) - 1)
    w ^= w >> 47
    return (w * mul) & ((1 << 64) - 1)


def hash_words():
    """(A, B): A letters and digits; B's bytes letters, digits or 0x80-0xBF
    (B - A steps further than printable ASCII spans, and an XML reader takes
    those bytes one at a time, even as UTF-8)."""
    if not _hash_words:
        state, mask = 0, (1 << 64) - 1
        while True:
            a = bytearray()
            for _ in range(8):
                state = (state * 6364136223846793005 + 1442695040888963407) & mask
                a.append(ALNUM[(state >> 33) % 62])
            w = struct.unpack("<Q", a)[0]
            b = struct.pack("<Q", _word(_word(w, HASH_MUL) ^ (1 << 63), HASH_MUL_INV))
            if all(c in ALNUM or 0x80 <= c <= 0xBF for c in b):
                _hash_words.append((bytes(a), b))
                break
    return _hash_words[0]


def colliding_keys(n, prefix=b""):
    """n distinct keys of one std::hash value, after prefix (whole words);
    the last unit changes fastest, so each comparison of two reads far."""
    a, b = hash_words()
    units = max(1, (n - 1).bit_length())
    return [prefix + b"".join(b + b if i >> (units - 1 - u) & 1 else a + a for u in range(units))
            for i in range(n)]


def xml_colliding_id_mutations(text):
    """Each kind of element with an id repeated, empty, beside the first of
    it, the copies' ids sharing one hash value: a table of ids under an
    unkeyed hash walks every earlier id at each insert."""
    muts = []
    for name, depth, start, _, end, (a0, a1) in first_of_each(
            [e for e in xml_elements(text) if e[1] > 0 and re.search(rb"\bid\s*=", text[e[5][0]:e[5][1]])],
            lambda e: e[0]):
        muts.append(("<%s> repeated with ids of one hash" % name.decode(errors="replace"),
                     lambda n, e=end, name=name: text[:e] + b"".join(
                         b"<" + name + b" id=\"" + k + b"\"/>" for k in colliding_keys(n)) + text[e:]))
    return muts


def stringtable_colliding_label_mutations(text):
    """The first row repeated under labels of one hash value. They begin
    "FLASH_" (whole words: "FLASH_00"), so the fuzz target looks each up."""
    rows = [e for e in xml_elements(text) if e[0] == b"Row"]
    data = [l for l in xml_leaves(text) if l[0] == b"Data"]
    if not rows:
        return []
    _, _, rs, _, re_, _ = rows[0]
    label = next((l for l in data if rs <= l[1] < re_), None)
    if not label:
        return []
    head, tail = text[rs:label[1]], text[label[2]:re_]
    return [("a row repeated with labels of one hash",
             lambda n: text[:re_] + b"".join(head + k + tail for k in colliding_keys(n, b"FLASH_00")) + text[re_:])]


def malformed_before_words(text, words, where):
    """Each word repeated before its first use, each copy after "\xF0\xF0ab"
    (a four-byte lead, another, and letters in place of their continuation
    bytes): text stepped by character must cross such bytes as cheaply as
    valid ones."""
    muts = []
    for w in words:
        at = text.find(w)
        if at >= 0:
            muts.append(("'\\xF0\\xF0ab' before each of word '%s' repeated%s" % (short(w), where),
                         lambda n, at=at, w=w: text[:at] + (b"\xF0\xF0ab" + w + b" ") * n + text[at:]))
    return muts


def text_words(text, limit=None):
    return first_of_each(re.findall(rb"[A-Za-z_][\w.-]{2,}", text), lambda w: w, limit)


def font_faces(n, escape=False):
    """A run of n font tags, each naming a face of its own: a cache of faces
    by name holds one entry a name, never a font a name."""
    lt, gt = (b"&lt;", b"&gt;") if escape else (b"<", b">")
    return b"".join(lt + b"font face=\"f%d\"" % k + gt + b"x" + lt + b"/font" + gt for k in range(n))


# ---- faces that name no font file, one file under many names -----------------
#
# A face is a virtual file name, and "::" reaches any path: a folder (whose
# size by seeking is 2 GB), or one large file spelled a new way each time.
# Faces are refused or read once for each file, whatever the spelling.

FACE_TAG_CHARS = 120  # a tag's text stays within the markup's limit (128)
ROOT_STEPS = (b"/proc/self/root", b"/proc/thread-self/root")


def root_spellings(limit):
    """Spellings of "/" (empty first) up to limit bytes long, through /proc,
    that no lexical normalisation folds into one another."""
    out, frontier = [b""], [b""]
    while frontier:
        frontier = [s + step for s in frontier for step in ROOT_STEPS if len(s + step) <= limit]
        out += frontier
    return out


def large_file():
    """The largest shared library of the compiler the fuzz build needs (over
    100 MB), else the target itself; with /lib as another name for /usr/lib
    where the system merged them."""
    found = glob.glob("/usr/lib/*/libLLVM-*.so*") + glob.glob("/usr/lib/llvm-*/lib/libLLVM*.so*")
    path = max(found, key=os.path.getsize).encode() if found else b"/proc/self/exe"
    paths = [path]
    if path.startswith(b"/usr/lib/") and os.path.realpath("/lib") == "/usr/lib":
        paths.append(path[4:])
    return paths


def face_file_shapes(text, at, escape=False):
    lt, gt = (b"&lt;", b"&gt;") if escape else (b"<", b">")

    def faces(n, paths):
        names = [b"::" + root + path for path in paths
                 for root in root_spellings(FACE_TAG_CHARS - 14 - len(path))]
        return b"".join(lt + b"font face=\"" + names[k % len(names)] + b"\"" + gt + b"x" + lt + b"/font" + gt
                        for k in range(n))
    large = large_file()
    return [("font tags of a face each naming a folder",
             lambda n: text[:at] + faces(n, [b"/usr", b"/usr/", b"/tmp"]) + text[at:]),
            ("font tags of one large file spelled a new way each",
             lambda n: text[:at] + faces(n, large) + text[at:])]


# ---- texts built by appending, markup spelled in malformed UTF-8 ---------------

def appended_line_mutations(data):
    """Lines a builder appends one at a time (the markup target builds the
    credits' columns from its text): short two-column lines, and lines of
    1,023 '[' that each become a font tag. A text that grows to exactly what
    it needs copies itself whole at each append."""
    return [("short credits lines appended at the end of the text",
             lambda n: data + b"\nA name|a role" * n),
            ("lines of 1023 '[' appended at the end of the text",
             lambda n: data + (b"\n" + b"[" * 1023) * n)]


def overlong_markup_mutations(data):
    """Tags spelled with overlong forms of '<' and '>' (C0 BC, E0 80 BC, C0 BE,
    F0 80 80 BE), repeated: UTF-8 read by its standard makes them replacement
    characters, so escaped as a name is they are plain text (the markup
    target checks it)."""
    font = b"\xC0\xBCfont size=\"60\" color=\"ff0000\"\xC0\xBEBob"
    link = b"\xE0\x80\xBCa id=\"credits\"\xF0\x80\x80\xBEx\xC0\xBC/a\xC0\xBE"
    return [("overlong-spelled font tags repeated at the end of the text", lambda n: data + font * n),
            ("overlong-spelled links repeated at the end of the text", lambda n: data + link * n)]


def line_open_mutations(text):
    """An opener at the end of the first line and at the end of the text."""
    first = text.find(b"\n")
    places = [("at the end of the text", len(text))]
    if 0 < first < len(text) - 1:
        places.insert(0, ("at the end of the first line", first))
    return left_open(text, places, LINE_OPENERS)


# ---- binary -------------------------------------------------------------------

def repeat_ranges(data, ranges, what):
    """One mutation per distinct kind: its byte range repeated in place."""
    muts = []
    for kind, s, e in first_of_each(ranges, lambda r: r[0]):
        muts.append(("%s %s repeated" % (what, kind),
                     lambda n, s=s, e=e: data[:e] + data[s:e] * n + data[e:]))
    return muts


def png_chunks(data, base=0):
    out, pos = [], base + 8
    while pos + 12 <= len(data):
        length = struct.unpack(">I", data[pos:pos + 4])[0]
        end = pos + 12 + length
        if end > len(data):
            break
        out.append((data[pos + 4:pos + 8].decode("latin1"), pos, end))
        pos = end
    return out


def jpeg_segments(data, base=0):
    out, pos = [], base + 2
    while pos + 4 <= len(data) and data[pos] == 0xFF:
        marker = data[pos + 1]
        if marker in (0xD8, 0xD9) or 0xD0 <= marker <= 0xD7 or marker == 0x01:
            pos += 2
            continue
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        end = pos + 2 + length
        if end > len(data):
            break
        if marker == 0xDA:  # a scan runs to the next marker that is not a stuffed byte or restart
            scan = end
            while scan + 1 < len(data) and not (data[scan] == 0xFF and data[scan + 1] not in (0x00,) and not 0xD0 <= data[scan + 1] <= 0xD7):
                scan += 1
            end = scan
        out.append(("FF%02X" % marker, pos, end))
        pos = end
    return out


def j2k_segments(data, base=0):
    out, pos = [], base + 2
    while pos + 4 <= len(data) and data[pos] == 0xFF:
        marker = data[pos + 1]
        if marker == 0xD9:
            break
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        end = pos + 2 + length
        if marker == 0x90:  # a tile part: its length is Psot
            psot = struct.unpack(">I", data[pos + 6:pos + 10])[0]
            end = pos + psot if psot else len(data) - 2
        if end > len(data) or end <= pos:
            break
        out.append(("FF%02X" % marker, pos, end))
        pos = end
    return out


def jp2_boxes(data):
    out, pos = [], 0
    while pos + 8 <= len(data):
        length = struct.unpack(">I", data[pos:pos + 4])[0]
        kind = data[pos + 4:pos + 8].decode("latin1")
        end = len(data) if length == 0 else pos + length
        if length and length < 8 or end > len(data):
            break
        out.append((kind, pos, end))
        pos = end
    return out


def jp2_header_mutations(data):
    """Boxes inside the jp2h super box repeated, its length fixed."""
    muts = []
    for kind, s, e in jp2_boxes(data):
        if kind != "jp2h":
            continue
        inner = data[s + 8:e]
        for sub, a, b in first_of_each(jp2_boxes(inner), lambda r: r[0]):
            def grow(n, s=s, e=e, a=a, b=b, inner=inner):
                body = inner[:b] + inner[a:b] * n + inner[b:]
                return data[:s] + struct.pack(">I", len(body) + 8) + b"jp2h" + body + data[e:]
            muts.append(("box jp2h/%s repeated" % sub, grow))
    return muts


def ogg_pages(data):
    out, pos = [], data.find(b"OggS")
    while pos >= 0 and pos + 27 <= len(data):
        segs = data[pos + 26]
        if pos + 27 + segs > len(data):
            break
        end = pos + 27 + segs + sum(data[pos + 27:pos + 27 + segs])
        if end > len(data):
            break
        # Pages apart by their header type and stream: first, middle, last.
        out.append(("page %d (serial %08x type %d)" % (len(out), struct.unpack("<I", data[pos + 14:pos + 18])[0], data[pos + 5]), pos, end))
        pos = end if data[end:end + 4] == b"OggS" else data.find(b"OggS", end)
    return out


def varint(data, pos):
    value = shift = 0
    while pos < len(data):
        b = data[pos]
        pos += 1
        value |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return value, pos
        if shift > 63:
            break
    raise ValueError


def enc_varint(value):
    out = bytearray()
    while True:
        b = value & 0x7F
        value >>= 7
        if value:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def pb_parse(data, depth=0):
    """A protobuf message as [(key, wire, payload or submessage)], or None."""
    fields, pos = [], 0
    try:
        while pos < len(data):
            key, pos = varint(data, pos)
            wire = key & 7
            if wire == 0:
                _, end = varint(data, pos)
            elif wire == 1:
                end = pos + 8
            elif wire == 5:
                end = pos + 4
            elif wire == 2:
                length, pos = varint(data, pos)
                end = pos + length
            else:
                return None
            if end > len(data) or key >> 3 == 0:
                return None
            payload = data[pos:end]
            sub = pb_parse(payload, depth + 1) if wire == 2 and depth < 8 and payload else None
            fields.append((key, wire, payload, sub))
            pos = end
    except ValueError:
        return None
    return fields


def pb_encode(fields):
    out = bytearray()
    for key, wire, payload, sub in fields:
        out += enc_varint(key)
        if wire == 2:
            body = pb_encode(sub) if isinstance(sub, list) else payload
            out += enc_varint(len(body)) + body
        elif wire == 0:
            out += payload if isinstance(payload, bytes) and payload else b""
        else:
            out += payload
    return bytes(out)


def pb_mutations(data):
    top = pb_parse(data)
    if not top:
        return []
    # Varint payloads are kept encoded for re-encoding.
    def fix(fields, raw):
        pos = 0
        out = []
        for key, wire, payload, sub in fields:
            _, pos = varint(raw, pos)
            if wire == 0:
                start = pos
                _, pos = varint(raw, pos)
                out.append((key, wire, raw[start:pos], None))
                continue
            if wire == 2:
                _, pos = varint(raw, pos)
            out.append((key, wire, payload, fix(sub, payload) if sub else None))
            pos += len(payload)
        return out
    top = fix(top, data)
    paths = []

    def walk(fields, path, names):
        for i, (key, wire, payload, sub) in enumerate(fields):
            name = names + "/%d" % (key >> 3)
            paths.append((name, path + [i]))
            if sub:
                walk(sub, path + [i], name)
    walk(top, [], "")
    muts = []
    for name, path in first_of_each(paths, lambda p: p[0]):
        def grow(n, path=path):
            def rec(fields, path):
                i = path[0]
                if len(path) == 1:
                    return fields[:i + 1] + [fields[i]] * n + fields[i + 1:]
                key, wire, payload, sub = fields[i]
                return fields[:i] + [(key, wire, payload, rec(sub, path[1:]))] + fields[i + 1:]
            return pb_encode(rec(top, path))
        muts.append(("field %s repeated" % name, grow))
    return muts


def pack_mutations(data):
    if data[:4] != b"QFPK":
        return []
    count = struct.unpack("<I", data[4:8])[0]
    pos, entries = 8, []
    for _ in range(count):
        length = data[pos]
        name = data[pos + 1:pos + 1 + length]
        offset, size = struct.unpack("<II", data[pos + 1 + length:pos + 9 + length])
        entries.append((name, offset, size))
        pos += 9 + length
    body = data[pos:]

    def build(entries, extra):
        directory = b"".join(bytes([len(n)]) + n + b"\0" * 8 for n, _, _ in entries)
        head = 8 + len(directory)
        delta = head - pos
        out = bytearray(b"QFPK" + struct.pack("<I", len(entries)))
        for name, offset, size in entries:
            out += bytes([len(name)]) + name + struct.pack("<II", offset + delta, size)
        return bytes(out) + body + extra

    muts = []
    if entries:
        name, offset, size = entries[0]

        def more(n):
            extra, added = bytearray(), []
            for k in range(n):
                # Each copy with bytes of its own, placed after the pack's.
                added.append((b"x%d/" % k + name[-200:], len(data) + len(extra), size))
                extra += data[offset:offset + size]
            return build(entries + added, bytes(extra))
        muts.append(("entry '%s' repeated with bytes of its own" % name.decode(errors="replace"), more))
    return muts


def vecfont_mutations(data):
    """Glyph records (18 bytes after a 12-byte header, an outline offset at 14)
    repeated, sharing their outline or each with a copy of its own."""
    if data[:4] != b"MVC4" or len(data) < 12:
        return []
    count = struct.unpack("<H", data[4:6])[0]
    if count == 0 or 12 + 18 * count > len(data):
        return []
    records = [bytearray(data[12 + 18 * i:30 + 18 * i]) for i in range(count)]
    rest = data[12 + 18 * count:]

    def build(n, own):
        if count + n > 0xFFFF:
            n = 0xFFFF - count
        shift = 18 * n
        out, extra = [], bytearray()
        for rec in records:
            r = bytearray(rec)
            r[14:18] = struct.pack("<I", struct.unpack("<I", rec[14:18])[0] + shift)
            out.append(bytes(r))
        first = records[0]
        offset = struct.unpack("<I", first[14:18])[0]
        program = data[offset:]
        end = program.find(b"\x08")
        program = program[:end + 1] if end >= 0 else program
        for k in range(n):
            r = bytearray(out[0])
            if own:
                r[14:18] = struct.pack("<I", len(data) + shift + len(extra))
                extra += program
            out.insert(1, bytes(r))
        return data[:4] + struct.pack("<H", count + n) + data[6:12] + b"".join(out) + rest + bytes(extra)
    return [("glyph record repeated, one outline shared", lambda n: build(n, False)),
            ("glyph record repeated, each with its outline", lambda n: build(n, True))]


def psd_mutations(data):
    if data[:4] != b"8BPS" or len(data) < 34:
        return []
    cm = struct.unpack(">I", data[26:30])[0]
    rs = 30 + cm
    if rs + 4 > len(data):
        return []
    rlen = struct.unpack(">I", data[rs:rs + 4])[0]
    pos, blocks = rs + 4, []
    while pos + 12 <= rs + 4 + rlen and data[pos:pos + 4] == b"8BIM":
        nlen = data[pos + 6]
        npad = nlen + 1 + ((nlen + 1) & 1)
        dlen = struct.unpack(">I", data[pos + 6 + npad:pos + 10 + npad])[0]
        end = pos + 10 + npad + dlen + (dlen & 1)
        blocks.append(("resource %d" % struct.unpack(">H", data[pos + 4:pos + 6])[0], pos, end))
        pos = end
    muts = []
    for kind, s, e in first_of_each(blocks, lambda b: b[0]):
        def grow(n, s=s, e=e):
            added = (e - s) * n
            return data[:rs] + struct.pack(">I", rlen + added) + data[rs + 4:e] + data[s:e] * n + data[e:]
        muts.append(("image " + kind + " repeated", grow))
    return muts


def sqlite_mutations(data, scratch):
    path = os.path.join(scratch, "probe.db")
    with open(path, "wb") as f:
        f.write(data)
    try:
        db = sqlite3.connect(path)
        tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'")]
        db.close()
    except sqlite3.DatabaseError:
        return []
    muts = []
    for table in tables:
        def grow(n, table=table, lengthen=False):
            fd, p = tempfile.mkstemp(dir=scratch)
            os.close(fd)
            with open(p, "wb") as f:
                f.write(data)
            db = sqlite3.connect(p)
            try:
                cols = db.execute('PRAGMA table_info("%s")' % table).fetchall()
                rows = db.execute('SELECT * FROM "%s"' % table).fetchall()[:1]
                for row in rows:
                    for k in range(n):
                        values = []
                        for (cid, cname, ctype, notnull, dflt, pk), v in zip(cols, row):
                            if lengthen:
                                values.append(v + "Q" * n if isinstance(v, str) else v)
                            elif pk and isinstance(v, int):
                                values.append(None)
                            elif isinstance(v, str):
                                values.append("%s-%d" % (v, k))
                            else:
                                values.append(v)
                        marks = ",".join("?" * len(values))
                        if lengthen:
                            db.execute('UPDATE "%s" SET (%s)=(%s) WHERE rowid=(SELECT min(rowid) FROM "%s")' % (
                                table, ",".join('"%s"' % c[1] for c in cols), marks, table), values)
                            break
                        db.execute('INSERT OR IGNORE INTO "%s" VALUES (%s)' % (table, marks), values)
                db.commit()
            except sqlite3.DatabaseError:
                pass
            db.close()
            with open(p, "rb") as f:
                out = f.read()
            os.unlink(p)
            return out
        muts.append(("table %s: a row repeated" % table, grow))
        muts.append(("table %s: a row's texts lengthened" % table, lambda n, g=grow: g(n, lengthen=True)))
    return muts


def gap_fillers(data, s, e):
    """Bytes to put between or after structures: zeros, the structure's first
    four bytes (its magic or marker: page-like bytes a reader may resync on),
    and its head cut short."""
    return [("zero bytes", b"\0"), ("copies of its first bytes", data[s:s + 4]),
            ("cut copies of its head", data[s:s + max(4, min(e - s - 1, 32))])]


def gap_mutations(data, structures, what, prefer=None):
    """Bytes repeated between two structures (after the first of the kind
    preferred, else of the kind that repeats most) and after the last one (the
    file's end)."""
    if not structures:
        return []
    kinds = [k for k, _, _ in structures]
    most = prefer if prefer in kinds else max(kinds, key=kinds.count)
    between = next(st for st in structures if st[0] == most)
    places = [("between %ss, after %s" % (what, between[0]), between, between[2]),
              ("after the last %s" % what, structures[-1], len(data))]
    muts = []
    for where, (_, s, e), at in places:
        for filler_name, filler in gap_fillers(data, s, e):
            muts.append(("%s %s (%s)" % (filler_name, where, filler[:4].hex()),
                         lambda n, at=at, f=filler: data[:at] + f * n + data[at:]))
    return muts


def psd_sections(data):
    """(name, start of its length, end) of the length-led sections of a PSD
    or PSB: colour mode data, image resources, layer and mask information."""
    if data[:4] != b"8BPS" or len(data) < 34:
        return []
    out, pos = [], 26
    for name, wide in (("colour mode data", False), ("image resources", False),
                       ("layer and mask information", data[4:6] == b"\0\2")):
        size = 8 if wide else 4
        if pos + size > len(data):
            break
        length = int.from_bytes(data[pos:pos + size], "big")
        end = pos + size + length
        if end > len(data):
            break
        out.append((name, pos, end, size))
        pos = end
    return out


def psd_gap_mutations(data):
    """Bytes at the end of each section, its length grown to cover them, and
    after the image data."""
    muts = []
    for name, s, e, size in psd_sections(data):
        def insert(d, at, added, s=s, size=size):
            length = int.from_bytes(d[s:s + size], "big") + len(added)
            return d[:s] + length.to_bytes(size, "big") + d[s + size:at] + added + d[at:]
        for filler_name, filler in (("zero bytes", b"\0"), ("'8BIM' tags", b"8BIM")):
            muts.append(("%s at the end of the %s section" % (filler_name, name),
                         lambda n, e=e, f=filler, ins=insert: ins(data, e, f * n)))
    muts += [("%s after the image data" % f, lambda n, b=b: data + b * n)
             for f, b in (("zero bytes", b"\0"), ("'8BPS' headers", data[:26]))]
    return muts


def tail_mutations(data):
    """Bytes after the whole file: zeros, and its first bytes again."""
    return [("zero bytes after the file", lambda n: data + b"\0" * n),
            ("the file's first bytes repeated after it", lambda n: data + data[:4] * n)]


def embedded_image_mutations(data, start, what):
    if data[start:start + 8] == b"\x89PNG\r\n\x1a\n":
        return repeat_ranges(data, [(k, s, e) for k, s, e in png_chunks(data, start) if k != "IEND"], what + " PNG chunk")
    if data[start:start + 2] == b"\xff\xd8":
        return repeat_ranges(data, jpeg_segments(data, start), what + " JPEG segment")
    return []


def zxml_text(data):
    try:
        text = zlib.decompress(data[12:])
    except zlib.error:
        return None
    return text if len(text) <= 256 << 10 else None


def zxml_pack(text):
    # Stored, not compressed: the file's size then follows the text's, which
    # is what the reader's work follows.
    z = zlib.compress(text, 0)
    return b"ZXML" + struct.pack("<II", len(z), len(text)) + z


def zxml_mutations(data):
    text = zxml_text(data)
    if text is None:
        return []
    return [(label + " (compressed)", lambda n, g=g: zxml_pack(g(n))) for label, g in xml_mutations(text)]


def shape_mutations(target, data, scratch=None):
    """The target's mutations of one seed that leave an opener open, grow a
    structure with its references, or put bytes between and after structures."""
    if target == "collada":
        return xml_open_mutations(data) + xml_cross_mutations(data)
    if target in ("settings", "animation"):
        return xml_open_mutations(data) + xml_cross_mutations(data) if data.lstrip()[:1] == b"<" else []
    if target == "stringtable":
        def shapes(text):
            texts = [l for l in xml_leaves(text) if l[0] == b"Data" and text[l[1]:l[2]].strip()][1:2]
            inside = []
            if texts:
                at = texts[0][2]
                inside = (malformed_before_words(text, [w for w in text_words(text[texts[0][1]:at], 2)],
                                                 " in a string") +
                          [("font tags of a face each repeated in a string",
                            lambda n, at=at: text[:at] + font_faces(n, True) + text[at:])])
            return xml_open_mutations(text, [b"%"]) + stringtable_cross_mutations(text) + inside
        if data[:4] != b"ZXML":
            return shapes(data)
        text = zxml_text(data)
        return [] if text is None else [(label + " (compressed)", lambda n, g=g: zxml_pack(g(n)))
                                        for label, g in shapes(text)]
    if target == "markup":
        return (left_open(data, [("at the end of the text", len(data)), ("at its start", 2)], MARKUP_OPENERS) +
                malformed_before_words(data, text_words(data[2:], 2), "") +
                [("font tags of a face each repeated at the end of the text",
                  lambda n: data + font_faces(n))] +
                face_file_shapes(data, len(data)) +
                appended_line_mutations(data) + overlong_markup_mutations(data))
    if target == "metrics":
        return xml_open_mutations(data) if data[:2] == b"!<" else line_open_mutations(data)
    if target == "scenestate":
        return line_open_mutations(data) + malformed_before_words(data, text_words(data), "")
    if target in ("manifest", "scenecoords", "assetloader"):
        return line_open_mutations(data)
    if target == "png":
        return gap_mutations(data, png_chunks(data), "chunk", "IDAT")
    if target == "jpeg":
        return gap_mutations(data, jpeg_segments(data), "segment", "FFDA")
    if target == "jpeg2000":
        if data[:2] == b"\xff\x4f":
            return gap_mutations(data, j2k_segments(data), "marker segment", "FF90")
        return gap_mutations(data, jp2_boxes(data), "box", "jp2c")
    if target in ("ogg", "theora", "speex"):
        return gap_mutations(data, ogg_pages(data), "Ogg page")
    if target == "psd":
        return psd_gap_mutations(data)
    if target in ("y3d", "pack", "vecfont", "textureload"):
        return tail_mutations(data)
    return []


def key_mutations(target, data, scratch=None):
    """The target's mutations of one seed that fill a table with keys of one
    hash value: each kind of element with an id, string-table labels."""
    if target in ("collada", "settings", "animation"):
        return xml_colliding_id_mutations(data) if data.lstrip()[:1] == b"<" else []
    if target == "stringtable":
        if data[:4] != b"ZXML":
            return stringtable_colliding_label_mutations(data)
        text = zxml_text(data)
        return [] if text is None else [(label + " (compressed)", lambda n, g=g: zxml_pack(g(n)))
                                        for label, g in stringtable_colliding_label_mutations(text)]
    return []


def mutations_for(target, data, scratch):
    """The target's mutations of one seed: (label, grow(n) -> bytes)."""
    if target in ("collada", "settings"):
        return xml_mutations(data)
    if target == "animation":
        return xml_mutations(data) if data.lstrip()[:1] == b"<" else []
    if target == "stringtable":
        return zxml_mutations(data) if data[:4] == b"ZXML" else xml_mutations(data)
    if target == "markup":
        head = data[:2]
        return [(l, lambda n, g=g: head + g(n)) for l, g in xml_mutations(data[2:]) + line_mutations(data[2:])]
    if target == "metrics":
        return xml_mutations(data) if data[:2] == b"!<" else line_mutations(data)
    if target in ("manifest", "scenecoords", "scenestate", "assetloader"):
        return line_mutations(data)
    if target == "png":
        return repeat_ranges(data, [c for c in png_chunks(data) if c[0] != "IEND"], "chunk")
    if target == "jpeg":
        return repeat_ranges(data, jpeg_segments(data), "segment")
    if target == "jpeg2000":
        if data[:2] == b"\xff\x4f":
            return repeat_ranges(data, j2k_segments(data), "marker segment")
        return repeat_ranges(data, jp2_boxes(data), "box") + jp2_header_mutations(data)
    if target in ("ogg", "theora", "speex"):
        return repeat_ranges(data, ogg_pages(data), "Ogg")
    if target == "y3d":
        return pb_mutations(data)
    if target == "pack":
        return pack_mutations(data)
    if target == "psd":
        return psd_mutations(data)
    if target == "vecfont":
        return vecfont_mutations(data)
    if target == "prefsdb":
        return sqlite_mutations(data, scratch)
    if target == "textureload" and len(data) >= 3:
        optlen = min(data[0], len(data) - 3)
        image = min(data[1] | data[2] << 8, len(data) - 3 - optlen)
        return embedded_image_mutations(data, 3 + optlen + image, "mask")
    return []


# ---- running ------------------------------------------------------------------

def sizes(grow, seed_len, base):
    """Repeat counts for the two sizes: the smaller adds at least max(seed, base)
    bytes, the larger four times its repeats."""
    try:
        one = len(grow(1))
        step = len(grow(2)) - one
        if step <= 0:  # a format that grows by pages (SQLite)
            step = (len(grow(65)) - one) / 64
    except Exception:
        return None
    if step <= 0:
        return None
    n = max(1, int(-(-max(seed_len, base) // step)))
    return n, 4 * n


def run(binary, path, runs, seconds, memory_mb, env):
    """(fastest ns, peak bytes, problem or None) of one input."""
    cmd = [binary, "-runs=%d" % runs, "-timeout=%d" % seconds, "-rss_limit_mb=%d" % memory_mb,
           "-malloc_limit_mb=%d" % memory_mb, path]
    try:
        p = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           timeout=seconds * runs + 60)
    except subprocess.TimeoutExpired:
        return None, None, "hung"
    err = p.stderr.decode(errors="replace")
    peak = re.search(r"zbfuzz peak bytes: (\d+)", err)
    fast = re.search(r"zbfuzz fastest run ns: (-?\d+)", err)
    if p.returncode != 0 or not peak or not fast:
        if "libFuzzer: timeout" in err:
            problem = "slower than %d s" % seconds
        elif "out-of-memory" in err or "malloc(" in err and "exceeds" in err:
            problem = "over %d MB" % memory_mb
        else:
            lines = [l for l in err.splitlines() if "ERROR" in l or "SUMMARY" in l or "zbfuzz" in l]
            problem = "crashed: " + (lines[0] if lines else "exit %d" % p.returncode)
        return None, None, problem
    return int(fast.group(1)), int(peak.group(1)), None


def fmt_ns(ns):
    return "%.1f ms" % (ns / 1e6)


def fmt_bytes(n):
    return "%.1f KiB" % (n / 1024) if n < 1 << 20 else "%.1f MiB" % (n / (1 << 20))


def main():
    # Ended from outside, the sweep still removes its scratch folder.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    scratch = tempfile.mkdtemp(prefix="zbsweep")
    try:
        return sweep(scratch)
    finally:
        subprocess.run(["rm", "-rf", scratch])


def sweep(scratch):
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build/fuzz")
    ap.add_argument("--corpus", default="tests/fuzz/corpus")
    ap.add_argument("--long", action="store_true",
                    help="every seed, each kind of mutation once a target, larger sizes")
    ap.add_argument("--all", action="store_true", help="as --long, every mutation of every seed")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--keep", default="build/fuzz/sweep-failures", help="where the failing inputs are kept")
    ap.add_argument("--small-kb", type=int, help="the bytes the smaller input adds at least, in KiB")
    ap.add_argument("--match", help="only the mutations whose description has this text (e.g. \"<node>\")")
    ap.add_argument("--list", action="store_true", help="only write and list the grown inputs")
    ap.add_argument("targets", nargs="*")
    args = ap.parse_args()

    args.long = args.long or args.all
    if args.long:
        base, seeds_per, muts_per, runs, seconds = 64 << 10, None, None, 3, 60
    else:
        base, seeds_per, muts_per, runs, seconds = 8 << 10, 2, 3, 3, 20
    if args.small_kb:
        base = args.small_kb << 10
    memory_mb = 2048 if args.long else 512
    targets = args.targets or sorted(f[:-9] for f in os.listdir("tests/fuzz") if f.endswith("_fuzz.cpp"))
    targets = [t[:-5] if t.endswith("_fuzz") else t for t in targets]
    env = dict(os.environ, ZB_FUZZ_REPORT_PEAK="1", HOME=scratch, TMPDIR=scratch,
               ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:quarantine_size_mb=32",
               UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1")

    cases = []  # (target, seed, label, counts, paths, grow)
    rng = random.Random(99)

    def add_cases(target, seed, data, muts, base):
        for label, grow in muts:
            counts = sizes(grow, len(data), base)
            if not counts:
                continue
            paths = []
            for n in counts:
                path = os.path.join(scratch, "%s-%s-%d-x%d" % (target, seed, len(cases), n))
                with open(path, "wb") as f:
                    f.write(grow(n))
                paths.append(path)
            cases.append((target, seed, label, counts, paths, grow))

    for target in targets:
        folder = os.path.join(args.corpus, target)
        if not os.path.isdir(folder):
            continue
        seeds = sorted(f for f in os.listdir(folder))
        binary = os.path.join(args.build, "tests/fuzz/%s_fuzz" % target)
        quick = {}

        def is_quick(seed):
            # A short sweep takes seeds the target reads quickly (not one
            # decoding the largest frame it allows, say), so that its grown
            # inputs stay quick too.
            if seed not in quick:
                t, _, problem = run(binary, os.path.join(folder, seed), 1, seconds, memory_mb, env)
                quick[seed] = not problem and t < QUICK_SEED_NS
            return quick[seed]
        plain = [s for s in seeds if not s.startswith("regression-")]
        if seeds_per is None:
            grow_seeds = shape_seeds = key_seeds = seeds
        else:
            shuffled = plain[:]
            rng.shuffle(shuffled)
            grow_seeds = list(itertools.islice(filter(is_quick, shuffled), seeds_per))
            # The shapes come from the smallest seeds: all their kinds, each once.
            by_size = sorted(plain, key=lambda s: os.path.getsize(os.path.join(folder, s)))
            shape_seeds = list(itertools.islice(filter(is_quick, by_size), SHAPE_SEEDS))
            # Keys of one hash fill the tables of the kinds of element each
            # seed holds (a skin's controllers, an animation's samplers): every
            # seed's, each kind once, first from the seed of the most kinds
            # (where a skin's lookups index its scene's nodes).
            def key_kinds(seed):
                with open(os.path.join(folder, seed), "rb") as f:
                    return len(key_mutations(target, f.read()))
            key_seeds = list(filter(is_quick, sorted(by_size, key=lambda s: -key_kinds(s))))
        tried = set()
        for family, family_seeds in ((mutations_for, grow_seeds), (shape_mutations, shape_seeds),
                                     (key_mutations, key_seeds)):
            for seed in family_seeds:
                with open(os.path.join(folder, seed), "rb") as f:
                    data = f.read()
                muts = family(target, data, scratch)
                if args.match:
                    muts = [m for m in muts if args.match in m[0]]
                if not args.all:
                    # A kind of mutation a target met in another seed (or under a
                    # name that differs only in its number: a0, a1, ...; a shape
                    # also in the details in brackets at its end, compressed or
                    # not) is not run again.
                    kinds = [re.sub(r"(?<=[A-Za-z])\d+", "#", m[0] if family is mutations_for else
                                    re.sub(r" \([^()]*\)$", "", m[0].replace(" (compressed)", ""))) for m in muts]
                    muts = [m for m, k in zip(muts, kinds) if k not in tried and not tried.add(k)]
                if family is mutations_for and muts_per is not None and len(muts) > muts_per:
                    muts = rng.sample(muts, muts_per)
                add_cases(target, seed, data, muts, base * KEY_BASE_FACTOR if family is key_mutations else base)

    if args.list:
        for target, seed, label, counts, paths, _ in cases:
            print("%s: %s, %s, x%d/x%d: %d -> %d bytes" % (target, seed, label, counts[0], counts[1],
                                                       os.path.getsize(paths[0]), os.path.getsize(paths[1])))
        return 0

    def outgrew(a, b, path_a, path_b, factor=GROWTH_FACTOR):
        """What of b's cost outgrew a's more than factor times as fast as the file."""
        r = os.path.getsize(path_b) / os.path.getsize(path_a)
        tr = max(b[0], TIME_FLOOR_NS) / max(a[0], TIME_FLOOR_NS)
        mr = max(b[1], PEAK_FLOOR) / max(a[1], PEAK_FLOOR)
        return [w for w, v in (("time", tr), ("peak memory", mr)) if v > factor * r]

    def measure(case):
        """The pair's sizes, files and two results, and a note on the larger
        sizes it was held to."""
        target, seed, label, counts, paths, grow = case
        binary = os.path.join(args.build, "tests/fuzz/%s_fuzz" % target)
        results = [run(binary, p, runs, seconds, memory_mb, env) for p in paths]
        # Below its floor a cost the square of the input looks linear: a pair
        # that passed climbs until the larger's time stands well above it.
        cap = CLIMB_CAP * os.path.getsize(paths[0])
        while (not results[0][2] and not results[1][2] and not outgrew(results[0], results[1], *paths)
               and (results[1][0] < CLIMB_TIMES * TIME_FLOOR_NS
                    or outgrew(results[0], results[1], *paths, SUSPECT_FACTOR))
               and os.path.getsize(paths[1]) * 4 <= cap):
            path = paths[1] + "-x4"
            with open(path, "wb") as f:
                f.write(grow(4 * counts[1]))
            os.unlink(paths[0])
            counts, paths = [counts[1], 4 * counts[1]], [paths[1], path]
            results = [results[1], run(binary, path, runs, seconds, memory_mb, env)]
        # A time that outgrew the file is measured again, twice, each side keeping
        # its fastest: a machine busy with other work only ever adds time.
        for _ in range(2):
            if results[0][2] or results[1][2] or "time" not in outgrew(results[0], results[1], *paths):
                break
            again = [run(binary, p, runs, seconds, memory_mb, env) for p in paths]
            results = [(min(a[0], b[0]) if b[0] is not None else a[0], max(a[1], b[1] or 0), a[2])
                       for a, b in zip(results, again)]
        if results[0][2] or results[1][2] or not outgrew(results[0], results[1], *paths):
            return counts, paths, results, None
        # A step is not a slope: a file refused at the smaller size (a budget
        # that follows the file's size) may be read whole at the larger, and
        # a cost may outgrow the file up to a limit that does not (a build
        # floor) and no further. Only a cost that outgrows the file again at
        # each of two more sizes, four and sixteen times the larger's
        # repeats, is the square of a structure.
        note, before, before_path, more = None, results[1], paths[1], []
        for k in (4, 16):
            path = "%s-x%d" % (paths[1], k)
            more.append(path)
            with open(path, "wb") as f:
                f.write(grow(k * counts[1]))
            result = run(binary, path, runs, seconds, memory_mb, env)
            if result[2]:
                note = "x%d: %s" % (k * counts[1], result[2])
            elif not outgrew(before, result, before_path, path):
                note = "a step, not a slope: x%d reads at %s and %s" % (k * counts[1], fmt_ns(result[0]),
                                                                       fmt_bytes(result[1]))
            if note:
                break
            before, before_path = result, path
        for path in more:
            os.unlink(path)
        return counts, paths, results, note

    failures = []
    kept = []
    per_target = {}

    def judge(case, measured):
        """Prints the pair's verdict as it comes; a failure is kept for the end."""
        (target, seed, label, _, _, _), (counts, paths, ((t0, m0, p0), (t1, m1, p1)), note) = case, measured
        per_target[target] = per_target.get(target, 0) + 1
        s0, s1 = os.path.getsize(paths[0]), os.path.getsize(paths[1])
        r = s1 / s0
        where = "%s_fuzz: %s, %s, x%d and x%d (%s -> %s, x%.1f)" % (
            target, seed, label, counts[0], counts[1], fmt_bytes(s0), fmt_bytes(s1), r)
        if p0 or p1:
            failure = where + ": " + ("smaller: " + p0 if p0 else "larger: " + p1)
        else:
            tr = max(t1, TIME_FLOOR_NS) / max(t0, TIME_FLOOR_NS)
            mr = max(m1, PEAK_FLOOR) / max(m0, PEAK_FLOOR)
            detail = "time %s -> %s (x%.1f), peak %s -> %s (x%.1f)" % (fmt_ns(t0), fmt_ns(t1), tr, fmt_bytes(m0),
                                                                        fmt_bytes(m1), mr)
            bad = outgrew((t0, m0), (t1, m1), *paths)
            if not bad or note and note.startswith("a step"):
                if os.environ.get("ZB_SWEEP_VERBOSE"):
                    print("ok   " + where + ": " + detail + ("; " + note if note else ""), flush=True)
                return
            failure = "%s: %s grew faster than twice the input: %s" % (where, " and ".join(bad), detail)
            if note:
                failure += "; " + note
        failures.append(failure)
        kept.extend(paths)
        print("FAIL " + failure, flush=True)

    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for case, result in zip(cases, pool.map(measure, cases)):
            judge(case, result)
    for target in targets:
        print("== %s_fuzz: %d grown pairs" % (target, per_target.get(target, 0)))
    for f in failures:
        print("FAIL " + f)
    if kept:
        os.makedirs(args.keep, exist_ok=True)
        for path in kept:
            subprocess.run(["cp", path, args.keep])
        print("sweep: the failing inputs are in " + args.keep)
    if failures:
        print("sweep: %d failures" % len(failures))
        return 1
    print("sweep: every reader scales with its input")
    return 0


if __name__ == "__main__":
    sys.exit(main())
