"""An installation of Plovante for the whole-program tests and the demo.

Lays out a fresh install folder (the program, Plovante.ini, the six Param
files, Log/LogSetting.ini), makes data files of the six kinds, reads the
database through the mariadb client, takes screenshots of the X display and
runs the program with a runtime folder of its own. Standard library only.
"""
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib

TITLE = "Plovante-x64Edition Ver2.16.00 - 2023/3/22(Debug)"
LOG_NAMES = ["SystemLog", "ErrorLog", "MiningLog", "Setting1Log", "Setting2Log", "Setting3Log",
             "Setting4Log", "ProductInfoLog"]

# name, Param file, file-name keyword, schema table, lamp id, lamp top in dialog units
KINDS = [
    ("mining", "MiningData.ini", "Quelt", "mining_data", 1011, 129),
    ("setting1", "Setting1Data.ini", "Score", "setting1_data", 1003, 222),
    ("setting2", "Setting2Data.ini", "Score", "setting2_data", 1012, 316),
    ("setting3", "Setting3Data.ini", "Score", "setting3_data", 1014, 409),
    ("setting4", "Setting4Data.ini", "Score", "setting4_data", 1010, 500),
    ("productinfo", "ProductInfoData.ini", "ProductInfo", "products_info_data", 1016, 593),
]
KIND_NAMES = [k[0] for k in KINDS]
# The tag each collector puts before its log lines.
TAGS = {"mining": "[マイニングデータ]", "setting1": "[設定１データ]", "setting2": "[設定2データ]",
        "setting3": "[設定3データ]", "setting4": "[設定4データ]", "productinfo": "[生産情報データ]"}
# Records each kind's queue holds between its collector and the writer.
QUEUE_SIZES = {"mining": 20, "setting1": 5, "setting2": 5, "setting3": 5, "setting4": 5, "productinfo": 10}

MINING_COLUMNS = (["WorkId", "DateTime", "OpNo", "ONo", "ToolNo", "ToolId", "ToolCount", "Judge", "Value",
                   "ThresholdMax", "Breakage", "LineId"]
                  + ["Impact%d%s" % (n, s) for n in range(1, 6) for s in ("DataNo", "Feature", "Value")])
MINING_TAIL = ["IpAddress", "ModelName", "FeatureType", "KremdaxFileName"]
SETTING_COLUMNS = (["WorkId", "DateTime", "OpNo", "MeasureItem", "MeasureItemName", "NgBit", "ResultId", "DataItem"]
                   + ["Feature%d%s" % (n, s) for n in range(1, 4)
                      for s in ("Enable", "Name", "Judge", "JudgeKind", "Value", "Min", "Max")]
                   + ["CncNo"])
SETTING_TAIL = ["IpAddress", "ModelName", "FeatureType", "KremdaxFileName", "ToolNo"]
PRODUCT_COLUMNS = ["DateTime", "ToolNo", "ToolCounts", "WorkCounts", "WorkType", "WorkSerial", "CustomMacroVal1",
                   "CustomMacroVal2"]


def write_ini(path, sections):
    """sections: [(name, [(key, value), ...])]; CP932 with CR LF, as the system's own files."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    text = "".join("[%s]\r\n" % name + "".join("%s=%s\r\n" % kv for kv in keys) + "\r\n"
                   for name, keys in sections)
    with open(path, "wb") as f:
        f.write(text.encode("cp932"))


def column_sections(kind):
    """TableColName and CsvColNo of a kind: the table's own column names, CSV columns 1, 2, 3 ... in order."""
    if kind == "mining":
        own, tail = MINING_COLUMNS, MINING_TAIL
    elif kind == "productinfo":
        own, tail = [], PRODUCT_COLUMNS
    else:
        own, tail = SETTING_COLUMNS, SETTING_TAIL
    names = [(c, c) for c in own] + [("ColName" + c, c) for c in tail]
    numbers = [(c, str(i + 1)) for i, c in enumerate(own)]
    numbers += [("ColNo" + c, str(len(own) + i + 1)) for i, c in enumerate(tail)]
    return [("TableColName", names), ("CsvColNo", numbers)]


class Database:
    def __init__(self, host, port, user, password, name):
        self.host, self.port, self.user, self.password, self.name = host, int(port), user, password, name

    @staticmethod
    def from_env(env=os.environ):
        keys = ["HOST", "PORT", "USER", "PASSWORD", "NAME"]
        values = [env.get("PLOVANTE_TEST_DB_" + k, "") for k in keys]
        return Database(*values) if all(values) else None

    def query(self, sql):
        """Rows of tab-separated UTF-8 fields."""
        out = subprocess.run(["mariadb", "--no-defaults", "-h", self.host, "-P", str(self.port), "-u", self.user,
                              "-p" + self.password, "--default-character-set=utf8mb4", "-N", "-B", "-e", sql,
                              self.name], check=True, capture_output=True, timeout=30).stdout.decode("utf-8")
        return [line.split("\t") for line in out.splitlines()]

    def count(self, table):
        return int(self.query("SELECT COUNT(*) FROM `%s`" % table)[0][0])

    def make_tables(self, suffix):
        """A copy of each schema table under a name of this run's own (23 bytes at most)."""
        tables = {}
        for kind, _, _, base, _, _ in KINDS:
            tables[kind] = ("pl_%s_%s" % (kind, suffix))[:23]
            self.query("DROP TABLE IF EXISTS `%s`; CREATE TABLE `%s` LIKE `%s`" % (tables[kind], tables[kind], base))
        return tables

    def drop_tables(self, tables):
        self.query("; ".join("DROP TABLE IF EXISTS `%s`" % t for t in tables.values()))


class PrivateServer:
    """A MariaDB server of the scenario's own, through scripts/testdb, in a folder of its own."""

    SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "testdb")

    def __init__(self, folder):
        self.folder = folder
        self.db = None

    def _run(self, command):
        out = subprocess.run([self.SCRIPT, command, self.folder], check=True, capture_output=True,
                             timeout=120).stdout.decode()
        settings = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return Database.from_env(settings)

    def start(self):
        self.db = self._run("start")
        return self.db

    def kill(self):
        """SIGKILL, as a crash or a power cut would end it: no shutdown, no goodbye to the clients."""
        with open(os.path.join(self.folder, "pid")) as f:
            os.kill(int(f.read()), signal.SIGKILL)

    def restart(self):
        self._run("restart")

    def stop(self):
        subprocess.run([self.SCRIPT, "stop", self.folder], capture_output=True, timeout=60)


def files_under(tops):
    found = []
    for top in tops:
        for folder, _, files in os.walk(top):
            found += [os.path.join(folder, f) for f in files]
    return sorted(found)


def free_port():
    import socket
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Install:
    """A fresh install folder: <root>/Plovante with its INI files, input folders in/<kind>, archive archive/<kind>."""

    def __init__(self, root, program, db, tables, missing=(), db_port=None, log_enable=1):
        self.root = root
        if os.path.exists(root):
            shutil.rmtree(root)
        os.makedirs(root)
        self.program = os.path.join(root, "Plovante")
        shutil.copy2(program, self.program)
        write_ini(os.path.join(root, "Plovante.ini"), [("DB", [
            ("Host", db.host), ("User", db.user), ("Password", db.password), ("DbName", db.name),
            ("DbPortNo", str(db_port if db_port is not None else db.port))])])
        for kind, param, keyword, _, _, _ in KINDS:
            folders = self.inputs(kind)
            collect = [("DataPath", folders[0]), ("FileName", keyword), ("FileMove", "1"),
                       ("MovePath", self.archive(kind)), ("UpFolderCopy", "0"), ("FilesInFolder", "2000"),
                       ("DBTableName", tables.get(kind, "")), ("CsvSingleDataRow", "1"), ("CsvReportDataRow", "1")]
            collect += [("DataPathSub%d" % n, f) for n, f in enumerate(folders[1:], 1)]
            write_ini(os.path.join(root, "Param", param), [("CollectData", collect)] + column_sections(kind))
            if kind not in missing:
                for f in folders:
                    os.makedirs(f, exist_ok=True)
        # RestSize 0: no free-space floor, so a full test disk never holds lines back.
        write_ini(os.path.join(root, "Log", "LogSetting.ini"),
                  [(name, [("Enable", str(log_enable)), ("RestSize", "0"), ("DaysOfDeadLine", "30")])
                   for name in LOG_NAMES])

    def inputs(self, kind):
        base = os.path.join(self.root, "in", kind)
        if kind == "mining":
            return [base] + [os.path.join(self.root, "in", "mining-sub%d" % n) for n in range(1, 6)]
        return [base]

    def archive(self, kind):
        return os.path.join(self.root, "archive", kind)

    def archived(self, kind):
        """Paths of the files under the kind's archive."""
        return files_under([self.archive(kind)])

    def waiting(self, kind):
        """Paths of the files still in the kind's input folders."""
        return files_under(self.inputs(kind))

    def drop(self, kind, name, data, folder_index=0):
        """Writes the file beside its final place, then renames it in, so no half file is ever seen."""
        folder = self.inputs(kind)[folder_index]
        tmp = os.path.join(self.root, "in", "." + name + ".part")
        with open(tmp, "wb") as f:
            f.write(data)
        target = os.path.join(folder, name)
        os.rename(tmp, target)
        return target

    def log_text(self, log):
        """Every file of the log's folder, concatenated, as CP932 bytes."""
        folder = os.path.join(self.root, "Log", log)
        data = b""
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            with open(os.path.join(folder, name), "rb") as f:
                data += f.read()
        return data


def sample_file(kind, n):
    """(file name, CP932 bytes) of data file n of a kind; texts include Japanese."""
    stamp = "2026/12/21 10:%02d:%02d" % (n // 60 % 60, n % 60)
    if kind == "mining":
        values = ["W%04d" % n, stamp, "10", "2", str(n), "T%02d" % n, "1500", "OK", "0.512", "0.9", "NG", "3"]
        for i in range(5):
            values += [str(i + 1), str(i), "%.3f" % (0.1 * (i + 1))]
        values += ["192.168.0.%d" % (n % 250 + 1), "横形マシニング", "工具折損予知", "kremdax_%d.dat" % n]
        return "Quelt_%04d.csv" % n, (",".join(values) + "\r\n").encode("cp932")
    if kind.startswith("setting"):
        values = ["W%04d" % n, stamp, "20", str(n), "外径測定", "0", "1", "寸法"]
        for i in range(3):
            values += ["1", "特徴%d" % (i + 1), "OK", "0", "%.2f" % (10.0 + i), "9.5", "10.5"]
        values += ["CNC-%d" % (n % 9 + 1), "192.168.1.%d" % (n % 250 + 1), "立形マシニング", "測定", "k_%d.dat" % n,
                   str(n % 40 + 1)]
        return "Score_%s_%04d.csv" % (kind, n), (",".join(values) + "\r\n").encode("cp932")
    header = "日時,工具番号,工具使用回数,加工数,加工種別,シリアル,マクロ1,マクロ2\r\n"
    lines = ["2026/12/21_11:%02d:%02d,%d,%d,%d,1,S%05d,%.1f,%.1f\r\n" % (n % 60, t, t, 100 + t, 50 + n, n, t * 1.5,
                                                                         t * 2.5) for t in range(1, 4)]
    return "ProductInfo_%04d.csv" % n, (header + "".join(lines)).encode("cp932")


def rows_of_sample(kind):
    return 3 if kind == "productinfo" else 1


class Program:
    """The program started from its install folder, with a runtime folder (instance lock) of its own."""

    def __init__(self, install, runtime_dir, dump=True, env=None):
        self.install = install
        e = dict(os.environ if env is None else env)
        e["XDG_RUNTIME_DIR"] = runtime_dir
        e.setdefault("NO_AT_BRIDGE", "1")
        e.setdefault("GDK_BACKEND", "x11")
        e.setdefault("GDK_SCALE", "1")
        self.dump = os.path.join(install.root, "ui-dump-%d.txt" % time.monotonic_ns())
        if dump:
            e["PLOVANTE_UI_DUMP"] = self.dump
        self.err_path = self.dump + ".stderr"
        self.err = open(self.err_path, "wb")
        self.proc = subprocess.Popen([install.program], cwd=install.root, env=e, stdin=subprocess.DEVNULL,
                                     stdout=self.err, stderr=self.err)

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        finally:
            self.err.close()

    def stderr_text(self):
        self.err.flush()
        with open(self.err_path, "rb") as f:
            return f.read()

    def alive(self):
        return self.proc.poll() is None

    def kill(self):
        if self.alive():
            self.proc.kill()
            self.proc.wait()

    def read_dump(self):
        """{("list", id): [lines]} and {("static", id): (RRGGBB, text)} of what the window showed at its close."""
        result = {}
        with open(self.dump, "rb") as f:
            lines = f.read().decode("utf-8", "replace").split("\n")
        i = 0
        while i < len(lines):
            parts = lines[i].split(" ", 3)
            if parts[0] == "list" and len(parts) >= 3:
                n = int(parts[2])
                result[("list", int(parts[1]))] = lines[i + 1:i + 1 + n]
                i += n
            elif parts[0] == "static" and len(parts) >= 3:
                result[("static", int(parts[1]))] = (parts[2].upper(), parts[3] if len(parts) > 3 else "")
            i += 1
        return result


def make_runtime_dir(base):
    path = tempfile.mkdtemp(prefix="xdg-", dir=base)
    os.chmod(path, 0o700)
    return path


def find_window(name_regex, timeout=20.0):
    """The id of the first visible window whose name matches; None after the timeout."""
    try:
        out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", name_regex],
                             capture_output=True, timeout=timeout).stdout.split()
    except subprocess.TimeoutExpired:
        return None
    return out[0].decode() if out else None


def window_name(window):
    return subprocess.run(["xdotool", "getwindowname", window], capture_output=True,
                          timeout=10).stdout.decode("utf-8").rstrip("\n")


def key(window, keys):
    """The keys as events for the window, given the keyboard focus first: the toolkit takes keys only
    in the window that has it, and without a window manager nobody else hands it over."""
    subprocess.run(["xdotool", "windowfocus", window], capture_output=True, timeout=10)
    subprocess.run(["xdotool", "key", "--window", window, keys], check=True, timeout=10)


def is_visible(window):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True,
                         timeout=10).stdout.split()
    return window.encode() in out


def wait_gone(window, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if not is_visible(window):
            return True
        time.sleep(0.1)
    return False


def press_until_gone(window, keys, timeout=12.0):
    """Sends the keys to the window and waits until it is no longer shown; True when it went.

    The program hides its window only once every thread has stopped (about
    5 s after a close), so the wait is long. Should the window not take keys
    sent to it, they are typed once more with the pointer over it."""
    key(window, keys)
    if wait_gone(window, timeout):
        return True
    print("note: %s typed again over window %s" % (keys, window))
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                              timeout=10).stdout.decode()
    values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    x = int(values.get("X", 0)) + int(values.get("WIDTH", 2)) // 2
    y = int(values.get("Y", 0)) + int(values.get("HEIGHT", 2)) // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y)], timeout=10)
    subprocess.run(["xdotool", "key", keys], timeout=10)
    return wait_gone(window, timeout)


class Screenshot:
    """The root window as RGB pixels."""

    def __init__(self):
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], check=True, capture_output=True,
                              timeout=30).stdout
        fields, pos = [], 0
        while len(fields) < 4:  # P6, width, height, maxval
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos)
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        self.width, self.height = int(fields[1]), int(fields[2])
        if int(fields[3]) > 255:  # two bytes a sample: keep the high ones
            raw = data[pos + 1:pos + 1 + self.width * self.height * 6]
            self.pixels = raw[0::2]
        else:
            self.pixels = data[pos + 1:pos + 1 + self.width * self.height * 3]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def save_png(self, path, box=None):
        """box: (x, y, width, height) to keep, else the whole screen."""
        x0, y0, w, h = box if box else (0, 0, self.width, self.height)
        w, h = min(w, self.width - x0), min(h, self.height - y0)
        raw = b"".join(b"\x00" + self.pixels[((y0 + y) * self.width + x0) * 3:((y0 + y) * self.width + x0 + w) * 3]
                       for y in range(h))

        def chunk(tag, body):
            return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body) & 0xFFFFFFFF)

        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# Where a lamp's centre is on the screen: the frame sits at 0,0; its client
# starts below the 3-pixel border and the 23-pixel caption, and the view's
# client inside its 2-pixel edge. Dialog units are 1.5 pixels on both axes.
CLIENT_X, CLIENT_Y = 3 + 2, 3 + 23 + 2


def lamp_centre(kind):
    top = [k[5] for k in KINDS if k[0] == kind][0]
    return CLIENT_X + int(7 * 1.5 + 15 * 1.5 / 2), CLIENT_Y + int(top * 1.5 + 13 * 1.5 / 2)


def colour_name(rgb):
    r, g, b = rgb
    if r > 200 and g < 60 and b < 60:
        return "red"
    if g > 200 and r < 60 and b < 60:
        return "green"
    if r > 230 and g > 230 and b > 230:
        return "white"
    return "other(%d,%d,%d)" % rgb
