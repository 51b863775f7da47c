"""What the export benchmarks share: the cached phone recording, the reference ffmpeg command,
our export commands, and timing each run under /usr/bin/time -v.

Every child process gets an argument list; nothing goes through a shell."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CACHE = ROOT / "bench" / ".cache"

# The phone-like recording: 1206×2622 (a 6.3" phone with a Dynamic Island) at 60 fps, 30 s, with
# stereo sound at 48 kHz, H.264 at up to 20 Mbit/s with a key frame every 2 s, as a screen recorder
# writes it.
SOURCE_SIZE = (1206, 2622)
SOURCE_RATE = 60
SECONDS = 30
SOURCE = CACHE / f"phone-{SOURCE_SIZE[0]}x{SOURCE_SIZE[1]}-{SOURCE_RATE}fps-{SECONDS}s.mov"

# The App Store size of the "iphone" target and the encoder settings every preview uses.
OUTPUT_SIZE = (886, 1920)
OUTPUT_RATE = 30
FRAMES = SECONDS * OUTPUT_RATE
X264 = [
    "-c:v", "libx264", "-preset", "medium", "-profile:v", "high", "-level:v", "4.0",
    "-b:v", "11M", "-maxrate", "16M", "-bufsize", "22M", "-g", "30",
    "-pix_fmt", "yuv420p",
    "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "tv",
]
AAC = ["-c:a", "aac", "-b:a", "256k", "-ar", "44100", "-ac", "2"]
MP4 = ["-movflags", "+faststart", "-video_track_timescale", "600"]

# Scale to cover 886×1920 and crop the overflow in the middle: the "fill" fit.
FILL = (f"scale={OUTPUT_SIZE[0]}:{OUTPUT_SIZE[1]}:force_original_aspect_ratio=increase,"
        f"crop={OUTPUT_SIZE[0]}:{OUTPUT_SIZE[1]},setsar=1")

FFMPEG = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"]


def run_quietly(args, what):
    """Runs a helper command; on failure prints its output and stops the benchmark."""
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        sys.exit(f"{what} failed ({done.returncode}):\n{done.stdout[-4000:]}")
    return done.stdout


def cached(path, make):
    """`path`, made once by make(temporary path) and renamed into place when complete."""
    if path.exists():
        return path
    CACHE.mkdir(parents=True, exist_ok=True)
    print(f"making {path.relative_to(ROOT)} (once) …", file=sys.stderr, flush=True)
    partial = path.with_name(path.stem + ".partial" + path.suffix)
    make(partial)
    partial.replace(path)
    return path


def source(seconds=SECONDS, key_interval=2 * SOURCE_RATE):
    """The cached phone recording: moving content and a scrolling list under a white status-bar
    strip with a dark clock and symbols, and a 440 Hz tone; `seconds` long (30) with a key frame
    every `key_interval` frames (120: every 2 s)."""
    path = SOURCE
    if (seconds, key_interval) != (SECONDS, 2 * SOURCE_RATE):
        path = CACHE / f"phone-{SOURCE_SIZE[0]}x{SOURCE_SIZE[1]}-{SOURCE_RATE}fps-{seconds}s-key{key_interval}.mov"
    w, h = SOURCE_SIZE
    bar = 162  # 54 points at 3×
    feed = 1400  # a scrolling list of text and gradients in the lower half
    picture = (
        f"testsrc=size={w}x{feed}:rate={SOURCE_RATE}:duration={seconds},scroll=vertical=0.002[feed];"
        f"testsrc2=size={w}x{h}:rate={SOURCE_RATE}:duration={seconds}[screen];"
        f"[screen][feed]overlay=x=0:y={h - feed - 100},format=yuv420p,"
        f"drawbox=x=0:y=0:w={w}:h={bar}:color=white:t=fill,"
        f"drawbox=x=140:y=60:w=120:h=44:color=black:t=fill,"     # clock
        f"drawbox=x=880:y=64:w=60:h=36:color=black:t=fill,"      # signal
        f"drawbox=x=960:y=64:w=50:h=36:color=black:t=fill,"      # Wi-Fi
        f"drawbox=x=1030:y=62:w=80:h=40:color=black:t=fill"      # battery
    )
    sound = f"sine=frequency=440:sample_rate=48000:duration={seconds}"

    def make(out):
        run_quietly(FFMPEG + [
            "-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound,
            "-c:v", "libx264", "-preset", "fast", "-b:v", "20M", "-g", str(key_interval),
            "-pix_fmt", "yuv420p",
            "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "tv",
            "-c:a", "aac", "-b:a", "128k", "-ac", "2", "-t", str(seconds), str(out),
        ], "making the recording")

    return cached(path, make)


SOCIAL_SIZE = (1080, 1920)


def variant_options(options):
    """bench-still's and bench-export's words for the variant: the overlay load or the social layout."""
    if options.overlays:
        return ["--overlays", "--clean-status-bar"]
    return ["--social"] if options.social else []


def drawn_frames(options):
    """The 900 frames our export draws for a variant (plain, overlays or social), as raw yuv420p:
    what our encoder is handed, written once by bench-still --encoder-frames. Returns (path,
    (width, height))."""
    size = SOCIAL_SIZE if options.social else OUTPUT_SIZE
    name = "social" if options.social else "overlays" if options.overlays else "plain"
    path = CACHE / f"{SOURCE.stem}-{name}-{size[0]}x{size[1]}-{OUTPUT_RATE}fps.yuv"

    def make(out):
        still = program(options.build, "bench/bench-still")
        with open(out, "wb") as sink:
            done = subprocess.run([str(still), str(source()), "--target", "iphone", "--encoder-frames"]
                                  + variant_options(options), stdout=sink, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            sys.exit(f"drawing the frames failed:\n{done.stderr[-4000:]}")

    return cached(path, make), size


def raw_input_args(path, size=OUTPUT_SIZE):
    w, h = size
    return ["-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", f"{w}x{h}", "-r", str(OUTPUT_RATE), "-i", str(path)]


def reference_command(out, fps_filter=False):
    """The ffmpeg command line that does what our plain export does."""
    chain = f"fps={OUTPUT_RATE},{FILL}" if fps_filter else FILL
    return FFMPEG + ["-i", str(source()), "-t", str(SECONDS), "-vf", chain, "-r", str(OUTPUT_RATE)] \
        + X264 + AAC + MP4 + [str(out)]


def add_common_arguments(parser):
    parser.add_argument("--build", type=Path, default=ROOT / "build-release",
                        help="the Release build folder (default: build-release)")
    parser.add_argument("--cores", help="run every command under taskset -c CORES, e.g. 0,1")
    parser.add_argument("--runs", type=int, default=3, help="runs of each side (default: 3)")
    variant = parser.add_mutually_exclusive_group()
    variant.add_argument("--overlays", action="store_true",
                         help="three captions in Japanese and English, five taps, status bar cleaned")
    variant.add_argument("--social", action="store_true", help="the 1080×1920 social layout")


def our_command(options, out):
    """Our export of the recording to 886×1920 (or the social layout). The overlay load goes
    through bench-export, a small program on the library, as `reelcut export` has no captions."""
    if options.overlays:
        return [str(program(options.build, "bench/bench-export")), str(source()), "-o", str(out),
                "--target", "iphone"] + variant_options(options)
    args = [str(program(options.build, "src/reelcut/reelcut")), "export", str(source()), "-o", str(out),
            "--target", "iphone"]
    return args + ["--social"] if options.social else args


def program(build, name):
    """A program of the Release build; stops the benchmark with the build command when it is missing."""
    path = build / name
    if not path.exists():
        sys.exit(f"{path} is missing: cmake -S . -B {build} -G Ninja -DCMAKE_BUILD_TYPE=Release "
                 f"&& cmake --build {build}")
    return path


@dataclass
class Run:
    wall: float  # seconds
    cpu: float  # user + system seconds
    peak: int  # kilobytes


def _seconds(clock):
    """h:mm:ss.ss or m:ss.ss as /usr/bin/time prints the elapsed time."""
    total = 0.0
    for part in clock.split(":"):
        total = total * 60 + float(part)
    return total


def timed(args, cores=None):
    """Runs a command under /usr/bin/time -v (and taskset) and returns what it measured."""
    if not Path("/usr/bin/time").exists():
        sys.exit("/usr/bin/time is missing (Debian package time; scripts/deps installs it)")
    with tempfile.NamedTemporaryFile("r", suffix=".time") as report:
        command = ["/usr/bin/time", "-v", "-o", report.name]
        if cores:
            command += ["taskset", "-c", cores]
        done = subprocess.run(command + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode not in (0,):
            sys.exit(f"{Path(args[0]).name} failed ({done.returncode}):\n{done.stdout[-4000:]}")
        fields = {}
        for line in report.read().splitlines():
            key, _, value = line.strip().rpartition(": ")
            fields[key] = value
    return Run(wall=_seconds(fields["Elapsed (wall clock) time (h:mm:ss or m:ss)"]),
               cpu=float(fields["User time (seconds)"]) + float(fields["System time (seconds)"]),
               peak=int(fields["Maximum resident set size (kbytes)"]))


def describe(name, index, run):
    print(f"  {name:<8} run {index}: wall {run.wall:6.2f} s   cpu {run.cpu:7.2f} s   "
          f"peak {run.peak / 1024:7.1f} MB", flush=True)


def alternate(sides, runs, cores):
    """Runs each (name, args) side `runs` times, the sides taking turns; returns the runs per name."""
    results = {name: [] for name, _ in sides}
    for i in range(1, runs + 1):
        for name, args in sides:
            run = timed(args, cores)
            results[name].append(run)
            describe(name, i, run)
    return results


def median(runs, field):
    return statistics.median(getattr(r, field) for r in runs)


def print_medians(results):
    """Prints the median wall time, CPU time and peak memory per side; returns the first two
    and the last as {name: value} maps."""
    wall = {n: median(r, "wall") for n, r in results.items()}
    peak = {n: median(r, "peak") for n, r in results.items()}
    cpu = {n: median(r, "cpu") for n, r in results.items()}
    for name in results:
        print(f"  median {name:<8} wall {wall[name]:6.2f} s   cpu {cpu[name]:7.2f} s   "
              f"peak {peak[name] / 1024:7.1f} MB", flush=True)
    # CPU time tells more than wall time on a machine that is busy with other work.
    first, second = results
    print(f"  cpu-ratio {cpu[first] / cpu[second]:.3f} ({first}/{second})", flush=True)
    return wall, peak


def _ssim(movie, reference_input, reference_chain, feed=None):
    """SSIM (Y, All) of a movie's 900 frames against a reference: ffmpeg input arguments and the
    filter chain that makes the reference's frames. `feed`, when given, is a process whose
    standard output is that input."""
    args = ["ffmpeg", "-nostdin", "-hide_banner", "-i", str(movie)] + reference_input + [
        "-lavfi", f"[1:v]{reference_chain}[reference];[0:v][reference]ssim",
        "-frames:v", str(FRAMES), "-f", "null", "-"]
    if feed:
        args.remove("-nostdin")
    done = subprocess.run(args, stdin=feed.stdout if feed else None, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    if feed:
        feed.stdout.close()
        feed.wait()
    if done.returncode != 0:
        sys.exit(f"measuring SSIM failed:\n{done.stdout[-4000:]}")
    line = next(l for l in done.stdout.splitlines() if "SSIM Y:" in l)
    values = dict(p.split(":", 1) for p in line.split("SSIM ", 1)[1].split() if ":" in p)
    return float(values["Y"]), float(values["All"])


def ssim_to_recording(movie):
    """Against the recording's frames at the same times, scaled with Lanczos at full chroma and
    cropped to the middle on the exact row (a yuv420p crop, as in the reference command, moves an
    odd offset to the even row above)."""
    w, h = OUTPUT_SIZE
    chain = (f"fps={OUTPUT_RATE},scale={w}:{h}:force_original_aspect_ratio=increase:"
             f"flags=lanczos+accurate_rnd+full_chroma_int,format=yuv444p,crop={w}:{h},format=yuv420p,setsar=1")
    return _ssim(movie, ["-i", str(source())], chain)


def ssim_to_ffmpeg_frames(movie):
    """Against the frames the reference command hands its encoder: what its encoding loses."""
    return _ssim(movie, ["-i", str(source())], f"fps={OUTPUT_RATE},{FILL}")


def ssim_to_our_frames(movie, build):
    """Against the frames our export hands its encoder (drawn by bench-still --encoder-frames): what
    our encoding loses, whatever the picture's sub-pixel placement."""
    feed = subprocess.Popen([str(program(build, "bench/bench-still")), str(source()), "--target", "iphone",
                             "--encoder-frames"], stdout=subprocess.PIPE)
    return _ssim(movie, raw_input_args("-"), "null", feed)


def scratch():
    return tempfile.TemporaryDirectory(prefix="reelcut-bench-")


def which_or_exit(program):
    if not shutil.which(program):
        sys.exit(f"{program} is missing")


def setup(description):
    parser = argparse.ArgumentParser(description=description)
    add_common_arguments(parser)
    return parser


def header(options, what):
    cores = f"cores {options.cores}" if options.cores else f"{os.cpu_count()} cores"
    variant = "overlays + clean status bar" if options.overlays else "social layout" if options.social \
        else "plain"
    size = SOCIAL_SIZE if options.social else OUTPUT_SIZE
    print(f"{what}: {SOURCE.name} → {size[0]}×{size[1]} ({variant}), {cores}, "
          f"{options.runs} runs each", flush=True)


def run_program(doc, name, words, runs, what):
    """The main of a benchmark that runs one program of the Release build: reads --build, --cores
    and --runs (default `runs`, counting `what`), then runs `name` with words(options) and --runs,
    under taskset when asked, and exits with its status."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--build", type=Path, default=ROOT / "build-release",
                        help="the Release build folder (default: build-release)")
    parser.add_argument("--cores", help="run under taskset -c CORES, e.g. 0,1")
    parser.add_argument("--runs", type=int, default=runs, help=f"{what} (default: {runs})")
    options = parser.parse_args()
    args = [str(program(options.build, name))] + words(options) + ["--runs", str(options.runs)]
    if options.cores:
        args = ["taskset", "-c", options.cores] + args
    sys.exit(subprocess.run(args).returncode)
