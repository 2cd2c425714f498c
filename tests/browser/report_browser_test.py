#!/usr/bin/env python3
"""Opens the report pages of `mervane compile --report` and `mervane diff --report`
in headless Chromium, offline, and checks what a person would see on them.

    report_browser_test.py MERVANE TOPOGEN REPO OUT_DIR

Compiles every bundled example, a copy of base-two-dsp whose cost change
moves one module (for the diff page), a topology whose module ids are HTML,
and generated 3 000- and 100 000-module topologies; screenshots go to
OUT_DIR. Chromium is found on PATH or in $CHROMIUM; chromedriver likewise
($CHROMEDRIVER)."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

MERVANE, TOPOGEN, REPO, OUT = (Path(arg) for arg in sys.argv[1:5])
INTERACTIVE_LIMIT = 3.0   # seconds from navigation to the page's ready mark
SEARCH_LIMIT = 0.100      # seconds per search
SIZE_FACTOR = 4           # the page against the analysed document, 3 000 modules
HOSTILE = "<img src=x onerror=alert(1)>"
failures = []


def check(condition, text):
    print(("ok    " if condition else "FAIL  ") + text, flush=True)
    if not condition:
        failures.append(text)


def find(setting, name):
    found = os.environ.get(setting) or shutil.which(name)
    if not found:
        sys.exit(f"no {name} on PATH (or set {setting})")
    return found


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = find("CHROMIUM", "chromium")
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 f"--user-data-dir={profile}", "--window-size=1400,1000"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to run as root with its sandbox
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    return webdriver.Chrome(service=Service(find("CHROMEDRIVER", "chromedriver")), options=options)


def product_of(example):
    fields = (example / "product").read_text().split()
    return fields[0], fields[1] if len(fields) > 1 else "0"


def compile_page(work, name, topology, resource, product, subtype="0", extra=(), env=None):
    out = work / f"{name}.out.json"
    page = work / f"{name}.html"
    run = subprocess.run([str(MERVANE), "compile", str(topology), "--product", product, "--subtype", subtype,
                          "--resource", str(resource), "-o", str(out), "--dir", str(work / name),
                          "--report", str(page), *extra], capture_output=True, text=True, env=env)
    summary = None
    jrun = subprocess.run([str(MERVANE), "compile", str(topology), "--product", product, "--subtype", subtype,
                           "--resource", str(resource), "-o", str(work / f"{name}.json-out.json"),
                           "--dir", str(work / name), "--json"], capture_output=True, text=True)
    for line in jrun.stdout.splitlines():
        if line.startswith('{"summary"'):
            summary = json.loads(line)["summary"]
    return page, out, summary, run


def open_page(driver, page):
    driver.get_log("performance")  # what came before
    start = time.perf_counter()
    driver.get(page.as_uri())
    while driver.execute_script("return document.body && document.body.dataset.ready") != "1":
        if time.perf_counter() - start > 30:
            break
        time.sleep(0.01)
    # The page's own measure: from navigation to the ready mark.
    ready = driver.execute_script(
        "return performance.now() - 0")  # the script marks ready at its end; now is after it
    return time.perf_counter() - start, ready


def console_errors(driver):
    return [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]


def requests_besides(driver, page):
    """The requests of the page's load but the page's own file; the log must
    show that one, else it saw nothing."""
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    # chrome:// is the browser's own user interface (its new-tab page at
    # start), served from inside the browser: no request of the page.
    urls = [url for url in urls if not url.startswith("chrome://")]
    own = urllib.parse.unquote(page.as_uri())
    if own not in (urllib.parse.unquote(url.split("#")[0]) for url in urls):
        return ["(the log does not show the page's own file)"] + urls
    return [url for url in urls if urllib.parse.unquote(url.split("#")[0]) != own]


def overview_matches(driver, summary):
    if summary is None:
        return driver.find_elements(By.ID, "dsp-table") == []
    rows = driver.find_elements(By.CSS_SELECTOR, "#dsp-table tbody tr")
    if len(rows) != len(summary["dsps"]):
        return False
    for row, dsp in zip(rows, summary["dsps"]):
        cell = lambda key: row.find_element(By.CSS_SELECTOR, f'[data-k="{key}"]')
        if int(row.get_attribute("data-dsp")) != dsp["dsp"]:
            return False
        if cell("cpu_load").get_attribute("data-value") != f'{dsp["cpu_load"]:.2f}':
            return False
        if cell("buffers").text != str(dsp["buffers"]) or cell("modules").text != str(len(dsp["modules"])):
            return False
        if cell("links").text != f'{dsp["links_out"]}/{dsp["links_in"]}':
            return False
        for kind, use in dsp["physical"].items():
            if cell("phy_" + kind).text != f'{use["inputs"]}/{use["outputs"]}':
                return False
    return driver.find_element(By.CSS_SELECTOR, '[data-k="dsp_count"]').text == str(summary["dsp_count"])


def timed_search(driver, text):
    return driver.execute_script("""
        const box = document.getElementById('module-search');
        const start = performance.now();
        box.value = arguments[0];
        box.dispatchEvent(new Event('input'));
        document.body.offsetHeight;
        const rows = document.querySelectorAll('#module-table tbody tr').length;
        return [performance.now() - start, rows, document.querySelector('#module-table .status').textContent];
    """, text)


def check_compile_page(driver, name, page, summary, shot=None):
    seconds, _ = open_page(driver, page)
    check(not console_errors(driver), f"{name}: no console error")
    check(overview_matches(driver, summary), f"{name}: overview figures equal compile --json's summary")
    extra = requests_besides(driver, page)
    check(not extra, f"{name}: no request besides the file {extra[:3]}")
    if driver.find_elements(By.ID, "module-search"):
        before = len(driver.find_elements(By.CSS_SELECTOR, "#module-table tbody tr"))
        first_id = driver.execute_script("return JSON.parse(document.getElementById('report-data').textContent).modules[0][0]")
        elapsed, rows, status = timed_search(driver, first_id)
        check(0 < rows < before or (before == 1 and rows == 1), f"{name}: search narrows the table ({before} -> {rows})")
        timed_search(driver, "")
    nodes = driver.find_elements(By.CSS_SELECTOR, "#picture g.node[data-module]")
    if nodes:
        node = nodes[len(nodes) // 2]
        position = int(node.get_attribute("data-module"))
        driver.execute_script("arguments[0].dispatchEvent(new MouseEvent('click', {bubbles: true}))", node)
        expected = driver.execute_script(
            "return JSON.parse(document.getElementById('report-data').textContent).modules[arguments[0]][0]", position)
        panel = driver.find_element(By.ID, "panel")
        check(panel.is_displayed() and panel.get_attribute("data-module") == expected,
              f"{name}: selecting module {expected!r} in the picture opens its panel")
        check(bool(driver.find_elements(By.CSS_SELECTOR, "#picture g.node.sel")), f"{name}: the module is highlighted")
    if shot:
        driver.save_screenshot(str(OUT / shot))
    return seconds


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    work = Path(tempfile.mkdtemp(prefix="mervane-report-"))
    profile = work / "profile"
    driver = browser(profile)
    driver.get("about:blank")
    time.sleep(0.5)
    driver.get_log("performance")
    figures = {}
    try:
        for example in sorted((REPO / "examples").iterdir()):
            if not (example / "product").exists():
                continue
            product, subtype = product_of(example)
            page, _, summary, run = compile_page(work, example.name, example / "topology.json",
                                                 example / "dsp_resource.json", product, subtype)
            check(page.exists(), f"{example.name}: compile --report wrote the page")
            if page.exists():
                check_compile_page(driver, example.name, page, summary,
                                   "report-base-two-dsp.png" if example.name == "base-two-dsp" else None)

        # The diff page: raise the cost of type 31 so that the automixer moves.
        base = REPO / "examples" / "base-two-dsp"
        resource = json.loads((base / "dsp_resource.json").read_text())
        for module in resource["modules"]:
            if module["module_type"] == 31:
                module["cpu_ulitity"] = 12
        (work / "r12.json").write_text(json.dumps(resource))
        _, a, _, _ = compile_page(work, "diff-a", base / "topology.json", base / "dsp_resource.json", "14")
        _, b, _, _ = compile_page(work, "diff-b", base / "topology.json", work / "r12.json", "14")
        diff_page = work / "diff.html"
        subprocess.run([str(MERVANE), "diff", str(a), str(b), "--resource-a", str(base / "dsp_resource.json"),
                        "--resource-b", str(work / "r12.json"), "--report", str(diff_page)], capture_output=True)
        djson = json.loads(subprocess.run([str(MERVANE), "diff", str(a), str(b), "--resource-a",
                                           str(base / "dsp_resource.json"), "--resource-b", str(work / "r12.json"),
                                           "--json"], capture_output=True, text=True).stdout)
        open_page(driver, diff_page)
        check(not console_errors(driver), "diff: no console error")
        moved = [li.get_attribute("data-module") for li in driver.find_elements(By.CSS_SELECTOR, "#moved li")]
        check(moved == [m["module"] for m in djson["summary"]["moved"]] and len(moved) == 1,
              f"diff: the page shows exactly the moved module {moved}")
        marked = driver.execute_script("""
            const d = JSON.parse(document.getElementById('report-data').textContent);
            return Array.from(document.querySelectorAll('#picture g.diff-moved')).map(g => d.modules[g.dataset.module][0]);""")
        check(marked == moved, f"diff: the picture marks exactly that module {marked}")
        loads = [(row.find_element(By.CSS_SELECTOR, '[data-k="load_before"] .figure').text.split()[0],
                  row.find_element(By.CSS_SELECTOR, '[data-k="load_after"] .figure').text.split()[0])
                 for row in driver.find_elements(By.CSS_SELECTOR, "#dsp-table tbody tr")]
        check(loads == [(f'{d["load_before"]:.2f}', f'{d["load_after"]:.2f}') for d in djson["summary"]["dsps"]],
              f"diff: per-DSP loads side by side equal diff --json {loads}")
        check(not requests_besides(driver, diff_page), "diff: no request besides the file")
        driver.save_screenshot(str(OUT / "report-diff.png"))

        # Hostile module ids: the page shows them as text and runs no script of theirs.
        topology = json.loads((base / "topology.json").read_text())
        text = json.dumps(topology).replace('"mic1_peq"', json.dumps(HOSTILE)).replace('"mixer"', json.dumps("</script><script>alert(2)</script>"))
        (work / "hostile.json").write_text(text)
        page, _, summary, _ = compile_page(work, "hostile", work / "hostile.json", base / "dsp_resource.json", "14")
        open_page(driver, page)
        driver.execute_script("window.__alerts = 0; window.alert = () => { window.__alerts++; };")
        check(driver.execute_script("return document.querySelectorAll('img').length") == 0, "hostile: no img element")
        check(len(driver.find_elements(By.TAG_NAME, "script")) == 2, "hostile: only the page's two script elements")
        check(HOSTILE in driver.find_element(By.ID, "modules").text, "hostile: the id shows as text")
        alerts = [e for e in driver.get_log("browser") if "alert" in e["message"]]
        check(not console_errors(driver) and not alerts, "hostile: no console error, nothing ran")
        check(overview_matches(driver, summary), "hostile: overview figures equal compile --json's summary")
        driver.save_screenshot(str(OUT / "report-hostile.png"))

        # Without Graphviz the page keeps its tables and says how to get the picture.
        nodot = dict(os.environ, PATH="/nonexistent")
        page, _, summary, _ = compile_page(work, "nodot", base / "topology.json", base / "dsp_resource.json", "14", env=nodot)
        open_page(driver, page)
        text = driver.find_element(By.ID, "picture").text
        check(not console_errors(driver) and "apt install graphviz" in text, "without dot: the page says how to get the picture")
        check(overview_matches(driver, summary) and len(driver.find_elements(By.CSS_SELECTOR, "#module-table tbody tr")) == 18,
              "without dot: the overview and the module table are whole")
        check(bool(driver.find_elements(By.CSS_SELECTOR, "#picture g.dsp-node")), "without dot: the DSP-level picture")

        # Large topologies.
        for modules, limited in ((3000, False), (100000, True)):
            topo, res = work / f"t{modules}.json", work / f"r{modules}.json"
            subprocess.run([str(TOPOGEN), "--seed", "1", "--modules", str(modules), "--product", "14", str(topo), str(res)],
                           check=True, capture_output=True)
            page, out, summary, _ = compile_page(work, f"gen{modules}", topo, res, "14", extra=("-q",))
            seconds = check_compile_page(driver, f"{modules} modules", page, summary)
            driver.execute_script("document.getElementById('picture').scrollIntoView()")
            driver.save_screenshot(str(OUT / f"report-{modules}.png"))
            size, document = page.stat().st_size, out.stat().st_size
            searches = []
            for text in ("s1_", "mix", "post1", "zzz"):
                searches.append(timed_search(driver, text)[0] / 1000)
            figures[modules] = (seconds, size, document, max(searches))
            print(f"      {modules} modules: interactive after {seconds:.2f} s, page {size} bytes, analysed document "
                  f"{document} bytes ({size / document:.2f} x), slowest search {max(searches) * 1000:.1f} ms", flush=True)
            notice = "module table (paged)" in driver.find_element(By.ID, "overview").text
            check(notice == limited, f"{modules} modules: the page says whether it holds only part")
            if modules == 3000:
                check(seconds <= INTERACTIVE_LIMIT, f"3000 modules: interactive within {INTERACTIVE_LIMIT} s")
                check(max(searches) <= SEARCH_LIMIT, f"3000 modules: each search within {SEARCH_LIMIT * 1000:.0f} ms")
                check(size <= SIZE_FACTOR * document, f"3000 modules: page at most {SIZE_FACTOR} x the analysed document")
                dsp = driver.find_elements(By.CSS_SELECTOR, "#picture g.dsp-node")
                check(bool(dsp), "3000 modules: the DSP-level picture")
                if dsp:
                    driver.execute_script("arguments[0].dispatchEvent(new MouseEvent('click', {bubbles: true}))", dsp[0])
                    check(bool(driver.find_elements(By.CSS_SELECTOR, "#picture g.grid-node")), "3000 modules: a DSP's own picture opens")
                    driver.execute_script("document.getElementById('picture').scrollIntoView()")
                    driver.save_screenshot(str(OUT / "report-3000-dsp.png"))
    finally:
        driver.quit()
        shutil.rmtree(work, ignore_errors=True)
    (OUT / "figures.json").write_text(json.dumps({str(k): dict(zip(("seconds", "page_bytes", "document_bytes", "search_seconds"), v))
                                                   for k, v in figures.items()}, indent=1))
    if failures:
        sys.exit(f"{len(failures)} check(s) failed")
    print("all browser checks passed")


main()
