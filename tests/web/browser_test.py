#!/usr/bin/env python3
"""The map page in a real headless browser, against `quorven-map serve` and
against a static export of `quorven-map tiles` opened from the file system.

Usage: browser_test.py QUORVEN_MAP ASSETS_DIR
Expected positions come from the tile arithmetic of the map (zoom 28 is 16
pixels per world tile; the start place is the viewer's camera anchor), not
from the page's own script.
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

START_X, START_Y = 0x40000000, 0x80D00000
COTTAGE = (0x40000010, 0x80D00000)  # a user build that assets/builds/ ships
WIDTH, HEIGHT = 1000, 700
failures = []
passes = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    (passes if condition else failures).append(what)


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--allow-file-access-from-files",
                 "--window-size=%d,%d" % (WIDTH, HEIGHT), "--user-data-dir=" + profile):
        options.add_argument(flag)
    service = Service(executable_path=shutil.which("chromedriver") or "/usr/bin/chromedriver")
    return webdriver.Chrome(service=service, options=options)


def wait(driver, script, what, timeout=20):
    try:
        return WebDriverWait(driver, timeout, poll_frequency=0.1).until(lambda d: d.execute_script(script))
    except TimeoutException:
        check(False, what + " (timed out)")
        return None


TILES_SETTLED = """
const tiles = Array.from(document.querySelectorAll('img.leaflet-tile'));
const map = window.quorvenMap;
if (!map || map._animatingZoom || (map._panAnim && map._panAnim._inProgress) || tiles.length < 4) return false;
return tiles.every((t) => t.complete) && document.querySelectorAll('.leaflet-tile-loading').length === 0;
"""

BROKEN_TILES = """
return Array.from(document.querySelectorAll('img.leaflet-tile'))
    .filter((t) => !t.complete || t.naturalWidth === 0).map((t) => t.src);
"""

COLOURS = """
const canvas = document.createElement('canvas');
canvas.width = 256; canvas.height = 256;
const g = canvas.getContext('2d');
const seen = new Set();
for (const t of document.querySelectorAll('img.leaflet-tile-loaded')) {
  g.drawImage(t, 0, 0);
  const d = g.getImageData(0, 0, 256, 256).data;
  for (let i = 0; i < d.length; i += 4) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
}
return seen.size;
"""


def view(driver):
    """Zoom and centre world tile from the address the page keeps."""
    parts = driver.execute_script("return location.hash").lstrip("#").split("/")
    return int(parts[0]), float(parts[1]), float(parts[2])


def settle(driver, what):
    wait(driver, TILES_SETTLED, what + ": tiles loaded")
    broken = driver.execute_script(BROKEN_TILES)
    check(not broken, what + ": no broken tile image " + repr(broken[:3]))


def map_element(driver):
    return driver.find_element(By.ID, "map")


def point_at(driver, dx, dy):
    """Moves the pointer to (dx, dy) pixels from the map's centre."""
    ActionChains(driver).move_to_element_with_offset(map_element(driver), int(dx), int(dy)).perform()


def readout(driver):
    return driver.find_element(By.ID, "readout").text


def test_served(driver, base):
    driver.get(base + "/")
    settle(driver, "served page")
    z, x, y = view(driver)
    check((z, x, y) == (28, START_X, START_Y), "opens at the viewer's start place: %r" % ((z, x, y),))
    colours = driver.execute_script(COLOURS)
    check(colours >= 40, "the map shows many colours (%d)" % colours)

    # The readout: world tile under the pointer, 16 pixels per tile at zoom 28,
    # y growing upwards. Aim at the middle of a tile.
    for dx, dy in ((40, -24), (-300, 200), (8, 8)):
        tx = math.floor(START_X + dx / 16)
        ty = math.floor(START_Y - dy / 16)
        point_at(driver, dx, dy)
        expected = "tile %d, %d   (%08x, %08x)   chunk %08x %08x" % (tx, ty, tx, ty, tx - tx % 16, ty - ty % 16)
        text = wait(driver, "return document.getElementById('readout').textContent.includes(%r) && "
                    "document.getElementById('readout').textContent" % expected, "readout at %d,%d" % (dx, dy), 5)
        check(bool(text), "readout under the pointer at %+d,%+d shows %s (got %r)" % (dx, dy, expected, readout(driver)))

    # A click on the cottage's chunk: one chunk right of the start, just above it.
    point_at(driver, 0, 0)
    ActionChains(driver).move_to_element_with_offset(map_element(driver), 256 + 128, -128).click().perform()
    path = "builds/%08x/%08x.ub.ron" % COTTAGE
    popup = wait(driver, "const p = document.querySelector('.leaflet-popup-content');"
                 "return p && p.textContent.includes('drawn here') && p.textContent", "popup with facts")
    check(bool(popup) and path in popup and "point of interest" in popup,
          "the popup names %s, its kind and that it is drawn (%r)" % (path, popup))
    # The clicked tile: 384 px right and 128 px up of the start at 16 px a tile.
    link = driver.execute_script("const a = document.querySelector('.leaflet-popup-content a.open-viewer');"
                                 "return a && a.textContent + ' ' + a.getAttribute('href')")
    expected = "Open in the viewer quorven:0x%08x,0x%08x?scale=1" % (START_X + 24, START_Y + 8)
    check(link == expected, "the popup links the clicked tile in the viewer: %r (got %r)" % (expected, link))
    driver.execute_script("window.quorvenMap.closePopup()")

    # A drag pans by what was dragged after its first few pixels (which only
    # tell a drag from a click), with no glide after a still release. The
    # popup may have panned the map to show itself.
    settle(driver, "before the drag")
    _, x0, y0 = view(driver)
    ActionChains(driver).move_to_element_with_offset(map_element(driver), 0, 0).click_and_hold() \
        .move_by_offset(-6, 3).move_by_offset(-100, 50).move_by_offset(-100, 50).pause(0.3).release().perform()
    wait(driver, "return !window.quorvenMap._panAnim || !window.quorvenMap._panAnim._inProgress", "pan finished", 5)
    time.sleep(0.2)
    z, x, y = view(driver)
    check(z == 28 and abs(x - (x0 + 200 / 16)) <= 1 / 16 and abs(y - (y0 + 100 / 16)) <= 1 / 16,
          "a drag of 200 px left and 100 px down moves the centre 12.5 tiles right and 6.25 up: %r from %r"
          % ((z, x, y), (x0, y0)))
    settle(driver, "after the drag")

    # The wheel zooms: one step out around the centre.
    ActionChains(driver).scroll_from_origin(ScrollOrigin.from_element(map_element(driver)), 0, 60).perform()
    zoomed = wait(driver, "return window.quorvenMap.getZoom() === 27 && !window.quorvenMap._animatingZoom",
                  "wheel zoom", 5)
    check(bool(zoomed), "the wheel zooms out to 27 (zoom %r)" % driver.execute_script("return window.quorvenMap.getZoom()"))
    settle(driver, "after the wheel")

    # A copied address opens the same place.
    url = driver.current_url
    z, x, y = view(driver)
    driver.get("about:blank")
    driver.get(url)
    settle(driver, "reopened address")
    centre = driver.execute_script("const c = window.quorvenMap.getCenter();"
                                   "return [window.quorvenMap.getZoom(), c.lng * 16777216, c.lat * 16777216]")
    check(centre[0] == z and abs(centre[1] - x) <= 1 / 16 and abs(centre[2] - y) <= 1 / 16,
          "the copied address %s reopens zoom %d at %r, %r (got %r)" % (url, z, x, y, centre))


def search_for(driver, text):
    box = driver.find_element(By.ID, "search-text")
    box.clear()
    box.send_keys(text + "\n")


def centre_near(driver, x, y, what):
    """Waits until the map rests with world tile (x, y) at its centre, to a sixteenth of a tile."""
    got = wait(driver, "const m = window.quorvenMap, c = m.getCenter();"
               "if (m._animatingZoom || (m._panAnim && m._panAnim._inProgress)) return false;"
               "const d = [c.lng * 16777216 - %r, c.lat * 16777216 - %r];"
               "return Math.abs(d[0]) <= 1 / 16 && Math.abs(d[1]) <= 1 / 16 && [m.getZoom(), d]" % (x, y), what, 15)
    if not got:
        got = driver.execute_script("const c = window.quorvenMap.getCenter();"
                                    "return [c.lng * 16777216 - %r, c.lat * 16777216 - %r]" % (x, y))
        check(False, what + " (centre off by %r)" % (got,))
    else:
        check(True, what)


def note(driver):
    return driver.find_element(By.ID, "search-note").text


def test_search(driver, tool, assets):
    # A place as the viewer copies it: the map centres on the middle of the tile.
    place = (0x40001230, 0x80D0FF00)
    search_for(driver, "0x%08x,0x%08x" % place)
    centre_near(driver, place[0] + 0.5, place[1] + 0.5, "the search box flies to a typed place")
    check(driver.execute_script("return document.querySelectorAll('.search-mark').length") == 1,
          "the place is marked")
    # A web map address with its zoom.
    search_for(driver, "#26/%d/%d" % (START_X, START_Y))
    centre_near(driver, START_X + 0.5, START_Y + 0.5, "the search box takes a web map address")
    zoomed = wait(driver, "return window.quorvenMap.getZoom() === 26", "the address's zoom", 10)
    check(bool(zoomed), "and its zoom (%r)" % driver.execute_script("return window.quorvenMap.getZoom()"))

    # find: the nearest poi-build from the centre tile, as quorven-map finds it.
    centre = driver.execute_script("const c = window.quorvenMap.getCenter();"
                                   "return [Math.floor(c.lng * 16777216), Math.floor(c.lat * 16777216)]")
    out = subprocess.run([tool, "find", "poi-build", "near", str(centre[0]), str(centre[1]), "--assets", assets],
                         check=True, capture_output=True, text=True).stdout.split()
    hit = (int(out[0], 16), int(out[1], 16))
    search_for(driver, "find poi-build")
    centre_near(driver, hit[0] + 8, hit[1] + 8, "find flies to the middle of the nearest poi-build %08x %08x" % hit)
    text = wait(driver, "return document.getElementById('search-note').textContent.includes(' at ') && "
                "document.getElementById('search-note').textContent", "find note", 5)
    check(text == "poi-build at %s %s, %s chunks away" % (out[0], out[1], out[3]),
          "the note names the hit and its distance: %r" % text)
    check(driver.execute_script("return document.querySelectorAll('.search-mark').length") == 1,
          "the found chunk is marked, the earlier mark gone")

    # Refusals say why, and the map stays.
    _, x0, y0 = view(driver)
    search_for(driver, "nowhere")
    text = wait(driver, "return document.getElementById('search-note').textContent.includes('not a place') && "
                "document.getElementById('search-note').textContent", "refusal", 5)
    check(text == '"nowhere" is not a place: expected X,Y', "a bad place is refused with the reason: %r" % text)
    search_for(driver, "find gold")
    text = wait(driver, "return document.getElementById('search-note').textContent.includes('cannot find') && "
                "document.getElementById('search-note').textContent", "refusal of find", 5)
    check(bool(text) and text.startswith('cannot find "gold": one of poi, open'), "an unknown kind is refused: %r" % text)
    _, x1, y1 = view(driver)
    check((x0, y0) == (x1, y1), "the map did not move on a refusal")


def test_static(driver, tool, assets, folder):
    subprocess.run([tool, "tiles", str(START_X - 8 * 16), str(START_Y - 4 * 16), "16", "10", "--zoom", "24-28",
                    "--out", folder, "--assets", assets], check=True, stdout=subprocess.DEVNULL)
    driver.get("file://" + folder + "/index.html")
    settle(driver, "static export from the file system")
    z, x, y = view(driver)
    check((z, x, y) == (28, START_X, START_Y), "the export opens at the start place too: %r" % ((z, x, y),))
    ActionChains(driver).move_to_element_with_offset(map_element(driver), 256 + 128, -128).click().perform()
    popup = wait(driver, "const p = document.querySelector('.leaflet-popup-content');"
                 "return p && p.textContent.includes('kind') && p.textContent", "static popup with facts")
    path = "builds/%08x/%08x.ub.ron" % COTTAGE
    check(bool(popup) and path in popup and "drawn here" in popup, "the export's popup has the facts (%r)" % popup)
    check(not driver.find_element(By.ID, "search").is_displayed(), "an export without a server shows no search box")


def main():
    tool, assets = sys.argv[1], os.path.abspath(sys.argv[2])
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as scratch:
        server = subprocess.Popen([tool, "serve", "--port", "0", "--assets", assets], stdout=subprocess.PIPE,
                                  text=True)
        driver = None
        try:
            line = server.stdout.readline()
            base = line.split("http://", 1)[1].split("/", 1)[0]
            base = "http://" + base
            driver = browser(os.path.join(scratch, "profile"))
            test_served(driver, base)
            test_search(driver, tool, assets)
            test_static(driver, tool, assets, os.path.join(scratch, "export"))
        finally:
            if driver:
                driver.quit()
            server.terminate()
            server.wait(10)
    check(server.returncode == 0, "the server stops cleanly on SIGTERM (status %r)" % server.returncode)
    print("%d passed, %d failed in %.1f s" % (len(passes), len(failures), time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
