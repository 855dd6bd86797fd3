#!/usr/bin/python3
"""Compares the raw signature scan (rprobe scan --save) with PhotoRec and
foremost on one generated disk image.

The image (default 2 GiB) is random filler with real files placed at known
4096-byte aligned offsets: JPEG, PNG, GIF and BMP pictures from ImageMagick,
TIFF pictures from libtiff's ppm2tiff, MP3 from lame, MPEG-1 and MPEG-2
program streams from ffmpeg, ZIP archives and Word (OOXML) documents from
zip, compound documents (Word, Excel, PowerPoint streams) written here and
checked with python3-olefile, and HTML pages. Each carver recovers into its
own folder, in turn, for three rounds (--runs) over the image in the page
cache; the script prints the three median wall times, their ratios and, per
carver, how many placed files came back intact (same SHA-256), how many were
at least found (an output begins with the file's first bytes) and how many
outputs match no placed file.

Everything, the image included, lives in one temporary folder made for the
run (below --workdir, default $TMPDIR or /tmp) and removed at the end unless
--keep is given; every tool runs with that folder as its working folder,
home and temporary folder. Nothing else is written.

    bench/engine/rawscan/compare_carvers.py [--size 2G] [--rprobe build/bin/rprobe]
                                            [--workdir DIR] [--seed N] [--runs N] [--keep]

The size may also come from CARVE_BENCH_SIZE. Needs imagemagick,
libtiff-tools, lame, ffmpeg, zip, python3-olefile, testdisk (photorec) and
foremost (tools/install-deps.sh installs them). Not part of the tests.
"""

import argparse
import concurrent.futures
import hashlib
import io
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import wave

ALIGN = 4096
REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
TOOLS = ["convert", "ppm2tiff", "lame", "ffmpeg", "zip", "photorec", "foremost"]

# Files of each kind per GiB of image.
PER_GIB = {
    "jpg": 24, "png": 10, "gif": 8, "bmp": 8, "tif": 8, "mp3": 12, "mpg": 8,
    "zip": 10, "docx": 10, "doc": 10, "html": 12,
}


class Run:
    """The temporary folder of one run and the environment its tools see."""

    def __init__(self, parent, keep):
        self.root = tempfile.mkdtemp(prefix="compare_carvers.", dir=parent)
        self.keep = keep
        self.gen = self.path("gen")
        self.home = self.path("home")
        self.tmp = self.path("tmp")
        for folder in (self.gen, self.home, self.tmp):
            os.mkdir(folder)
        self.env = dict(os.environ, HOME=self.home, TMPDIR=self.tmp, MAGICK_TEMPORARY_PATH=self.tmp,
                        XDG_CACHE_HOME=self.tmp, XDG_CONFIG_HOME=self.tmp, XDG_DATA_HOME=self.tmp, TERM="dumb")

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def run(self, argv, log=None, accepted=(0,)):
        """Runs argv (no shell) inside the run folder; returns its exit code and
        raises when that is not accepted."""
        out = open(log, "wb") if log else subprocess.DEVNULL
        try:
            code = subprocess.run(argv, cwd=self.root, env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.STDOUT if log else subprocess.DEVNULL).returncode
        finally:
            if log:
                out.close()
        if code not in accepted:
            raise subprocess.CalledProcessError(code, argv)
        return code

    def close(self):
        if self.keep:
            print(f"kept {self.root}")
        else:
            shutil.rmtree(self.root, ignore_errors=True)


def parse_size(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    text = text.strip().upper().rstrip("IB")
    factor = units.get(text[-1:], 1)
    number = text[:-1] if text[-1:] in units else text
    return int(float(number) * factor)


# ---------------------------------------------------------------- file makers

def make_picture(run, kind, index, rng):
    width, height = rng.randint(120, 900), rng.randint(90, 700)
    name = os.path.join(run.gen, f"{kind}{index}")
    source = ["-seed", str(rng.randint(1, 1 << 30)), "-size", f"{width}x{height}", "plasma:fractal"]
    if kind == "tif":
        run.run(["convert", *source, "-depth", "8", name + ".ppm"])
        run.run(["ppm2tiff", "-c", rng.choice(["none", "lzw", "packbits"]), name + ".ppm", name + ".tif"])
        os.unlink(name + ".ppm")
        return name + ".tif"
    target = {"jpg": name + ".jpg", "png": name + ".png", "gif": name + ".gif", "bmp": "BMP3:" + name + ".bmp"}[kind]
    quality = ["-quality", str(rng.randint(60, 95))] if kind == "jpg" else []
    run.run(["convert", *source, *quality, target])
    return name + "." + kind


def make_mp3(run, index, rng):
    name = os.path.join(run.gen, f"mp3{index}")
    rate, seconds, tone = rng.choice([22050, 44100]), rng.uniform(2, 8), rng.uniform(200, 2000)
    pcm = io.BytesIO()
    with wave.open(pcm, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        count = int(rate * seconds)
        w.writeframes(b"".join(struct.pack("<h", int(9000 * math.sin(2 * math.pi * tone * i / rate)))
                               for i in range(count)))
    with open(name + ".wav", "wb") as f:
        f.write(pcm.getvalue())
    tags = ["--id3v1-only"] if index % 2 else ["--add-id3v2"]
    run.run(["lame", "--quiet", "-b", str(rng.choice([64, 96, 128, 160])), *tags, "--tt", f"Bench tone {index}",
             name + ".wav", name + ".mp3"])
    os.unlink(name + ".wav")
    return name + ".mp3"


def make_mpegs(run, count, rng):
    """count program streams from one run of ffmpeg: MPEG-1 and MPEG-2 in turn."""
    argv = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"]
    for i in range(count):
        size = rng.choice(["176x144", "320x240", "352x288"])
        pattern = rng.choice(["testsrc", "testsrc2", "smptebars", "rgbtestsrc"])
        argv += ["-f", "lavfi", "-i", f"{pattern}=size={size}:rate=25:duration={rng.randint(2, 6)}"]
    paths = []
    for i in range(count):
        path = os.path.join(run.gen, f"mpg{i}.mpg")
        muxer, codec = ("mpeg", "mpeg1video") if i % 2 == 0 else ("vob", "mpeg2video")
        argv += ["-map", f"{i}:v", "-f", muxer, "-c:v", codec, "-b:v", f"{rng.randint(300, 1500)}k", path]
        paths.append(path)
    run.run(argv)
    return paths


WORDS = ("recovery sector cluster volume signature carve image folder deleted lost table header "
         "record stream block entry partition device scan found saved tree node").split()


def text_words(rng, count):
    return " ".join(rng.choice(WORDS) for _ in range(count))


def make_zip(run, index, rng, office):
    folder = os.path.join(run.gen, f"zipsrc{index}{'d' if office else 'z'}")
    os.mkdir(folder)
    if office:
        parts = {
            "[Content_Types].xml": '<?xml version="1.0"?><Types/>',
            "_rels/.rels": '<?xml version="1.0"?><Relationships/>',
            "docProps/app.xml": "<Properties/>", "docProps/core.xml": "<coreProperties/>",
            "word/document.xml": "<w:document><w:body>" + text_words(rng, rng.randint(200, 20000)) + "</w:body></w:document>",
            "word/styles.xml": "<w:styles/>", "word/settings.xml": "<w:settings/>",
            "word/fontTable.xml": "<w:fonts/>", "word/webSettings.xml": "<w:webSettings/>",
            "word/_rels/document.xml.rels": "<Relationships/>", "word/theme/theme1.xml": "<a:theme/>",
        }
    else:
        parts = {f"notes/n{i}.txt": text_words(rng, rng.randint(50, 5000)) for i in range(rng.randint(2, 12))}
        parts["data.bin"] = rng.randbytes(rng.randint(1000, 200000))
    for rel, content in parts.items():
        path = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content if isinstance(content, bytes) else content.encode())
    target = os.path.join(run.gen, f"{'docx' if office else 'zip'}{index}.{'docx' if office else 'zip'}")
    # -nw: "[Content_Types].xml" is a name, not a pattern; the order puts it first.
    names = sorted(parts, key=lambda n: (n != "[Content_Types].xml", n))
    subprocess.run(["zip", "-q", "-X", "-nw", target, *names], cwd=folder, env=run.env, check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    shutil.rmtree(folder)
    return target


def cfb_bytes(streams):
    """A version 3 compound file (512-byte sectors) holding the streams (name,
    bytes; each of 4096 bytes or more, so no mini stream is needed) below the
    root: header, one FAT sector, one directory sector, then the streams."""
    assert len(streams) <= 3
    end, free, fatsect = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD
    fat = [fatsect, end]
    starts = []
    for _, data in streams:
        assert len(data) >= 4096
        count = (len(data) + 511) // 512
        first = len(fat)
        starts.append(first)
        fat += [first + i + 1 for i in range(count - 1)] + [end]
    assert len(fat) <= 128
    fat += [free] * (128 - len(fat))
    header = struct.pack("<8s16sHHHHH6sIIIIIIIII", b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", b"\0" * 16, 0x3E, 3,
                         0xFFFE, 9, 6, b"\0" * 6, 0, 1, 1, 0, 4096, end, 0, end, 0)
    header += struct.pack("<I", 0) + struct.pack("<I", free) * 108

    def entry(name, kind, child, left, right, start, size):
        encoded = (name + "\0").encode("utf-16-le")
        return struct.pack("<64sHBBIII16sIQQIII", encoded, len(encoded), kind, 1, left, right, child, b"\0" * 16, 0,
                           0, 0, start, size, 0)

    nostream = 0xFFFFFFFF
    # Root's child is the first stream; the others hang to its right in a chain.
    entries = [entry("Root Entry", 5, 1 if streams else nostream, nostream, nostream, end, 0)]
    for i, (name, data) in enumerate(streams):
        right = i + 2 if i + 1 < len(streams) else nostream
        entries.append(entry(name, 2, nostream, nostream, right, starts[i], len(data)))
    directory = b"".join(entries) + b"\0" * (128 * (4 - len(entries)))
    body = b"".join(data + b"\0" * (-len(data) % 512) for _, data in streams)
    return header + struct.pack("<128I", *fat) + directory + body


def make_doc(run, index, rng):
    main = rng.choice(["WordDocument", "Workbook", "PowerPoint Document"])
    streams = [(main, text_words(rng, rng.randint(800, 8000)).encode()[:rng.randint(4096, 40000)].ljust(4096, b"."))]
    if main == "WordDocument":
        streams.append(("1Table", rng.randbytes(rng.randint(4096, 12000))))
    path = os.path.join(run.gen, f"doc{index}.{ {'WordDocument': 'doc', 'Workbook': 'xls'}.get(main, 'ppt') }")
    with open(path, "wb") as f:
        f.write(cfb_bytes(streams))
    return path


def check_compound_files(paths):
    """olefile, an independent reader, must list each file's streams."""
    import olefile
    for path in paths:
        ole = olefile.OleFileIO(path)
        names = [e[0] for e in ole.listdir()]
        assert names and all(ole.get_size(n) > 0 for n in names), path
        ole.close()


def make_html(run, index, rng):
    path = os.path.join(run.gen, f"html{index}.html")
    paragraphs = "".join(f"<p>{text_words(rng, rng.randint(20, 400))}</p>\n" for _ in range(rng.randint(3, 60)))
    with open(path, "w") as f:
        f.write(f"<!DOCTYPE html>\n<html><head><title>Page {index}</title></head>\n<body>\n{paragraphs}</body></html>\n")
    return path


def make_files(run, image_size, rng):
    """The files to place, as (kind, path), made with as many workers as CPUs."""
    gib = image_size / (1 << 30)
    counts = {kind: max(1, round(n * gib)) for kind, n in PER_GIB.items()}
    jobs = []
    for kind in ("jpg", "png", "gif", "bmp", "tif"):
        jobs += [(kind, make_picture, (run, kind, i, random.Random(rng.random()))) for i in range(counts[kind])]
    jobs += [("mp3", make_mp3, (run, i, random.Random(rng.random()))) for i in range(counts["mp3"])]
    jobs += [("zip", make_zip, (run, i, random.Random(rng.random()), False)) for i in range(counts["zip"])]
    jobs += [("docx", make_zip, (run, i, random.Random(rng.random()), True)) for i in range(counts["docx"])]
    files = [("doc", make_doc(run, i, random.Random(rng.random()))) for i in range(counts["doc"])]
    files += [("html", make_html(run, i, random.Random(rng.random()))) for i in range(counts["html"])]
    check_compound_files([p for k, p in files if k == "doc"])
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        mpegs = pool.submit(make_mpegs, run, counts["mpg"], random.Random(rng.random()))
        futures = [(kind, pool.submit(fn, *args)) for kind, fn, args in jobs]
        files += [(kind, f.result()) for kind, f in futures]
        files += [("mpg", p) for p in mpegs.result()]
    return files


# ---------------------------------------------------------------- the image

def build_image(path, size, files, rng):
    """Writes random filler with the files at random aligned offsets; returns
    the placed files as dicts (kind, offset, size, sha256, head keys)."""
    blobs = []
    for kind, file in files:
        with open(file, "rb") as f:
            blobs.append((kind, f.read()))
        os.unlink(file)
    rng.shuffle(blobs)
    used = sum((len(b) + ALIGN - 1) // ALIGN * ALIGN for _, b in blobs)
    if used > size // 2:
        sys.exit(f"the files need {used} bytes; make the image larger than {2 * used}")
    spare = (size - used) // ALIGN
    cuts = sorted(rng.randrange(spare) for _ in blobs)
    placed, offset, previous = [], 0, 0
    with open(path, "wb") as out:
        for (kind, data), cut in zip(blobs, cuts):
            offset += (cut - previous) * ALIGN
            previous = cut
            write_filler(out, rng, offset - out.tell())
            out.write(data)
            placed.append({"kind": kind, "offset": offset, "size": len(data),
                           "sha": hashlib.sha256(data).hexdigest(), "head": head_key(data)})
            offset += (len(data) + ALIGN - 1) // ALIGN * ALIGN
        write_filler(out, rng, size - out.tell())
    return placed


def write_filler(out, rng, n):
    while n > 0:
        chunk = min(n, 8 << 20)
        out.write(rng.randbytes(chunk))
        n -= chunk


HEAD = 4096


def head_key(data):
    """What an output must begin with to count as the file found: its first
    4096 bytes (the whole file when it is shorter)."""
    return hashlib.sha256(data[:HEAD]).hexdigest(), min(len(data), HEAD)


# ---------------------------------------------------------------- the carvers

def carver_commands(run, image, rprobe):
    """Each carver's command line and output folder; the folder must not exist
    before the run (PhotoRec's parent folder is made for it)."""
    return {
        # Exit code 1: some found files were not saved (a name met twice);
        # the count of outputs shows it.
        "rprobe": ([rprobe, "scan", image, "--save", run.path("rprobe"), "--mpeg-audio", "--mpeg-video"],
                   run.path("rprobe"), (0, 1)),
        "photorec": (["photorec", "/log", "/d", os.path.join(run.path("photorec"), "recup"), "/cmd", image,
                      "partition_none,fileopt,everything,enable,search"], run.path("photorec"), (0,)),
        "foremost": (["foremost", "-q", "-t", "all", "-i", image, "-o", run.path("foremost")],
                     run.path("foremost"), (0,)),
    }


def run_carvers(run, image, rprobe, runs):
    """Runs the carvers in turn, runs rounds over an image in the page cache;
    returns each one's median wall time and its output folder (of the last
    round)."""
    # The image is on the disk and in the page cache before any carver runs,
    # so that no carver pays for its write-back or its first read.
    with open(image, "rb") as f:
        os.fsync(f.fileno())
        while f.read(1 << 24):
            pass
    commands = carver_commands(run, image, rprobe)
    times = {tool: [] for tool in commands}
    for _ in range(runs):
        for tool, (argv, out, accepted) in commands.items():
            shutil.rmtree(out, ignore_errors=True)
            if tool == "photorec":
                os.mkdir(out)
            start = time.monotonic()
            run.run(argv, log=run.path(tool + ".txt"), accepted=accepted)
            times[tool].append(time.monotonic() - start)
    return {tool: (sorted(t)[len(t) // 2], commands[tool][1]) for tool, t in times.items()}


REPORTS = {"report.xml", "audit.txt"}


def outputs(folder):
    for base, _, names in os.walk(folder):
        for name in names:
            if name not in REPORTS:
                yield os.path.join(base, name)


def score(folder, placed):
    by_sha = {p["sha"]: p for p in placed}
    head_lengths = sorted({p["head"][1] for p in placed})
    heads = {p["head"]: p for p in placed}
    intact, found, stray, total = set(), set(), 0, 0
    for path in outputs(folder):
        total += 1
        h = hashlib.sha256()
        with open(path, "rb") as f:
            first = f.read(HEAD)
            h.update(first)
            for chunk in iter(lambda: f.read(1 << 20), b""):
                h.update(chunk)
        match = by_sha.get(h.hexdigest())
        if match:
            intact.add(match["offset"])
        else:
            stray += 1
        for n in head_lengths:
            hit = heads.get((hashlib.sha256(first[:n]).hexdigest(), n)) if len(first) >= n else None
            if hit:
                found.add(hit["offset"])
    return {"outputs": total, "intact": intact, "found": found, "stray": stray}


def report(size, placed, results, scores):
    print(f"\nimage: {size / (1 << 30):.2f} GiB, {len(placed)} placed files "
          f"({sum(p['size'] for p in placed) / (1 << 20):.1f} MiB)")
    base = results["rprobe"][0]
    print("\ncarver     wall s   x rprobe   GB/s   outputs  intact  found  match-nothing   (median wall times)")
    for tool in ("rprobe", "photorec", "foremost"):
        seconds, s = results[tool][0], scores[tool]
        print(f"{tool:<9} {seconds:7.2f}   {seconds / base:8.2f}  {size / seconds / 1e9:5.2f}  {s['outputs']:8d}  "
              f"{len(s['intact']):6d}  {len(s['found']):5d}  {s['stray']:13d}")
    kinds = sorted({p["kind"] for p in placed})
    print("\nintact / found per kind (placed):")
    print("kind    placed  " + "  ".join(f"{t:>15}" for t in ("rprobe", "photorec", "foremost")))
    for kind in kinds:
        offsets = {p["offset"] for p in placed if p["kind"] == kind}
        cells = [f"{len(scores[t]['intact'] & offsets):>7}/{len(scores[t]['found'] & offsets):<7}"
                 for t in ("rprobe", "photorec", "foremost")]
        print(f"{kind:<7} {len(offsets):6d}  " + "  ".join(cells))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--size", default=os.environ.get("CARVE_BENCH_SIZE", "2G"),
                        help="image size, e.g. 512M, 1G, 2G (default 2G or CARVE_BENCH_SIZE)")
    parser.add_argument("--rprobe", default=os.path.join(REPO, "build", "bin", "rprobe"))
    parser.add_argument("--workdir", default=None, help="parent of the run's temporary folder")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    parser.add_argument("--runs", type=int, default=3, help="rounds of the carvers; wall times are medians")
    args = parser.parse_args()

    size = parse_size(args.size) // ALIGN * ALIGN
    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        sys.exit("missing tools: " + " ".join(missing) + " (tools/install-deps.sh installs them)")
    if not os.access(args.rprobe, os.X_OK):
        sys.exit(f"no rprobe at {args.rprobe}; build first (tools/build.sh) or pass --rprobe")
    rprobe = os.path.abspath(args.rprobe)
    parent = args.workdir or tempfile.gettempdir()
    free = shutil.disk_usage(parent).free
    if free < size * 3:
        sys.exit(f"{parent} has {free >> 20} MiB free; the run needs about {3 * size >> 20} MiB")

    run = Run(parent, args.keep)
    try:
        rng = random.Random(args.seed)
        start = time.monotonic()
        files = make_files(run, size, rng)
        image = run.path("disk.img")
        placed = build_image(image, size, files, rng)
        print(f"made {len(placed)} files and the image in {time.monotonic() - start:.1f} s")
        results = run_carvers(run, image, rprobe, max(args.runs, 1))
        scores = {tool: score(folder, placed) for tool, (_, folder) in results.items()}
        report(size, placed, results, scores)
    finally:
        run.close()


if __name__ == "__main__":
    main()
