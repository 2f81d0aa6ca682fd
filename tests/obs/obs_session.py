"""OBS Studio under Xvfb with Mesa's llvmpipe, with a HOME of its own (no first-run wizard,
obs-websocket on without a password, the plug-in linked into the user's plug-in folder), driven
through obs-websocket. The network namespace the tests run in (see CMakeLists.txt) has loopback
alone, so the server OBS starts is reachable from 127.0.0.1 only."""

import asyncio
import base64
import io
import os
import shutil
import signal
import subprocess
import time

import numpy as np
import simpleobsws
from PIL import Image

PORT = 4455
GLOBAL_INI = f"""[General]
FirstRun=true
[OBSWebSocket]
FirstLoad=false
ServerEnabled=true
ServerPort={PORT}
AuthRequired=false
AlertsEnabled=false
"""


class Obs:
    def __init__(self, folder, plugin, environment=None):
        shutil.rmtree(folder, ignore_errors=True)
        self.config = os.path.join(folder, "home", ".config", "obs-studio")
        os.makedirs(os.path.join(self.config, "plugins"))
        with open(os.path.join(self.config, "global.ini"), "w") as ini:
            ini.write(GLOBAL_INI)
        if plugin:
            os.symlink(plugin, os.path.join(self.config, "plugins", "tarnvik-blue"))
        env = dict(os.environ, HOME=os.path.join(folder, "home"), LIBGL_ALWAYS_SOFTWARE="1",
                   QT_QPA_PLATFORM="xcb", **(environment or {}))
        env.pop("XDG_CONFIG_HOME", None)
        self.log_path = os.path.join(folder, "obs.log")
        self.display_file = os.path.join(folder, "display")
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(
                ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "sh", "-c",
                 'echo "$DISPLAY $XAUTHORITY" >"$0" && exec dbus-run-session obs --disable-updater', self.display_file],
                env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.loop = asyncio.new_event_loop()
        self.client = simpleobsws.WebSocketClient(url=f"ws://127.0.0.1:{PORT}")
        deadline = time.monotonic() + 90
        while True:
            try:
                self.loop.run_until_complete(self._connect())
                break
            except (OSError, asyncio.TimeoutError, simpleobsws.NotIdentifiedError):
                assert self.process.poll() is None, f"OBS stopped while starting: {self.log()}"
                assert time.monotonic() < deadline, f"OBS's websocket did not answer: {self.log()}"
                time.sleep(1)

    async def _connect(self):
        await self.client.connect()
        if not await self.client.wait_until_identified(timeout=10):
            await self.client.disconnect()
            raise asyncio.TimeoutError

    def log(self):
        with open(self.log_path, errors="replace") as log:
            return log.read()[-4000:]

    def x_command(self, *command):
        """Runs `command` on OBS's X display; returns its output."""
        with open(self.display_file) as file:
            display, authority = file.read().split()
        env = dict(os.environ, DISPLAY=display, XAUTHORITY=authority)
        return subprocess.run(command, env=env, capture_output=True, text=True, check=True).stdout

    def window(self, title):
        """The X window called `title` (a regular expression): its id, and x, y of its corner."""
        windows = self.x_command("xdotool", "search", "--sync", "--name", title).split()
        geometry = self.x_command("xdotool", "getwindowgeometry", "--shell", windows[-1])
        values = dict(line.split("=") for line in geometry.split())
        return windows[-1], int(values["X"]), int(values["Y"])

    def alive(self):
        return self.process.poll() is None

    def call(self, request, data=None):
        response = self.loop.run_until_complete(self.client.call(simpleobsws.Request(request, data or {})))
        assert response.ok(), f"{request} {data}: {response.requestStatus.comment} {self.log()}"
        return response.responseData

    def screenshot(self, source):
        """The source as OBS renders it, as an RGBA array."""
        data = self.call("GetSourceScreenshot", {"sourceName": source, "imageFormat": "png"})["imageData"]
        png = base64.b64decode(data.split(",", 1)[1])
        return np.asarray(Image.open(io.BytesIO(png)).convert("RGBA"))

    def stop(self):
        try:
            self.loop.run_until_complete(self.client.disconnect())
        except Exception:
            pass
        self.loop.close()
        # OBS, its D-Bus and Xvfb are one process group: all of them are gone before the next
        # session takes the port.
        os.killpg(self.process.pid, signal.SIGTERM)
        deadline = time.monotonic() + 20
        while self._group_left():
            if time.monotonic() > deadline:
                os.killpg(self.process.pid, signal.SIGKILL)
            time.sleep(0.2)
        self.process.wait()

    def _group_left(self):
        self.process.poll()
        try:
            os.killpg(self.process.pid, 0)
            return True
        except ProcessLookupError:
            return False


if __name__ == "__main__":
    # obs_session.py FOLDER [PLUGIN]: starts OBS (with PLUGIN linked in as the user's), prints its
    # log once obs-websocket answers, and stops it; the install checks read the log.
    import sys

    session = Obs(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None)
    try:
        print(session.log())
    finally:
        session.stop()
