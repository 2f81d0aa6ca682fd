# tarnvik_blue called as a libvips language binding calls it, through GObject introspection
# (what the Python, JavaScript and Ruby bindings of GLib are built on): IN.png to OUT.png.
import sys

import gi

gi.require_version('Vips', '8.0')
from gi.repository import GObject, Vips  # noqa: E402


def call(name, **arguments):
    operation = Vips.Operation.new(name)
    for key, value in arguments.items():
        GObject.Object.set_property(operation, key, value)
    built = Vips.cache_operation_build(operation)
    if built is None:
        sys.exit(Vips.error_buffer())
    return built


Vips.init(sys.argv[0])
image = GObject.Object.get_property(call("pngload", filename=sys.argv[1]), "out")
blue = GObject.Object.get_property(call("tarnvik_blue", **{"in": image}), "out")
call("pngsave", **{"in": blue, "filename": sys.argv[2]})
