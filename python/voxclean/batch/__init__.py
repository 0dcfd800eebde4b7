"""Cleaning a corpus on a Dask cluster, each file exactly once: on this machine's cores, or on
the workers of a running scheduler (over ssh, under Slurm, ...).

    python -m voxclean.batch INPUT... --out-dir DIR [--settings NAME] [--set NAME=VALUE ...]
                             [--lead-in S]
                             [--local N | --scheduler ADDRESS | --scheduler-file FILE]
                             [--out-format wav|flac] [--files-per-task N] [--json FILE] [-q|-v]

    from voxclean.batch import denoise_batch
    report = denoise_batch(["corpus"], "cleaned", "speech", local=4)

Folders are taken with their subfolders and mirrored under DIR; every file goes through
voxclean.denoise_file. Outputs are committed under their names only when complete, and never
over a file, so that a task that Dask runs again (a task runs at least once) cannot duplicate
or clobber one, and a batch run again does only what is not done.
"""

from ._errors import BatchError
from ._run import BatchReport, denoise_batch

__all__ = ["BatchError", "BatchReport", "denoise_batch"]
