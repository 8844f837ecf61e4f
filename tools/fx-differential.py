#!/usr/bin/env python3
"""Runs two builds of fx on the same inputs and says where they differ.

A development aid for changes that must not change behaviour: each case runs
the old and the new fx in two identical trees (drive C: each), under a frozen
clock, and compares exit code, console text, standard error and every file of
the tree afterwards (messages, log, semaphores, a binkd outbound). Text files
and links of a copy that name the tree, such as a binkd configuration, are made
to name the copy.

    fx-differential.py corpus OLD_FX NEW_FX FXSETUP KIND DIR...
        KIND is cmdline or script: every file in DIR is an input of that fuzz
        harness (fuzz/cmdline_fuzz.cpp, fuzz/script_fuzz.cpp), laid out the
        way the harness lays out its scratch folder, and run as a whole fx run.
    fx-differential.py scenarios OLD_FX NEW_FX FXSETUP [NAME...]
        The scenarios of bench/ (P1, P1LOG, P2, P3, P3B, P5 with 5,000 files,
        P6; all of them when none is named), laid out as fxbench lays them
        out, each run once by each build.
    fx-differential.py wrap
        Stands in for fx: FERROX_DIFF_OLD and FERROX_DIFF_NEW name the two
        builds, FERROX_DIFF_LOG the file that collects differences. Runs both
        on copies of the tree that FERROX_DRIVE_C names, compares, then runs
        the new fx for real. Point the end-to-end tests at it with
        FERROX_E2E_FX.

Prints one line per differing case and a count; exits 1 when any case differs.
"""

import os
import shutil
import subprocess
import sys
import tempfile

FROZEN = "2024-03-05 14:03:27"

NAMES_FILE = (b"; key, name, address\r\n"
              b"SYSOP,Joe_Sysop,2:280/100\r\n"
              b"boss,The Boss,1:105/42.3\r\n"
              b"point,Point User,.7\r\n"
              b"noaddr,Nobody\r\n"
              b"bad,Bad Address,280\r\n"
              b"long_key_that_goes_on_beyond_thirty_five_chars,Long Name,2:280/5\r\n")


def tree(root):
    """Every entry below `root`: relative name -> (kind, content)."""
    entries = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            if os.path.islink(path):
                entries[rel] = ("link", os.readlink(path).replace(root, "<root>"))
            elif os.path.isdir(path):
                entries[rel] = ("dir", None)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    entries[rel] = ("file", f.read().replace(root.encode(), b"<root>"))
            else:
                entries[rel] = ("other", None)
    return entries


def relocate(source, root):
    """Makes the copy `root` of the tree `source` name itself wherever the
    tree names itself: in each text file (one without a NUL byte) and each
    symbolic link. A configuration that names host paths of the tree, as
    binkd's does, then leads each build into its own copy."""
    old, new = source.encode(), root.encode()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                target = os.readlink(path)
                if target.startswith(source):
                    os.unlink(path)
                    os.symlink(root + target[len(source):], path)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    data = f.read()
                if old in data and b"\0" not in data:
                    times = os.stat(path)
                    with open(path, "wb") as f:
                        f.write(data.replace(old, new))
                    os.utime(path, ns=(times.st_atime_ns, times.st_mtime_ns))


def special_files(folder, names):
    return [n for n in names
            if not os.path.islink(os.path.join(folder, n))
            and not os.path.isdir(os.path.join(folder, n))
            and not os.path.isfile(os.path.join(folder, n))]


def run_one(binary, root, cwd, args, env):
    full = dict(env)
    full["FERROX_DRIVE_C"] = root
    command = [binary] + args
    if "FAKETIME" not in full:
        command = ["faketime", "-f", FROZEN] + command
    p = subprocess.run(command, cwd=os.path.join(root, cwd), env=full,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    # Host paths in reports name the tree a build ran in, which differs by
    # design; they are compared as <root>.
    return (p.returncode, p.stdout.replace(root.encode(), b"<root>"),
            p.stderr.replace(root.encode(), b"<root>"))


def compare(old_fx, new_fx, source, cwd, args, env):
    """Runs both builds on copies of `source`; a text naming the differences, or ''."""
    work = tempfile.mkdtemp(prefix="fxdiff-")
    try:
        results = []
        for tag, binary in (("old", old_fx), ("new", new_fx)):
            root = os.path.join(work, tag)
            # Pipes and devices are left out: copying one could wait for ever.
            shutil.copytree(source, root, symlinks=True, ignore=special_files)
            relocate(source, root)
            mapped = {k: (root + v[len(source):] if v.startswith(source) else v)
                      for k, v in env.items()}
            code, out, err = run_one(binary, root, cwd, args, mapped)
            results.append((code, out, err, tree(root)))
        (c1, o1, e1, t1), (c2, o2, e2, t2) = results
        problems = []
        if c1 != c2:
            problems.append("exit %d vs %d" % (c1, c2))
        if o1 != o2:
            problems.append("console differs")
        if e1 != e2:
            problems.append("stderr differs")
        for name in sorted(set(t1) | set(t2)):
            if t1.get(name) != t2.get(name):
                problems.append("file %s differs" % name)
        return "; ".join(problems)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def make_config(fxsetup, path, options):
    subprocess.run([fxsetup, "init", path, "--force"] + options, check=True,
                   capture_output=True)


def lay_out_cmdline(root, fxsetup):
    os.makedirs(os.path.join(root, "NETMAIL"))
    os.makedirs(os.path.join(root, "OUT"))
    for name, data in (("NAMES.WG", NAMES_FILE),
                       ("LIST.TXT", b"; recipients\n2:280/1 280/2,Second_Sysop *sysop\n:HUB\n"
                                    b"1:105/42 .5 17 *boss\n:END\n"),
                       ("FILES.LST", b"C:\\OUT\\*.ZIP\n:SET\n*.TXT README ; comment\n:OTHER\n"
                                     b"C:\\DOCS\\*.*\n"),
                       ("OUT/A.ZIP", b"zip a"), ("OUT/B.ZIP", b"zip b"),
                       ("README", b"read me\r\n"), ("NOTE.TXT", b"Hello\nWorld\n")):
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)
    make_config(fxsetup, os.path.join(root, "SETUP.WG"),
                ["--netmail", "C:\\NETMAIL\\", "--system", "C:\\", "--log", "C:\\FX.LOG",
                 "--log-levels", "8000", "--address", "2:270/17", "--address", "21:1/100.5",
                 "--address", "1:105/42", "--user", "Sysop Name", "--user", "Second User"])


def lay_out_script(root, fxsetup):
    for folder in ("NETMAIL", "SEM", "OUT", "DOCS"):
        os.makedirs(os.path.join(root, folder))
    files = {
        "NAMES.WG": b"; key, name, address\r\nSYSOP,Joe_Sysop,2:280/100\r\n"
                    b"boss,The Boss,1:105/42.3\r\nbad,Bad Address,280\r\n",
        "LIST.TXT": b"2:280/1 280/2,Second_Sysop\n:HUB\n1:105/42 .5 *boss\n",
        "FILES.LST": b"C:\\OUT\\*.ZIP\n:DOCS\nC:\\DOCS\\*.TXT\n",
        "OUT/A.ZIP": b"PK\x03\x04 first",
        "OUT/B.ZIP": b"PK\x03\x04 second",
        "OUT/NOTE.TXT": b"Hello\r\nWorld\nsecond line\n\n\x01not a control line\r\n",
        "DOCS/NUL.TXT": b"before the NUL\x00after it\r\n",
        "DOCS/README.TXT": b"Read me.\n",
        "REQ.LST": b"C:\\OUT\r\nC:\\DOCS ; documents\r\n",
        "ALIAS.LST": b"MAGIC C:\\OUT\\A.ZIP C:\\DOCS\\README.TXT\r\n",
        "SECURE.LST": b"C:\\DOCS\r\n",
    }
    for name, data in files.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)
    make_config(fxsetup, os.path.join(root, "SETUP.WG"),
                ["--netmail", "C:\\NETMAIL\\", "--system", "C:\\", "--semaphore", "C:\\SEM",
                 "--log", "C:\\FX.LOG", "--log-levels", "8000", "--address", "2:270/17",
                 "--address", "21:1/100.5", "--address", "1:105/42", "--user", "Sysop Name",
                 "--user", "Second User", "--aka-match", "21:0=2", "--aka-match", "1:105=3",
                 "--domain", "2=fidonet", "--domain", "21=othernet",
                 "--request-list", "C:\\REQ.LST", "--request-alias", "C:\\ALIAS.LST",
                 "--secure-request-list", "C:\\SECURE.LST"])


FOREIGN = (b"Mailer".ljust(36, b"\0") + b"Sysop".ljust(36, b"\0") + b"\0" * 72 +
           b"05 Mar 24  14:00:00".ljust(20, b"\0") + b"\0" * 22 + b"\x00\x01" + b"\0" * 2 +
           b"\x01MSGID: 2:270/17 00000001\r\x01PID: Mailer\rHello\r\0")


def corpus(old_fx, new_fx, fxsetup, kind, folders):
    base = tempfile.mkdtemp(prefix="fxdiff-base-")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC", "LC_ALL": "C",
           "WHARFGATE": "C:\\"}
    cases = differing = 0
    try:
        for folder in folders:
            for name in sorted(os.listdir(folder)):
                with open(os.path.join(folder, name), "rb") as f:
                    data = f.read()
                source = os.path.join(base, "case")
                shutil.rmtree(source, ignore_errors=True)
                os.makedirs(source)
                case_env = dict(env)
                if kind == "cmdline":
                    lay_out_cmdline(source, fxsetup)
                    pieces = data.split(b"\0")
                    case_env["WGOPT"] = pieces[0].decode("latin-1")
                    args = [p.decode("latin-1") for p in pieces[1:]]
                else:
                    lay_out_script(source, fxsetup)
                    choice = data[0] if data else 0
                    with open(os.path.join(source, "SCRIPT.TXT"), "wb") as f:
                        f.write(data[1:])
                    if choice & 4:
                        with open(os.path.join(source, "NETMAIL", "1.msg"), "wb") as f:
                            f.write(FOREIGN)
                    args = ["@C:\\SCRIPT.TXT" + ["", "@A", "@MAIN", "@NOWHERE"][choice % 4]]
                cases += 1
                try:
                    problems = compare(old_fx, new_fx, source, "", args, case_env)
                except subprocess.TimeoutExpired:
                    problems = "timed out"
                if problems:
                    differing += 1
                    print("%s/%s: %s" % (folder, name, problems))
    finally:
        shutil.rmtree(base, ignore_errors=True)
    print("%d cases, %d differ" % (cases, differing))
    return 1 if differing else 0


def poll_script(polls, no_log):
    """Lines of 60 polls /R1 ... /R9 in turn, `polls` in all, as fxbench writes them."""
    lines = []
    done = 0
    while done < polls:
        line = "POLL /NL" if no_log else "POLL"
        for r in range(60):
            if done == polls:
                break
            line += " /R%d" % (r % 9 + 1)
            done += 1
        lines.append(line + "\r\n")
    return "".join(lines).encode()


def empty_files(folder, names):
    os.makedirs(folder, exist_ok=True)
    for name in names:
        open(os.path.join(folder, name), "wb").close()


def lay_out_bench(root, fxsetup, name):
    """Drive C of the bench scenario `name`; the arguments fx runs with."""
    lower = name == "P6"
    system = os.path.join(root, "wg" if lower else "WG")
    netmail = os.path.join(system, "netmail" if lower else "NETMAIL")
    os.makedirs(netmail)
    make_config(fxsetup, os.path.join(system, "SETUP.WG"),
                ["--netmail", "C:\\WG\\NETMAIL", "--system", "C:\\WG", "--log", "C:\\WG\\WG.LOG",
                 "--log-levels", "24" if name == "P1LOG" else "0", "--address", "2:270/17"])
    if name in ("P2", "P3", "P3B"):
        empty_files(netmail, ("%d.MSG" % i for i in range(1, 100001)))
    if name in ("P1", "P1LOG", "P6", "P3"):
        script = poll_script(1000 if name == "P3" else 6000, name != "P1LOG")
        with open(os.path.join(root, "JOBS.TXT"), "wb") as f:
            f.write(script)
        return ["@JOBS.TXT"]
    if name == "P2":
        return ["POLL", "/NL", "/R1"]
    if name == "P3B":
        empty_files(os.path.join(root, "P3"), ("A%05d.ZIP" % i for i in range(1, 1001)))
        return ["SEND", "/NL", "/R1", "/FC:\\P3\\*.*"]
    empty_files(os.path.join(root, "OUT"), ("F%06d.ZIP" % i for i in range(1, 5001)))
    return ["SEND", "/NL", "/R1", "/R2", "/FC:\\OUT\\*.*"]


def scenarios(old_fx, new_fx, fxsetup, names):
    # The programs run in the scenario's folder.
    old_fx, new_fx, fxsetup = (os.path.abspath(p) for p in (old_fx, new_fx, fxsetup))
    names = names or ["P1", "P1LOG", "P2", "P3", "P3B", "P5", "P6"]
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC", "LC_ALL": "C",
           "WHARFGATE": "C:\\WG"}
    differing = 0
    for name in names:
        source = tempfile.mkdtemp(prefix="fxdiff-bench-")
        try:
            args = lay_out_bench(source, fxsetup, name)
            try:
                problems = compare(old_fx, new_fx, source, "", args, env)
            except subprocess.TimeoutExpired:
                problems = "timed out"
        finally:
            shutil.rmtree(source, ignore_errors=True)
        if problems:
            differing += 1
        shown = problems if len(problems) < 400 else problems[:400] + " ..."
        print("%s: %s" % (name, shown or "same"))
    print("%d scenarios, %d differ" % (len(names), differing))
    return 1 if differing else 0


def wrap():
    old_fx = os.environ["FERROX_DIFF_OLD"]
    new_fx = os.environ["FERROX_DIFF_NEW"]
    args = sys.argv[2:]
    env = {k: v for k, v in os.environ.items() if not k.startswith("FERROX_DIFF")}
    try:
        # A run without drive C's folder (a node without SETUP.WG, drive C
        # being /) has no tree of its own to copy.
        root = os.environ.get("FERROX_DRIVE_C")
        if not root:
            raise RuntimeError("FERROX_DRIVE_C is not set")
        cwd = os.path.relpath(os.getcwd(), root)
        problems = compare(old_fx, new_fx, root, cwd, args, env)
    except Exception as e:  # a case that cannot be compared is reported as such
        problems = "not compared: %s" % str(e)[:200]
    with open(os.environ["FERROX_DIFF_LOG"], "a") as log:
        log.write("%s %r: %s\n" % ("DIFF" if problems else "same", args, problems))
    os.execv(new_fx, [new_fx] + args)


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "wrap":
        wrap()
    if len(sys.argv) >= 5 and sys.argv[1] == "scenarios":
        sys.exit(scenarios(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]))
    if len(sys.argv) >= 7 and sys.argv[1] == "corpus":
        sys.exit(corpus(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6:]))
    sys.stderr.write(__doc__)
    sys.exit(2)


if __name__ == "__main__":
    main()
