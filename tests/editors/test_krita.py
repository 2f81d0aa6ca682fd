"""The Krita plug-in tarnvik_blue inside Krita 5.1: its function through kritarunner, and the
real Krita under Xvfb running the action from its menu as a user would, with the plug-in put
where `make krita-install` puts it. Each result is compared pixel for pixel with what the
tarnvik command makes of the same file."""

import json
import os
import subprocess

import numpy as np
import pytest
from PIL import Image

from conftest import (BUILD_DIR, PYTHON_PACKAGE_DIR, SOURCE_DIR, SYSTEM_PATH, command_output, in_a_display,
                      run_bounded, same_pixels, tree)

HERE = os.path.dirname(os.path.abspath(__file__))
ACCEPTED = ["alpha.png", "photo.jpg"]
# Each refused image, and what the message must say of its layer.
REFUSED = {"grey.png": "'Background' is GRAYA U8", "deep.png": "'Background' is RGBA U16"}
# Each refused job on the 8-bit image, and the message.
REFUSED_JOBS = {
    # The package loads its module once per process: this one runs in a kritarunner of its own.
    "missing module": ({"TARNVIK_MODULE": "/nonexistent/Tarnvik.so"},
                       "Tarnvik Blue cannot load the filter module /nonexistent/Tarnvik.so: cannot open shared object "
                       "file: No such file or directory"),
    "empty layer": ({"empty_layer": True}, "Tarnvik Blue: 'Empty' has no pixels"),
    "selection beside the layer": ({"selection": [100, 100, 5, 5, 255]},
                                   "Tarnvik Blue: the selection does not cover any of 'Background'"),
}
FULL_SELECTION = [5, 4, 10, 8, 255]
HALF_SELECTION = [0, 0, 37, 23, 128]


def clean_environment(home, **extra):
    env = {key: value for key, value in os.environ.items() if not key.startswith("XDG_")}
    env.update(HOME=home, PATH=SYSTEM_PATH, PYTHONDONTWRITEBYTECODE="1", NO_AT_BRIDGE="1", **extra)
    return env


def run_kritarunner(session_dir, name, jobs, **extra):
    """Runs JOBS (by name) in one kritarunner (each start takes seconds); the report by name."""
    jobs_file, report_file = (os.path.join(session_dir, f"{name}-{kind}.json") for kind in ("jobs", "report"))
    with open(jobs_file, "w") as file:
        json.dump(list(jobs.values()), file)
    home = os.path.join(session_dir, name + "-home")
    os.makedirs(home)
    env = clean_environment(home, QT_QPA_PLATFORM="offscreen",
                            PYTHONPATH=os.pathsep.join([HERE, os.path.join(HERE, "krita_driver"),
                                                         os.path.join(SOURCE_DIR, "krita"), PYTHON_PACKAGE_DIR]),
                            **extra)
    run = run_bounded(["kritarunner", "-s", "kritarunner_recolour", "-f", "main", jobs_file, report_file],
                      180, env=env)
    assert os.path.exists(report_file), run.stdout + run.stderr
    with open(report_file) as file:
        return {name: dict(report, **job) for (name, job), report in zip(jobs.items(), json.load(file))}


@pytest.fixture(scope="session")
def kritarunner(session_dir, images):
    """Every job's report by name."""
    jobs = {name: {"source": images[name], "target": os.path.join(session_dir, "runner-" + name + ".png")}
            for name in ACCEPTED + list(REFUSED)}
    for name, selection in (("full selection", FULL_SELECTION), ("half selection", HALF_SELECTION)):
        jobs[name] = {"source": images["alpha.png"], "selection": selection,
                      "target": os.path.join(session_dir, f"runner-{name.replace(' ', '-')}.png")}
    refused = os.path.join(session_dir, "refused.png")
    for name, (options, _) in REFUSED_JOBS.items():
        if "TARNVIK_MODULE" not in options:
            jobs[name] = dict(options, source=images["alpha.png"], target=refused)
    reports = run_kritarunner(session_dir, "kritarunner", jobs)
    module, _ = REFUSED_JOBS["missing module"]
    reports.update(run_kritarunner(session_dir, "kritarunner-no-module",
                                   {"missing module": {"source": images["alpha.png"], "target": refused}}, **module))
    return reports


@pytest.mark.parametrize("name", ACCEPTED)
def test_the_layer_comes_out_as_the_command_makes_it(kritarunner, images, session_dir, name):
    job = kritarunner[name]
    assert "refused" not in job, job["refused"]
    assert same_pixels(np.asarray(Image.open(job["target"])), command_output(images[name], session_dir)) == 0
    # The source is kept, pixels and all, hidden under the result.
    assert job["layers"] == [["Background", False], ["Tarnvik Blue", True]]
    assert job["source_kept"]


@pytest.mark.parametrize("name, says", REFUSED.items())
def test_other_models_and_depths_are_refused_naming_the_one_needed(kritarunner, name, says):
    job = kritarunner[name]
    assert says in job.get("refused", ""), job
    assert "needs an 8-bit RGB/Alpha layer" in job["refused"]
    assert job["unchanged"]


@pytest.mark.parametrize("name", REFUSED_JOBS)
def test_nothing_to_recolour_is_refused(kritarunner, name):
    job = kritarunner[name]
    assert job.get("refused") == REFUSED_JOBS[name][1], job
    assert job["unchanged"]


def test_only_the_selection_changes(kritarunner, images, session_dir):
    job = kritarunner["full selection"]
    out = np.asarray(Image.open(job["target"]))
    source = np.asarray(Image.open(images["alpha.png"]))
    blue = command_output(images["alpha.png"], session_dir)
    x, y, width, height, _ = FULL_SELECTION
    inside = np.zeros(source.shape[:2], bool)
    inside[y:y + height, x:x + width] = True
    assert (out[inside] == blue[inside]).all()
    assert (out[~inside] == source[~inside]).all()
    assert not (source[inside] == blue[inside]).all()  # the test would see a change


def test_a_half_selected_pixel_lies_half_way(kritarunner, images, session_dir):
    out = np.asarray(Image.open(kritarunner["half selection"]["target"])).astype(int)
    source = np.asarray(Image.open(images["alpha.png"])).astype(int)
    blue = command_output(images["alpha.png"], session_dir).astype(int)
    half_way = source + (blue - source) * 128 / 255
    assert np.abs(out - half_way).max() <= 1


@pytest.fixture(scope="session")
def real_krita(session_dir, images):
    """Krita itself under Xvfb, with the plug-in installed as `make krita-install` installs it
    into a pykrita folder that already holds a file of the user's, and enabled in kritarc; a test
    driver plug-in (krita_driver/) triggers the action on each open image. Returns the driver's
    report, Krita's output, and the pykrita folder before the install and after the uninstall."""
    home = os.path.join(session_dir, "krita-home")
    pykrita = os.path.join(home, ".local", "share", "krita", "pykrita")
    os.makedirs(pykrita)
    with open(os.path.join(pykrita, "users_own.desktop"), "w") as file:
        file.write("[Desktop Entry]\n")
    before = tree(pykrita)
    install = [os.path.join(SOURCE_DIR, "tools", "editor_install.sh"), "krita"]
    env = clean_environment(home)
    del env["PYTHONDONTWRITEBYTECODE"]  # Krita writes its caches, and the uninstall must find them
    subprocess.run(install + [BUILD_DIR], env=env, check=True, capture_output=True)
    os.makedirs(os.path.join(home, ".config"))
    with open(os.path.join(home, ".config", "kritarc"), "w") as file:
        file.write("[python]\nenable_tarnvik_blue=true\nenable_tarnvik_test_driver=true\n")
    driver_data = os.path.join(session_dir, "driver-data")
    os.makedirs(os.path.join(driver_data, "krita"))
    os.symlink(os.path.join(HERE, "krita_driver"), os.path.join(driver_data, "krita", "pykrita"))
    jobs = [{"source": images[name], "target": os.path.join(session_dir, "gui-" + name + ".png")}
            for name in ACCEPTED + list(REFUSED)]
    jobs_file, report_file = (os.path.join(session_dir, name) for name in ("gui-jobs.json", "gui-report.json"))
    with open(jobs_file, "w") as file:
        json.dump(jobs, file)
    run = run_bounded(in_a_display(["krita", "--nosplash"] + [job["source"] for job in jobs]), 180,
                      env=dict(env, XDG_DATA_DIRS=driver_data + ":/usr/share", TARNVIK_KRITA_JOBS=jobs_file,
                               TARNVIK_KRITA_REPORT=report_file))
    assert os.path.exists(report_file), run.stdout + run.stderr
    with open(report_file) as file:
        report = json.load(file)
    subprocess.run(install + ["--uninstall"], env=env, check=True, capture_output=True)
    return report, run.stdout + run.stderr, before, tree(pykrita)


def test_the_action_is_in_the_filter_menu(real_krita):
    report = real_krita[0]
    assert "error" not in report, report["error"]
    assert report["action"] == {"text": "Tarnvik Blue", "menus": ["Filter"]}


@pytest.mark.parametrize("name", ACCEPTED)
def test_the_action_recolours_the_active_layer_and_two_undos_give_it_back(real_krita, images, session_dir, name):
    report = real_krita[0]
    job = report["jobs"][ACCEPTED.index(name)]
    assert job["exported"], job
    out = np.asarray(Image.open(os.path.join(session_dir, "gui-" + name + ".png")))
    assert same_pixels(out, command_output(images[name], session_dir)) == 0
    source, result = {"name": "Background", "visible": True}, {"name": "Tarnvik Blue", "visible": True}
    assert job["after"] == [dict(source, visible=False), result]
    assert job["undone"] == [[source, result], [source]]


@pytest.mark.parametrize("name, says", REFUSED.items())
def test_the_action_refuses_other_layers_with_a_message(real_krita, name, says):
    report, output = real_krita[0], real_krita[1]
    job = report["jobs"][len(ACCEPTED) + list(REFUSED).index(name)]
    assert job["after"] == job["before"]
    assert f"Tarnvik Blue needs an 8-bit RGB/Alpha layer; {says}" in output


def test_the_uninstall_leaves_the_folder_as_before(real_krita):
    before, after = real_krita[2], real_krita[3]
    assert after == before
