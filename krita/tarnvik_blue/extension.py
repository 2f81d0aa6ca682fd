"""The action tarnvik_blue, "Tarnvik Blue", in Krita's Filter menu: runs recolour_layer() on the
active layer of the active view, and says on the canvas why when it refuses."""

from krita import Extension, Krita

from .blue_layer import LayerRefused, recolour_layer

ACTION_ID = "tarnvik_blue"


def hide_with_undo(document, node):
    """Hides NODE through Krita's own layer action, which records an undo step (setVisible does
    not), so that Edit > Undo brings the source back into view."""
    if not node.visible():
        return  # the action toggles: it would show a hidden source
    toggle = Krita.instance().action("toggle_layer_visibility")
    document.setActiveNode(node)
    active = document.activeNode()
    if toggle is None or active is None or active.uniqueId() != node.uniqueId():
        node.setVisible(False)
        return
    toggle.trigger()


class TarnvikBlueExtension(Extension):
    def setup(self):
        pass

    def createActions(self, window):
        action = window.createAction(ACTION_ID, "Tarnvik Blue", "filter")
        action.triggered.connect(self.recolour_active_layer)

    def recolour_active_layer(self):
        window = Krita.instance().activeWindow()
        view = window.activeView() if window else None
        document = view.document() if view else None
        node = document.activeNode() if document else None
        if node is None:
            return
        try:
            result = recolour_layer(document, node, hide_with_undo)
        except LayerRefused as refusal:
            # A floating message, not a dialog: it does not stop the user, or a script.
            view.showFloatingMessage(str(refusal), Krita.instance().icon("dialog-warning"), 8000, 1)
            print(str(refusal), flush=True)
            return
        document.setActiveNode(result)
