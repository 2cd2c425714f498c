"""Calls from many threads at once, the working folder watched while they
run, the interpreter lock released during a call, and an interrupt that
comes during a call raised when it returns."""

import os
import signal
import threading
import time

import pytest

import mervane
from support import EXAMPLES, compile_example, generate_topology


class FolderWatch:
    """Reads the working folder over and over on a thread of its own."""

    def __init__(self):
        self.seen = set()
        self.reads = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.watch)

    def watch(self):
        while not self.stop.is_set():
            self.seen.add(os.getcwd())
            self.reads += 1

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exception):
        self.stop.set()
        self.thread.join()


def test_eight_threads_at_once_get_the_results_of_one(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    examples = (EXAMPLES * 2)[:8]
    alone = {example.name: compile_example(example) for example in examples}
    together = {}
    errors = []
    start = threading.Barrier(len(examples))

    def compile_again(number, example):
        try:
            start.wait()
            for round_ in range(4):
                together[(number, round_)] = (example.name, compile_example(example))
        except Exception as error:  # noqa: BLE001  (reported below)
            errors.append(error)

    threads = [threading.Thread(target=compile_again, args=item) for item in enumerate(examples)]
    with FolderWatch() as watch:
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    assert errors == []
    assert len(together) == 4 * len(examples)
    for name, result in together.values():
        assert result == alone[name], name
    assert watch.reads > 0 and watch.seen == {str(tmp_path)}
    assert os.listdir(tmp_path) == []


@pytest.fixture(scope="module")
def large(tmp_path_factory):
    """A generated topology that takes the library a good part of a second."""
    folder = tmp_path_factory.mktemp("large")
    topology, resource = folder / "topology.json", folder / "resource.json"
    generate_topology(topology, resource, "--modules", "20000")
    began = time.monotonic()
    assert mervane.compile(topology, resource, 14).ok
    return topology, resource, time.monotonic() - began


def test_other_threads_run_while_a_call_runs(large, monkeypatch):
    topology, resource, _ = large
    ticks = []
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks.append(None)
            time.sleep(0.001)

    from mervane import _compile
    real_compile = _compile._engine.compile
    during = []

    def compile_counted(*arguments):
        before = len(ticks)
        answer = real_compile(*arguments)
        during.append(len(ticks) - before)
        return answer

    monkeypatch.setattr(_compile._engine, "compile", compile_counted)
    counter = threading.Thread(target=count)
    counter.start()
    try:
        assert mervane.compile(topology, resource, 14).ok
    finally:
        done.set()
        counter.join()
    # With the interpreter lock held for the call the count would stand still.
    assert during and during[0] >= 3


class Interrupted(Exception):
    pass


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="no interval timer")
def test_an_interrupt_during_a_call_is_raised_when_it_returns(large, tmp_path, monkeypatch):
    topology, resource, duration = large
    monkeypatch.chdir(tmp_path)
    arrived = []

    def on_alarm(*_):
        arrived.append(time.monotonic())
        raise Interrupted()

    previous = signal.signal(signal.SIGALRM, on_alarm)
    try:
        began = time.monotonic()
        signal.setitimer(signal.ITIMER_REAL, 0.05)
        with pytest.raises(Interrupted):
            mervane.compile(topology, resource, 14)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    # The handler ran once the call was over, not when the alarm came
    # (the call takes most of a second).
    assert duration > 0.25 and len(arrived) == 1 and arrived[0] - began > 0.25
    assert os.listdir(tmp_path) == []
    # The library is free again.
    assert mervane.compile(topology, resource, 14).ok


def test_the_tools_from_many_threads_at_once_give_the_results_of_one():
    results = [compile_example(example) for example in EXAMPLES[:4]]

    def tools():
        return ([mervane.validate(example / "topology.json", example / "dsp_resource.json") for example in
                 EXAMPLES[:4]],
                [mervane.diff(a, b).to_dict() for a in results for b in results],
                [mervane.graph(result) for result in results])

    alone = tools()
    together = []
    errors = []

    def run():
        try:
            together.append(tools())
        except Exception as error:  # noqa: BLE001  (reported below)
            errors.append(error)

    threads = [threading.Thread(target=run) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == [] and together == [alone] * 8
