#!/usr/bin/env python3
"""Whole-program tests of Plovante: the built program in a fresh install
folder, its window on the X display, the test database behind it.

    plovante_e2e.py SCENARIO --program PATH --work DIR --artifacts DIR

Scenarios: start, second_instance, unreachable_db, db_outage (on a server
of its own, which it kills and starts again). Needs DISPLAY and
PLOVANTE_TEST_DB_*; without them the scenario is skipped (exit 77), or
fails when CI is set.
"""
import argparse
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plovante_install as pi  # noqa: E402

SKIPPED = 77


class Failed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


def wait_until(predicate, timeout, step=0.2):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


def lamp_colours(shot):
    return {kind: pi.colour_name(shot.pixel(*pi.lamp_centre(kind))) for kind in pi.KIND_NAMES}


def close_by_alt_f4(window, program, timeout=30):
    check(pi.press_until_gone(window, "alt+F4"), "the window stayed after Alt+F4")
    try:
        return program.wait(timeout)
    except Exception:
        raise Failed("the program did not end after Alt+F4")


def scenario_start(args, db, work):
    """Window and title, a lamp red then green, one file of each kind stored and archived, Alt+F4, exit 0."""
    tables = db.make_tables("e2e%d" % os.getpid())
    install = pi.Install(os.path.join(work, "start"), args.program, db, tables, missing={"setting2"})
    program = pi.Program(install, pi.make_runtime_dir(work))
    try:
        window = pi.find_window("^Plovante-x64Edition")
        check(window is not None, "no window appeared")
        check(pi.window_name(window) == pi.TITLE, "title is %r" % pi.window_name(window))

        # The lamps start red and turn green at each collector's first pass.
        expected = {k: ("red" if k == "setting2" else "green") for k in pi.KIND_NAMES}
        check(wait_until(lambda: lamp_colours(pi.Screenshot()) == expected, 10),
              "lamps with setting2's folder missing: %r" % lamp_colours(pi.Screenshot()))
        os.makedirs(install.inputs("setting2")[0])
        expected["setting2"] = "green"
        check(wait_until(lambda: lamp_colours(pi.Screenshot()) == expected, 10),
              "lamps after the folder was made: %r" % lamp_colours(pi.Screenshot()))

        dropped = {}
        for kind in pi.KIND_NAMES:
            name, data = pi.sample_file(kind, 1)
            dropped[kind] = (name, install.drop(kind, name, data))
        check(wait_until(lambda: all(db.count(tables[k]) == pi.rows_of_sample(k) for k in pi.KIND_NAMES), 30),
              "rows: %r" % {k: db.count(tables[k]) for k in pi.KIND_NAMES})
        check(wait_until(lambda: all(not os.path.exists(p) for _, p in dropped.values()), 10),
              "files left in the input folders")
        for kind, (name, _) in dropped.items():
            archived = install.archived(kind)
            check(len(archived) == 1 and os.path.basename(archived[0]) == name
                  and len(os.path.basename(os.path.dirname(archived[0]))) == 12,
                  "archive of %s: %r" % (kind, archived))
        name_rows = db.query("SELECT MeasureItemName, Feature1Name, ModelName FROM `%s`" % tables["setting1"])
        check(name_rows == [["外径測定", "特徴1", "立形マシニング"]], "setting texts %r" % name_rows)
        check(db.query("SELECT ModelName FROM `%s`" % tables["mining"]) == [["横形マシニング"]], "mining text")

        time.sleep(1.0)  # one more lamp pass and repaint before the picture
        shot = pi.Screenshot()
        shot.save_png(os.path.join(args.artifacts, "running-window.png"), (0, 0, 500, 1080))
        shot.save_png(os.path.join(args.artifacts, "running-screen.png"))

        code = close_by_alt_f4(window, program)
        check(code == 0, "exit code %r after Alt+F4" % code)
        system_log = install.log_text("SystemLog")
        check("Plovante 起動 Ver 2.16.00".encode("cp932") in system_log, "no start line in SystemLog")
        check(system_log.rstrip().endswith("Plovante 終了 Ver 2.16.00".encode("cp932")), "no end line in SystemLog")
        dump = program.read_dump()
        for kind, _, _, _, lamp, _ in pi.KINDS:
            check(dump.get(("static", lamp), ("", ""))[0] == "00FF00", "lamp %d at close: %r" % (lamp, dump.get(
                ("static", lamp))))
        check(any("Plovante 起動 Ver 2.16.00" in line for line in dump.get(("list", 1001), [])),
              "system list %r" % dump.get(("list", 1001)))
        check(len(dump.get(("list", 1006), [])) > 0, "the mining list is empty")
    finally:
        program.kill()
        db.drop_tables(tables)


def scenario_second_instance(args, db, work):
    """A second start shows the already-running box and ends; the first runs on."""
    install = pi.Install(os.path.join(work, "second"), args.program, db, {})
    runtime = pi.make_runtime_dir(work)
    first = pi.Program(install, runtime)
    second = None
    try:
        window = pi.find_window("^Plovante-x64Edition")
        check(window is not None, "the first instance shows no window")
        second = pi.Program(install, runtime)
        box = pi.find_window("^Plovante$")
        check(box is not None, "the second instance shows no box")
        pi.Screenshot().save_png(os.path.join(args.artifacts, "already-running-box.png"))
        check(pi.press_until_gone(box, "Return"), "the box stayed after Return")
        code = second.wait(20)
        check(code == 1, "the second instance ended with %r" % code)
        check(not os.path.exists(second.dump), "the second instance made a window")
        check(first.alive(), "the first instance ended")
        check(pi.find_window("^Plovante-x64Edition", 5) == window, "the first window is gone")
        code = close_by_alt_f4(window, first)
        check(code == 0, "the first instance ended with %r" % code)
    finally:
        first.kill()
        if second is not None:
            second.kill()


def scenario_unreachable_db(args, db, work):
    """No database: the failure box, closed after OK, exit 1, every dropped file left in its folder."""
    install = pi.Install(os.path.join(work, "nodb"), args.program, db, {k: "t_" + k for k in pi.KIND_NAMES},
                         db_port=pi.free_port())
    dropped = []
    for kind in pi.KIND_NAMES:
        name, data = pi.sample_file(kind, 7)
        dropped.append(install.drop(kind, name, data))
    program = pi.Program(install, pi.make_runtime_dir(work))
    try:
        box = pi.find_window("^Plovante$")
        check(box is not None, "no failure box")
        pi.Screenshot().save_png(os.path.join(args.artifacts, "failure-box.png"))
        # The collectors do not run while the box waits: nothing is taken.
        time.sleep(2.5)
        check(all(os.path.exists(p) for p in dropped), "a file was taken while the box was open")
        check(pi.press_until_gone(box, "Return"), "the box stayed after Return")
        code = program.wait(30)
        check(code == 1, "exit code %r" % code)
        check(all(os.path.exists(p) for p in dropped), "files left the input folders")
        check(all(not os.path.exists(install.archive(k)) for k in pi.KIND_NAMES), "something was archived")
        check("データ格納初期化失敗".encode("cp932") in install.log_text("ErrorLog"), "no failure line in ErrorLog")
        system_log = install.log_text("SystemLog")
        check("初期化異常のため終了".encode("cp932") in system_log, "no failure line in SystemLog")
        check("Plovante 終了 Ver 2.16.00".encode("cp932") in system_log, "no end line in SystemLog")
    finally:
        program.kill()


# Files dropped before the server dies and while it is down. While it is down
# every kind but production information gets three files more than its queue
# holds; that collector takes one file every 5 s, so filling its ten slots
# alone would take most of a minute: its few records just wait in the queue.
BEFORE_OUTAGE = {"mining": 6, "setting1": 2, "setting2": 2, "setting3": 1, "setting4": 1, "productinfo": 1}
DURING_OUTAGE = {k: pi.QUEUE_SIZES[k] + 3 for k in pi.KIND_NAMES}
DURING_OUTAGE["productinfo"] = 2
FILLED = [k for k in pi.KIND_NAMES if DURING_OUTAGE[k] > pi.QUEUE_SIZES[k]]
KEY_COLUMN = {k: ("WorkSerial" if k == "productinfo" else "WorkId") for k in pi.KIND_NAMES}


def cp932_count(install, log, text):
    return install.log_text(log).count(text.encode("cp932"))


def scenario_db_outage(args, db, work):
    """The server killed while records flow and started again: full queues hold files in the input
    folders, and afterwards every file is archived once and every record stored, nothing discarded."""
    server = pi.PrivateServer(os.path.join(work, "server"))
    program = None
    try:
        own = server.start()
        tables = {kind: base for kind, _, _, base, _, _ in pi.KINDS}
        install = pi.Install(os.path.join(work, "install"), args.program, own, tables)
        program = pi.Program(install, pi.make_runtime_dir(work))
        window = pi.find_window("^Plovante-x64Edition")
        check(window is not None, "no window appeared")

        dropped = {k: [] for k in pi.KIND_NAMES}

        def drop(kind, count):
            folders = len(install.inputs(kind))
            for _ in range(count):
                name, data = pi.sample_file(kind, len(dropped[kind]) + 1)
                # Spread over the mining folders: that collector takes one file per folder and pass.
                install.drop(kind, name, data, len(dropped[kind]) % folders)
                dropped[kind].append(name)

        def on_disk(kind):
            return len(install.waiting(kind)) + len(install.archived(kind))

        for kind in pi.KIND_NAMES:
            drop(kind, BEFORE_OUTAGE[kind])
        # Killed as soon as rows arrive, so records are on their way through the writer.
        check(wait_until(lambda: own.count(tables["mining"]) > 0, 15), "no mining row before the outage")
        server.kill()
        for kind in pi.KIND_NAMES:
            drop(kind, DURING_OUTAGE[kind])

        def queues_full():
            text = install.log_text("ErrorLog")
            return all((pi.TAGS[k] + "データ格納キュー満杯のため収集を保留します").encode("cp932") in text for k in FILLED)

        check(wait_until(queues_full, 30), "no queue-full line for some of %r" % FILLED)
        time.sleep(2.5)  # more passes of the collectors against their full queues
        check(program.alive(), "the program ended during the outage")
        for kind in pi.KIND_NAMES:
            check(on_disk(kind) == len(dropped[kind]), "%s: %d files on disk, %d dropped" % (
                kind, on_disk(kind), len(dropped[kind])))
        for kind in FILLED:
            # At most the files stored before the kill and a queue's worth are taken.
            held = len(install.waiting(kind))
            check(held >= DURING_OUTAGE[kind] - pi.QUEUE_SIZES[kind],
                  "%s: only %d files wait in the input folders" % (kind, held))

        server.restart()
        expected = {k: len(dropped[k]) * pi.rows_of_sample(k) for k in pi.KIND_NAMES}
        # Mining rows may be one more: an insert the server committed as it died got no reply, so the
        # writer kept the record and stored it again. Setting and production rows are looked up first.
        check(wait_until(lambda: all(own.count(tables[k]) >= expected[k] for k in pi.KIND_NAMES)
                         and all(not install.waiting(k) for k in pi.KIND_NAMES), 40),
              "after the restart: rows %r of %r, files waiting %r" % (
                  {k: own.count(tables[k]) for k in pi.KIND_NAMES}, expected,
                  {k: len(install.waiting(k)) for k in pi.KIND_NAMES}))

        code = close_by_alt_f4(window, program)
        check(code == 0, "exit code %r after Alt+F4" % code)

        for kind in pi.KIND_NAMES:
            names = sorted(os.path.basename(p) for p in install.archived(kind))
            check(names == sorted(dropped[kind]), "archive of %s: %r" % (kind, names))
            rows = own.count(tables[kind])
            allowed = [expected[kind], expected[kind] + 1] if kind == "mining" else [expected[kind]]
            check(rows in allowed, "%s: %d rows, %d expected" % (kind, rows, expected[kind]))
            keys = int(own.query("SELECT COUNT(DISTINCT `%s`) FROM `%s`" % (KEY_COLUMN[kind], tables[kind]))[0][0])
            check(keys == len(dropped[kind]), "%s: %d distinct records of %d" % (kind, keys, len(dropped[kind])))
        for kind in FILLED:
            check(cp932_count(install, pi.LOG_NAMES[pi.KIND_NAMES.index(kind) + 2],
                              pi.TAGS[kind] + "データ格納キューに空きができたため収集を再開します") >= 1,
                  "%s: no line that collecting resumed" % kind)
        # One failure line for the whole outage, one recovery line, nothing discarded at the close.
        check(cp932_count(install, "ErrorLog", "データベースエラー") == 1,
              "failure lines in ErrorLog: %d" % cp932_count(install, "ErrorLog", "データベースエラー"))
        check(cp932_count(install, "ErrorLog", "データベース接続回復") == 1,
              "recovery lines in ErrorLog: %d" % cp932_count(install, "ErrorLog", "データベース接続回復"))
        check(cp932_count(install, "ErrorLog", "データ格納未完了") == 0, "records discarded at the close")
    finally:
        if program is not None:
            program.kill()
        server.stop()


SCENARIOS = {"start": scenario_start, "second_instance": scenario_second_instance,
             "unreachable_db": scenario_unreachable_db, "db_outage": scenario_db_outage}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--program", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()

    db = pi.Database.from_env()
    if db is None or not os.environ.get("DISPLAY"):
        message = "needs DISPLAY and PLOVANTE_TEST_DB_* (scripts/test provides both)"
        if os.environ.get("CI"):
            print("FAILED: " + message)
            return 1
        print("SKIPPED: " + message)
        return SKIPPED
    work = os.path.join(args.work, args.scenario)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.makedirs(args.artifacts, exist_ok=True)
    try:
        SCENARIOS[args.scenario](args, db, work)
    except Failed as e:
        print("FAILED: %s: %s" % (args.scenario, e))
        return 1
    print("PASSED: " + args.scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
