#!/usr/bin/env python3
"""Load on the map server, from this machine over loopback, bounded in count
and time; every server it starts it stops.

    tools/web/load.py build/quorven-map [--skip-nginx]

1. 1,000 slow connections (half a request line, nothing at all, or a request
   trickled a byte at a time) held while a keep-alive client asks for a cached
   tile: its latency, and how many slow connections the header deadline closed.
2. 10,000 idle connections: the server's memory before and after, and a
   request answered meanwhile.
3. Cached tiles, 8 clients (wrk): the server beside nginx serving the same
   tiles exported by `quorven-map tiles`, in the same run with the same client.
4. Random cold tiles of zooms 0 to 28, 8 clients (wrk): errors and the
   server's peak memory against its cache budget.
"""
import http.client
import os
import re
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

START_X, START_Y = 0x40000000, 0x80D00000  # the viewer's start chunk


def raise_file_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def start_server(tool, *options):
    proc = subprocess.Popen([tool, "serve", "--port", "0", *options], stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    port = int(re.search(r":(\d+)/", line).group(1))
    return proc, port


def stop(proc):
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def memory_mib(pid, field="VmRSS"):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def tile_path(z, x, y):
    return f"/tiles/{z}/{x}/{y}.png"


def export_tiles(tool, folder):
    """The zoom 26 tiles over 32 x 32 chunks near the viewer's start, as files;
    returns the folder and their request paths."""
    export = os.path.join(folder, "export")
    subprocess.run([tool, "tiles", str(START_X), str(START_Y - 31 * 16), "32", "32", "--zoom", "26-26",
                    "--out", export], check=True, capture_output=True, timeout=300)
    paths = []
    for root, _, files in os.walk(os.path.join(export, "26")):
        paths += ["/tiles/" + os.path.relpath(os.path.join(root, f), export) for f in files if f.endswith(".png")]
    return export, sorted(paths)


def latencies_ms(port, path, count):
    client = http.client.HTTPConnection("127.0.0.1", port, timeout=15)
    taken = []
    for _ in range(count):
        t0 = time.perf_counter()
        client.request("GET", path)
        reply = client.getresponse()
        reply.read()
        taken.append((time.perf_counter() - t0) * 1000)
        assert reply.status == 200, reply.status
    client.close()
    taken.sort()
    return taken[len(taken) // 2], taken[len(taken) * 99 // 100]


def open_connections(port, count, half_line_every=0):
    held = []
    for k in range(count):
        s = socket.create_connection(("127.0.0.1", port))
        if half_line_every and k % half_line_every == 0:
            s.sendall(b"GET /tiles/28/67108864/13")
        held.append(s)
    return held


def closed(s):
    s.setblocking(False)
    try:
        while True:
            if s.recv(65536) == b"":
                return True
    except BlockingIOError:
        return False
    except OSError:
        return True


def trickle(sockets, request, done):
    """A byte of the request to each socket every half second, never the
    whole head, until done is set."""
    for i in range(len(request) - 4):
        if done.wait(0.5):
            return
        for s in sockets:
            try:
                s.send(request[i:i + 1])
            except OSError:
                pass


def slow_clients(tool, path):
    proc, port = start_server(tool)
    try:
        latencies_ms(port, path, 1)
        held = open_connections(port, 900, half_line_every=2)
        tricklers = open_connections(port, 100)
        done = threading.Event()
        request = f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode()
        sender = threading.Thread(target=trickle, args=(tricklers, request, done))
        sender.start()
        p50, p99 = latencies_ms(port, path, 500)
        print(f"1,000 slow connections held: cached tile p50 {p50:.2f} ms, p99 {p99:.2f} ms")
        time.sleep(5 + 3)
        done.set()
        sender.join()
        shut = sum(closed(s) for s in held)
        cut = sum(closed(s) for s in tricklers)
        print(f"  closed by the 5 s header deadline after 8 s: {shut} of 900 silent or half a line, "
              f"{cut} of 100 trickling a byte every 0.5 s")
        for s in held + tricklers:
            s.close()
    finally:
        stop(proc)


def idle_clients(tool, path):
    proc, port = start_server(tool, "--header-timeout", "120", "--idle-timeout", "120")
    try:
        latencies_ms(port, path, 1)
        before = memory_mib(proc.pid)
        held = open_connections(port, 10000)
        time.sleep(1)
        after = memory_mib(proc.pid)
        served = len(os.listdir(f"/proc/{proc.pid}/fd"))
        p50, p99 = latencies_ms(port, path, 200)
        print(f"10,000 idle connections ({served} files open in the server): "
              f"server memory {before:.1f} -> {after:.1f} MiB "
              f"(+{after - before:.1f}); cached tile meanwhile p50 {p50:.2f} ms, p99 {p99:.2f} ms")
        for s in held:
            s.close()
    finally:
        stop(proc)


def wrk(url, script, seconds=5):
    out = subprocess.run(["wrk", "-t2", "-c8", f"-d{seconds}s", "--latency", "-s", script, url],
                         capture_output=True, text=True, timeout=seconds + 30).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p99 = re.search(r"99%\s+([\d.]+)(us|ms|s)", out)
    p99_ms = float(p99.group(1)) * {"us": 0.001, "ms": 1, "s": 1000}[p99.group(2)]
    p50 = re.search(r"50%\s+([\d.]+)(us|ms|s)", out)
    p50_ms = float(p50.group(1)) * {"us": 0.001, "ms": 1, "s": 1000}[p50.group(2)]
    bad = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    errors = re.search(r"Socket errors: (.*)", out)
    return rate, p50_ms, p99_ms, int(bad.group(1)) if bad else 0, errors.group(1) if errors else "none"


def paths_script(folder, paths):
    script = os.path.join(folder, "paths.lua")
    with open(script, "w") as f:
        f.write("paths = {" + ",".join(f'"{p}"' for p in paths) + "}\n")
        f.write("request = function() return wrk.format('GET', paths[math.random(#paths)]) end\n")
    return script


def cached_versus_nginx(tool, folder, export, paths, with_nginx):
    script = paths_script(folder, paths)
    proc, port = start_server(tool)
    nginx = None
    try:
        for p in paths:
            latencies_ms(port, p, 1)
        ours = wrk(f"http://127.0.0.1:{port}", script)
        print(f"cached tiles, 8 clients (wrk): ours {ours[0]:.0f}/s, p50 {ours[1]:.2f} ms, p99 {ours[2]:.2f} ms, "
              f"non-2xx {ours[3]}, socket errors {ours[4]}")
        if not with_nginx:
            return
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            nginx_port = probe.getsockname()[1]
        conf = os.path.join(folder, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""worker_processes auto; daemon off; pid {folder}/nginx.pid; error_log {folder}/error.log;
events {{ worker_connections 4096; }}
http {{ access_log off; sendfile on; tcp_nopush on;
  client_body_temp_path {folder}/b; proxy_temp_path {folder}/p; fastcgi_temp_path {folder}/f;
  uwsgi_temp_path {folder}/u; scgi_temp_path {folder}/s;
  server {{ listen 127.0.0.1:{nginx_port}; location /tiles/ {{ alias {export}/; }} }} }}
""")
        nginx = subprocess.Popen(["nginx", "-c", conf, "-p", folder])
        time.sleep(0.5)
        theirs = wrk(f"http://127.0.0.1:{nginx_port}", script)
        print(f"  nginx, same tiles from files: {theirs[0]:.0f}/s, p50 {theirs[1]:.2f} ms, p99 {theirs[2]:.2f} ms, "
              f"non-2xx {theirs[3]}; ours / nginx = {ours[0] / theirs[0]:.2f}")
        ours = wrk(f"http://127.0.0.1:{port}", script)
        print(f"  ours again: {ours[0]:.0f}/s, p99 {ours[2]:.2f} ms; ours / nginx = {ours[0] / theirs[0]:.2f}")
    finally:
        if nginx:
            nginx.terminate()
            nginx.wait(timeout=10)
        stop(proc)


def cold_random(tool, folder):
    script = os.path.join(folder, "random.lua")
    with open(script, "w") as f:
        f.write("math.randomseed(7)\nrequest = function()\n"
                "  local z = math.random(0, 28)\n  local n = 2 ^ z\n"
                "  return wrk.format('GET', string.format('/tiles/%d/%d/%d.png', z, "
                "math.floor(math.random() * n), math.floor(math.random() * n)))\nend\n")
    proc, port = start_server(tool, "--cache-mib", "32")
    try:
        rate, p50, p99, bad, errors = wrk(f"http://127.0.0.1:{port}", script, seconds=15)
        print(f"random cold tiles z 0-28, 8 clients, 15 s, cache 32 MiB: {rate:.1f}/s, non-2xx {bad}, "
              f"socket errors {errors}, peak memory {memory_mib(proc.pid, 'VmHWM'):.0f} MiB")
    finally:
        stop(proc)


def main():
    tool = sys.argv[1]
    with_nginx = "--skip-nginx" not in sys.argv and shutil.which("nginx")
    raise_file_limit()
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o755)  # nginx's workers read the export as another user
        export, paths = export_tiles(tool, folder)
        slow_clients(tool, paths[0])
        idle_clients(tool, paths[0])
        if shutil.which("wrk"):
            cached_versus_nginx(tool, folder, export, paths, with_nginx)
            cold_random(tool, folder)


if __name__ == "__main__":
    main()
