#!/usr/bin/env python3
"""CUPS's IPP conformance suites against kavri-printer-app.

  ipp_suites.py APP SUITE (tls|no-tls)

Starts APP on a free loopback port with its state, spool and log in a
temporary folder, adds a printer whose device is a socket
sink (a listener of this script that reads and drops what it is sent), makes
the suite's sample documents with Ghostscript beside a link to the suite file
(ipptool finds them next to it), and runs `ipptool -V 2.0 -tI` on SUITE (a
name under /usr/share/cups/ipptool, e.g. ipp-everywhere.test). With "tls" the
server keeps TLS on and the suite talks ipps://; with "no-tls" the server has
TLS off and the suite talks ipp://. Exit status 0 when no test failed, 1 on a
failure, 77 when ipptool, Ghostscript or the suite is missing.
"""
import fcntl
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
SUITES = "/usr/share/cups/ipptool"
PRINTER = "kt4"

# PostScript of the sample documents: a red block, a blue block and a line of text per page.
PAGE = """/Helvetica findfont 18 scalefont setfont
1 0 0 setrgbcolor 36 {h} 0.45 mul 120 100 rectfill
0 0 1 setrgbcolor 166 {h} 0.45 mul 60 100 rectfill
0.5 setgray 36 {h} 0.3 mul 190 40 rectfill
0 setgray 36 {h} 0.2 mul moveto (Page {n}) show showpage
"""
SIZES = {"a4": (595, 842), "letter": (612, 792), "4x6": (288, 432), "card": (153, 243)}
# The raster types of the suites, as Ghostscript's pwgraster device makes them.
RASTER_TYPES = {"black-1": (3, 1), "cmyk-8": (6, 8), "sgray-8": (18, 8), "srgb-8": (19, 8), "srgb-16": (19, 16)}
RESOLUTIONS = (150, 180, 300, 360, 600, 720)


def postscript(size, pages):
    w, h = SIZES[size]
    text = "%!PS\n<< /PageSize [{} {}] >> setpagedevice\n".format(w, h)
    return text + "".join(PAGE.format(h=h, n=n + 1) for n in range(pages))


def gs(args, source, output):
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sOutputFile=" + output] + args + [source],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Sink:
    """A socket device: accepts connections on a loopback port and drops what it reads.
    It keeps the time (time.perf_counter) of the last byte and counts the connections
    that ended, so that a caller can wait for a job's last byte (wait_closed)."""

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(8)
        self.port = self.server.getsockname()[1]
        self.received = 0
        self.last_byte = None
        self.closed = 0
        self.changed = threading.Condition()
        threading.Thread(target=self.serve, daemon=True).start()

    def wait_closed(self, count, timeout):
        """Waits until `count` connections have ended; False on the timeout."""
        with self.changed:
            return self.changed.wait_for(lambda: self.closed >= count, timeout)

    def serve(self):
        while True:
            try:
                conn, _ = self.server.accept()
            except OSError:
                return
            threading.Thread(target=self.drain, args=(conn,), daemon=True).start()

    def drain(self, conn):
        with conn:
            while True:
                data = conn.recv(65536)
                if not data:
                    break
                now = time.perf_counter()
                with self.changed:
                    self.received += len(data)
                    self.last_byte = now
        with self.changed:
            self.closed += 1
            self.changed.notify_all()


class App:
    """kavri-printer-app in a folder of its own."""

    def __init__(self, binary, folder, tls):
        self.binary, self.folder, self.tls = binary, folder, tls
        # SNAP_COMMON (root) and TMPDIR (a user) put the server's socket in the folder too.
        self.env = dict(os.environ, XDG_CONFIG_HOME=folder, HOME=folder, TMPDIR=folder, SNAP_COMMON=folder)
        self.proc = None
        self.port = 0

    def start(self):
        os.makedirs(os.path.join(self.folder, "spool"), exist_ok=True)
        # A port found free may be taken before the server binds it: try a few.
        for _ in range(5):
            self.port = free_port()
            args = [self.binary, "server", "-o", "server-port=%d" % self.port, "-o", "listen-hostname=127.0.0.1",
                    "-o", "spool-directory=" + os.path.join(self.folder, "spool"),
                    "-o", "log-file=" + os.path.join(self.folder, "log"), "-o", "log-level=debug"]
            if not self.tls:
                args += ["-o", "server-options=no-tls"]
            with open(os.path.join(self.folder, "stderr"), "ab") as err:
                self.proc = subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL, stdout=err, stderr=err)
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and self.proc.poll() is None:
                try:
                    socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                    return True
                except OSError:
                    time.sleep(0.05)
            self.stop()
        return False

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def uri(self, path):
        return "%s://127.0.0.1:%d%s" % ("ipps" if self.tls else "ipp", self.port, path)

    def ipptool(self, args, timeout=60):
        return subprocess.run(["ipptool", "-T", "30"] + args, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=timeout)

    def log_tail(self, lines=60):
        text = ""
        for name in ("log", "stderr"):
            try:
                with open(os.path.join(self.folder, name), errors="replace") as f:
                    text += "".join(f.readlines()[-lines:])
            except OSError:
                pass
        return text


def first_tls_handshake(app):
    """libcups makes the server's TLS credentials at its first TLS connection, in one
    folder for all servers of the user (/etc/cups/ssl for root): servers started side by
    side must not make them at once, so the first handshake is made under a lock."""
    with open(os.path.join(tempfile.gettempdir(), "kavri-ipp-suites-tls.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        with socket.create_connection(("127.0.0.1", app.port), timeout=10) as raw:
            context = ssl.create_default_context()
            context.check_hostname = False
            context.verify_mode = ssl.CERT_NONE
            with context.wrap_socket(raw) as tls:
                tls.do_handshake()


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def add_printer(app, folder, device):
    test = os.path.join(folder, "create-printer.test")
    write(test, """{
  NAME "Create-Printer"
  OPERATION Create-Printer
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri system-uri $uri
  ATTR name requesting-user-name test
  ATTR keyword printer-service-type print
  ATTR keyword smi55357-driver kavri_kt450cx
  ATTR uri smi55357-device-uri %s
  GROUP printer-attributes-tag
  ATTR name printer-name %s
  STATUS successful-ok
}
""" % (device, PRINTER))
    return app.ipptool(["-t", app.uri("/ipp/system"), test])


def raster_support(app, folder):
    """The printer's PWG raster resolutions and types, as the suite reads them."""
    test = os.path.join(folder, "raster-support.test")
    write(test, """{
  NAME "PWG raster support"
  OPERATION Get-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword requested-attributes pwg-raster-document-resolution-supported,pwg-raster-document-type-supported
  STATUS successful-ok
  DISPLAY pwg-raster-document-resolution-supported
  DISPLAY pwg-raster-document-type-supported
}
""")
    out = app.ipptool(["-t", app.uri("/ipp/print/" + PRINTER), test]).stdout
    resolutions, types = set(), set()
    for line in out.splitlines():
        name, _, value = line.strip().partition(" = ")
        if name.startswith("pwg-raster-document-resolution-supported"):
            resolutions = {int(v.split("x")[0].rstrip("dpi")) for v in value.split(",") if v[:1].isdigit()}
        elif name.startswith("pwg-raster-document-type-supported"):
            types = {v.replace("_", "-") for v in value.split(",")}
    return resolutions, types


def make_documents(folder, resolutions, types):
    """The files the suites name, beside them. The PWG raster samples the printer takes are
    real; the others are empty, as the suites only need them to exist (their tests are skipped)."""
    for name, size, pages in (("document-a4", "a4", 2), ("document-letter", "letter", 2),
                              ("onepage-a4", "a4", 1), ("onepage-letter", "letter", 1),
                              ("4x6", "4x6", 1), ("card", "card", 1)):
        write(os.path.join(folder, name + ".ps"), postscript(size, pages))
    for name in ("document-a4", "document-letter", "card"):
        gs(["-sDEVICE=pdfwrite"], os.path.join(folder, name + ".ps"), os.path.join(folder, name + ".pdf"))
    gs(["-sDEVICE=jpeg", "-r100"], os.path.join(folder, "4x6.ps"), os.path.join(folder, "color.jpg"))
    gs(["-sDEVICE=jpeggray", "-r100"], os.path.join(folder, "4x6.ps"), os.path.join(folder, "gray.jpg"))
    sources = {"color.jpg-4x6": "4x6", "gray.jpg-4x6": "4x6", "document-a4": "document-a4",
               "document-letter": "document-letter", "onepage-a4": "onepage-a4", "onepage-letter": "onepage-letter"}
    for res in RESOLUTIONS:
        for kind, (space, bits) in RASTER_TYPES.items():
            sub = os.path.join(folder, "pwg-raster-samples-%ddpi" % res, kind)
            os.makedirs(sub, exist_ok=True)
            for name, source in sources.items():
                out = os.path.join(sub, "%s-%s-%ddpi.pwg" % (name, kind, res))
                if res in resolutions and kind in types:
                    gs(["-sDEVICE=pwgraster", "-r%d" % res, "-dcupsColorSpace=%d" % space,
                        "-dcupsBitsPerColor=%d" % bits], os.path.join(folder, source + ".ps"), out)
                else:
                    open(out, "w").close()


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in ("tls", "no-tls"):
        print(__doc__)
        return 2
    binary, suite, tls = sys.argv[1], sys.argv[2], sys.argv[3] == "tls"
    for program in ("ipptool", "gs"):
        if not shutil.which(program):
            print("SKIP: %s is not installed" % program)
            return SKIP
    if not os.path.exists(os.path.join(SUITES, suite)):
        print("SKIP: %s is not installed" % os.path.join(SUITES, suite))
        return SKIP

    folder = tempfile.mkdtemp(prefix="kavri-ipp-")
    app = App(binary, folder, tls)
    try:
        # The suite includes its neighbours by name: all of them are linked.
        for name in os.listdir(SUITES):
            if name.endswith(".test"):
                os.symlink(os.path.join(SUITES, name), os.path.join(folder, name))
        sink = Sink()
        if not app.start():
            print("FAIL: the server did not come up\n" + app.log_tail())
            return 1
        if tls:
            first_tls_handshake(app)
        created = add_printer(app, folder, "socket://127.0.0.1:%d" % sink.port)
        if created.returncode != 0:
            print("FAIL: Create-Printer\n" + created.stdout + app.log_tail())
            return 1
        make_documents(folder, *raster_support(app, folder))

        run = app.ipptool(["-V", "2.0", "-tI", "-f", os.path.join(folder, "card.pdf"),
                           app.uri("/ipp/print/" + PRINTER), os.path.join(folder, suite)], timeout=600)
        print(run.stdout)
        # ipptool prints no summary for some files: the verdicts are counted here.
        verdicts = [line.rstrip()[-6:] for line in run.stdout.splitlines() if line.startswith("    ")]
        counts = {v: verdicts.count("[%s]" % v) for v in ("PASS", "FAIL", "SKIP")}
        how = "%s over %s: %d passed, %d failed, %d skipped" % (suite, "TLS" if tls else "plain IPP", counts["PASS"],
                                                                counts["FAIL"], counts["SKIP"])
        fatal = [line for line in run.stdout.splitlines() if line.startswith("ipptool:")]
        if run.returncode != 0 or counts["FAIL"] or not counts["PASS"] or fatal:
            print("FAIL: %s (ipptool exit status %d)\n%s" % (how, run.returncode, "\n".join(fatal)))
            print(app.log_tail())
            return 1
        print("%s; the socket sink read %d bytes" % (how, sink.received))
        return 0
    finally:
        app.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
