"""A test's hands in the real Krita: once the images of the command line are open (answering
Krita's question on opening a 16-bit PNG with OK, as a user would), triggers the action
tarnvik_blue on each as the Filter menu does, exports the image, triggers Edit > Undo twice,
writes what it saw as JSON to $TARNVIK_KRITA_REPORT and ends Krita. $TARNVIK_KRITA_JOBS names a
JSON list of {"source": path, "target": png path}."""

import json
import os
import traceback

from krita import Extension, Krita
from krita_export import export_png
from PyQt5.QtCore import QTimer
from PyQt5.QtWidgets import QApplication


def layers(document):
    return [{"name": node.name(), "visible": node.visible()} for node in document.topLevelNodes()]


class Driver(Extension):
    def setup(self):
        self.polls = 0

    def createActions(self, window):
        QTimer.singleShot(1000, self.poll)

    def poll(self):
        app = Krita.instance()
        with open(os.environ["TARNVIK_KRITA_JOBS"]) as file:
            jobs = json.load(file)
        # Krita asks how to read a 16-bit PNG without a profile; a user clicks OK.
        for widget in QApplication.topLevelWidgets():
            if widget.isVisible() and widget.metaObject().className() == "KisDlgPngImport":
                widget.accept()
        window = app.activeWindow()
        views = window.views() if window else []
        self.polls += 1
        if len(views) < len(jobs) and self.polls < 60:
            QTimer.singleShot(500, self.poll)
            return
        report = {"jobs": []}
        try:
            action = app.action("tarnvik_blue")
            report["action"] = None if action is None else {
                "text": action.text(),
                "menus": [widget.objectName() or widget.title() for widget in action.associatedWidgets()
                          if hasattr(widget, "title")]}
            for job in jobs:
                view = next(v for v in views
                            if os.path.realpath(v.document().fileName()) == os.path.realpath(job["source"]))
                window.showView(view)
                view.setVisible()
                QApplication.processEvents()
                document = view.document()
                before = layers(document)
                action.trigger()
                document.waitForDone()
                after = layers(document)
                exported = len(after) > len(before)
                if exported:
                    export_png(document, job["target"])
                undone = []
                for _ in range(2):
                    app.action("edit_undo").trigger()
                    document.waitForDone()
                    QApplication.processEvents()
                    undone.append(layers(document))
                report["jobs"].append({"source": job["source"], "before": before, "after": after,
                                       "exported": bool(exported), "undone": undone})
        except Exception:
            report["error"] = traceback.format_exc()
            report["views"] = [v.document().fileName() for v in views]
        with open(os.environ["TARNVIK_KRITA_REPORT"], "w") as file:
            json.dump(report, file)
        os._exit(0)  # no save prompts for the changed images


Krita.instance().addExtension(Driver(Krita.instance()))
