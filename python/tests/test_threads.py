"""denoise() on four threads gives the serial results (the GIL is released while it works); a
Denoiser shared by two threads raises instead of racing, and the stream it serves goes on
unharmed."""

import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import voxclean
from conftest import speech_like

RATE = 48000


def test_four_threads_give_the_serial_results():
    recordings = [speech_like(RATE, 2 + k, seconds=1.0, seed=k) for k in range(4)]
    serial = [voxclean.denoise(r, RATE) for r in recordings]
    with ThreadPoolExecutor(4) as pool:
        parallel = list(pool.map(lambda r: voxclean.denoise(r, RATE), recordings * 2))
    for k, out in enumerate(parallel):
        np.testing.assert_array_equal(out, serial[k % 4])


def test_a_shared_denoiser_raises_instead_of_racing():
    long_chunk = speech_like(RATE, 8, seconds=6.0)
    shared, reference = voxclean.Denoiser(RATE, 8), voxclean.Denoiser(RATE, 8)
    result = {}
    collisions = []
    for _ in range(20):  # until the second call meets the first one running
        worker = threading.Thread(target=lambda: result.update(out=shared.process(long_chunk)))
        worker.start()
        while worker.is_alive():
            try:
                shared["gain_out_db"] = 1.0
            except voxclean.ConcurrentUseError as error:
                collisions.append(error)
                break
        worker.join()
        expected = reference.process(long_chunk)
        np.testing.assert_array_equal(result["out"], expected)
        if collisions:
            break
        shared["gain_out_db"] = reference["gain_out_db"]  # undo an uncontested change
    assert collisions, "the second thread never met the first one's call"
    assert isinstance(collisions[0], RuntimeError)
    assert "another thread" in str(collisions[0])
    assert shared["gain_out_db"] == reference["gain_out_db"]
